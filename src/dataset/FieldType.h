// The field types of the data model: what a dataset field, a parameter or a
// column of the data dictionary holds.
//
// The members and their order are those of the VCL's TFieldType, because the
// ordinal reaches messages ("Unknown DataType (n)") and the dictionary's data
// files name the members. Header-only, shared by the datasets, the queries
// and the dictionary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tesvora {

enum TFieldType : uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle
};

inline constexpr int FieldTypeCount = ftSingle + 1;

namespace detail {
inline constexpr std::array<std::u16string_view, FieldTypeCount> FieldTypeNames = {
    u"ftUnknown",      u"ftString",      u"ftSmallint", u"ftInteger",       u"ftWord",
    u"ftBoolean",      u"ftFloat",       u"ftCurrency", u"ftBCD",           u"ftDate",
    u"ftTime",         u"ftDateTime",    u"ftBytes",    u"ftVarBytes",      u"ftAutoInc",
    u"ftBlob",         u"ftMemo",        u"ftGraphic",  u"ftFmtMemo",       u"ftParadoxOle",
    u"ftDBaseOle",     u"ftTypedBinary", u"ftCursor",   u"ftFixedChar",     u"ftWideString",
    u"ftLargeint",     u"ftADT",         u"ftArray",    u"ftReference",     u"ftDataSet",
    u"ftOraBlob",      u"ftOraClob",     u"ftVariant",  u"ftInterface",     u"ftIDispatch",
    u"ftGuid",         u"ftTimeStamp",   u"ftFMTBcd",   u"ftFixedWideChar", u"ftWideMemo",
    u"ftOraTimeStamp", u"ftOraInterval", u"ftLongWord", u"ftShortint",      u"ftByte",
    u"ftExtended",     u"ftConnection",  u"ftParams",   u"ftStream",        u"ftTimeStampOffset",
    u"ftObject",       u"ftSingle"};

constexpr char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}
} // namespace detail

// The member's name ("ftInteger"); empty for a value outside the enumeration.
[[nodiscard]] constexpr std::u16string_view FieldTypeName(TFieldType type) {
    return type < FieldTypeCount ? detail::FieldTypeNames[type] : std::u16string_view{};
}

// The member named `name`, compared without regard to case; none when no
// member has that name.
[[nodiscard]] constexpr std::optional<TFieldType> FieldTypeFromName(std::u16string_view name) {
    for (int i = 0; i < FieldTypeCount; ++i) {
        std::u16string_view candidate = detail::FieldTypeNames[i];
        if (candidate.size() != name.size())
            continue;
        bool same = true;
        for (size_t k = 0; k < name.size() && same; ++k)
            same = detail::FoldAscii(candidate[k]) == detail::FoldAscii(name[k]);
        if (same)
            return static_cast<TFieldType>(i);
    }
    return std::nullopt;
}

} // namespace tesvora
