/*
 * Reads and sets process environment variables through UTF-8 conversions, and expands %NAME%
 * references in text. Names are checked first, so an empty one or one holding '=' or a null
 * character is refused before the C library sees it.
 */
#include "platform/Environment.h"

#include <cstdlib>

#include "platform/Utf8.h"

namespace tesvora::platform {

namespace {
bool ValidName(std::u16string_view name) {
    return !name.empty() && name.find(u'=') == std::u16string_view::npos &&
           name.find(u'\0') == std::u16string_view::npos;
}
} // namespace

std::optional<std::u16string> EnvironmentVariable(std::u16string_view name) {
    if (!ValidName(name))
        return std::nullopt;
    const char* value = std::getenv(ToUtf8(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return FromUtf8(value);
}

bool SetProcessEnvironmentVariable(std::u16string_view name, std::u16string_view value) {
    if (!ValidName(name) || value.find(u'\0') != std::u16string_view::npos)
        return false;
    // The final 1 lets setenv overwrite an existing value.
    return ::setenv(ToUtf8(name).c_str(), ToUtf8(value).c_str(), 1) == 0;
}

std::optional<std::u16string> ExpandEnvironmentText(std::u16string_view text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find(u'%', i);
        if (open == std::u16string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        // With HOME set to /h, "a%HOME%b" gives "a/hb", while "50% off" keeps its lone "%" because
        // no closing one follows.
        size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            // An unmatched "%" and everything after it are copied unchanged.
            out.append(text.substr(open));
            break;
        }
        std::u16string_view name = text.substr(open + 1, close - open - 1);
        std::optional<std::u16string> value =
            name.empty() ? std::nullopt : EnvironmentVariable(name);
        if (value) {
            out += *value;
            i = close + 1;
        } else {
            // Not a reference: keep the first "%" and look again from the
            // second, which may open the next reference.
            out.append(text.substr(open, close - open));
            i = close;
        }
    }
    return out;
}

} // namespace tesvora::platform
