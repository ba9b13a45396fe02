// Name comparison for the dataset model.
//
// Field, parameter, attribute and table names are compared without regard
// to case everywhere in the data-access layer. Names are ASCII in practice;
// the Latin-1 letters are folded too (TCaseFold::Latin1), so a Scandinavian
// column name written in another case still matches. The forwards below
// state that rule once for the whole layer.
#pragma once

#include <vector>

#include "util/TextCompare.h"
#include "util/Types.h"

namespace tesvora::dbtext {

[[nodiscard]] constexpr Char FoldCase(Char c) {
    return FoldUpper(c, TCaseFold::Latin1);
}

[[nodiscard]] constexpr bool SameText(StringView a, StringView b) {
    return tesvora::SameText(a, b, TCaseFold::Latin1);
}

[[nodiscard]] inline String UpperCase(StringView s) {
    return UpperText(s, TCaseFold::Latin1);
}

// A name in single quotes, as the dataset's error messages show it.
[[nodiscard]] inline String Quoted(StringView text) {
    String quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'\'';
    quoted += text;
    quoted += u'\'';
    return quoted;
}

// Leading and trailing blanks and control characters removed.
[[nodiscard]] inline String Trim(StringView s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= u' ')
        ++b;
    while (e > b && s[e - 1] <= u' ')
        --e;
    return String(s.substr(b, e - b));
}

// The parts of a ";"-separated list, each trimmed; empty parts are dropped.
[[nodiscard]] inline std::vector<String> SplitNames(StringView list) {
    std::vector<String> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(u';', start);
        if (end == StringView::npos)
            end = list.size();
        String part = Trim(list.substr(start, end - start));
        if (!part.empty())
            out.push_back(std::move(part));
        start = end + 1;
    }
    return out;
}

} // namespace tesvora::dbtext
