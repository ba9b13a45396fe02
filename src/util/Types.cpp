/*
 * Small conversions shared by all units: narrow ASCII to String, integers to text, joining, and
 * quoting with its inverse.
 */
#include "util/Types.h"

namespace tesvora {

String Ascii(std::string_view text) {
    String out;
    out.reserve(text.size());
    // Each byte becomes one code unit of the same value, so only ASCII text keeps its meaning.
    for (unsigned char c : text)
        out.push_back(static_cast<Char>(c));
    return out;
}

String QuotedWith(StringView text, Char quote) {
    String out;
    out.reserve(text.size() + 2);
    out += quote;
    for (Char c : text) {
        out += c;
        if (c == quote)
            out += quote;
    }
    out += quote;
    return out;
}

String Unquoted(StringView quoted, Char close) {
    String value;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        value += quoted[i];
        // The check i + 2 < size keeps the closing quote from counting as the second of a pair:
        // "'it''s'" gives it's.
        if (quoted[i] == close && i + 2 < quoted.size() && quoted[i + 1] == close)
            ++i;
    }
    return value;
}

String IntText(int64_t value) {
    return Ascii(std::to_string(value));
}

String Join(const std::vector<String>& parts, StringView separator) {
    String out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace tesvora
