// Who and where the process runs: computer, user, terminal session, display
// and fresh GUIDs.
//
// Windows: GetComputerNameW (NetBIOS name), GetUserNameW,
// ProcessIdToSessionId, the terminal services' client name
// ("wtsapi32.dll" loaded for the call), GetDeviceCaps(BITSPIXEL) of the
// display and CoCreateGuid.
// POSIX: gethostname (up to the first dot), the effective user's login name
// (getpwuid, else $USER), session 0 (no terminal services, so never a remote
// session and no client name), colour depth 0 (no display to ask) and a
// random GUID from the system's random source.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tesvora::platform {

// Empty on failure.
[[nodiscard]] std::u16string ComputerName();
[[nodiscard]] std::u16string UserName();
// The terminal-services session of the process; 0 or 1 for the console.
[[nodiscard]] uint32_t CurrentSessionId();
// The client computer of the current remote session; nothing when the
// terminal services do not answer.
[[nodiscard]] std::optional<std::u16string> TerminalClientName();
// Bits per pixel of the display; 0 when there is none.
[[nodiscard]] int DisplayColorDepth();
// A new random GUID: 16 bytes in the order of its text form (RFC 4122), the
// version 4 layout; nothing when the system cannot supply one.
[[nodiscard]] std::optional<std::array<uint8_t, 16>> NewGuid();

} // namespace tesvora::platform
