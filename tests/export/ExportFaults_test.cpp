// The export library under faults of its surroundings: unloading with open
// writers, disks that refuse writes, limits on file size and open files,
// folders and logs that cannot be written, things that are not files, and
// a standard error that is a closed pipe.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <cstring>
#include <fcntl.h>
#include <future>
#include <map>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "ChildProcess.h"
#include "EmbeddedEngine.h"
#include "ExportFixture.h"
#include "db/driver/RecordingDbClient.h"
#include "export/FinancialExportCompDBX.h"
#include "log/FileLog.h"
#include "tools/hoteldb/HotelDatabase.h"
#include "util/Exceptions.h"
#include "util/TextHelpers.h"

namespace tesvora::testing {
namespace {

// Helpers for putting the export under faults. Most of them feed WriteUntilBroken or read the
// daily log that the fixture's LogMessages returns.
class ExportFaultTest : public ExportTest {
protected:
    // A bookkeeping export in `sub` whose account line every write repeats. It uses EXPECT rather
    // than ASSERT because the helper returns a reference, and gtest's ASSERT needs a void
    // function.
    TBookKeepingExport& Journal(const char* sub = "out") {
        auto& xp = NewBookKeeping(sub);
        SetAccount(xp, u"100", u"3010", u"Room revenue", "1250", "250");
        EXPECT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
        return xp;
    }

    // The states of this process reach the recording driver (TESVORA_HOME
    // names a user file that selects it).
    bool UseRecordedDatabase() {
        // The user file selects the recording driver. setenv changes this process's environment,
        // so every child forked afterwards inherits it. Tests that call this unset TESVORA_HOME
        // once their child is done.
        fs::create_directories(FRoot / "home");
        std::ofstream(FRoot / "home" / "UserId.Sys", std::ios::binary)
            << "[Database]\r\nServerName=recorded\r\nDatabaseName=Hotel\r\n[DbClient]\r\n"
               "Driver=recording\r\n";
        return ::setenv("TESVORA_HOME", (FRoot / "home").c_str(), 1) == 0;
    }

    // How many calls of a kind the recording driver has seen.
    static std::string Recorded(TDbCallKind kind) {
        // Counts are taken over everything the shared recording has seen in the process, so they
        // grow across runs: a second open shows as 2.
        int n = 0;
        for (const auto& call : SharedDbRecording()->Calls())
            n += call.Kind == kind ? 1 : 0;
        return std::to_string(n);
    }

    // Today's daily log of this program.
    fs::path DailyLogPath() const {
        // The daily log's name is a day stamp, the host application name and ".Txt". Tests make a
        // folder at this path so the log cannot be opened.
        return FRoot / "Logs" / ("20141105." + ToUtf8(HostApplicationName()) + ".Txt");
    }

    // Lines in a file: every CR LF ends one.
    static size_t CompleteLines(const std::string& text) {
        // Counts CR LF pairs, so a last line cut off before its CR LF is not counted. Searching
        // again from at + 2 skips the pair just found.
        size_t n = 0;
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
            ++n;
        return n;
    }

