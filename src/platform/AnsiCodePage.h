// The system's ANSI code page: the 8-bit encoding of export and log files
// and of the host's ShortStrings.
//
// Windows uses the process code page (CP_ACP). POSIX emulates Windows-1252 by
// default; TESVORA_ANSI_CODEPAGE=1250 selects Central European. Every byte
// 0..255 maps to one UTF-16 code unit and back unchanged (bytes that the code
// page leaves undefined map to the C1 control of the same value, as Windows
// does), so host texts survive a round trip. UTF-16 text with no equivalent
// in the code page becomes '?'.
#pragma once

#include <string>
#include <string_view>

namespace tesvora::platform {

[[nodiscard]] std::string AnsiFromUtf16(std::u16string_view text);
[[nodiscard]] std::u16string Utf16FromAnsi(std::string_view bytes);
[[nodiscard]] unsigned AnsiCodePage();

} // namespace tesvora::platform
