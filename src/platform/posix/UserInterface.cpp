#include <cstdio>
#include <string>

#include "platform/Utf8.h"

namespace tesvora::platform {

void SystemMessageBox(std::u16string_view text, std::u16string_view caption) {
    std::string line = caption.empty() ? ToUtf8(text) : ToUtf8(caption) + ": " + ToUtf8(text);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void SystemProcessMessages() {}

} // namespace tesvora::platform