    // How many log messages contain `part`.
    size_t LogCount(const std::string& part) const {
        size_t n = 0;
        for (const auto& line : LogMessages())
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    // How many lines the log says were lost from the buffer.
    size_t LostInLog() const {
        // Sums the number in every "N line(s) held in the buffer lost" message. "lines?" also
        // matches the singular, and the regex is built once, being static.
        static const std::regex lost("; ([0-9]+) lines? held in the buffer lost");
        size_t n = 0;
        for (const auto& line : LogMessages())
            if (std::smatch m; std::regex_search(line, m, lost))
                n += std::stoul(m[1]);
        return n;
    }

    // Writes journal lines until `count` over the journal of an earlier
    // run; the answers as a run-length text ("1200 true, 4800 false") and
    // the checks on file and log. The lines that reached the disk are
    // counted in the temporary file before the close, which must leave the
    // earlier journal as it was and remove the temporary file.
    std::string WriteUntilBroken(const fs::path& file, int count) {
        // The earlier journal is written first, so the test can check that a broken run never
        // replaces it.
        const std::string earlier = "\"earlier\"\r\n";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << earlier;
        auto& xp = Journal();
        if (!OpenBookKeepingFile(Ref(&xp)))
            return "open failed";
        // Writes go to this temporary file next to the target, which the close is expected to
        // remove. That is why its lines are counted before CloseBookKeepingFile.
        const fs::path partial = platform::TRegularFile::PartialPath(file);
        std::vector<std::pair<bool, int>> runs;
        size_t answeredTrue = 0, answeredFalse = 0;
        // Records the answers as runs of equal values. The report names only each run's value, so
        // "true false" means that writes succeeded up to some point and failed from then on, never
        // succeeding again.
        for (int i = 0; i < count; ++i) {
            const bool ok = WriteBookKeepingLine(Ref(&xp)) != 0;
            (ok ? answeredTrue : answeredFalse)++;
            if (runs.empty() || runs.back().first != ok)
                runs.emplace_back(ok, 0);
            ++runs.back().second;
        }
        const size_t inFile = CompleteLines(ReadFile(partial));
        const bool closed = CloseBookKeepingFile(0) != 0;
        std::string report;
        for (const auto& run : runs)
            report += run.first ? "true " : "false ";
        report += closed ? "close true" : "close false";
        // Every true answer is either a complete line in the temporary file or counted in a "lost"
        // log message. Anything else means a line was dropped or counted twice.
        report += answeredTrue == inFile + LostInLog()
                      ? "; true = in file + lost"
                      : "; true " + std::to_string(answeredTrue) + " != in file " +
                            std::to_string(inFile) + " + lost " + std::to_string(LostInLog());
        // Each false answer must produce exactly one "Cannot write Navision Line" message.
        report += LogCount("Cannot write Navision Line") == answeredFalse
                      ? "; every false logged"
                      : "; false " + std::to_string(answeredFalse) + " logged " +
                            std::to_string(LogCount("Cannot write Navision Line"));
        // Adds nothing when the close logged no message, or more than one, so the expected report
        // catches either.
        report += LogCount("Cannot close Navision Bookkeeping") == 1 ? "; close logged" : "";
        report += ReadFile(file) == earlier ? "; earlier journal kept" : "; earlier journal lost";
        report += fs::exists(partial) ? "; temporary file left" : "; no temporary file";
        return report;
    }
};

// --- unloading with open writers ---------------------------------------------

TEST_F(ExportFaultTest, UnloadWithOpenWritersLosesNothing) {
    // Each journal line is the same, so the file must hold exactly `lines` copies of its first
    // line.
    constexpr int lines = 3000; // more than the writer's buffer holds
    // "dlclose" unloads the library while the writers are open; "exit" ends the process with them
    // open.
    for (const char* mode : {"dlclose", "exit"}) {
        SCOPED_TRACE(mode);
        fs::remove_all(FRoot / "out");
        fs::create_directories(FRoot / "out");
        const std::string folder = (FRoot / "out").string();
        // execl returns only on failure, so "exec failed" reaches the report only then. Otherwise
        // the status is the unload host's own exit.
        const TChildResult child = RunInChild([&] {
            ::execl(TESVORA_UNLOAD_HOST, TESVORA_UNLOAD_HOST, TESVORA_EXPORT_LIBRARY,
                    folder.c_str(), mode, std::to_string(lines).c_str(), nullptr);
            return std::string("exec failed");
        });
        EXPECT_TRUE(child.ExitedNormally()) << child.How() << " " << child.Report;
        for (const char* file : {"out/BR051114.DAT", "out/DB051114.DAT"}) {
            const std::string text = Out(file);
            ASSERT_FALSE(text.empty()) << file;
            // Includes the CR LF. Every expected line is a copy of this one, so a lost, duplicated
            // or cut line changes the text.
            const std::string first = text.substr(0, text.find("\r\n") + 2);
            std::string expected;
            for (int i = 0; i < lines; ++i)
                expected += first;
            EXPECT_EQ(text.size(), expected.size()) << file;
            // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print two texts of
            // thousands of lines.
            EXPECT_TRUE(text == expected) << file;
        }
    }
}

// A real dlclose unloads the library and shuts the units down, closing the
// pooled connection that the footer's difference-account lookup left open;
// at process end the library leaves the connection to the operating system.
TEST_F(ExportFaultTest, DlcloseClosesPooledConnectionsAndProcessEndLeavesThem) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
    const fs::path database = FRoot / "db" / "hotel.db";
    // One undeleted type 7 account, so the footer's lookup succeeds and leaves one pooled
    // connection open.
    hoteldb::CreateHotelDatabase(
        database, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()),
        "INSERT INTO dbo.Accounts (AccountNumber, AccountText, AccountType, Code, "
        "ExportAccountNumber, MarkAsDeleted) VALUES (7990, 'Rounding', 7, '990', '7990', '0');");
    hoteldb::WriteUserFile(FRoot / "home", database);
    const std::map<std::string, std::string> expected{
        {"dlclose", "connections before dlclose 1, after 0; library mapped after dlclose: no"},
        {"exit", "connections before exit 1, after 1; library mapped after exit: yes"}};
    for (const auto& [mode, report] : expected) {
        SCOPED_TRACE(mode);
        fs::remove_all(FRoot / "out");
        fs::create_directories(FRoot / "out");
        const std::string folder = (FRoot / "out").string();
        // TESVORA_HOME is set only inside the child, before exec, so the unload host inherits it
        // while the test process's environment stays as it was.
        const TChildResult child = RunInChild([&] {
            ::setenv("TESVORA_HOME", (FRoot / "home").c_str(), 1);
            ::execl(TESVORA_UNLOAD_HOST, TESVORA_UNLOAD_HOST, TESVORA_EXPORT_LIBRARY,
                    folder.c_str(), mode.c_str(), "2", database.c_str(), nullptr);
            return std::string("exec failed");
        });
        EXPECT_TRUE(child.ExitedNormally()) << child.How() << " " << child.Report;
        EXPECT_EQ(Out("out/unload-report.txt"), report);
        // The difference line shows that the footer's lookup ran, so there was a connection to
        // close.
        EXPECT_NE(Out("out/BR051114.DAT").find("\"990\""), std::string::npos)
            << "the footer's difference line";
    }
}

// Runs in a child because, after the units are shut down, nothing in that process starts again. A
// first unload like the one at process end must close nothing; only the second, which shuts the
// units down, closes the connection.
TEST_F(ExportFaultTest, UnloadShutsTheUnitsDownAndClosesPooledConnections) {
    ASSERT_TRUE(UseRecordedDatabase());
    const TChildResult child = RunInChild([&] {
        auto& xp = Journal();
        if (!OpenBookKeepingFile(Ref(&xp)))
            return std::string("open failed");
        // A line of 0.125 leaves a difference of 0.01, so the footer looks up the difference
        // account and opens one connection.
        SetAccount(xp, u"100", u"3010", u"Room revenue", "0.125", "0");
        (void)WriteBookKeepingLine(Ref(&xp)); // a difference of 0.01: the footer looks it up
        (void)WriteBookKeepingFooter(RefVariable(&xp));
        std::string report = "opened " + Recorded(TDbCallKind::Open) + ", closed " +
                             Recorded(TDbCallKind::Close) + " before unload";
        exports::UnloadLibrary({.WaitForMessages = false, .ShutDownUnits = false});
        report += ", " + Recorded(TDbCallKind::Close) + " after the process-end unload";
        exports::UnloadLibrary({.WaitForMessages = false, .ShutDownUnits = true});
        report += ", " + Recorded(TDbCallKind::Close) + " after the library unload";
        return report;
    });
    ::unsetenv("TESVORA_HOME");
    EXPECT_TRUE(child.ExitedNormally()) << child.How();
    EXPECT_EQ(child.Report, "opened 1, closed 0 before unload, 0 after the process-end unload, 1 "
                            "after the library unload");
}

// Where the unload cannot close connections (under the Windows loader
// lock), the last Close gives them back; a later run connects anew.
TEST_F(ExportFaultTest, LastCloseGivesPooledConnectionsBackWhenAsked) {
    // Run twice in one child to show that a connection given back at the last close is opened anew
    // by the next run.
    ASSERT_TRUE(UseRecordedDatabase());
    const TChildResult child = RunInChild([&] {
        exports::SetReleaseConnectionsAtLastClose(true);
        // The debtors file stays open while the journal closes, so the journal's close is not the
        // last one. The connection must stay open until CloseInvoiceFile.
        auto& debtors = NewInvoice();
        std::string report;
        for (int run = 1; run <= 2; ++run) {
            auto& xp = Journal();
            if (!OpenBookKeepingFile(Ref(&xp)) || !SetInvoiceVars(RefVariable(&debtors), 0) ||
                !OpenInvoiceFile(Ref(&debtors)))
                return std::string("open failed");
            SetAccount(xp, u"100", u"3010", u"Room revenue", "0.125", "0");
            (void)WriteBookKeepingLine(Ref(&xp)); // the footer looks the difference up
            (void)WriteBookKeepingFooter(RefVariable(&xp));
            (void)CloseBookKeepingFile(0);
            // The counts are cumulative: run 2 expects 2 opens and only 1 close while the debtors
            // are open, because its connection is new.
            report += "run " + std::to_string(run) + ": opened " + Recorded(TDbCallKind::Open) +
                      ", closed " + Recorded(TDbCallKind::Close) + " with the debtors open, ";
            (void)CloseInvoiceFile(0);
            report += Recorded(TDbCallKind::Close) + " after the last close; ";
        }
        return report;
    });
    ::unsetenv("TESVORA_HOME");
    EXPECT_TRUE(child.ExitedNormally()) << child.How();
    EXPECT_EQ(child.Report, "run 1: opened 1, closed 0 with the debtors open, 1 after the last "
                            "close; run 2: opened 2, closed 1 with the debtors open, 2 after the "
                            "last close; ");
}

// --- writes that fail --------------------------------------------------------

TEST_F(ExportFaultTest, FileSizeLimitBreaksTheFileForGood) {
    // The file size limit is put on the child alone, so the test process keeps writing normally.
    const TChildResult child = RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        // The daily log is limited too: few enough lines fail to keep it
        // below the limit.
        const rlimit limit{30000, 30000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("setrlimit failed");
        // 1200 lines exceed the limit, so the writes must switch from true to false exactly once.
        return WriteUntilBroken(FRoot / "out" / "BR051114.DAT", 1200);
    });
    EXPECT_TRUE(child.ExitedNormally()) << child.How();
    // The close answers false and is logged, yet the earlier journal stays and the temporary file
    // is removed.
    EXPECT_EQ(child.Report, "true false close false; true = in file + lost; every false logged; "
                            "close logged; earlier journal kept; no temporary file");
}

