#include "util/StringCLPrivate.h"

namespace tesvora::strings {

String UpperAZ(StringView text) {
    String out(text);
    for (Char& c : out)
        if (c >= u'a' && c <= u'z')
            c = static_cast<Char>(c - (u'a' - u'A'));
    return out;
}

String TrimControl(StringView text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] <= 32)
        ++begin;
    while (end > begin && text[end - 1] <= 32)
        --end;
    return String(text.substr(begin, end - begin));
}

} // namespace tesvora::strings
