// The fields of the host's export objects by name, for everything that fills
// them from outside: the export-run file of a replay (JSON) and the columns
// of the invoice query of a day's export.
//
// Each entry names a field of TFinancialExport, TAccountInfo or
// TInvoiceAndCustomerExport as the host's record does (FSysDate, Code,
// FFirstName, ...) and says what kind of value it takes; a value comes in as
// a Variant of that kind and is stored the way the host stores it (texts in
// the ANSI code page, cut to the field's capacity; amounts as Currency).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "export/ExportRecords.h"
#include "export/HostHeap.h"
#include "util/Variant.h"

namespace tesvora::tools {

enum class THostFieldKind {
    Text,        // short string
    Bool,        // one-byte Boolean
    Int,         // 32-bit integer
    Amount,      // Currency
    Date,        // TDateTime
    Char,        // one UTF-16 code unit (FDecSep)
    System,      // TEconomySystem, by member name in a run file
    CountedText, // text reference (FExtraTextOverride), laid out on the heap
};

struct THostField {
    std::string_view Name;
    THostFieldKind Kind;
    size_t Offset;
    size_t Capacity; // short strings only
};

// The fields that may be set, per record.
[[nodiscard]] const std::vector<THostField>& FinancialFields();
[[nodiscard]] const std::vector<THostField>& AccountFields();
// The invoice object's own fields and the common ones.
[[nodiscard]] const std::vector<THostField>& InvoiceFields();

// The entry of that name (exact case), or null.
[[nodiscard]] const THostField* FindHostField(const std::vector<THostField>& fields,
                                              std::string_view name);

// Stores `value` in the field of `record` (the start of the record the
// field's offset counts from). Raises EConvertError when the value cannot be
// read as the field's kind.
void StoreHostField(void* record, const THostField& field, const Variant& value, THostHeap& heap);

// The names of the accounting systems, in TEconomySystem order.
[[nodiscard]] const std::vector<std::string_view>& EconomySystemNames();

} // namespace tesvora::tools