TEST_F(ExportFaultTest, FullDeviceBreaksTheFileForGood) {
    fs::create_directories(FRoot / "out");
    const TChildResult child = RunInChild([&] {
        // A small file system of its own, in a mount namespace of its own.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tesvora", (FRoot / "out").c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("skip: ") + std::strerror(errno);
        // 6000 lines exceed 64 KB, so the device fills partway through.
        return WriteUntilBroken(FRoot / "out" / "BR051114.DAT", 6000);
    });
    // A "skip" report means the file system could not be made, not that the export failed.
    if (child.Report.rfind("skip", 0) == 0)
        GTEST_SKIP() << "no small file system here (" << child.Report << ")";
    EXPECT_TRUE(child.ExitedNormally()) << child.How();
    EXPECT_EQ(child.Report, "true false close false; true = in file + lost; every false logged; "
                            "close logged; earlier journal kept; no temporary file");
}

// With the splitter, each hotel has its own file. Failing on hotel 3 and then on hotel 7 puts the
// failure on the first-opened file and on the last-closed one.
TEST_F(ExportFaultTest, DestroyClosesEveryFileWhereverTheFailureIs) {
    // Hotel 3's file is opened first and closed last.
    for (const int failing : {3, 7}) {
        SCOPED_TRACE(failing);
        fs::remove_all(FRoot / "out");
        const TChildResult child = RunInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            auto& xp = Journal();
            xp.FDominoFileSplitter = xp.FSumPerHotel = 1;
            TExportFile writer(u"BR051114.DAT", xp, false);
            std::string expected;
            for (int hotel : {3, 7}) {
                xp.Acc.ActiveHotelNumber = hotel;
                // 100 lines of 300 bytes fill the failing file's buffer with over 20 000 bytes,
                // while the other file's 100 lines of 30 bytes stay below the limit.
                const std::string line(hotel == failing ? 300 : 30, 'x');
                for (int i = 0; i < 100; ++i) // 30 000 bytes in the failing file's buffer
                    writer.WriteLn(Ascii(line), xp);
                if (hotel != failing)
                    expected = [&] {
                        std::string all;
                        for (int i = 0; i < 100; ++i)
                            all += line + "\r\n";
                        return all;
                    }();
            }
            // The limit is set only after all lines are written, so the failure comes from the
            // flush inside Destroy.
            const rlimit limit{20000, 20000};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return std::string("setrlimit failed");
            std::string report;
            try {
                writer.Destroy();
                report = "no failure";
            } catch (const EInOutError& e) {
                // The message must end with the count of lost lines. Any other message is put into
                // the report in full.
                report = std::regex_search(ToUtf8(e.Message()), std::regex("; [0-9]+ lines held in "
                                                                           "the buffer lost$"))
                             ? "failure with its lost lines"
                             : "failure: " + ToUtf8(e.Message());
            }
            const int other = failing == 3 ? 7 : 3;
            report += ReadFile(FRoot / "out" / std::to_string(other) / "BR051114.DAT") == expected
                          ? "; other file complete"
                          : "; other file incomplete";
            // Whichever file fails, Destroy must release every writer and finish the other file.
            report += writer.FileList().empty() ? "; all released" : "; files left";
            const fs::path broken = FRoot / "out" / std::to_string(failing) / "BR051114.DAT";
            report += fs::exists(broken) ? "; broken file published" : "; broken file absent";
            report += fs::exists(platform::TRegularFile::PartialPath(broken))
                          ? "; its temporary file left"
                          : "; no temporary file";
            return report;
        });
        EXPECT_TRUE(child.ExitedNormally()) << child.How();
        EXPECT_EQ(child.Report, "failure with its lost lines; other file complete; all released; "
                                "broken file absent; no temporary file");
    }
}

