/*
 * Tables of the settable fields of the host's export records, each naming a field, its kind and
 * its byte offset, plus a lookup by name and a writer that puts a Variant into a record at that
 * offset in the host's layout. The tables are built once on first use and returned by reference,
 * so pointers from FindHostField stay valid. Callers find a field by name and pass it to
 * StoreHostField with the record's start; the kind decides how the value is converted and how many
 * bytes are written.
 */
#include "HostFields.h"

#include <cstring>

#include "util/Exceptions.h"

namespace tesvora::tools {

namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif

#define HOST_FIELD(Type, Name, Kind)                                                               \
    THostField {                                                                                   \
#Name, THostFieldKind::Kind, offsetof(Type, Name), 0                                       \
    }
// The capacity is one less than the field's byte size, so a 41-byte field holds at most 40
// characters.
#define HOST_TEXT(Type, Name)                                                                      \
    THostField {                                                                                   \
#Name, THostFieldKind::Text, offsetof(Type, Name), sizeof(Type::Name) - 1                  \
    }

// A template so that TFinancialExport and TInvoiceAndCustomerExport each get the offsets of their
// own layout for the same field names.
template <class T> std::vector<THostField> Common() {
    return {
        HOST_FIELD(T, FHotID, Int),
        HOST_FIELD(T, FInvoiceCounterPostAccNo, Int),
        HOST_FIELD(T, FDecSep, Char),
        HOST_TEXT(T, FFieldSep),
        HOST_FIELD(T, FEconomySystem, System),
        HOST_TEXT(T, FHotelName),
        HOST_TEXT(T, FHotOrgNr),
        HOST_TEXT(T, FXFilePath),
        HOST_FIELD(T, FIncVAT, Bool),
        HOST_FIELD(T, FSysDate, Date),
        HOST_FIELD(T, FSumPerDepartment, Bool),
        HOST_FIELD(T, FSumPerHotel, Bool),
        HOST_FIELD(T, FUseExportDepartmentInNavisionBookkeepingExport, Bool),
        HOST_FIELD(T, FDominoFileSplitter, Bool),
        HOST_FIELD(T, FAllowCommasInExport, Bool),
        HOST_FIELD(T, FUseInvoiceNumber, Bool),
        HOST_FIELD(T, FExportCPRNumber, Bool),
        HOST_FIELD(T, FExportFlags, Bool),
        HOST_FIELD(T, FExportUseRegionalSettings, Bool),
        HOST_FIELD(T, FExportCompanyForm, Bool),
    };
}

} // namespace

const std::vector<THostField>& FinancialFields() {
    // A function-local static: built on the first call, thread-safe by the language, and kept for
    // the program's lifetime.
    static const std::vector<THostField> fields = Common<TFinancialExport>();
    return fields;
}

const std::vector<THostField>& AccountFields() {
    using T = TAccountInfo;
    static const std::vector<THostField> fields = {
        HOST_TEXT(T, Code),
        HOST_TEXT(T, AccountNumber),
        HOST_TEXT(T, AccountText),
        HOST_TEXT(T, ExportDepartmentNumber),
        HOST_TEXT(T, ActiveDepartment),
        HOST_TEXT(T, Kostnadsstalle),
        HOST_FIELD(T, SumAmount, Amount),
        HOST_FIELD(T, SumVAT, Amount),
        HOST_FIELD(T, DateStamp, Date),
        HOST_FIELD(T, ActiveHotelNumber, Int),
    };
    return fields;
}

