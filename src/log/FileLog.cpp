#include "log/FileLog.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/AnsiCodePage.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/RegularFile.h"
#include "platform/UserInterface.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"

namespace tesvora {

namespace {

constexpr int OldestLogDay = 720;

// Kinds of daily files that other parts of the hotel system keep in the
// same folder under the same date-and-application base name.
constexpr StringView LogKinds[] = {u"", u".RS232", u".Service", u".TCP", u".Debug", u".WakeUp"};

// The valid range of a TDateTime: 1 January 0001 up to the end of 9999.
constexpr double FirstValidDay = -693593.0;
constexpr double LastValidDayEnd = 2958466.0;

String LogFileName(StringView folder, StringView appName, TDateTime now) {
    return String(folder) + u"\\" + FormatDateTime(u"yyyymmdd", now) + u"." + String(appName) +
           u".Txt";
}

// The text after the colon split: the part before the first colon, a tab,
// then the rest after the colon (the tab takes the colon's place).
String SplitAtFirstColon(StringView message) {
    size_t colon = message.find(u':');
    if (colon == StringView::npos)
        return String(message);
    return String(message.substr(0, colon)) + u"\t" + String(message.substr(colon + 1));
}

TDateTime ToDateTime(const platform::LocalTime& t) {
    return EncodeDateTime({t.Year, t.Month, t.Day}, {t.Hour, t.Minute, t.Second, t.MilliSecond});
}

// What a line costs beyond its four system calls is mostly forming the
// file's name and the time: both are kept for as long as they stay the
// same. Never destroyed, since a line may be logged while the process's
// static objects are torn down; one lock for the threads that log.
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

// The line's bytes, CR LF included.
std::string LogLineBytes(TLogCache& c, StringView message, const platform::LocalTime& t) {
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
    const std::string text = platform::AnsiFromUtf16(SanitizeLogText(SplitAtFirstColon(message)));
    char milliseconds[12];
    const char* end =
        std::to_chars(milliseconds, milliseconds + sizeof milliseconds, t.MilliSecond).ptr;
    std::string line;
    line.reserve(c.TimeBytes.size() + text.size() + 20);
    line += "- ";
    line += c.TimeBytes;
    line += ',';
    line.append(milliseconds, static_cast<size_t>(end - milliseconds));
    line += '\t';
    line += text;
    line += "\r\n";
    return line;
}

// Opens the file for appending, creating it when it does not exist; an
// existing file is never emptied. Only a regular file is opened: a FIFO in
// its place would hold the call for good. Empty text on success.
String OpenForAppend(platform::TRegularFile& file, StringView fileName) {
    return file.Open(fileName, true);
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
String& PendingStartLine() {
    static String* const line = new String;
    return *line;
}

} // namespace

void SetLogStartLine(StringView message) {
    PendingStartLine() = String(message);
}

void WriteLog(StringView message) {
    const String folder = platform::CurrentFolder() + u"\\Logs";
    const String appName = ExeBaseName(platform::ExecutablePath());
    // Taken before it is written: it opens the process's lines once, even
    // when writing it fails (the message's own attempt then reports that).
    if (const String start = std::exchange(PendingStartLine(), String()); !start.empty())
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
    const std::string line = LogLineBytes(cache, message, now);
    UpdateFileName(cache, folder, appName, now);
    const String fileName = cache.FileName;

    // The folder is looked at only when the file cannot be opened: on the
    // usual call it exists, and opening tells as much.
    platform::TRegularFile file;
    String error = file.OpenNative(cache.NativeFile, true);
    lock.unlock();
    std::error_code ec;
    if (!error.empty() && !std::filesystem::is_directory(platform::NativePath(folder), ec)) {
        if (!MakeFolder(folder))
            return;
        error = OpenForAppend(file, fileName);
    }
    if (!error.empty()) {
        // Often a full folder: make room, then try once more. The day's
        // earlier lines stay; only a missing file is created.
        DeleteOldLogs(folder, appName, daysKept);
        error = OpenForAppend(file, fileName);
        if (!error.empty())
            throw EInOutError(error + u": " + fileName);
    }
    size_t written = 0;
    error = file.Write(line.data(), line.size(), written);
    const String closeError = file.Close();
    if (!error.empty() || !closeError.empty())
        throw EInOutError((error.empty() ? closeError : error) + u": " + fileName);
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

TDateTime AddDays(int64_t days, TDateTime value) {
    try {
        const double result = value + static_cast<double>(days);
        if (!std::isfinite(result) || result < FirstValidDay || result >= LastValidDayEnd)
            throw EConvertError(u"Date out of range");
        return result;
    } catch (const std::exception& e) {
        WriteLog(u"Error in AddDate : " + ExceptionMessage(e));
        return -1.0;
    }
}

String ExeBaseName(StringView path) {
    size_t slash = path.rfind(u'\\');
    StringView name = slash == StringView::npos ? path : path.substr(slash + 1);
    size_t dot = name.find(u'.');
    return dot == StringView::npos ? String() : String(name.substr(0, dot));
}

String SanitizeLogText(StringView text) {
    String out;
    out.reserve(text.size());
    for (Char c : text) {
        if (c < 32 && c != u'\t') {
            out += u'[';
            out += static_cast<Char>(u'0' + c / 10);
            out += static_cast<Char>(u'0' + c % 10);
            out += u']';
        } else {
            out += c;
        }
    }
    return out;
}

String IntToStrOrEmpty(int64_t value) {
    return value == 0 ? String() : Ascii(std::to_string(value));
}

String CopyRange(StringView text, int64_t first, int64_t last) {
    const auto size = static_cast<int64_t>(text.size());
    if (first < 1)
        first = 1;
    if (last > size)
        last = size;
    if (first > last)
        return {};
    return String(
        text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1)));
}

String RightChars(StringView text, int64_t count) {
    if (count <= 0)
        return {};
    if (count >= static_cast<int64_t>(text.size()))
        return String(text);
    return String(text.substr(text.size() - static_cast<size_t>(count)));
}

String ReplaceAll(StringView pattern, StringView replacement, StringView text) {
    if (pattern.empty())
        return String(text);
    String out;
    size_t from = 0;
    for (;;) {
        size_t hit = text.find(pattern, from);
        if (hit == StringView::npos)
            break;
        out.append(text.substr(from, hit - from));
        out.append(replacement);
        from = hit + pattern.size();
    }
    out.append(text.substr(from));
    return out;
}

String DoubleToSingleQuotes(StringView text) {
    return ReplaceAll(u"\"", u"'", text);
}

String BreakAfterFullStops(StringView text) {
    return ReplaceAll(u".", u". \r", text);
}

Variant NullToZero(const Variant& value) {
    return value.IsNull() ? Variant(int32_t{0}) : value;
}

String NullToEmpty(const Variant& value) {
    return value.IsNullOrEmpty() ? String() : value.AsString();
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