// --- things that are not files -----------------------------------------------

// Runs `call` with a watchdog: a call that blocks on a FIFO is released by
// opening the FIFO's other end, and counts as blocked.
template <class Call> bool ReturnsWithoutBlocking(const fs::path& fifo, Call call) {
    // Runs the call on its own thread and waits up to five seconds.
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        done.get();
        return true;
    }
    // Opening the read end releases a writer that is blocked opening the FIFO for writing.
    // O_NONBLOCK keeps the watchdog from blocking itself.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    done.wait();
    ::close(reader);
    return false;
}

// A FIFO, and symbolic links to /dev/full and /dev/null, all stand where the journal should be.
// Each must be refused without blocking and left in place.
TEST_F(ExportFaultTest, ExportFileThatIsNoRegularFileCannotBeOpened) {
    struct Case {
        const char* Label;
        std::function<void(const fs::path&)> Make;
    } cases[] = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
        {"full device", [](const fs::path& p) { fs::create_symlink("/dev/full", p); }},
        {"null device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // Out, Logs and the boxes are cleared per case, so the counts below see only this case.
        fs::remove_all(FRoot / "out");
        fs::remove_all(FRoot / "Logs");
        FBoxes.clear();
        fs::create_directories(FRoot / "out");
        const fs::path file = FRoot / "out" / "BR051114.DAT";
        c.Make(file);
        auto& xp = Journal();
        bool opened = false, wrote = true;
        EXPECT_TRUE(ReturnsWithoutBlocking(file, [&] {
            opened = OpenBookKeepingFile(Ref(&xp));
            wrote = WriteBookKeepingLine(Ref(&xp));
        }));
        EXPECT_TRUE(opened); // the writer exists without its file
        EXPECT_FALSE(wrote);
        ASSERT_FALSE(FBoxes.empty());
        // The refusal is shown in a box when the file is opened, with the path in framework form.
        EXPECT_EQ(ToUtf8(FBoxes.front()),
                  "Not a regular file: " + ToUtf8(platform::FrameworkPath(file)));
        // The refusal is not logged as a line failure; the line write logs "File not open" once,
        // because the writer has no file.
        EXPECT_EQ(LogCount("Error \t Cannot write Navision Line. - Not a regular file: "), 0u);
        EXPECT_EQ(LogCount("Error \t Cannot write Navision Line. - File not open: "), 1u);
        EXPECT_TRUE(CloseBookKeepingFile(0));
        // For a symbolic link, is_regular_file follows it to the device, so the check shows that
        // no regular file has been put in place of the path.
        EXPECT_FALSE(fs::is_regular_file(file));
    }
}

