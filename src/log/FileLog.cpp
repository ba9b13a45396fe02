#include "log/FileLog.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/AnsiCodePage.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/RegularFile.h"
#include "platform/UserInterface.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"
#include "util/TextHelpers.h"

namespace tesvora {

namespace {

constexpr int OldestLogDay = 720;

// Kinds of daily files that other parts of the hotel system keep in the
// same folder under the same date-and-application base name.
constexpr StringView LogKinds[] = {u"", u".RS232", u".Service", u".TCP", u".Debug", u".WakeUp"};

String LogFileName(StringView folder, StringView appName, TDateTime now) {
    return String(folder) + u"\\" + FormatDateTime(u"yyyymmdd", now) + u"." + String(appName) +
           u".Txt";
}

// Appends the text after the colon split and the sanitising: the first
// colon becomes a tab, and every character below 32 but the tab becomes
// "[NN]". For UTF-16 text and for ANSI bytes alike, since both keep the
// codes below 128 as they are.
template <class Out, class Unit>
void AppendLogText(Out& out, std::basic_string_view<Unit> text, bool splitAtColon) {
    using Code = std::make_unsigned_t<Unit>;
    using OutUnit = typename Out::value_type;
    for (Unit unit : text) {
        const auto code = static_cast<Code>(unit);
        if (code == u':' && splitAtColon) {
            out += OutUnit('\t');
            splitAtColon = false;
        } else if (code < 32 && code != u'\t') {
            const OutUnit escape[] = {OutUnit('['), OutUnit('0' + code / 10),
                                      OutUnit('0' + code % 10), OutUnit(']')};
            out.append(escape, 4);
        } else {
            out += static_cast<OutUnit>(unit);
        }
    }
}

// The message as it stands in the log, in ANSI. Plain ASCII, the usual
// case, needs no conversion of its own.
void AppendLogMessage(std::string& out, StringView message) {
    const bool ascii = std::all_of(message.begin(), message.end(), [](Char c) { return c < 0x80; });
    if (ascii) {
        AppendLogText(out, message, true);
        return;
    }
    const std::string bytes = platform::AnsiFromUtf16(message);
    AppendLogText(out, std::string_view(bytes), true);
}

TDateTime ToDateTime(const platform::LocalTime& t) {
    return EncodeDateTime({t.Year, t.Month, t.Day}, {t.Hour, t.Minute, t.Second, t.MilliSecond});
}

// What a line costs beyond its three system calls is mostly forming the
// file's name and the time: both are kept for as long as they stay the
// same, and the line is formed in a buffer kept for its capacity. Never
// destroyed, since a line may be logged while the process's static objects
// are torn down. One lock for the threads that log, held while the line is
// written, so that lines of one process reach the file one after another.
struct TLogCache {
    std::mutex Lock;
    // The day's file in one folder for one program.
    String Folder, AppName;
    int Year = 0, Month = 0, Day = 0;
    String FileName;
    std::filesystem::path NativeFile;
    // The time of day in the long time format, for one second.
    String TimeFormat;
    Char TimeSeparator = 0;
    int Hour = -1, Minute = -1, Second = -1;
    std::string TimeBytes;
    // The line being written, kept for its capacity.
    std::string Line;
};

TLogCache& Cache() {
    static TLogCache* const cache = new TLogCache;
    return *cache;
}

// Whether a time format gives the same text for the whole of a second:
// nothing finer than seconds, no date and no other settings in it.
bool SameForTheSecond(StringView format) {
    return format.find_first_of(u"zZcCtTdDmMyYaA/\"'") == StringView::npos;
}

void UpdateFileName(TLogCache& c, StringView folder, StringView appName,
                    const platform::LocalTime& t) {
    if (c.Year == t.Year && c.Month == t.Month && c.Day == t.Day && c.Folder == folder &&
        c.AppName == appName)
        return;
    c.FileName = LogFileName(folder, appName, ToDateTime(t));
    c.NativeFile = platform::NativePath(c.FileName);
    c.Folder = folder;
    c.AppName = appName;
    c.Year = t.Year;
    c.Month = t.Month;
    c.Day = t.Day;
}

// Forms the line's bytes, CR LF included, in c.Line.
void FormLine(TLogCache& c, StringView message, const platform::LocalTime& t) {
    const TFormatSettings& settings = FormatSettings();
    const bool cached = c.Hour == t.Hour && c.Minute == t.Minute && c.Second == t.Second &&
                        c.TimeSeparator == settings.TimeSeparator &&
                        c.TimeFormat == settings.LongTimeFormat;
    if (!cached) {
        const TDateTime time = EncodeTime(t.Hour, t.Minute, t.Second, t.MilliSecond);
        c.TimeBytes = platform::AnsiFromUtf16(FormatDateTime(settings.LongTimeFormat, time));
        const bool keep = SameForTheSecond(settings.LongTimeFormat);
        c.TimeFormat = settings.LongTimeFormat;
        c.TimeSeparator = settings.TimeSeparator;
        c.Hour = keep ? t.Hour : -1;
        c.Minute = t.Minute;
        c.Second = t.Second;
    }
    char milliseconds[12];
    const char* end =
        std::to_chars(milliseconds, milliseconds + sizeof milliseconds, t.MilliSecond).ptr;
    std::string& line = c.Line;
    line.clear();
    line += "- ";
    line += c.TimeBytes;
    line += ',';
    line.append(milliseconds, static_cast<size_t>(end - milliseconds));
    line += '\t';
    AppendLogMessage(line, message);
    line += "\r\n";
}

// The folder exists afterwards, or the message box has told why not.
bool MakeFolder(StringView folder) {
    std::error_code ec;
    const std::filesystem::path nativeFolder = platform::NativePath(folder);
    if (std::filesystem::is_directory(nativeFolder, ec))
        return true;
    std::filesystem::create_directories(nativeFolder, ec);
    if (ec || !std::filesystem::is_directory(nativeFolder, ec)) {
        String reason = ec ? FromUtf8(ec.message()) : u"Not a folder";
        platform::ShowMessageBox(u" Cannot Create Logfile! " + reason);
        return false;
    }
    return true;
}

// Never destroyed: the unload path may log after the static objects are gone.
// Every WriteLog takes it, so threads that log at once need the lock.
struct TPendingStartLine {
    std::mutex Lock;
    String Line;
};

TPendingStartLine& PendingStartLine() {
    static TPendingStartLine* const pending = new TPendingStartLine;
    return *pending;
}

String TakeStartLine() {
    TPendingStartLine& pending = PendingStartLine();
    std::lock_guard lock(pending.Lock);
    return std::exchange(pending.Line, String());
}

} // namespace

void SetLogStartLine(StringView message) {
    TPendingStartLine& pending = PendingStartLine();
    std::lock_guard lock(pending.Lock);
    pending.Line = String(message);
}

// The host's name in the daily log's file name: ExeBaseName of its
// executable. A program whose file name has no full stop at all (a POSIX
// build's) is named as it stands, since the host's rule would leave the name
// empty and every program would write "YYYYMMDD..Txt".
String HostApplicationName() {
    const String path = platform::ExecutablePath();
    const size_t slash = path.find_last_of(u"\\/");
    const String name = slash == String::npos ? path : path.substr(slash + 1);
    return name.find(u'.') == String::npos ? name : ExeBaseName(name);
}

void WriteLog(StringView message) {
    const String folder = platform::CurrentFolder() + u"\\Logs";
    const String appName = HostApplicationName();
    // Taken before it is written: it opens the process's lines once, even
    // when writing it fails (the message's own attempt then reports that).
    if (const String start = TakeStartLine(); !start.empty())
        WriteLogLine(folder, appName, start, LogDaysKept);
    WriteLogLine(folder, appName, message, LogDaysKept);
}

void WriteLogAndShow(StringView message) {
    WriteLog(message);
    platform::ShowMessageBox(message);
}

bool TryWriteLog(StringView message) noexcept {
    try {
        WriteLog(message);
        return true;
    } catch (const std::exception& e) {
        try {
            platform::ShowMessageBox(String(message) + u"\r(not in the daily log: " +
                                     ExceptionMessage(e) + u")");
        } catch (...) {
        }
    } catch (...) {
    }
    return false;
}

void WriteLogLine(StringView folder, StringView appName, StringView message, int daysKept) {
    const platform::LocalTime now = platform::LocalNow();
    TLogCache& cache = Cache();
    std::unique_lock lock(cache.Lock);
    FormLine(cache, message, now);
    UpdateFileName(cache, folder, appName, now);
    // The folder is looked at only when the file cannot be had: on the usual
    // call it exists, and appending tells as much.
    bool opened = false;
    String error = platform::AppendToRegularFile(cache.NativeFile, cache.Line, opened);
    if (error.empty())
        return;
    const String fileName = cache.FileName;
    const std::string line = cache.Line;
    // A message box may follow: other threads need not wait for it.
    lock.unlock();
    const auto append = [&] {
        return platform::AppendToRegularFile(platform::NativePath(fileName), line, opened);
    };
    std::error_code ec;
    if (!opened && !std::filesystem::is_directory(platform::NativePath(folder), ec)) {
        if (!MakeFolder(folder))
            return;
        error = append();
    }
    if (!error.empty() && !opened) {
        // Often a full folder: make room, then try once more. The day's
        // earlier lines stay; only a missing file is created.
        DeleteOldLogs(folder, appName, daysKept);
        error = append();
    }
    if (!error.empty())
        throw EInOutError(error + u": " + fileName);
}

void DeleteOldLogs(StringView folder, StringView appName, int daysKept) {
    if (daysKept == 0 || daysKept + 1 > OldestLogDay)
        return;
    const TDateTime now = Now();
    for (int day = daysKept + 1; day <= OldestLogDay; ++day) {
        const String base = String(folder) + u"\\" +
                            FormatDateTime(u"yyyymmdd", AddDays(-day, now)) + u"." +
                            String(appName);
        for (StringView kind : LogKinds) {
            for (StringView ext : {StringView(), StringView(u".Txt")}) {
                const String name = base + String(kind) + String(ext);
                const std::filesystem::path path = platform::NativePath(name);
                std::error_code ec;
                if (!std::filesystem::exists(path, ec))
                    continue;
                if (!std::filesystem::remove(path, ec) || ec)
                    throw EInOutError(FromUtf8(ec ? ec.message() : "Cannot delete") + u": " + name);
            }
        }
    }
}

String SanitizeLogText(StringView text) {
    String out;
    out.reserve(text.size());
    AppendLogText(out, text, false);
    return out;
}

void WaitProcessing(unsigned ms) {
    const int64_t start = platform::MillisecondsSinceMidnight();
    for (unsigned pass = 0; pass < ms / 10; ++pass) {
        platform::ProcessMessages();
        if (static_cast<int64_t>(platform::MillisecondsSinceMidnight()) - start >= ms)
            return;
        platform::SleepMilliseconds(10);
    }
}

} // namespace tesvora
