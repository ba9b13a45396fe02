/*
 * Turns values into the form each field type stores and reads them back as other types.
 * FieldStorageOf maps a field type to a storage kind. TField::Convert uses that kind to parse
 * text, reject unsuitable variant types, and check integer ranges and text lengths. The As*
 * getters read Value() and convert it, raising EConvertError or ERangeError on failure. TFieldDefs
 * keeps field definitions whose names are unique without regard to case.
 */
#include "dataset/Field.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "dataset/DataSetText.h"
#include "platform/AnsiCodePage.h"
#include "util/DateTime.h"
#include "util/FormatSettings.h"

namespace tesvora {

namespace {

String Number(int64_t value) {
    return Ascii(std::to_string(value));
}

bool ParseInt64(StringView text, int64_t& out) {
    // The leading '+' is dropped because from_chars rejects it. The whole text must be consumed,
    // so "12a" fails while " +7 " gives 7; a value out of int64 range also fails.
    std::string narrow = ToUtf8(dbtext::Trim(text));
    if (!narrow.empty() && narrow.front() == '+')
        narrow.erase(0, 1);
    if (narrow.empty())
        return false;
    auto [p, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), out);
    return ec == std::errc{} && p == narrow.data() + narrow.size();
}

bool ParseBoolean(StringView text, bool& out) {
    String upper = dbtext::UpperCase(dbtext::Trim(text));
    // Words are compared in upper case, so "yes" and "Y" both read as true. On any other text out
    // is left unchanged.
    if (upper == u"TRUE" || upper == u"T" || upper == u"YES" || upper == u"Y" || upper == u"1") {
        out = true;
        return true;
    }
    if (upper == u"FALSE" || upper == u"F" || upper == u"NO" || upper == u"N" || upper == u"0") {
        out = false;
        return true;
    }
    return false;
}

// Numbers of a date or date-time text, in the order they appear.
std::vector<int> DigitGroups(StringView text, std::vector<size_t>& widths) {
    // Each run of digits becomes one number, with its length recorded in widths. A run is cut
    // after 9 digits to keep int from overflowing, so a longer run becomes two groups. For
    // example, "ab12-345" gives 12 and 345 with widths 2 and 3.
    std::vector<int> groups;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < u'0' || text[i] > u'9') {
            ++i;
            continue;
        }
        int value = 0;
        size_t start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && i - start < 9)
            value = value * 10 + (text[i++] - u'0');
        groups.push_back(value);
        widths.push_back(i - start);
    }
    return groups;
}