TEST_F(ExportFaultTest, DailyLogThatIsAFifoCannotBeOpened) {
    fs::create_directories(FRoot / "Logs");
    // The name matches the application name "x" given to WriteLogLine, so this FIFO is exactly the
    // log it would open.
    const fs::path fifo = FRoot / "Logs" / "20141105.x.Txt"; // the day's log
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::string raised;
    EXPECT_TRUE(ReturnsWithoutBlocking(fifo, [&] {
        try {
            WriteLogLine(platform::FrameworkPath(FRoot / "Logs"), u"x", u"text", LogDaysKept);
        } catch (const EInOutError& e) {
            raised = ToUtf8(e.Message());
        }
    }));
    // WriteLogLine raises the refusal as an EInOutError instead of writing into the FIFO.
    EXPECT_EQ(raised, "Not a regular file: " + ToUtf8(platform::FrameworkPath(fifo)));
}

// --- folders and logs that cannot be written ---------------------------------

TEST_F(ExportFaultTest, FolderThatBecomesUnwritable) {
    fs::create_directories(FRoot / "out");
    fs::create_directories(FRoot / "Logs");
    const TChildResult child = RunInChild([&] {
        // Permissions bind only an ordinary user.
        if (::geteuid() == 0) {
            // Root ignores the 0555 mode, so the folders are handed to uid and gid 65534 and the
            // child then takes that identity. setgid comes first, because it is no longer allowed
            // once setuid has dropped root.
            for (const char* sub : {"out", "Logs"})
                if (::chown((FRoot / sub).c_str(), 65534, 65534) != 0)
                    return std::string("chown failed");
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                return std::string("setuid failed");
        }
        auto& xp = Journal();
        // The splitter gives each hotel a subfolder of out, so a new hotel needs a new folder.
        xp.FDominoFileSplitter = xp.FSumPerHotel = 1;
        if (!OpenBookKeepingFile(Ref(&xp)))
            return std::string("open failed");
        std::string answers;
        auto line = [&](int hotel) {
            xp.Acc.ActiveHotelNumber = hotel;
            answers += WriteBookKeepingLine(Ref(&xp)) ? "T" : "F";
        };
        // Hotel 1's folder and file are made while out is still writable.
        line(1);
        ::chmod((FRoot / "out").c_str(), 0555);
        line(2); // a new hotel's folder cannot be made
        line(1); // the open file goes on
        answers += CloseBookKeepingFile(0) ? " close true" : " close false";
        ::chmod((FRoot / "out").c_str(), 0755);
        return answers + "; hotel 1 lines " +
               std::to_string(CompleteLines(ReadFile(FRoot / "out" / "1" / "BR051114.DAT"))) +
               "; logged " + std::to_string(LogCount("Cannot write Navision Line")) + "; boxes " +
               std::to_string(FBoxes.size());
    });
    EXPECT_TRUE(child.ExitedNormally()) << child.How();
    // Only hotel 2's line fails, with one log line and one box. Hotel 1 keeps both its lines and
    // the close succeeds.
    EXPECT_EQ(child.Report, "TFT close true; hotel 1 lines 2; logged 1; boxes 1");
}

