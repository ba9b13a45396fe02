// The debtor line of the invoice file.
//
// One line per invoice: date, number, optional number, kind, amount, the
// debtor's name and seven debtor texts, then the optional columns that the
// hotel's setup switches on, the tail text and number and an optional
// trailing text. Every field is cut or written whole as its column requires;
// nothing inside a field is escaped.
#pragma once

#include "export/ExportRecords.h"
#include "export/FinancialExportCompDBX.h"
#include "util/Types.h"

namespace tesvora {

// "0" once per currency decimal of the system's regional settings.
[[nodiscard]] String CurrencyDecimalZeros();

// The debtor name: "Last, First" through the full-name formatter when commas
// are allowed, otherwise first name, blank, last name.
[[nodiscard]] String DebtorName(const TInvoiceAndCustomerExport& XP);

// Writes one debtor line through the writer; amountZeros completes the
// amount pattern "0." (InvoiceAmountZeros). Raises on a failing write; what
// was written before stays.
void WriteDebtorLine(TExportFile& writer, const TInvoiceAndCustomerExport& XP,
                     StringView amountZeros);

} // namespace tesvora
