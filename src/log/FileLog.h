// The daily log file.
//
// Every failure that an exported function catches ends up here as one line in
// "<current folder>\Logs\YYYYMMDD.<application>.Txt", where the application
// is the host executable's base name (ExeBaseName; a file name without any
// full stop, as POSIX programs have, is taken whole). Each line is appended by
// opening the file, writing the whole line and closing it again, so every
// line is on disk when the call returns and no file stays open between calls.
//
// State: one cache for the process, never destroyed (a line may be logged
// while static objects are torn down). It keeps the day's file name and path
// for the last folder and application, formed again when the date, the folder
// or the application changes; the time-of-day text for the current second
// under the current long time format and separator (formed afresh on every
// line when the format holds more than hours, minutes and seconds); and the
// buffer a line is formed in.
// Besides it, the pending start line of SetLogStartLine.
//
// Threads: any thread may log. One mutex guards the cache and is held while
// a line is formed and appended, so the lines of one process reach the file
// whole and one after another; it is released before the recovery below, so
// a message box never holds up other threads. The pending start line has a
// lock of its own. Other processes appending to the same file do not
// overlap a line either (platform::AppendToRegularFile).
//
// Only a regular file is written as the log: a FIFO, a folder, or a link to
// a device in its place counts as a file that cannot be opened (see
// platform::AppendToRegularFile for the one exception on POSIX).
//
// Failure: a log folder that cannot be created shows a message box and loses
// the line without raising; a file that cannot be opened even after the
// clean-up of old logs, a failing write, or a failing deletion raises
// EInOutError to the caller.
#pragma once

#include "util/Types.h"

namespace tesvora {

// How many days of logs survive a clean-up; the entry points always pass it.
inline constexpr int LogDaysKept = 360;

// One line to the daily log of the host process.
void WriteLog(StringView message);
// The application name in the host's daily log file name (see above).
[[nodiscard]] String HostApplicationName();
// The line that opens the process's part of the daily log: the first WriteLog
// of the process writes it just before its own message, so that a log that
// shows a failure also tells which library and version wrote it. A process
// that logs nothing leaves no log behind. Set once at load by the library or
// the tool; empty (the default) writes nothing. The next WriteLog after it
// writes it, so set it before the first one.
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

// Control characters other than the tab become "[NN]" (two decimal digits).
[[nodiscard]] String SanitizeLogText(StringView text);

// Lets the host's pending window messages be processed for up to ms
// milliseconds, in 10-millisecond slices (at most ms / 10 passes).
void WaitProcessing(unsigned ms);

} // namespace tesvora
