// The general-journal line of the bookkeeping file.
//
// One line per account posting: date, code, account, account text, posted
// amount and VAT, each in quotes and separated by the object's FFieldSep,
// optionally followed by a department and a hotel column. The posted amount
// is rounded to hundredths (ExtendedRound.h) and added to the running
// difference of the line's file. Texts are cut to 30 characters and are not
// escaped.
#pragma once

#include "export/ExportRecords.h"
#include "export/FinancialExportCompDBX.h"
#include "util/Currency.h"
#include "util/Types.h"

namespace tesvora {

// The date in fixedFormat, or in the system's short date format when
// regional. Raises EConvertError for a value that is no valid date.
[[nodiscard]] String ExportDateText(TDateTime value, bool regional, StringView fixedFormat);

// The first 30 characters.
[[nodiscard]] String First30(StringView text);

// SumAmount (plus SumVAT when FIncVAT) rounded to hundredths.
[[nodiscard]] Currency PostedAmount(const TBookKeepingExport& XP);

// Writes one journal line for XP.Acc through the writer and adds the posted
// amount to the line file's difference. Raises on a failing write; what was
// written before stays.
void WriteJournalLine(TExportFile& writer, const TBookKeepingExport& XP);

} // namespace tesvora
