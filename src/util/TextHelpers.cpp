/*
 * These are pure text helpers built on StringView slicing. ReplaceAll does the work for the two
 * fixed replacements. The range helpers clamp their 1-based positions instead of raising.
 */
#include "util/TextHelpers.h"

#include <string>

namespace tesvora {

String ExeBaseName(StringView path) {
    // Only a backslash counts as a separator, and the name is cut at its first full stop, not its
    // last.
    size_t slash = path.rfind(u'\\');
    StringView name = slash == StringView::npos ? path : path.substr(slash + 1);
    size_t dot = name.find(u'.');
    return dot == StringView::npos ? String() : String(name.substr(0, dot));
}

String IntToStrOrEmpty(int64_t value) {
    return value == 0 ? String() : Ascii(std::to_string(value));
}

String CopyRange(StringView text, int64_t first, int64_t last) {
    const auto size = static_cast<int64_t>(text.size());
    // Out-of-range bounds are clipped. For "Hotel", 0..10 becomes 1..5 and gives the whole text,
    // while 4..2 or a first beyond the end gives empty text.
    if (first < 1)
        first = 1;
    if (last > size)
        last = size;
    if (first > last)
        return {};
    return String(
        text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1)));
}

String RightChars(StringView text, int64_t count) {
    if (count <= 0)
        return {};
    if (count >= static_cast<int64_t>(text.size()))
        return String(text);
    return String(text.substr(text.size() - static_cast<size_t>(count)));
}

String ReplaceAll(StringView pattern, StringView replacement, StringView text) {
    if (pattern.empty())
        return String(text);
    String out;
    size_t from = 0;
    for (;;) {
        size_t hit = text.find(pattern, from);
        if (hit == StringView::npos)
            break;
        out.append(text.substr(from, hit - from));
        out.append(replacement);
        // Scanning resumes after the match in the source text, so "aaa" with pattern "aa" has one
        // hit and gives the replacement followed by "a".
        from = hit + pattern.size();
    }
    out.append(text.substr(from));
    return out;
}

String DoubleToSingleQuotes(StringView text) {
    return ReplaceAll(u"\"", u"'", text);
}

String BreakAfterFullStops(StringView text) {
    return ReplaceAll(u".", u". \r", text);
}

} // namespace tesvora
