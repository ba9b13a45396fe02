/*
 * Reports facts about the POSIX host: the host name cut at its first dot, the effective user's
 * name from the password database with the USER variable as fallback, and a random 16-byte
 * identifier read from /dev/urandom. Session id, terminal client name and colour depth answer
 * fixed empty values here.
 */
#include "platform/SystemInfo.h"

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/Utf8.h"

namespace tesvora::platform {

std::u16string ComputerName() {
    char buffer[256] = {};
    // One byte is held back, so the zero-filled buffer keeps a terminating zero even when a long
    // name is cut off.
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    std::string name(buffer);
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return FromUtf8(name);
}

std::u16string UserName() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        return FromUtf8(found->pw_name);
    const char* user = std::getenv("USER");
    return user != nullptr ? FromUtf8(user) : std::u16string();
}

uint32_t CurrentSessionId() {
    return 0;
}

std::optional<std::u16string> TerminalClientName() {
    return std::nullopt;
}

int DisplayColorDepth() {
    return 0;
}

std::optional<std::array<uint8_t, 16>> NewGuid() {
    std::array<uint8_t, 16> guid{};
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    size_t got = 0;
    while (got < guid.size()) {
        ssize_t n = ::read(fd, guid.data() + got, guid.size() - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != guid.size())
        return std::nullopt;
    // Sets the version nibble to 4 and the variant bits to 10, so the random bytes form a version
    // 4 identifier; e.g. byte 6 of 0xE7 becomes 0x47.
    guid[6] = static_cast<uint8_t>((guid[6] & 0x0F) | 0x40);
    guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80);
    return guid;
}

} // namespace tesvora::platform
