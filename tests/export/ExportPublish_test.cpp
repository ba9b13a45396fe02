// How the writer puts its files in place: written under a temporary name,
// synced, then renamed over the final name, which keeps an earlier file
// whole until then. The platform's step hook records the order of the
// steps (a power loss cannot be made here) and makes single steps fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "ExportFixture.h"
#include "export/FinancialExportCompDBX.h"
#include "platform/RegularFile.h"
#include "util/Exceptions.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tesvora::testing {
namespace {

using platform::TFileStep;
using platform::TRegularFile;

#ifdef _WIN32
constexpr int DiskFull = 112;     // ERROR_DISK_FULL
constexpr int AccessDenied = 5;   // ERROR_ACCESS_DENIED
constexpr int DeviceFailure = 31; // ERROR_GEN_FAILURE
#else
constexpr int DiskFull = ENOSPC;
constexpr int AccessDenied = EACCES;
constexpr int DeviceFailure = EIO;
#endif

const char* StepName(TFileStep step) {
    switch (step) {
    case TFileStep::Write:
        return "write";
    case TFileStep::Sync:
        return "sync";
    case TFileStep::Close:
        return "close";
    case TFileStep::Rename:
        return "rename";
    case TFileStep::SyncFolder:
        return "sync folder";
    case TFileStep::Remove:
        return "remove";
    }
    return "?";
}

class ExportPublishTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        platform::SetFileStepHook(
            [this](TFileStep step, const fs::path& path) { return Record(step, path); });
    }
    void TearDown() override {
        platform::SetFileStepHook({});
        ExportTest::TearDown();
    }

    // Notes the step (with its path under FRoot) and, at the rename, how
    // much of the text the temporary file holds; fails the step named in
    // FFailStep for paths containing FFailPath.
    int Record(TFileStep step, const fs::path& path) {
        const std::string relative =
            path.empty() ? "" : path.lexically_relative(FRoot).generic_string();
        std::string entry = StepName(step);
        if (!relative.empty())
            entry += " " + relative;
        if (step == TFileStep::Rename) {
            const fs::path partial = TRegularFile::PartialPath(path);
            std::error_code ec;
            entry += fs::file_size(partial, ec) == FExpectedSize ? " (all bytes in)"
                                                                 : " (bytes missing)";
            entry += !fs::exists(path)            ? " (no file under the name)"
                     : ReadFile(path) == FEarlier ? " (earlier file under the name)"
                                                  : " (other file under the name)";
        }
        FSteps.push_back(entry);
        if (FFailStep && *FFailStep == step && relative.find(FFailPath) != std::string::npos)
            return FFailCode;
        return 0;
    }

    std::string Steps() const {
        std::string all;
        for (const auto& step : FSteps)
            all += (all.empty() ? "" : "; ") + step;
        return all;
    }

    // Lines of 30 characters and CR LF: three buffers and some.
    static std::string Line(int i) { return std::string(29, char('a' + i % 26)) + "|"; }
    static constexpr int Lines = 7000;

    void WriteLines(TExportFile& writer, const TFinancialExport& xp, int from = 0) {
        for (int i = from; i < Lines; ++i)
            writer.WriteLn(Ascii(Line(i)), xp);
    }
    static std::string Text(int from = 0) {
        std::string all;
        for (int i = from; i < Lines; ++i)
            all += Line(i) + "\r\n";
        return all;
    }

    // The file of an earlier run, under the final name.
    void PutEarlier(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << FEarlier;
    }

    std::vector<std::string> FSteps;
    std::optional<TFileStep> FFailStep;
    std::string FFailPath;
    int FFailCode = 0;
    uintmax_t FExpectedSize = Text().size();
    const std::string FEarlier = "earlier run\r\n";
};

TEST_F(ExportPublishTest, BytesReachTheDeviceBeforeTheNameChanges) {
    const fs::path file = FRoot / "out" / "BR051114.DAT";
    PutEarlier(file);
    auto& xp = NewBookKeeping();
    TExportFile writer(u"BR051114.DAT", xp, false);
    WriteLines(writer, xp);
    EXPECT_EQ(ReadFile(file), FEarlier) << "the name changed before the close";
    EXPECT_TRUE(fs::exists(TRegularFile::PartialPath(file)));
    writer.Destroy();
    EXPECT_EQ(Steps(), "write out/~BR051114.DAT.partial; write out/~BR051114.DAT.partial; "
                       "write out/~BR051114.DAT.partial; write out/~BR051114.DAT.partial; "
                       "sync out/~BR051114.DAT.partial; close out/~BR051114.DAT.partial; "
                       "rename out/BR051114.DAT (all bytes in) (earlier file under the name)"
#ifndef _WIN32
                       "; sync folder out"
#endif
    );
    EXPECT_EQ(ReadFile(file), Text());
    EXPECT_FALSE(fs::exists(TRegularFile::PartialPath(file)));
}

