/*
 * Case-insensitive comparison, search and upper-casing all apply FoldUpper one code unit at a
 * time, so no text changes length. SplitLines works on its own, cutting at CR, LF or a CR LF pair.
 */
#include "util/TextCompare.h"

namespace tesvora {

int CompareText(StringView a, StringView b, TCaseFold rule) {
    // Only the common prefix is compared; a tie there puts the shorter text first, so "ab" against
    // "ABC" gives -1.
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const Char x = FoldUpper(a[i], rule), y = FoldUpper(b[i], rule);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithText(StringView text, StringView prefix, TCaseFold rule) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix, rule);
}

bool ContainsText(StringView text, StringView part, TCaseFold rule) {
    if (part.empty())
        return true;
    // Each start position is tried in turn; a part longer than the text ends the loop at once.
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (SameText(text.substr(i, part.size()), part, rule))
            return true;
    return false;
}

String UpperText(StringView text, TCaseFold rule) {
    String result(text);
    for (Char& c : result)
        c = FoldUpper(c, rule);
    return result;
}

std::vector<String> SplitLines(StringView text) {
    std::vector<String> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of(u"\r\n", start);
        if (end == StringView::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // A CR followed by LF is one ending, so "a\r\n\r\nb" gives "a", "", "b"; the loop stops
        // once start reaches the end, so a final ending adds no empty line.
        if (text[end] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;
    }
    return lines;
}

} // namespace tesvora
