#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <sys/file.h>
#endif

#include "TestEnv.h"

#include "platform/Folders.h"
#include "util/Exceptions.h"
#include "util/FileCL.h"

namespace fs = std::filesystem;

namespace tesvora {
namespace {

// A fresh folder per test, entered as the current folder (so that drive
// paths, which are relative names on POSIX, land inside it) and removed at
// the end.
class FileCLTest : public ::testing::Test {
protected:
    void SetUp() override {
        FRoot = fs::temp_directory_path() /
                ("tesvora-filecl-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FRoot);
        fs::create_directories(FRoot);
        FSavedFolder = fs::current_path();
        fs::current_path(FRoot);
    }
    void TearDown() override {
        fs::current_path(FSavedFolder);
        std::error_code ec;
        fs::permissions(FRoot, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(FRoot, ec);
    }
    // The framework (backslash) form of a path below the root.
    String Path(const std::string& relative = "") const {
        return platform::FrameworkPath(relative.empty() ? FRoot : FRoot / relative);
    }
    // The native form, as a POSIX setting or a command line names a file.
    String Native(const std::string& relative = "") const {
        return FromUtf8((relative.empty() ? FRoot : FRoot / relative).string());
    }
    void Write(const std::string& relative, const std::string& text) const {
        fs::create_directories((FRoot / relative).parent_path());
        std::ofstream(FRoot / relative) << text;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(FRoot / relative);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    String Names(const std::vector<String>& list) const {
        String root = Path() + u"\\", out;
        for (const String& s : list)
            out += (s.rfind(root, 0) == 0 ? s.substr(root.size()) : s) + u";";
        return out;
    }

    fs::path FRoot;
    fs::path FSavedFolder;
};

TEST_F(FileCLTest, ExtractFilePathStripDots) {
    struct TCase {
        const char16_t* Input;
        const char16_t* Expected;
    };
    const TCase cases[] = {
        {u"C:/a/./b/../c/file.txt", u"C:\\a\\c\\"},
        {u"C:\\a\\b\\..\\..\\x\\f", u"C:\\x\\"},
        {u"C:\\a\\.\\.\\b\\f", u"C:\\a\\b\\"},
        {u"\\..\\a\\f", u"\\a\\"},
        {u"file.txt", u""},
        {u"\\\\server\\share\\dir\\..\\f.txt", u"\\\\server\\share\\"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TFileCL::ExtractFilePathStripDots(c.Input), c.Expected) << ToUtf8(c.Input);
}

TEST_F(FileCLTest, BuildFullPathResolvesAndCreatesConfiguredFolders) {
    const String exeFolder = TFileCL::ModuleFilePath(0);
    const std::string unique = "tesvora-bfp-" + std::to_string(::getpid());
    const String uniqueName = Ascii(unique);
    struct TCase {
        const char* Label;
        String Default, Setup, Expected;
    };
#ifdef _WIN32
    // Real drives: C: is the only fixed drive that every Windows has. No
    // network share can be counted on.
    const String drive = u"C:\\" + uniqueName;
    const TCase cases[] = {
        {"drive path", u"", drive + u"\\Export", drive + u"\\Export\\"},
        {"drive path with trailing separator", u"", drive + u"\\Out\\", drive + u"\\Out\\"},
        {"empty setup takes the default", drive + u"\\Fallback", u"", drive + u"\\Fallback\\"},
#else
    const TCase cases[] = {
        {"drive path", u"", u"C:\\Export", u"C:\\Export\\"},
        {"drive path with trailing separator", u"", u"D:\\Out\\", u"D:\\Out\\"},
        {"network path", u"", u"junk\\\\tmp\\" + uniqueName + u"\\share",
         u"\\\\tmp\\" + uniqueName + u"\\share\\"},
        {"empty setup takes the default", u"E:\\Fallback", u"", u"E:\\Fallback\\"},
#endif
        {"below the executable", u"", uniqueName, exeFolder + uniqueName + u"\\"},
        {"leading backslash", u"", u"\\" + uniqueName + u"\\Sub",
         exeFolder + uniqueName + u"\\Sub\\"},
        {"both empty", u"", u"", u""},
        {"absolute POSIX path", u"", Native("posix"), Native("posix") + u"\\"},
    };
    for (const TCase& c : cases) {
        String got = TFileCL::BuildFullPath(c.Default, c.Setup, false);
        EXPECT_EQ(got, c.Expected) << c.Label;
        if (!got.empty())
            EXPECT_TRUE(fs::is_directory(platform::NativePath(got))) << c.Label;
    }
    fs::remove_all(platform::NativePath(exeFolder + uniqueName));
#ifdef _WIN32
    fs::remove_all(platform::NativePath(drive));
#else
    fs::remove_all("/tmp/" + unique);
    EXPECT_TRUE(fs::is_directory(FRoot / "C:" / "Export"));
#endif
}

TEST_F(FileCLTest, BuildFullPathFallsBackWhenTheFolderCannotBeCreated) {
    Write("blocker", "a file where a folder would have to be");
    const String blocked = Native("blocker/Export");
    const String fallback = Native("fallback");
    EXPECT_EQ(TFileCL::BuildFullPath(fallback, blocked, false), fallback + u"\\");
    EXPECT_EQ(TFileCL::BuildFullPath(fallback, blocked, true), u"");
    EXPECT_EQ(TFileCL::BuildFullPath(u"", blocked, false), u"");
    EXPECT_EQ(TFileCL::BuildFullPath(Native("blocker/x"), blocked, false), u"")
        << "the default is tried once, not again and again";
}

TEST_F(FileCLTest, BuildFullPathWithExtension) {
    const String base = Native("base");
    EXPECT_EQ(TFileCL::BuildFullPath(u"", base, String(u"2024")), base + u"\\2024\\");
    EXPECT_TRUE(fs::is_directory(FRoot / "base" / "2024"));
    Write("base/file", "x");
    EXPECT_EQ(TFileCL::BuildFullPath(u"", base, String(u"file\\sub")), base + u"\\");
    EXPECT_EQ(TFileCL::BuildFullPath(u"", base, String(u"")), base + u"\\");
}

TEST_F(FileCLTest, FileSearch) {
    Write("a.txt", "1");
    Write("b.txt", "2");
    Write("c.log", "3");
    Write("sub/d.txt", "4");
    Write("sub/deeper/e.TXT", "5");
    Write("zz/f.txt", "6");
    struct TCase {
        const char* Label;
        String Mask;
        bool SubFolders, Break;
        const char16_t* Expected;
        bool Found;
    };
    const TCase cases[] = {
        {"one folder", u"*.txt", false, false, u"a.txt;b.txt;", true},
        {"first only", u"*.txt", false, true, u"a.txt;", true},
        {"with subfolders", u"*.txt", true, false,
         u"a.txt;b.txt;sub\\d.txt;sub\\deeper\\e.TXT;zz\\f.txt;", true},
        {"first below", u"d*.*", true, true, u"sub\\d.txt;", true},
        {"question mark", u"?.log", false, false, u"c.log;", true},
        {"no match", u"*.doc", true, false, u"", false},
        {"folders are not files", u"sub", false, false, u"", false},
    };
    for (const TCase& c : cases) {
        std::vector<String> hits;
        EXPECT_EQ(TFileCL::FileSearch(Path(), c.Mask, c.SubFolders, hits, c.Break), c.Found)
            << c.Label;
        EXPECT_EQ(Names(hits), c.Expected) << c.Label;
    }
    std::vector<String> none;
    EXPECT_FALSE(TFileCL::FileSearch(Path("missing"), u"*.*", true, none, false));
}

TEST_F(FileCLTest, ScanFolderAndProcessFilesRecursively) {
    Write("b.txt", "");
    Write("a/x.txt", "");
    Write("a/y.dat", "");
    Write("c.txt", "");
    std::vector<String> hits;
    EXPECT_TRUE(TFileCL::ScanFolder(Path(), u"*.txt", hits, true));
    EXPECT_EQ(Names(hits), u"b.txt;c.txt;a\\x.txt;");

    std::vector<String> visited;
    TFileCL::ProcessFilesRecursively(Path(), [&](const String& f) { visited.push_back(f); });
    EXPECT_EQ(Names(visited), u"b.txt;c.txt;a\\x.txt;a\\y.dat;");
}

TEST_F(FileCLTest, WalksDoNotFollowLinkCycles) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows program may not create symbolic links without privileges";
#endif
    Write("loop/f.txt", "");
    fs::create_directory_symlink(FRoot, FRoot / "loop" / "back");
    std::vector<String> hits;
    EXPECT_TRUE(TFileCL::FileSearch(Path(), u"*.txt", true, hits, false));
    EXPECT_EQ(Names(hits), u"loop\\f.txt;");
}

TEST_F(FileCLTest, FileInformation) {
    Write("data.bin", std::string(1234, 'x'));
    const String file = Path("data.bin");
    EXPECT_TRUE(TFileCL::FileExists(file));
    EXPECT_FALSE(TFileCL::FileExists(Path()));
    EXPECT_FALSE(TFileCL::FileExists(Path("nothing")));
    EXPECT_FALSE(TFileCL::FileExists(u""));
    EXPECT_EQ(TFileCL::FileSize(file), 1234);
    EXPECT_EQ(TFileCL::FileSize(Path("*.bin")), 1234);
    EXPECT_EQ(TFileCL::FileSize(Path("nothing")), -1);

    // 2009-02-13 23:31:30 local time.
    std::tm t{};
    t.tm_year = 109;
    t.tm_mon = 1;
    t.tm_mday = 13;
    t.tm_hour = 23;
    t.tm_min = 31;
    t.tm_sec = 30;
    t.tm_isdst = -1;
    std::time_t when = std::mktime(&t);
    fs::last_write_time(FRoot / "data.bin", fs::file_time_type::clock::now() +
                                                std::chrono::seconds(when - std::time(nullptr)));
    const int32_t dos = TFileCL::FileAge(file);
    EXPECT_EQ((dos >> 25) & 0x7F, 2009 - 1980);
    EXPECT_EQ((dos >> 21) & 0x0F, 2);
    EXPECT_EQ((dos >> 16) & 0x1F, 13);
    EXPECT_EQ((dos >> 11) & 0x1F, 23);
    EXPECT_EQ((dos >> 5) & 0x3F, 31);
    EXPECT_EQ(TFileCL::FileAge(Path("nothing")), -1);
}

TEST_F(FileCLTest, FileInUse) {
    Write("busy.txt", "x");
    const String file = Path("busy.txt");
    EXPECT_FALSE(TFileCL::FileInUse(Path("nothing")));
    EXPECT_FALSE(TFileCL::FileInUse(file));
#ifdef _WIN32
    int fd = -1;
    ASSERT_EQ(_wsopen_s(&fd, (FRoot / "busy.txt").c_str(), _O_RDONLY, _SH_DENYRW, 0), 0);
#else
    int fd = ::open((FRoot / "busy.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
#endif
    EXPECT_TRUE(TFileCL::FileInUse(file));
    ::close(fd);
    EXPECT_FALSE(TFileCL::FileInUse(file));
}

TEST_F(FileCLTest, TemporaryFileNames) {
    const String name = TFileCL::GetTmpFileName(u".txt", Path());
    EXPECT_EQ(name.substr(0, Path().size() + 4), Path() + u"\\uis");
    EXPECT_EQ(name.substr(name.size() - 4), u".txt");
    EXPECT_FALSE(TFileCL::FileExists(name)) << "the answered name is free for the caller";
    const String reserved = name.substr(0, name.size() - 4) + u".tmp";
    EXPECT_TRUE(TFileCL::FileExists(reserved)) << "the created file keeps its own extension";
    EXPECT_NE(TFileCL::GetTmpFileName(u".txt", Path()), name);
    EXPECT_THROW((void)TFileCL::GetTmpFileName(u".txt", Path("missing")), EInOutError);
    EXPECT_EQ(TFileCL::TempPath().back(), u'\\');
}

TEST_F(FileCLTest, CopyAndMoveWithMasks) {
    Write("src/a.txt", "A");
    Write("src/b.txt", "B");
    Write("src/c.log", "C");
    Write("dst/b.txt", "old");
    fs::create_directories(FRoot / "dst");
    EXPECT_FALSE(TFileCL::CopyFiles(Path("src") + u"\\*.txt", Path("dst"), false))
        << "an existing target counts as a failure";
    EXPECT_EQ(Read("dst/a.txt"), "A") << "every file is tried";
    EXPECT_EQ(Read("dst/b.txt"), "old");

    fs::permissions(FRoot / "dst" / "b.txt", fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_TRUE(TFileCL::CopyFiles(Path("src") + u"\\*.txt", Path("dst") + u"\\", true));
    EXPECT_EQ(Read("dst/b.txt"), "B");

    EXPECT_TRUE(TFileCL::CopyFiles(Path("src") + u"\\c.log", Path("single.log"), false));
    EXPECT_EQ(Read("single.log"), "C");

    EXPECT_TRUE(TFileCL::MoveFiles(Path("src") + u"\\*.*", Path("moved")) == false)
        << "the destination folder does not exist: it names a file, and only the first "
           "move can succeed";
    fs::remove_all(FRoot / "moved");
    fs::create_directories(FRoot / "moved");
    Write("src2/x.txt", "X");
    Write("src2/y.txt", "Y");
    EXPECT_TRUE(TFileCL::MoveFiles(Path("src2") + u"\\*.txt", Path("moved")));
    EXPECT_EQ(Read("moved/x.txt"), "X");
    EXPECT_FALSE(fs::exists(FRoot / "src2" / "x.txt"));

    EXPECT_TRUE(TFileCL::FileCopy(Path("moved") + u"\\x.txt", Path("copy.txt"), false));
    EXPECT_FALSE(TFileCL::FileCopy(Path("moved") + u"\\y.txt", Path("copy.txt"), false));
    EXPECT_EQ(Read("copy.txt"), "X");
    EXPECT_TRUE(TFileCL::FileCopy(Path("moved") + u"\\y.txt", Path("copy.txt"), true));
    EXPECT_EQ(Read("copy.txt"), "Y");
    EXPECT_FALSE(TFileCL::FileCopy(Path("nothing"), Path("copy2.txt"), true));
}

TEST_F(FileCLTest, RenameAndDelete) {
    Write("dir/old.txt", "1");
    Write("dir/taken.txt", "2");
    EXPECT_TRUE(TFileCL::RenameFiles(Path("dir") + u"\\old.txt", u"new.txt"));
    EXPECT_EQ(Read("dir/new.txt"), "1");
    EXPECT_FALSE(TFileCL::RenameFiles(Path("dir") + u"\\new.txt", u"taken.txt"));
    EXPECT_EQ(Read("dir/taken.txt"), "2") << "a rename never replaces an existing file";
    EXPECT_FALSE(TFileCL::RenameFiles(Path("dir") + u"\\missing.txt", u"x.txt"));

    EXPECT_TRUE(TFileCL::DeleteFolder(Path("dir"), false));
    EXPECT_FALSE(fs::exists(FRoot / "dir"));
    EXPECT_FALSE(TFileCL::DeleteFolder(Path("dir"), false));
}

TEST_F(FileCLTest, RecycleBinKeepsWhatCanBeRestored) {
#ifdef _WIN32
    GTEST_SKIP() << "checks the freedesktop trash, the POSIX stand-in for the recycle bin";
#endif
    const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    testing::SetEnv("XDG_DATA_HOME", (FRoot / "data").string());
    Write("doomed.txt", "keep me");
    Write("folder/inner.txt", "x");
    EXPECT_TRUE(TFileCL::DeleteFileToRecycleBin(Path("doomed.txt")));
    EXPECT_FALSE(TFileCL::DeleteFileToRecycleBin(Path("doomed.txt")));
    EXPECT_TRUE(TFileCL::DeleteFolderToRecycleBin(Path("folder")));
    Write("doomed.txt", "second");
    EXPECT_TRUE(TFileCL::DeleteFileToRecycleBin(Path("doomed.txt")));
    if (saved.empty())
        testing::UnsetEnv("XDG_DATA_HOME");
    else
        testing::SetEnv("XDG_DATA_HOME", saved);

    EXPECT_FALSE(fs::exists(FRoot / "doomed.txt"));
    EXPECT_EQ(Read("data/Trash/files/doomed.txt"), "keep me");
    EXPECT_EQ(Read("data/Trash/files/doomed.txt.2"), "second");
    EXPECT_TRUE(fs::exists(FRoot / "data/Trash/files/folder/inner.txt"));
    std::string info = Read("data/Trash/info/doomed.txt.trashinfo");
    EXPECT_EQ(
        info.rfind("[Trash Info]\nPath=" + (FRoot / "doomed.txt").string() + "\nDeletionDate=", 0),
        0u)
        << info;
}

// The commands of the system's interpreter that the process tests run.
#ifdef _WIN32
constexpr const char16_t* kEchoOutAndErr = u"cmd /c \"echo out& echo err 1>&2\"";
constexpr const char16_t* kOutAndErr = u"out\r\nerr \r\n"; // echo keeps the blank
constexpr const char16_t* kPrintFile = u"cmd /c type ";
#else
constexpr const char16_t* kEchoOutAndErr = u"sh -c \"echo out; echo err 1>&2\"";
constexpr const char16_t* kOutAndErr = u"out\nerr\n";
constexpr const char16_t* kPrintFile = u"cat ";
#endif

TEST_F(FileCLTest, CapturesTheOutputOfARealChildProcess) {
    String output = u"stale";
    EXPECT_TRUE(TFileCL::ExecuteWithDOSOutput(kEchoOutAndErr, output));
    EXPECT_EQ(output, kOutAndErr);

    Write("e-acute.txt", "\xE9");
    EXPECT_TRUE(TFileCL::ExecuteWithDOSOutput(
        kPrintFile + String(u"\"") + Native("e-acute.txt") + u"\"", output));
    EXPECT_EQ(output, u"\u00E9") << "8-bit text in the ANSI code page";

    // Larger than a pipe's buffer and many 255-byte chunks.
    Write("big.txt", std::string(200000, 'a'));
    EXPECT_TRUE(TFileCL::ExecuteWithDOSOutput(
        kPrintFile + String(u"\"") + Native("big.txt") + u"\"", output));
    EXPECT_EQ(output, String(200000, u'a'));
}

TEST_F(FileCLTest, FileNamesNeverBecomeShellText) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows hands the command line to the program as it is; only the POSIX "
                    "stand-in splits it, and must do so without a shell";
#endif
    Write("a;touch pwned", "content");
    String output;
    EXPECT_TRUE(TFileCL::ExecuteWithDOSOutput(u"cat \"" + Native("a;touch pwned") + u"\"", output));
    EXPECT_EQ(output, u"content");
    EXPECT_FALSE(fs::exists(FRoot / "pwned"));
}

TEST_F(FileCLTest, MissingProgramsGiveTheSpecifiedAnswer) {
    String output;
    try {
        TFileCL::ExecuteWithDOSOutput(u"no-such-program-xyz --help", output);
        FAIL() << "started";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"TFileCL.ExecuteWithDOSOutput: Could not execute command line "
                               u"(no-such-program-xyz --help)!");
    }
    uint32_t code = 99;
    EXPECT_FALSE(TFileCL::WinExecAndWait32(u"no-such-program-xyz", 1, code, 0));
    EXPECT_EQ(code, 2u) << "the system's error code (file not found)";
    EXPECT_FALSE(TFileCL::ExecuteAndWait(u"no-such-program-xyz", u"x", 1, true));
    EXPECT_TRUE(TFileCL::ExecuteAndWait(Path("letter.docx"), u"", 1, true))
        << "a .docx document is true whatever happened";
}

TEST_F(FileCLTest, WaitingForExitCodes) {
#ifdef _WIN32
    const String shell = u"cmd", exit0 = u"/c exit 0", exit1 = u"/c exit 1", exit3 = u"/c exit 3";
    const String folderExists = u"if exist \"" + Native() + u"\\\" (exit 0) else exit 1";
#else
    const String shell = u"sh", exit0 = u"-c \"exit 0\"", exit1 = u"-c \"exit 1\"",
                 exit3 = u"-c \"exit 3\"";
    const String folderExists = u"test -d \"" + Native() + u"\"";
#endif
    uint32_t code = 0;
    EXPECT_TRUE(TFileCL::WinExecAndWait32(shell + u" " + exit3, 0, code, 0));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(TFileCL::ExecuteDosCommandAndWait(u"exit 5", true, code, 0));
    EXPECT_EQ(code, 5u);
    EXPECT_TRUE(TFileCL::ExecuteDosCommandAndWait(folderExists, false, code, 0));
    EXPECT_EQ(code, 0u);

    EXPECT_TRUE(TFileCL::ExecuteAndWait(shell, exit1, 0, true));
    EXPECT_FALSE(TFileCL::ExecuteAndWait(shell, exit0, 0, true));
    EXPECT_TRUE(TFileCL::ExecuteAndWait(shell, exit0, 0, false))
        << "without waiting the exit code counts as 1";
}

TEST_F(FileCLTest, FoldersOfThisProcess) {
    EXPECT_EQ(TFileCL::ModuleFileName(0), platform::ExecutablePath());
    EXPECT_EQ(TFileCL::ModuleFilePath(0) + u"x", TFileCL::AppPath() + u"\\x");
    EXPECT_EQ(TFileCL::SHSpecialFolder(0x26), platform::ProgramFilesFolder());
#ifdef _WIN32
    const String system = TFileCL::SHSpecialFolder(0x25);
    EXPECT_FALSE(system.empty());
    EXPECT_TRUE(fs::is_directory(platform::NativePath(system))) << ToUtf8(system);
    EXPECT_EQ(TFileCL::GetFirstFixedDrive(), u"c:\\");
#else
    EXPECT_EQ(TFileCL::SHSpecialFolder(0x25), u"") << "no system folder on POSIX";
    EXPECT_THROW((void)TFileCL::GetFirstFixedDrive(), Exception);
#endif
    String folder = u"x";
    EXPECT_FALSE(TFileCL::FolderBrowseFor(u"Pick", folder));
    EXPECT_FALSE(TFileCL::PrintDocument(Path("nothing.txt"), u"NoSuchPrinter"));
}

} // namespace
} // namespace tesvora
