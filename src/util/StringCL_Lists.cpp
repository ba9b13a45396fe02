// Tokens and lists of TString.
#include "util/StringCL.h"

#include <algorithm>

#include "util/StringCLPrivate.h"

namespace tesvora {

namespace {

// Returns the 1-based position of the first match, or 0 when absent, so 0 doubles as the not-found
// value.
int Pos(StringView what, StringView in) {
    const size_t at = in.find(what);
    return at == StringView::npos ? 0 : static_cast<int>(at + 1);
}

// Lists the set bit numbers, lowest first, joined by commas without blanks: 0b1011 gives "0,1,3"
// and 0 gives an empty string.
String OrdinalsToCSV(uint32_t bits) {
    String out;
    for (int ordinal = 0; ordinal < 32; ++ordinal) {
        if ((bits >> ordinal & 1) == 0)
            continue;
        if (!out.empty())
            out.push_back(u',');
        out += strings::IntToStr(ordinal);
    }
    return out;
}

} // namespace

// Without a list, count is ignored and only the first value is returned; with one, at most count
// texts are taken from the front, and none when count is zero or negative.
std::vector<String> TTokenCandidates::Texts(int count) const {
    if (!FIsList)
        return {FValues.front().AsString()};
    const size_t used = count <= 0 ? 0 : std::min(FValues.size(), static_cast<size_t>(count));
    std::vector<String> texts;
    texts.reserve(used);
    for (size_t i = 0; i < used; ++i)
        texts.push_back(FValues[i].AsString());
    return texts;
}

// Cuts off and returns the text before the first Token and drops the Token: "a,b,c" with ','
// returns "a" and leaves "b,c" in S. With no Token, all of S is returned and S is left empty.
String TString::ResolveNextToken(String& S, Char Token) {
    const size_t at = S.find(Token);
    String token;
    if (at == String::npos) {
        token.swap(S);
    } else {
        token = S.substr(0, at);
        S.erase(0, at + 1);
    }
    return token;
}

// Empty fields are kept, so "a,,b" gives "a", "" and "b", and "a," ends in an empty part; only an
// empty AStr gives no parts at all.
ShortStringArray TString::Explode(StringView AStr, Char ASeparator) {
    ShortStringArray parts;
    if (AStr.empty())
        return parts;
    size_t start = 0;
    for (size_t at = AStr.find(ASeparator); at != StringView::npos;
         at = AStr.find(ASeparator, start)) {
        parts.emplace_back(AStr.substr(start, at - start));
        start = at + 1;
    }
    parts.emplace_back(AStr.substr(start));
    return parts;
}

String TString::Implode(const ShortStringArray& AList, Char ASeparator) {
    String out;
    for (size_t i = 0; i < AList.size(); ++i) {
        if (i > 0)
            out.push_back(ASeparator);
        out += AList[i];
    }
    return out;
}

// With separator ", " and a quote mark as both begin and end text, {"x","y"} gives "'x', 'y'".
String TString::ArrayToCSV(StringView ASeparatorStr, StringView ABeginStr, StringView AEndStr,
                           const std::vector<String>& AArray) {
    String out;
    for (const String& element : AArray)
        out.append(ABeginStr).append(element).append(AEndStr).append(ASeparatorStr);
    // Drops the separator written after the last element; min keeps an empty result from
    // underflowing.
    out.resize(out.size() - std::min(out.size(), ASeparatorStr.size()));
    return out;
}

// Str is not wrapped in Sep, so an item matches only where Sep stands on both sides of it inside
// Str: "b" in ",a,b," searches for ",B," and returns 3.
int TString::PosCSV(StringView SubStr, StringView Str, int EmptyValue, StringView Sep) {
    if (Str.empty())
        return EmptyValue;
    const String needle = String(Sep) + String(SubStr) + String(Sep);
    return Pos(strings::UpperLocale(needle), strings::UpperLocale(Str));
}

// Returns the smallest 1-based position over every start, SubStr and end combination, or 0 when
// none matches. BreakAfterFirstMatch returns the first hit in loop order instead, which need not
// be the leftmost.
int TString::PosToken(StringView SubStr, StringView Str, int StartCount, int EndCount,
                      const TTokenCandidates& StartValues, const TTokenCandidates& EndValues,
                      bool BreakAfterFirstMatch) {
    const std::vector<String> ends = EndValues.Texts(EndCount);
    int best = 0;
    for (const String& start : StartValues.Texts(StartCount)) {
        for (const String& end : ends) {
            const int at = Pos(start + String(SubStr) + end, Str);
            if (at == 0)
                continue;
            if (BreakAfterFirstMatch)
                return at;
            if (best == 0 || at < best)
                best = at;
        }
    }
    return best;
}

String TString::TagAdd(StringView ATag, StringView AString) {
    const String tag = strings::TrimControl(ATag);
    return u"<" + tag + u">" + strings::TrimControl(AString) + u"</" + tag + u">";
}

// Returns true whenever the opening tag exists, even if no content is copied. The closing tag is
// searched from the start of the text, and content is taken only when it lies after the opening
// tag.
bool TString::TaggedToString(StringView ATag, StringView ATaggedValue, String& AString) {
    AString.clear();
    const String tag = strings::TrimControl(ATag);
    const String opening = u"<" + tag + u">";
    const size_t at = ATaggedValue.find(opening);
    if (at == StringView::npos)
        return false;
    const size_t start = at + opening.size();
    const size_t end = ATaggedValue.find(u"</" + tag + u">");
    if (end != StringView::npos && end >= start)
        AString = String(ATaggedValue.substr(start, end - start));
    return true;
}

String TString::ReservationStatusToCSV(TReservationStatusSet AStatusSet) {
    return OrdinalsToCSV(AStatusSet.Bits());
}

String TString::ReservationTypeToCSV(TReservationTypeSet ATypeSet) {
    return OrdinalsToCSV(ATypeSet.Bits());
}

// ASetSize is the set's size in bytes: SetToCSV(0x10003, 2) keeps 0x0003 and gives "0,1".
String TString::SetToCSV(uint32_t SetParam, int ASetSize) {
    switch (ASetSize) {
    case 1:
        return OrdinalsToCSV(SetParam & 0xFFu);
    case 2:
        return OrdinalsToCSV(SetParam & 0xFFFFu);
    case 4:
        return OrdinalsToCSV(SetParam);
    default:
        throw ERangeError(u"TString.SetToCSV: a set of " + strings::IntToStr(ASetSize) +
                          u" bytes cannot be read (1, 2 or 4)");
    }
}

// Wildcard is placed only when Target already holds text, so a chain starts without one.
String TString::ConcatWithWildcard(StringView Target, StringView Source, StringView Wildcard) {
    if (Target.empty())
        return String(Source);
    return String(Target) + String(Wildcard) + String(Source);
}

int TString::StringArrayElementMaxLength(const std::vector<String>& AStringArray) {
    size_t longest = 0;
    for (const String& element : AStringArray)
        longest = std::max(longest, element.size());
    return static_cast<int>(longest);
}

// Only a value equal to Variant::Null() takes the default.
String TString::VarToStrDef(const Variant& AVariant, StringView ADefaultValue) {
    if (AVariant == Variant::Null())
        return String(ADefaultValue);
    return AVariant.AsString();
}

} // namespace tesvora
