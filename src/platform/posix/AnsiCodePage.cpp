#include "platform/AnsiCodePage.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/AnsiTables.h"

namespace tesvora::platform {

namespace {
struct CodePage {
    unsigned Number;
    const char16_t* High;
    std::unordered_map<char16_t, unsigned char> Reverse;
};

const CodePage& Active() {
    static const CodePage page = [] {
        const char* env = std::getenv("TESVORA_ANSI_CODEPAGE");
        bool centralEuropean = env != nullptr && std::strcmp(env, "1250") == 0;
        CodePage p{centralEuropean ? 1250u : 1252u,
                   centralEuropean ? detail::Cp1250High : detail::Cp1252High,
                   {}};
        for (unsigned i = 0; i < 128; ++i)
            p.Reverse.emplace(p.High[i], static_cast<unsigned char>(0x80 + i));
        return p;
    }();
    return page;
}
} // namespace

unsigned AnsiCodePage() {
    return Active().Number;
}

std::string AnsiFromUtf16(std::u16string_view text) {
    const CodePage& page = Active();
    // One byte per character: the text is sized once and filled in place.
    std::string out(text.size(), '\0');
    char* to = out.data();
    for (char16_t c : text) {
        if (c < 0x80) {
            *to++ = static_cast<char>(c);
            continue;
        }
        auto it = page.Reverse.find(c);
        *to++ = it == page.Reverse.end() ? '?' : static_cast<char>(it->second);
    }
    return out;
}

std::u16string Utf16FromAnsi(std::string_view bytes) {
    const CodePage& page = Active();
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes)
        out.push_back(b < 0x80 ? static_cast<char16_t>(b) : page.High[b - 0x80]);
    return out;
}

} // namespace tesvora::platform
