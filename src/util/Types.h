// Core value types shared by every subsystem.
//
// Texts are UTF-16 like the host's (String); AnsiString holds bytes of the
// system's ANSI code page and appears only where files are written or host
// ShortStrings are read. Conversion between the two goes through
// platform/AnsiCodePage.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Utf8.h"

namespace tesvora {

using Char = char16_t;
using String = std::u16string;
using StringView = std::u16string_view;
using AnsiString = std::string;

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

// Literal helper for ASCII text: u"..." is the normal way to write a String
// literal; this converts narrow ASCII text at run time (messages assembled
// from std::exception::what(), numbers from std::to_chars, ...).
String Ascii(std::string_view text);

// The decimal text of a whole number ("-12").
String IntText(int64_t value);

// The parts with `separator` between each two.
String Join(const std::vector<String>& parts, StringView separator);

// The text between two quote characters, each quote inside doubled: the
// form of SQL names and literals, filter literals and CSV fields, in which
// the text cannot end the quoted part early.
String QuotedWith(StringView text, Char quote);
// The way back: the text between the first and the last character of
// `quoted`, each doubled `close` inside read as one.
String Unquoted(StringView quoted, Char close);

// UTF-8 <-> UTF-16 for the few places outside the host boundary that speak
// UTF-8 (POSIX file names, the console, JSON run files).
using platform::FromUtf8;
using platform::ToUtf8;

} // namespace tesvora
