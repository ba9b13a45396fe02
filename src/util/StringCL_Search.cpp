// Searching and comparing of TString.
#include "util/StringCL.h"

#include "util/StringCLPrivate.h"

namespace tesvora {

int TString::CharacterCount(Char ACharValue, StringView AString) {
    int count = 0;
    for (Char c : AString)
        if (c == ACharValue)
            ++count;
    return count;
}

// Counts non-overlapping matches, scanning on from the end of each match: "aa" in "aaaa" counts 2.
int TString::CountPos(StringView SubStr, StringView S) {
    if (SubStr.empty() || S.empty())
        return 0;
    int count = 0;
    for (size_t at = S.find(SubStr); at != StringView::npos;
         at = S.find(SubStr, at + SubStr.size()))
        ++count;
    return count;
}

int TString::LastPos(StringView SubStr, StringView S) {
    if (SubStr.empty())
        return 0;
    const size_t at = S.rfind(SubStr);
    return at == StringView::npos ? 0 : static_cast<int>(at + 1);
}

// Reports whether any element equals Value, ignoring ASCII case.
bool TString::IndexOf(StringView Value, const std::vector<String>& Array) {
    const String wanted = strings::UpperAZ(Value);
    for (const String& element : Array)
        if (strings::UpperAZ(element) == wanted)
            return true;
    return false;
}

// Every text must occur in AString; an empty Texts list gives true.
bool TString::TextInString(const std::vector<String>& Texts, StringView AString) {
    const String haystack = strings::UpperAZ(AString);
    for (const String& text : Texts)
        if (haystack.find(strings::UpperAZ(text)) == String::npos)
            return false;
    return true;
}

// Str is upper-cased in place when the comparison is case-insensitive. With coByChar, a nonzero
// comparison is replaced by the count of Str characters absent from AStr: "abx" against "ab" gives
// 1 and, with coRemoveInvalidChars, leaves "ab" in Str. A differing Str whose characters all occur
// in AStr therefore gives 0.
int TString::CompareStr(String& Str, StringView AStr, TCompareOptionSet CompareOptionSet) {
    String other(AStr);
    if (CompareOptionSet.Contains(TCompareOption::coCaseInsensitive)) {
        Str = strings::UpperLocale(Str);
        other = strings::UpperLocale(other);
    }
    const int result = strings::CompareLocale(Str, other);
    if (result == 0 || !CompareOptionSet.Contains(TCompareOption::coByChar) || Str.empty() ||
        other.empty())
        return result;
    const bool remove = CompareOptionSet.Contains(TCompareOption::coRemoveInvalidChars);
    int missing = 0;
    String kept;
    for (Char c : Str) {
        if (other.find(c) == String::npos) {
            ++missing;
            continue;
        }
        kept.push_back(c);
    }
    if (remove)
        Str = kept;
    return missing;
}

} // namespace tesvora
