/*
 * Tests for the daily file log and its helpers. The fixture gives every test a fresh folder, a
 * clock fixed by SetClockOverride, a message-box sink that collects texts in FBoxes, and a long
 * time format of hh:nn:ss, and TearDown clears the overrides and removes the folder. The tests
 * drive WriteLogLine directly, and WriteLog, TryWriteLog and SetLogStartLine through the current
 * folder. They check line layout, the switch to a new file at midnight, the start line, lines
 * written from several threads at once, failures to create or open the log, removal of old logs by
 * age, and how many passes WaitProcessing makes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "TestFolder.h"
#include "log/FileLog.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/UserInterface.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"
#include "util/TextHelpers.h"

namespace tesvora {
namespace {

namespace fs = std::filesystem;

using tesvora::testing::ReadWholeFile;

// A private folder, a fixed clock and a capturing message box for each test.
class FileLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        FRoot = tesvora::testing::FreshTestFolder("filelog");
        // 45 is the millisecond, which appears unpadded after a comma: "14:03:27,45". Other cases
        // show "00:00:00,0" and "23:59:59,999".
        SetTime({2014, 11, 5, 14, 3, 27, 45});
        // Only the box text is kept; the second argument is ignored.
        platform::SetMessageBoxSink(
            [this](std::u16string_view text, std::u16string_view) { FBoxes.emplace_back(text); });
        TFormatSettings s;
        s.LongTimeFormat = u"hh:nn:ss";
        // Held through a pointer, so the settings stay in force until the fixture object is
        // destroyed.
        FSettings = std::make_unique<TScopedFormatSettings>(s);
    }
    void TearDown() override {
        // Empty functions drop the overrides, so no later test sees this test's clock or sink.
        platform::SetClockOverride({});
        platform::SetMessageBoxSink({});
        fs::remove_all(FRoot);
    }
    void SetTime(platform::LocalTime t) {
        platform::SetClockOverride([t] { return t; });
    }
    String Folder() const { return platform::FrameworkPath(FRoot / "Logs"); }
    // Log files are named "<yyyymmdd>.<app>.Txt" inside the Logs folder.
    fs::path LogPath(const char* date, const char* app = "FrontOffice") const {
        return FRoot / "Logs" / (std::string(date) + "." + app + ".Txt");
    }
    // The daily log of this test program, named as a host names its own:
    // the program's file name without its extension (POSIX: the whole name).
    static std::string HostLogName(const char* date) {
        std::string path = ToUtf8(platform::ExecutablePath());
        // Backslashes are turned into '/' so that fs::path splits a Windows-style path on POSIX
        // too, and stem drops only the extension.
        std::replace(path.begin(), path.end(), '\\', '/');
        const std::string app = fs::path(path).stem().string();
        EXPECT_FALSE(app.empty());
        return std::string(date) + "." + app + ".Txt";
    }

    fs::path FRoot;
    std::vector<String> FBoxes;
    std::unique_ptr<TScopedFormatSettings> FSettings;
};

TEST_F(FileLogTest, LineLayout) {
    struct Case {
        const char16_t* Message;
        const char* Line;
    } cases[] = {
        {u"Export started", "- 14:03:27,45\tExport started\r\n"},
        {u"", "- 14:03:27,45\t\r\n"},
        {u"Error : Cannot write Navision Line. - x:y",
         "- 14:03:27,45\tError \t Cannot write Navision Line. - x:y\r\n"},
        {u"a\r\nb\x07"
         u"c\td",
         "- 14:03:27,45\ta[13][10]b[07]c\td\r\n"},
        {u"caf\u00e9", "- 14:03:27,45\tcaf\xe9\r\n"},
        // Converted to ANSI before the split and the escapes.
        {u"K\u00f8b: a\rb \u0142", "- 14:03:27,45\tK\xf8"
                                   "b\t a[13]b ?\r\n"},
    };
    // The Logs folder is removed first, so each file holds only the line of its own case.
    for (const auto& c : cases) {
        fs::remove_all(FRoot / "Logs");
        // The expected lines show the layout: "- ", time, tab, message and CRLF. The first colon
        // becomes a tab while later ones, as in "x:y", stay; control characters other than tab
        // become two-digit [NN]; and a character outside the code page becomes '?'.
        WriteLogLine(Folder(), u"FrontOffice", c.Message, LogDaysKept);
        EXPECT_EQ(ReadWholeFile(LogPath("20141105")), c.Line) << ToUtf8(c.Message);
    }
}

TEST_F(FileLogTest, AppendsAndStartsANewFileAfterMidnight) {
    // One millisecond before midnight, and then exactly midnight: the date in the name changes,
    // and the first file only gets appended to.
    SetTime({2014, 11, 5, 23, 59, 59, 999});
    WriteLogLine(Folder(), u"FrontOffice", u"one", LogDaysKept);
    WriteLogLine(Folder(), u"FrontOffice", u"two", LogDaysKept);
    SetTime({2014, 11, 6, 0, 0, 0, 0});
    WriteLogLine(Folder(), u"FrontOffice", u"three", LogDaysKept);
    EXPECT_EQ(ReadWholeFile(LogPath("20141105")), "- 23:59:59,999\tone\r\n- 23:59:59,999\ttwo\r\n");
    EXPECT_EQ(ReadWholeFile(LogPath("20141106")), "- 00:00:00,0\tthree\r\n");
}

TEST_F(FileLogTest, WriteLogUsesCurrentFolderAndExecutableName) {
    const String saved = platform::CurrentFolder();
    // WriteLog and WriteLogAndShow find the Logs folder under the current folder, so it is pointed
    // at the test folder and restored before any assertion can leave early.
    ASSERT_TRUE(platform::SetCurrentFolder(platform::FrameworkPath(FRoot)));
    WriteLog(u"hello");
    WriteLogAndShow(u"shown");
    ASSERT_TRUE(platform::SetCurrentFolder(saved));
    const std::string name = HostLogName("20141105");
    EXPECT_EQ(ReadWholeFile(FRoot / "Logs" / name),
              "- 14:03:27,45\thello\r\n- 14:03:27,45\tshown\r\n");
    // Only WriteLogAndShow opens a box; WriteLog shows nothing.
    EXPECT_EQ(FBoxes, std::vector<String>{u"shown"});
}

TEST_F(FileLogTest, StartLineOpensTheProcesssLinesOnce) {
    const String saved = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(platform::FrameworkPath(FRoot)));
    SetLogStartLine(u"Info : NavisionExport 9.8.7 loaded from C:\\Hotel\\NavisionExport.dll");
    WriteLog(u"Error : first");
    WriteLog(u"Error : second");
    ASSERT_TRUE(platform::SetCurrentFolder(saved));
    const std::string name = HostLogName("20141105");
    // The start line comes first and appears once, even though two lines follow it.
    EXPECT_EQ(
        ReadWholeFile(FRoot / "Logs" / name),
        "- 14:03:27,45\tInfo \t NavisionExport 9.8.7 loaded from C:\\Hotel\\NavisionExport.dll\r\n"
        "- 14:03:27,45\tError \t first\r\n"
        "- 14:03:27,45\tError \t second\r\n");
}

// Threads that log at once: the start line once and first, every line whole.
TEST_F(FileLogTest, ThreadsLoggingAtOnceKeepEveryLineWhole) {
    // 4 threads of 50 lines plus the start line make 201 lines.
    constexpr int Threads = 4, Lines = 50;
    const String saved = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(platform::FrameworkPath(FRoot)));
    SetLogStartLine(u"Info : started");
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < Lines; ++i)
                WriteLog(u"Line " + IntText(t * 1000 + i));
        });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(platform::SetCurrentFolder(saved));
    const std::string name = HostLogName("20141105");
    std::istringstream in(ReadWholeFile(FRoot / "Logs" / name));
    std::vector<std::string> lines;
    // Splitting at '\n' leaves each line's '\r' at its end, which the expected texts include.
    for (std::string line; std::getline(in, line, '\n');)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), size_t{1 + Threads * Lines});
    EXPECT_EQ(lines[0], "- 14:03:27,45\tInfo \t started\r");
    // The set drops duplicates, so with exactly 201 lines each of the 200 texts being found once
    // shows no line was lost, doubled or mixed with another.
    std::set<std::string> seen(lines.begin() + 1, lines.end());
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < Lines; ++i)
            EXPECT_EQ(seen.count("- 14:03:27,45\tLine " + std::to_string(t * 1000 + i) + "\r"), 1u)
                << t << "/" << i;
}

TEST_F(FileLogTest, FolderThatCannotBeCreatedShowsABoxAndReturns) {
    // A plain file named Logs blocks creation of the folder.
    std::ofstream(FRoot / "Logs") << "a file where the folder should be";
    EXPECT_NO_THROW(WriteLogLine(Folder(), u"FrontOffice", u"lost", LogDaysKept));
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FBoxes[0].rfind(u" Cannot Create Logfile! ", 0), 0u) << ToUtf8(FBoxes[0]);
    // The prefix is 24 characters long, so the box carries more text after it.
    EXPECT_GT(FBoxes[0].size(), 24u);
    EXPECT_TRUE(fs::is_regular_file(FRoot / "Logs"));
}

// The failed open triggers removal of old logs, and then the error is raised as EInOutError.
TEST_F(FileLogTest, FileThatCannotBeOpenedCleansUpAndRaises) {
    fs::create_directories(FRoot / "Logs");
    // Today's name taken by a folder: opening fails both times.
    fs::create_directories(LogPath("20141105"));
    const fs::path old = FRoot / "Logs" / "20131030.FrontOffice.Txt"; // 371 days back
    const fs::path recent = FRoot / "Logs" / "20141001.FrontOffice.Txt";
    std::ofstream(old) << "old";
    std::ofstream(recent) << "recent";
    EXPECT_THROW(WriteLogLine(Folder(), u"FrontOffice", u"x", LogDaysKept), EInOutError);
    // The 371-day-old log is removed, while the 35-day-old one stays.
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(recent));
}

TEST_F(FileLogTest, TryWriteLogShowsTheMessageWithTheLogsFailure) {
    const String saved = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(platform::FrameworkPath(FRoot)));
    // On success the result is true and no box appears.
    EXPECT_TRUE(TryWriteLog(u"written"));
    EXPECT_TRUE(FBoxes.empty());
    fs::remove_all(FRoot / "Logs");
    fs::create_directories(FRoot / "Logs" / HostLogName("20141105")); // cannot be opened
    // On failure the result is false, and the box shows the message followed by a note on why it
    // missed the daily log.
    EXPECT_FALSE(TryWriteLog(u"Error : first failure"));
    (void)platform::SetCurrentFolder(saved);
    ASSERT_EQ(FBoxes.size(), 1u);
    const std::string box = ToUtf8(FBoxes[0]);
    EXPECT_EQ(box.rfind("Error : first failure\r(not in the daily log: ", 0), 0u) << box;
}

TEST_F(FileLogTest, RecoveryAfterCleanUpAppendsTheLine) {
#ifdef _WIN32
    GTEST_SKIP() << "the first open is made to fail through a symbolic link, which a Windows "
                    "program may not create without privileges";
#endif
    fs::create_directories(FRoot / "Logs");
    // Today's name is a link to an old day's empty folder: the first open
    // fails, the clean-up removes the old entry, the second open succeeds.
    const fs::path old = FRoot / "Logs" / "20131030.FrontOffice";
    fs::create_directories(old);
    fs::create_symlink(old, LogPath("20141105"));
    WriteLogLine(Folder(), u"FrontOffice", u"after recovery", LogDaysKept);
    EXPECT_EQ(ReadWholeFile(LogPath("20141105")), "- 14:03:27,45\tafter recovery\r\n");
    // After recovery the file behaves as usual, and a second line is appended to it.
    WriteLogLine(Folder(), u"FrontOffice", u"second", LogDaysKept);
    EXPECT_EQ(ReadWholeFile(LogPath("20141105")),
              "- 14:03:27,45\tafter recovery\r\n- 14:03:27,45\tsecond\r\n");
}

// The day's name taken by something that is opened without complaint but
// is no file: the line raises and goes nowhere, and no call waits on it.
TEST_F(FileLogTest, LogThatIsNoRegularFileGetsNoLineAndRaises) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and device links are made with POSIX calls";
#else
    struct Case {
        const char* Label;
        std::function<void(const fs::path&)> Make;
    } cases[] = {
        {"fifo with a reader", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
        {"link to the null device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        fs::remove_all(FRoot / "Logs");
        fs::create_directories(FRoot / "Logs");
        const fs::path path = LogPath("20141105");
        c.Make(path);
        // The non-blocking reader is opened before the write, so opening the FIFO for writing
        // finds a reader, and the later read cannot block.
        const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        std::string raised;
        try {
            WriteLogLine(Folder(), u"FrontOffice", u"lost", LogDaysKept);
        } catch (const EInOutError& e) {
            raised = ToUtf8(e.Message());
        }
        // The error names the path, in framework form, that is no regular file.
        EXPECT_EQ(raised, "Not a regular file: " + ToUtf8(platform::FrameworkPath(path)));
        char buffer[64];
        // A read of 0 or -1 means nothing was written into the FIFO or the device.
        EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "the line went into it";
        ::close(reader);
    }
#endif
}

TEST_F(FileLogTest, DeleteOldLogsTouchesOnlyDays361To720) {
    fs::create_directories(FRoot / "Logs");
    // The same moment that the fixture's clock gives.
    const TDateTime now = EncodeDate(2014, 11, 5) + EncodeTime(14, 3, 27, 45);
    auto name = [&](int daysBack, const char* kind) {
        return ToUtf8(FormatDateTime(u"yyyymmdd", now - daysBack)) + ".App" + kind;
    };
    struct Case {
        int DaysBack;
        const char* Kind;
        bool Deleted;
    } cases[] = {{360, ".Txt", false},        {361, "", true},           {361, ".Txt", true},
                 {500, ".RS232", true},       {500, ".RS232.Txt", true}, {600, ".WakeUp.Txt", true},
                 {720, ".Service.Txt", true}, {721, ".Txt", false},      {400, ".Other.Txt", false},
                 {400, ".TCP.Debug", false}};
    for (const auto& c : cases)
        std::ofstream(FRoot / "Logs" / name(c.DaysBack, c.Kind)) << "x";
    DeleteOldLogs(Folder(), u"App", LogDaysKept);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(FRoot / "Logs" / name(c.DaysBack, c.Kind)), !c.Deleted)
            << name(c.DaysBack, c.Kind);
}

TEST_F(FileLogTest, DeleteOldLogsDoesNothingFor0Or720DaysKept) {
    fs::create_directories(FRoot / "Logs");
    const fs::path file = FRoot / "Logs" / "20131030.App.Txt";
    std::ofstream(file) << "x";
    // Neither 0 nor 720 days kept removes anything, while 100 days kept removes the file 371 days
    // back.
    DeleteOldLogs(Folder(), u"App", 0);
    DeleteOldLogs(Folder(), u"App", 720);
    EXPECT_TRUE(fs::exists(file));
    DeleteOldLogs(Folder(), u"App", 100);
    EXPECT_FALSE(fs::exists(file));
}

TEST(FileLogHelpers, WaitProcessingPumpsAtMostMsDiv10Times) {
    int passes = 0;
    platform::SetProcessMessagesHook([&] { ++passes; });
    platform::SetClockOverride([] { return platform::LocalTime{2014, 11, 5, 0, 0, 1, 0}; });
    // With the clock standing still, 125 ms gives 125 / 10 = 12 passes, the integer quotient.
    WaitProcessing(125); // the clock stands still: every pass runs
    EXPECT_EQ(passes, 12);
    passes = 0;
    int calls = 0;
    // The first reading, at 0 ms, is the start; every later one reads 200 ms, past the 125 ms
    // limit, so the loop stops after one pass.
    platform::SetClockOverride([&] {
        ++calls;
        platform::LocalTime t{2014, 11, 5, 0, 0, 0, 0};
        t.MilliSecond = calls > 1 ? 200 : 0; // time has run out after the first pass
        return t;
    });
    WaitProcessing(125);
    EXPECT_EQ(passes, 1);
    // Both hooks are cleared by hand, since this test has no fixture to do it.
    platform::SetClockOverride({});
    platform::SetProcessMessagesHook({});
}

} // namespace
} // namespace tesvora