TEST_F(ExportFaultTest, UnwritableDailyLogDoesNotHideTheFirstFailure) {
    std::ofstream(FRoot / "out") << "in the way"; // the export file cannot be made
    auto& xp = Journal();
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    // The day's log is a folder: opening it fails, and so does the retry.
    fs::create_directories(DailyLogPath());
    // Drops the box that the open showed, so only the line's boxes are counted.
    FBoxes.clear();
    EXPECT_FALSE(WriteBookKeepingLine(Ref(&xp)));
    // The last box carries the line's failure together with a note that it is not in the daily
    // log, because the log could not be written.
    ASSERT_EQ(FBoxes.size(), 2u);
    const std::string box = ToUtf8(FBoxes.back());
    EXPECT_EQ(box.rfind("Error : Cannot write Navision Line. - File not open: ", 0), 0u) << box;
    EXPECT_NE(box.find("\r(not in the daily log: "), std::string::npos) << box;
}

TEST_F(ExportFaultTest, OutOfFileHandlesDoesNotHideTheFirstFailure) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime probes memory through a pipe of its own; with every descriptor
    // taken that probe fails and UBSan reports a valid object as one with a bad vptr.
    GTEST_SKIP() << "the sanitizer runtime needs free descriptors for its own checks";
#endif
    const TChildResult child = RunInChild([&] {
        auto& xp = Journal();
        xp.FDominoFileSplitter = xp.FSumPerHotel = 1;
        if (!OpenBookKeepingFile(Ref(&xp)))
            return std::string("open failed");
        // 64 descriptors at most, then /dev/null is opened until none are left. Both the new
        // hotel's file and the daily log fail with "Too many open files".
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return std::string("setrlimit failed");
        while (::open("/dev/null", O_RDONLY) >= 0) {
        }
        FBoxes.clear();
        const bool wrote = WriteBookKeepingLine(Ref(&xp));
        std::string report = wrote ? "true" : "false";
        // Sorts the boxes into the file's own failure and the line's failure with the log's note.
        // Other boxes are ignored.
        for (const String& box : FBoxes) {
            const std::string text = ToUtf8(box);
            if (text.rfind("Error : Cannot write Navision Line. - File not open: ", 0) == 0 &&
                text.find("(not in the daily log: ") != std::string::npos)
                report += "; the line's failure shown with the log's";
            else if (text.find("Too many open files") != std::string::npos)
                report += "; the file's failure shown";
        }
        return report;
    });
    EXPECT_TRUE(child.ExitedNormally()) << child.How();
    // Both failures must be shown even though the log could not take either.
    EXPECT_EQ(child.Report,
              "false; the file's failure shown; the line's failure shown with the log's");
}