// A step that fails: before the rename nothing takes the name and the
// temporary file goes; a failed rename keeps the complete file under its
// temporary name and says where; a failed sync of the folder comes after
// the rename and is reported.
TEST_F(ExportPublishTest, FailingStepDecidesWhatTakesTheName) {
    struct Case {
        TFileStep Step;
        int Code;
        const char* Final; // "earlier" or "new"
        bool PartialLeft;
        const char* Raised; // part of the failure's text
    } cases[] = {
        {TFileStep::Write, DiskFull, "earlier", false, "held in the buffer lost"},
        {TFileStep::Sync, DeviceFailure, "earlier", false, "BR051114.DAT"},
        {TFileStep::Close, DeviceFailure, "earlier", false, "BR051114.DAT"},
        {TFileStep::Rename, AccessDenied, "earlier", true, "the complete file stays as "},
#ifndef _WIN32
        {TFileStep::SyncFolder, DeviceFailure, "new", false, "BR051114.DAT"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(StepName(c.Step));
        fs::remove_all(FRoot / "out");
        const fs::path file = FRoot / "out" / "BR051114.DAT";
        PutEarlier(file);
        FFailStep = c.Step;
        FFailPath = "out";
        FFailCode = c.Code;
        auto& xp = NewBookKeeping();
        std::string raised = "nothing raised";
        try {
            TExportFile writer(u"BR051114.DAT", xp, false);
            WriteLines(writer, xp);
            writer.CloseFiles(nullptr);
        } catch (const EInOutError& e) {
            raised = ToUtf8(e.Message());
        }
        EXPECT_NE(raised.find(c.Raised), std::string::npos) << raised;
        EXPECT_EQ(ReadFile(file), std::string(c.Final) == "new" ? Text() : FEarlier);
        const fs::path partial = TRegularFile::PartialPath(file);
        EXPECT_EQ(fs::exists(partial), c.PartialLeft);
        if (c.PartialLeft)
            EXPECT_EQ(ReadFile(partial), Text());
    }
}

TEST_F(ExportPublishTest, AppendModeWritesInPlaceAndSyncsAtClose) {
    const fs::path file = FRoot / "out" / "BR051114.DAT";
    PutEarlier(file);
    auto& xp = NewBookKeeping();
    TExportFile writer(u"BR051114.DAT", xp, true);
    writer.WriteLn(u"continued", xp);
    writer.Destroy();
    EXPECT_EQ(Steps(), "write; sync; close");
    EXPECT_EQ(ReadFile(file), FEarlier + "continued\r\n");
    EXPECT_FALSE(fs::exists(TRegularFile::PartialPath(file)));
}

// Each hotel's file takes its name on its own (the last opened first); a
// hotel whose write failed gets none, the other hotel's file is put in place.
TEST_F(ExportPublishTest, SplitModePutsEachHotelsFileInPlaceOnItsOwn) {
    auto& xp = NewBookKeeping();
    xp.FDominoFileSplitter = xp.FSumPerHotel = 1;
    FFailStep = TFileStep::Write;
    FFailPath = "out/3/";
    FFailCode = DiskFull;
    FExpectedSize = 9; // "hotel 7\r\n"
    std::string raised;
    try {
        TExportFile writer(u"BR051114.DAT", xp, false);
        xp.Acc.ActiveHotelNumber = 3;
        writer.WriteLn(u"hotel 3", xp);
        xp.Acc.ActiveHotelNumber = 7;
        writer.WriteLn(u"hotel 7", xp);
        writer.CloseFiles(nullptr);
    } catch (const EInOutError& e) {
        raised = ToUtf8(e.Message());
    }
    std::string renames;
    for (const auto& step : FSteps)
        if (step.rfind("rename", 0) == 0 || step.rfind("remove", 0) == 0)
            renames += step + "; ";
    EXPECT_EQ(renames, "rename out/7/BR051114.DAT (all bytes in) (no file under the name); "
                       "remove out/3/~BR051114.DAT.partial; ");
    EXPECT_NE(raised.find("held in the buffer lost"), std::string::npos) << raised;
    EXPECT_EQ(Out("out/7/BR051114.DAT"), "hotel 7\r\n");
    EXPECT_FALSE(fs::exists(FRoot / "out" / "3" / "BR051114.DAT"));
    EXPECT_FALSE(fs::exists(TRegularFile::PartialPath(FRoot / "out" / "3" / "BR051114.DAT")));
}

TEST_F(ExportPublishTest, TemporaryFileOfADeadRunIsReplaced) {
    const fs::path file = FRoot / "out" / "BR051114.DAT";
    const fs::path partial = TRegularFile::PartialPath(file);
    fs::create_directories(file.parent_path());
    std::ofstream(partial, std::ios::binary) << std::string(100000, 'x'); // half a journal
    auto& xp = NewBookKeeping();
    TExportFile writer(u"BR051114.DAT", xp, false);
    WriteLines(writer, xp, Lines - 2);
    writer.Destroy();
    EXPECT_EQ(ReadFile(file), Text(Lines - 2));
    EXPECT_FALSE(fs::exists(partial));
}

TEST_F(ExportPublishTest, TemporaryNameIsBesideTheFileAndOutsideItsPattern) {
    EXPECT_EQ(TRegularFile::PartialPath(fs::path("out") / "BR051114.DAT"),
              fs::path("out") / "~BR051114.DAT.partial");
    EXPECT_EQ(TRegularFile::PartialPath("DB051114.DAT"), fs::path("~DB051114.DAT.partial"));
}

#ifndef _WIN32
// The new file takes the place of what the name stood for: a link keeps
// leading to it, and the rights stay those of the file it replaces.
TEST_F(ExportPublishTest, LinkAndRightsOfTheReplacedFileStay) {
    const fs::path target = FRoot / "archive" / "BR051114.DAT";
    PutEarlier(target);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_directories(FRoot / "out");
    fs::create_symlink(target, FRoot / "out" / "BR051114.DAT");
    auto& xp = NewBookKeeping();
    TExportFile writer(u"BR051114.DAT", xp, false);
    writer.WriteLn(u"new", xp);
    writer.Destroy();
    EXPECT_TRUE(fs::is_symlink(FRoot / "out" / "BR051114.DAT"));
    EXPECT_EQ(ReadFile(target), "new\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_FALSE(fs::exists(TRegularFile::PartialPath(target)));
}
#endif

} // namespace
} // namespace tesvora::testing