const std::vector<THostField>& InvoiceFields() {
    using T = TInvoiceAndCustomerExport;
    // The record's own fields come first and the common ones are appended, so FindHostField, which
    // returns the first match, would pick the own entry if a name appeared in both.
    static const std::vector<THostField> fields = [] {
        std::vector<THostField> own = {
            HOST_FIELD(T, FExportOffsetDate, Bool),
            HOST_FIELD(T, FExportExtraText, Bool),
            HOST_FIELD(T, FExportHotelNumber, Bool),
            HOST_FIELD(T, FUseAlternateText6, Bool),
            HOST_FIELD(T, FExportTrailingText, Bool),
            HOST_FIELD(T, FKindIsK, Bool),
            HOST_FIELD(T, FBillNumber, Int),
            HOST_FIELD(T, FInvoiceNumber, Int),
            HOST_FIELD(T, FOptionalNumber, Int),
            HOST_FIELD(T, FTailNumber, Int),
            HOST_FIELD(T, FHotelNumber, Int),
            HOST_FIELD(T, FOffsetDays, Int),
            HOST_FIELD(T, FAmount, Amount),
            HOST_FIELD(T, FLineDate, Date),
            HOST_TEXT(T, FTailText),
            HOST_TEXT(T, FTrailingText),
            HOST_TEXT(T, FFirstName),
            HOST_TEXT(T, FLastName),
            HOST_TEXT(T, FDebtorText1),
            HOST_TEXT(T, FDebtorText2),
            HOST_TEXT(T, FDebtorText3),
            HOST_TEXT(T, FDebtorText4),
            HOST_TEXT(T, FDebtorText5),
            HOST_TEXT(T, FDebtorText6),
            HOST_TEXT(T, FDebtorText6Alt),
            HOST_TEXT(T, FDebtorText7),
            HOST_TEXT(T, FExtraText),
            HOST_TEXT(T, FCompanyForm),
            HOST_TEXT(T, FFlagText1),
            HOST_TEXT(T, FFlagText2),
            HOST_TEXT(T, FFlagText3),
            HOST_TEXT(T, FFlagText4),
            HOST_TEXT(T, FCPRNumber),
            HOST_FIELD(T, FExtraTextOverride, CountedText),
        };
        for (const THostField& field : Common<T>())
            own.push_back(field);
        return own;
    }();
    return fields;
}

// A linear scan with exact, case-sensitive comparison; the tables are small and built once.
const THostField* FindHostField(const std::vector<THostField>& fields, std::string_view name) {
    for (const THostField& field : fields)
        if (field.Name == name)
            return &field;
    return nullptr;
}

void StoreHostField(void* record, const THostField& field, const Variant& value, THostHeap& heap) {
    // Offset counts bytes from the record's start, so record must point at a record of the type
    // whose table the field came from.
    auto* at = static_cast<uint8_t*>(record) + field.Offset;
    // memcpy writes without assuming the address is aligned for the value's type, and sizeof v
    // makes the argument's type decide how many bytes are written, which is why Bool and System
    // values are cast to narrower types first.
    auto store = [at](const auto& v) { std::memcpy(at, &v, sizeof v); };
    switch (field.Kind) {
    case THostFieldKind::Text:
        // SetShortString cuts the text to the field's capacity.
        SetShortString(at, field.Capacity, value.AsString());
        return;
    case THostFieldKind::Bool:
        store(static_cast<HostBool>(value.AsBoolean() ? 1 : 0));
        return;
    case THostFieldKind::Int:
        store(value.AsInteger());
        return;
    case THostFieldKind::Amount:
        store(value.AsCurrency().Raw());
        return;
    case THostFieldKind::Date:
        store(value.AsDateTime());
        return;
    case THostFieldKind::Char: {
        const String text = value.AsString();
        // Same rule as the run file's Char kind, repeated here for values arriving from other
        // sources such as query columns.
        if (text.size() != 1)
            throw EConvertError(u"'" + text + u"' is not one character");
        store(text[0]);
        return;
    }
    case THostFieldKind::System: {
        const int32_t system = value.AsInteger();
        // With 28 names the valid numbers are 0 to 27; anything else raises before a byte is
        // written, and the number is then stored in one byte.
        if (system < 0 || static_cast<size_t>(system) >= EconomySystemNames().size())
            throw EConvertError(u"No accounting system has the number " +
                                Ascii(std::to_string(system)));
        store(static_cast<uint8_t>(system));
        return;
    }
    case THostFieldKind::CountedText:
        // The field gets whatever heap.NewText returns for the text, not the characters
        // themselves.
        store(heap.NewText(value.AsString()));
        return;
    }
}

// The position of each name is its TEconomySystem number, so the order must match that
// enumeration; JsonValue and StoreHostField both rely on it.
const std::vector<std::string_view>& EconomySystemNames() {
    static const std::vector<std::string_view> names = {"esNone",          "esConcorde45",
                                                        "esKompas",        "esHogia",
                                                        "esNavision",      "esHansa",
                                                        "esVismaGlobal",   "esVisma",
                                                        "esVismaRubicon",  "esRaindanceKarlstad",
                                                        "esSIEClassic",    "esBriljant",
                                                        "esXOR",           "esSPCS",
                                                        "esRaindanceLund", "esSoftOne",
                                                        "esTeleNor",       "esScala",
                                                        "esUNImicro",      "esSIEXML",
                                                        "esRaindanceArko", "esRaindanceSundsvall",
                                                        "esPrisme",        "esAgresso",
                                                        "esWebFinance",    "esInfoEasy",
                                                        "esAgressoWiks",   "Sage"};
    return names;
}

} // namespace tesvora::tools