TEST_F(ExportFaultTest, NoticeOfAnUnknownClassNeverFailsAQuery) {
    // A class name the library does not know, which makes it post an Info notice.
    auto& other = FHeap.New<TBookKeepingExport>("TMysteryExport");
    SetText(other.FXFilePath, OutFolder());
    other.FDominoFileSplitter = other.FSumPerHotel = 1;
    TExportFile writer(u"X.DAT", other, false);
    // With the log failing, the notice can only go to a box, and that must not turn into an
    // exception.
    fs::create_directories(DailyLogPath()); // the log fails
    // GetDiff answers zero without throwing, whatever happens to the notice.
    EXPECT_NO_THROW(EXPECT_EQ(writer.GetDiff(other), Currency()));
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(ToUtf8(FBoxes[0]).rfind("Info : Export object of class \"TMysteryExport\"", 0), 0u);
}

// --- a closed pipe as standard error ---------------------------------------------

TEST_F(ExportFaultTest, MessageBoxIntoAClosedPipeDoesNotEndTheHost) {
    std::ofstream(FRoot / "out") << "in the way"; // opening shows a message box
    const TChildResult child = RunInChild([&] {
        // With the read end closed, any write to standard error fails with EPIPE and raises
        // SIGPIPE. The default action of SIGPIPE ends the process, which would show in
        // child.How().
        int fds[2];
        if (::pipe(fds) != 0)
            return std::string("pipe failed");
        ::close(fds[0]);
        ::dup2(fds[1], STDERR_FILENO);
        std::signal(SIGPIPE, SIG_DFL);
        platform::SetMessageBoxSink({}); // the system's: standard error
        auto& xp = Journal();
        std::string report = OpenBookKeepingFile(Ref(&xp)) ? "open true" : "open false";
        report += WriteBookKeepingLine(Ref(&xp)) ? ", line true" : ", line false";
        // Afterwards no SIGPIPE may be pending, its disposition must still be the default, and the
        // thread's mask must not block it, so the library leaves no trace of how it avoided the
        // signal.
        sigset_t pending;
        sigpending(&pending);
        report += sigismember(&pending, SIGPIPE) ? ", SIGPIPE pending" : ", nothing pending";
        struct sigaction action {};
        sigaction(SIGPIPE, nullptr, &action);
        report += action.sa_handler == SIG_DFL ? ", disposition kept" : ", disposition changed";
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        report += sigismember(&mask, SIGPIPE) ? ", still blocked" : ", mask kept";
        return report;
    });
    EXPECT_TRUE(child.ExitedNormally()) << child.How();
    EXPECT_EQ(child.Report, "open true, line false, nothing pending, disposition kept, mask kept");
}

} // namespace
} // namespace tesvora::testing
#else
// Stands in on Windows so the suite still reports why these tests did not run.
TEST(ExportFaultTest, PosixOnly) {
    GTEST_SKIP() << "the faults are made with POSIX means (fork, resource limits, mount "
                    "namespaces, FIFOs, /dev/full) that Windows does not have";
}
#endif
