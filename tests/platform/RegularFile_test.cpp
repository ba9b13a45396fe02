/*
 * Checks AppendToRegularFile, which appends bytes to a file and creates it if needed. It returns
 * an empty string on success and an error text otherwise, and sets its opened flag only when it
 * got a regular file open. The POSIX cases put a FIFO, a link to a FIFO or a link to a device in
 * the file's place, and each must get no bytes, no opened flag and no blocked call. A file-size
 * limit in a child process shows that a write failing after a good open is still reported with
 * opened set.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "TestFolder.h"
#include "platform/RegularFile.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../export/ChildProcess.h"
#endif

namespace tesvora::platform {
namespace {

namespace fs = std::filesystem;

using tesvora::testing::ReadWholeFile;

class RegularFileTest : public ::testing::Test {
protected:
    // Each case starts from a fresh folder that is removed afterwards, so files never carry over
    // between cases.
    void SetUp() override { FRoot = tesvora::testing::FreshTestFolder("regularfile"); }
    void TearDown() override { fs::remove_all(FRoot); }

    fs::path FRoot;
};

TEST_F(RegularFileTest, AppendCreatesTheFileAndKeepsWhatIsInIt) {
    const fs::path file = FRoot / "20141105.FrontOffice.Txt";
    bool opened = false;
    EXPECT_EQ(AppendToRegularFile(file, "- one\r\n", opened), u"");
    EXPECT_TRUE(opened);
    EXPECT_EQ(AppendToRegularFile(file, "- two\r\n", opened), u"");
    EXPECT_TRUE(opened);
    EXPECT_EQ(ReadWholeFile(file), "- one\r\n- two\r\n");
    // Another writer's bytes in between stay where they are.
    std::ofstream(file, std::ios::binary | std::ios::app) << "other\r\n";
    EXPECT_EQ(AppendToRegularFile(file, "- three\r\n", opened), u"");
    EXPECT_EQ(ReadWholeFile(file), "- one\r\n- two\r\nother\r\n- three\r\n");
}

TEST_F(RegularFileTest, AppendToAFolderOpensNothing) {
    bool opened = true;
    // A folder is not a regular file: an error text comes back, and opened is cleared from its
    // starting value of true.
    EXPECT_NE(AppendToRegularFile(FRoot, "x", opened), u"");
    EXPECT_FALSE(opened);
}

#ifndef _WIN32

TEST_F(RegularFileTest, AppendFollowsALinkToARegularFile) {
    const fs::path target = FRoot / "target.Txt";
    std::ofstream(target, std::ios::binary) << "before\r\n";
    fs::create_symlink(target, FRoot / "link.Txt");
    bool opened = false;
    // A link to a regular file is followed, so the line lands in the target.
    EXPECT_EQ(AppendToRegularFile(FRoot / "link.Txt", "after\r\n", opened), u"");
    EXPECT_TRUE(opened);
    EXPECT_EQ(ReadWholeFile(target), "before\r\nafter\r\n");
}

// Things in the file's place that must get nothing and must not hold the
// call. A FIFO with a reader is opened without complaint: only the write
// can tell it from a file.
TEST_F(RegularFileTest, AppendWritesNothingIntoWhatIsNoRegularFile) {
    struct Case {
        const char* Label;
        std::function<void(const fs::path&)> Make;
        bool Reader;
    } cases[] = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }, false},
        {"fifo with a reader", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
         true},
        {"link to a fifo with a reader",
         [this](const fs::path& p) {
             ASSERT_EQ(::mkfifo((FRoot / "fifo").c_str(), 0666), 0);
             fs::create_symlink(FRoot / "fifo", p);
         },
         true},
        {"link to the null device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         false},
        {"link to the full device", [](const fs::path& p) { fs::create_symlink("/dev/full", p); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // The folder is rebuilt for each case because every case puts its FIFO or link at the same
        // path.
        fs::remove_all(FRoot);
        fs::create_directories(FRoot);
        const fs::path path = FRoot / "20141105.FrontOffice.Txt";
        c.Make(path);
        // A non-blocking reader on the FIFO lets the later open for writing succeed, so only the
        // write can reject it.
        const int reader = c.Reader ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        ASSERT_EQ(reader >= 0, c.Reader);
        bool opened = true;
        // The append runs on another thread, so a blocking open or write shows up as a timeout
        // instead of hanging the run.
        auto done = std::async(std::launch::async,
                               [&] { return AppendToRegularFile(path, "- line\r\n", opened); });
        if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Opening a reader releases a writer stuck opening the FIFO, so the thread can finish
            // before the failure is reported.
            const int release = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            done.wait();
            ::close(release);
            ADD_FAILURE() << "blocked";
        }
        // Every case must give NotRegularText and leave opened false, including the link to the
        // null device, which would accept any write.
        EXPECT_EQ(done.get(), TRegularFile::NotRegularText);
        EXPECT_FALSE(opened);
        if (reader >= 0) {
            char buffer[64];
            // The reader must find no data, so the non-blocking read returns 0 or -1.
            EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "the reader got the line";
            ::close(reader);
        }
    }
}

// A write that fails after the open says so: the caller must not take the
// file for one that could not be had (and clean up old files for it).
TEST_F(RegularFileTest, AppendBeyondTheFileSizeLimitIsAFailureOfAnOpenedFile) {
    const fs::path file = FRoot / "20141105.FrontOffice.Txt";
    const tesvora::testing::TChildResult child = tesvora::testing::RunInChild([&] {
        // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the child; ignoring the signal
        // turns the overrun into a failed write.
        std::signal(SIGXFSZ, SIG_IGN);
        // A 4-byte limit lets the open succeed and the first four bytes of the line land, so the
        // write fails part way through.
        const rlimit limit{4, 4};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("setrlimit failed");
        bool opened = false;
        const std::u16string error = AppendToRegularFile(file, "- line\r\n", opened);
        return std::string(error.empty() ? "written" : "failed") +
               (opened ? ", opened" : ", not opened");
    });
    EXPECT_TRUE(child.ExitedNormally()) << child.How();
    EXPECT_EQ(child.Report, "failed, opened");
    // Only the four bytes under the limit reach the file.
    EXPECT_EQ(ReadWholeFile(file), "- li");
}

#endif

} // namespace
} // namespace tesvora::platform
