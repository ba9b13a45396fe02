#include "util/Types.h"

namespace tesvora {

String Ascii(std::string_view text) {
    String out;
    out.reserve(text.size());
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

} // namespace tesvora
