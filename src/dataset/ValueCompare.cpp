/*
 * Orders field values. CompareValues first settles Null and unassigned values, then reads two
 * 32-bit integers or two texts in place. It then sorts the remaining kinds into groups: numbers
 * through CompareNumbers, date-times by their stored Value, and bytes lexicographically. Anything
 * else is compared as the text of both values. Every result is -1, 0 or 1.
 */
#include "dataset/ValueCompare.h"

#include <algorithm>

#include "dataset/DataSetText.h"

namespace tesvora {

namespace {

// Needs only operator<, so one helper serves integers, doubles and sizes.
template <class T> int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsNumber(TVarType type) {
    return type == TVarType::Integer || type == TVarType::Int64 || type == TVarType::Double ||
           type == TVarType::Currency || type == TVarType::Boolean;
}

int CompareNumbers(const Variant& a, const Variant& b) {
    const TVarType ta = a.Type(), tb = b.Type();
    if ((ta == TVarType::Integer || ta == TVarType::Int64 || ta == TVarType::Boolean) &&
        (tb == TVarType::Integer || tb == TVarType::Int64 || tb == TVarType::Boolean))
        return Sign(a.AsInt64(), b.AsInt64());
    if (ta == TVarType::Currency && tb == TVarType::Currency)
        return Sign(a.GetIf<Currency>()->Raw(), b.GetIf<Currency>()->Raw());
    // Any mix with a Double, or Currency against another kind, compares as floating point: Integer
    // 3 against Double 2.5 gives Sign(3.0, 2.5) = 1.
    return Sign(a.AsFloat(), b.AsFloat());
}

} // namespace

int CompareText(StringView a, StringView b, bool caseInsensitive) {
    if (!caseInsensitive) {
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Folds each code unit and stops at the first difference. When one text is a folded prefix of
    // the other, length decides: "ab" against "ABC" gives -1.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const Char x = dbtext::FoldCase(a[i]), y = dbtext::FoldCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return Sign(a.size(), b.size());
}

bool TextStartsWith(StringView text, StringView prefix, bool caseInsensitive) {
    // A text shorter than the prefix cannot start with it, so this answers before any comparison.
    if (text.size() < prefix.size())
        return false;
    return CompareText(text.substr(0, prefix.size()), prefix, caseInsensitive) == 0;
}

int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive) {
    const bool nullA = a.IsNullOrEmpty(), nullB = b.IsNullOrEmpty();
    if (nullA || nullB)
        return nullA == nullB ? 0 : (nullA ? -1 : 1);
    // The common kinds first, read in place.
    if (const int32_t* x = a.GetIf<int32_t>())
        if (const int32_t* y = b.GetIf<int32_t>())
            return Sign(*x, *y);
    if (const String* x = a.GetIf<String>())
        if (const String* y = b.GetIf<String>())
            return CompareText(*x, *y, caseInsensitive);
    const TVarType ta = a.Type(), tb = b.Type();
    if (IsNumber(ta) && IsNumber(tb))
        return CompareNumbers(a, b);
    if (ta == TVarType::DateTime && tb == TVarType::DateTime)
        return Sign(a.GetIf<TDateTimeValue>()->Value, b.GetIf<TDateTimeValue>()->Value);
    if (ta == TVarType::DateTime && IsNumber(tb))
        return Sign(a.GetIf<TDateTimeValue>()->Value, b.AsFloat());
    if (IsNumber(ta) && tb == TVarType::DateTime)
        return Sign(a.AsFloat(), b.GetIf<TDateTimeValue>()->Value);
    if (ta == TVarType::Bytes && tb == TVarType::Bytes) {
        const TBytes &x = *a.GetIf<TBytes>(), &y = *b.GetIf<TBytes>();
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())
                   ? -1
                   : (x == y ? 0 : 1);
    }
    // Unrelated kinds compare by text, not by value: String "10" against Integer 9 compares "10"
    // with "9" and gives -1.
    return CompareText(a.AsString(), b.AsString(), caseInsensitive);
}

} // namespace tesvora
