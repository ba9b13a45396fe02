#include "util/Types.h"

namespace tesvora {

String Ascii(std::string_view text) {
    String out;
    out.reserve(text.size());
    for (unsigned char c : text)
        out.push_back(static_cast<Char>(c));
    return out;
}

} // namespace tesvora