// A date, a time or a date and time as the user or a data file writes it:
// "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]", the locale's short date order with any
// separators, or a time alone "hh:nn[:ss]".
bool ParseDateTime(StringView text, TDateTime& out) {
    String trimmed = dbtext::Trim(text);
    if (trimmed.empty())
        return false;
    std::vector<size_t> widths;
    std::vector<int> n = DigitGroups(trimmed, widths);
    try {
        // A time alone starts with its hours directly followed by ':'.
        size_t colon = trimmed.find(u':');
        // The text counts as a time only when everything before the first colon is digits.
        if (colon != String::npos && colon > 0 &&
            trimmed.substr(0, colon).find_first_not_of(u"0123456789") == String::npos) {
            // Two to four groups read as hours, minutes, seconds and milliseconds.
            if (n.size() < 2 || n.size() > 4)
                return false;
            out = EncodeTime(n[0], n[1], n.size() > 2 ? n[2] : 0, n.size() > 3 ? n[3] : 0);
            return true;
        }
        if (n.size() < 3)
            return false;
        int year = 0, month = 0, day = 0;
        // A first group of four digits marks year-month-day order.
        if (widths[0] == 4) {
            year = n[0], month = n[1], day = n[2];
        } else {
            // Order of d, m and y in the short date format.
            String format = dbtext::UpperCase(FormatSettings().ShortDateFormat);
            size_t pd = format.find(u'D'), pm = format.find(u'M'), py = format.find(u'Y');
            if (pd == String::npos || pm == String::npos || py == String::npos)
                return false;
            // rank counts how many of the D, M and Y letters come before a position, which is the
            // index of that part's group. For format "DD/MM/YYYY", rank gives day 0, month 1 and
            // year 2.
            auto rank = [&](size_t p) { return (p > pd) + (p > pm) + (p > py); };
            day = n[rank(pd)], month = n[rank(pm)], year = n[rank(py)];
            // Two-digit years below 50 fall in the 2000s and the rest in the 1900s, so 49 gives
            // 2049 and 50 gives 1950.
            if (widths[rank(py)] <= 2)
                year += year < 50 ? 2000 : 1900;
        }
        TDateTime date = EncodeDate(year, month, day);
        if (n.size() > 3) {
            TDateTime time = EncodeTime(n[3], n.size() > 4 ? n[4] : 0, n.size() > 5 ? n[5] : 0,
                                        n.size() > 6 ? n[6] : 0);
            // A negative date subtracts the time so the fraction extends away from zero: day -1
            // with time 0.25 gives -1.25.
            date = date < 0 ? date - time : date + time;
        }
        out = date;
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

struct TIntRange {
    int64_t Low, High;
};

// The default int32 range covers ftInteger, ftAutoInc and any other type not listed.
TIntRange RangeOf(TFieldType type) {
    switch (type) {
    case ftSmallint:
        return {-32768, 32767};
    case ftWord:
        return {0, 65535};
    case ftShortint:
        return {-128, 127};
    case ftByte:
        return {0, 255};
    case ftLongWord:
        return {0, 4294967295LL};
    case ftLargeint:
        return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    default:
        return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    }
}

// Only these types enforce Size as a maximum length in Convert.
bool IsBoundedText(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString ||
           type == ftFixedWideChar;
}

} // namespace

TFieldStorage FieldStorageOf(TFieldType type, int size) {
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftGuid:
    case ftOraClob:
        return TFieldStorage::Text;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
        return TFieldStorage::Integer;
    case ftLargeint:
    case ftLongWord:
        return TFieldStorage::Int64;
    case ftBoolean:
        return TFieldStorage::Boolean;
    case ftFloat:
    case ftExtended:
    case ftSingle:
        return TFieldStorage::Float;
    case ftCurrency:
    case ftBCD:
        return TFieldStorage::Currency;
    case ftFMTBcd:
        // Currency holds four decimals exactly; wider scales stay floating.
        return size <= 4 ? TFieldStorage::Currency : TFieldStorage::Float;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
    case ftTimeStampOffset:
        return TFieldStorage::DateTime;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftStream:
        return TFieldStorage::Bytes;
    default:
        return TFieldStorage::Any;
    }
}

