// The daily log file and the small text and value helpers that live beside it.
//
// Every failure that an exported function catches ends up here as one line in
// "<current folder>\Logs\YYYYMMDD.<application>.Txt", where the application
// is the host executable's base name. No state is kept between calls: each
// call works out the folder and the name afresh, opens, writes one line,
// flushes and closes, so every line is on disk when the call returns.
//
// Only a regular file is written as the log: a FIFO, a folder, or a link to
// a device in its place counts as a file that cannot be opened (see
// platform::AppendToRegularFile for the one exception on POSIX).
//
// Failure: a log folder that cannot be created shows a message box and loses
// the line without raising; a file that cannot be opened even after the
// clean-up of old logs, a failing write, or a failing deletion raises
// EInOutError to the caller. Single-threaded use, like the exports.
#pragma once

#include <cstdint>

#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

// How many days of logs survive a clean-up; the entry points always pass it.
inline constexpr int LogDaysKept = 360;

// One line to the daily log of the host process.
void WriteLog(StringView message);
// The line that opens the process's part of the daily log: the first WriteLog
// of the process writes it just before its own message, so that a log that
// shows a failure also tells which library and version wrote it. A process
// that logs nothing leaves no log behind. Set once at load by the library or
// the tool; empty (the default) writes nothing. Not thread-safe: set it
// before the first WriteLog.
void SetLogStartLine(StringView message);
// WriteLog, then the same text in a modal message box with an OK button.
void WriteLogAndShow(StringView message);
// WriteLog for a caller that must not fail: when the log cannot be written,
// the message goes to a message box (standard error on POSIX) together with
// the log's own failure, so that the first failure is never hidden by the
// second. False when the line is not in the log.
bool TryWriteLog(StringView message) noexcept;

// Writes one line to "<folder>\YYYYMMDD.<appName>.Txt" (the algorithm behind
// WriteLog). daysKept bounds the clean-up that runs only when the file cannot
// be opened.
void WriteLogLine(StringView folder, StringView appName, StringView message, int daysKept);

// Deletes the log files of the days daysKept+1 .. 720 back (twelve kinds of
// name per day). Nothing happens for daysKept 0 or 720 and more.
void DeleteOldLogs(StringView folder, StringView appName, int daysKept);

// The date-time plus a number of days; -1.0 (and a log line) when the result
// is no valid date.
[[nodiscard]] TDateTime AddDays(int64_t days, TDateTime value);

// "C:\Hotel\Front.Office.exe" -> "Front": the file name up to its first full
// stop; empty when the name has no full stop.
[[nodiscard]] String ExeBaseName(StringView path);

// Control characters other than the tab become "[NN]" (two decimal digits).
[[nodiscard]] String SanitizeLogText(StringView text);

// Empty for 0, otherwise the decimal text.
[[nodiscard]] String IntToStrOrEmpty(int64_t value);

// Characters first..last (1-based, inclusive); last is clipped to the end.
[[nodiscard]] String CopyRange(StringView text, int64_t first, int64_t last);
// The last count characters, or the whole text when it is shorter.
[[nodiscard]] String RightChars(StringView text, int64_t count);
// Every occurrence of pattern, scanning left to right; a replacement is never
// scanned again. An empty pattern leaves the text as it is.
[[nodiscard]] String ReplaceAll(StringView pattern, StringView replacement, StringView text);
[[nodiscard]] String DoubleToSingleQuotes(StringView text);
// Every full stop followed by a blank and a carriage return.
[[nodiscard]] String BreakAfterFullStops(StringView text);

// Null becomes the integer 0; any other value is returned unchanged.
[[nodiscard]] Variant NullToZero(const Variant& value);
[[nodiscard]] constexpr int32_t NullToZero(int32_t value) {
    return value;
}
[[nodiscard]] constexpr int64_t NullToZero(int64_t value) {
    return value;
}
[[nodiscard]] constexpr double NullToZero(double value) {
    return value;
}
// Null (or unassigned) becomes the empty text, anything else its text.
[[nodiscard]] String NullToEmpty(const Variant& value);

// Lets the host's pending window messages be processed for up to ms
// milliseconds, in 10-millisecond slices (at most ms / 10 passes).
void WaitProcessing(unsigned ms);

} // namespace tesvora