String FieldValueText(const Variant& value, TFieldType type) {
    // Null or empty gives empty text. Bytes are decoded from the ANSI code page, and date-time
    // values take a format chosen by the field type.
    if (value.IsNullOrEmpty())
        return {};
    switch (value.Type()) {
    case TVarType::Bytes: {
        const TBytes& bytes = value.AsBytes();
        return platform::Utf16FromAnsi(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case TVarType::DateTime:
        // Date fields and time fields each get their own format; every other type uses the
        // combined one.
        if (type == ftDate)
            return FormatDateTime(u"ddddd", value.AsDateTime());
        if (type == ftTime)
            return FormatDateTime(u"tt", value.AsDateTime());
        return FormatDateTime(u"c", value.AsDateTime());
    default:
        return value.AsString();
    }
}

// --- TFieldDefs --------------------------------------------------------------

TFieldDef& TFieldDefs::Add(String name, TFieldType dataType, int size, bool required) {
    // Builds the definition and hands it on, so the duplicate check in the other overload covers
    // both.
    TFieldDef def;
    def.Name = std::move(name);
    def.DataType = dataType;
    def.Size = size;
    def.Required = required;
    return Add(std::move(def));
}

TFieldDef& TFieldDefs::Add(TFieldDef def) {
    // Names are compared without regard to case, so "ID" and "id" collide.
    if (IndexOf(def.Name) >= 0)
        throw EDatabaseError(u"Duplicate field name " + dbtext::Quoted(def.Name));
    FItems.push_back(std::move(def));
    return FItems.back();
}

const TFieldDef& TFieldDefs::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw ERangeError(u"List index out of bounds (" + Number(index) + u")");
    return FItems[static_cast<size_t>(index)];
}

// A linear search that folds case like every name comparison in this layer.
int TFieldDefs::IndexOf(StringView name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (dbtext::SameText(FItems[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(StringView name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

// --- TField ----------------------------------------------------------------

TField::TField(TDataSet& dataSet, TFieldDef def, TFieldKind kind)
    : FDataSet(dataSet), FDef(std::move(def)), FKind(kind),
      FStorage(FieldStorageOf(FDef.DataType, FDef.Size)) {}

// Always throws, so callers never reach the code after it.
void TField::AccessError(const char16_t* typeName) const {
    throw EConvertError(u"Cannot access field " + dbtext::Quoted(FDef.Name) + u" as type " +
                        typeName);
}

// A null or empty value becomes Null. Otherwise the field's storage kind picks the conversion, and
// a failure throws rather than returning a value.
Variant TField::Convert(const Variant& value) const {
    if (value.IsNullOrEmpty())
        return Variant::Null();
    const bool isText = value.Type() == TVarType::String;
    const String text = isText ? value.AsString() : String();
    // Empty text is no value for the non-text kinds.
    if (isText && FStorage != TFieldStorage::Text && FStorage != TFieldStorage::Any &&
        FStorage != TFieldStorage::Bytes && dbtext::Trim(text).empty())
        return Variant::Null();
    switch (FStorage) {
    case TFieldStorage::Text: {
        // Bytes are refused for text storage.
        if (value.Type() == TVarType::Bytes)
            AccessError(u"String");
        String s = FieldValueText(value, FDef.DataType);
        // A Size of 0 or less means no limit. With Size 10, a 12-character value raises
        // ERangeError.
        if (IsBoundedText(FDef.DataType) && FDef.Size > 0 &&
            s.size() > static_cast<size_t>(FDef.Size))
            throw ERangeError(u"Value of field " + dbtext::Quoted(FDef.Name) + u" is too long (" +
                              Number(static_cast<int64_t>(s.size())) + u" characters, at most " +
                              Number(FDef.Size) + u")");
        return Variant(std::move(s));
    }
    case TFieldStorage::Integer:
    case TFieldStorage::Int64: {
        int64_t n = 0;
        if (isText) {
            if (!ParseInt64(text, n))
                throw EConvertError(dbtext::Quoted(text) + u" is not a valid integer value");
        } else if (value.Type() == TVarType::Bytes || value.Type() == TVarType::DateTime) {
            AccessError(u"Integer");
        } else {
            n = value.AsInt64();
        }
        // The range is checked after parsing, so "70000" for ftSmallint is rejected.
        TIntRange range = RangeOf(FDef.DataType);
        if (n < range.Low || n > range.High)
            throw ERangeError(Number(n) + u" is not a valid value for field " +
                              dbtext::Quoted(FDef.Name) + u". The allowed range is " +
                              Number(range.Low) + u" to " + Number(range.High));
        if (FStorage == TFieldStorage::Int64)
            return Variant(n);
        // Integer storage holds int32; the range check above keeps the cast from losing digits.
        return Variant(static_cast<int32_t>(n));
    }
    case TFieldStorage::Boolean: {
        bool b = false;
        if (isText) {
            if (!ParseBoolean(text, b))
                throw EConvertError(dbtext::Quoted(text) +
                                    u" is not a valid boolean value for field " +
                                    dbtext::Quoted(FDef.Name));
        } else if (value.Type() == TVarType::Bytes || value.Type() == TVarType::DateTime) {
            AccessError(u"Boolean");
        } else {
            b = value.AsBoolean();
        }
        return Variant(b);
    }
    case TFieldStorage::Float:
    case TFieldStorage::Currency: {
        if (value.Type() == TVarType::Bytes)
            AccessError(FStorage == TFieldStorage::Float ? u"Float" : u"Currency");
        try {
            if (FStorage == TFieldStorage::Float)
                return Variant(value.AsFloat());
            return Variant(value.AsCurrency());
        } catch (const EConvertError&) {
            // text is empty for values that were not text, so the message then quotes an empty
            // string.
            throw EConvertError(dbtext::Quoted(text) + u" is not a valid floating point value");
        }
    }
    case TFieldStorage::DateTime: {
        TDateTime d = 0;
        if (isText) {
            if (!ParseDateTime(text, d))
                throw EConvertError(dbtext::Quoted(text) + u" is not a valid date and time");
        } else if (value.Type() == TVarType::Bytes || value.Type() == TVarType::Boolean) {
            // Booleans, besides bytes, are refused for date-time storage.
            AccessError(u"DateTime");
        } else {
            d = value.AsDateTime();
        }
        // A date field keeps the day, a time field the time of day.
        if (FDef.DataType == ftDate)
            d = std::trunc(d);
        else if (FDef.DataType == ftTime)
            d = std::fabs(d - std::trunc(d));
        return Variant::FromDateTime(d);
    }
    case TFieldStorage::Bytes: {
        // Bytes are kept as they are; any other value is encoded from its text into the ANSI code
        // page.
        if (value.Type() == TVarType::Bytes)
            return value;
        std::string ansi = platform::AnsiFromUtf16(value.AsString());
        return Variant(TBytes(ansi.begin(), ansi.end()));
    }
    case TFieldStorage::Any:
        // Any storage keeps the value without conversion.
        return value;
    }
    return value;
}

String TField::AsString() const {
    return FieldValueText(Value(), FDef.DataType);
}

void TField::SetAsString(StringView value) {
    SetValue(Variant(String(value)));
}

// Reads through AsLargeInt, then checks the int32 range.
int32_t TField::AsInteger() const {
    int64_t n = AsLargeInt();
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        throw ERangeError(Number(n) + u" is not a valid integer value for field " +
                          dbtext::Quoted(FDef.Name));
    return static_cast<int32_t>(n);
}

// Null reads as 0, and text is parsed with the same rules as Convert.
int64_t TField::AsLargeInt() const {
    Variant v = Value();
    if (v.IsNullOrEmpty())
        return 0;
    switch (v.Type()) {
    case TVarType::String: {
        int64_t n = 0;
        if (!ParseInt64(v.AsString(), n))
            throw EConvertError(dbtext::Quoted(v.AsString()) + u" is not a valid integer value");
        return n;
    }
    case TVarType::Bytes:
    case TVarType::DateTime:
    case TVarType::Boolean:
        // AccessError throws, so control never falls through into the default case.
        AccessError(u"Integer");
    default:
        return v.AsInt64();
    }
}

double TField::AsFloat() const {
    Variant v = Value();
    // Null reads as 0; bytes and booleans are refused.
    if (v.IsNullOrEmpty())
        return 0;
    if (v.Type() == TVarType::Bytes || v.Type() == TVarType::Boolean)
        AccessError(u"Float");
    try {
        return v.AsFloat();
    } catch (const EConvertError&) {
        throw EConvertError(dbtext::Quoted(v.AsString()) + u" is not a valid floating point value");
    }
}

Currency TField::AsCurrency() const {
    Variant v = Value();
    // Null gives a default Currency; bytes, booleans and date-times are refused.
    if (v.IsNullOrEmpty())
        return {};
    if (v.Type() == TVarType::Bytes || v.Type() == TVarType::Boolean ||
        v.Type() == TVarType::DateTime)
        AccessError(u"Currency");
    try {
        return v.AsCurrency();
    } catch (const EConvertError&) {
        throw EConvertError(dbtext::Quoted(v.AsString()) + u" is not a valid floating point value");
    }
}

TDateTime TField::AsDateTime() const {
    Variant v = Value();
    if (v.IsNullOrEmpty())
        return 0;
    // Text is parsed with the same date rules as Convert, including the locale's short date order.
    if (v.Type() == TVarType::String) {
        TDateTime d = 0;
        if (!ParseDateTime(v.AsString(), d))
            throw EConvertError(dbtext::Quoted(v.AsString()) + u" is not a valid date and time");
        return d;
    }
    if (v.Type() == TVarType::Bytes || v.Type() == TVarType::Boolean)
        AccessError(u"DateTime");
    return v.AsDateTime();
}

bool TField::AsBoolean() const {
    Variant v = Value();
    // Null reads as false; bytes and date-times are refused.
    if (v.IsNullOrEmpty())
        return false;
    if (v.Type() == TVarType::String) {
        // A text field reads as true when it starts like "True" or "Yes".
        String s = dbtext::Trim(v.AsString());
        return !s.empty() && (dbtext::FoldCase(s[0]) == u'T' || dbtext::FoldCase(s[0]) == u'Y');
    }
    if (v.Type() == TVarType::Bytes || v.Type() == TVarType::DateTime)
        AccessError(u"Boolean");
    return v.AsBoolean();
}

TBytes TField::AsBytes() const {
    Variant v = Value();
    if (v.IsNullOrEmpty())
        return {};
    if (v.Type() == TVarType::Bytes)
        return v.AsBytes();
    // Non-byte values are formatted like AsString and then encoded into the ANSI code page.
    std::string ansi = platform::AnsiFromUtf16(FieldValueText(v, FDef.DataType));
    return TBytes(ansi.begin(), ansi.end());
}

} // namespace tesvora
