/*
 * Tests the TWin32CL environment helpers on Windows and POSIX, splitting the expected results
 * where the platforms differ. It covers machine and user names, terminal names, %NAME% expansion,
 * permanent environment variables, write-access probing, lookups of other programs' windows and
 * versions, and loading bitmaps into an image list. TTerminalProbe exposes GetTerminal to the
 * test, and TImages records every call the code makes on an image list.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "TestEnv.h"
#include "platform/Environment.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "util/Win32CL.h"

namespace fs = std::filesystem;

namespace tesvora {
namespace {

// GetTerminal is for the framework's own classes.
class TTerminalProbe : public TWin32CL {
public:
    using TWin32CL::GetTerminal;
};

// Upper-cases only a-z by subtracting 32, which is the form the console terminal name is expected
// to take.
String UpperAscii(String s) {
    for (Char& c : s)
        if (c >= u'a' && c <= u'z')
            c = static_cast<Char>(c - 32);
    return s;
}

TEST(Win32CL, NamesOfTheEnvironment) {
    EXPECT_FALSE(TWin32CL::GetCompName().empty());
    EXPECT_FALSE(TWin32CL::GetUser().empty());
    EXPECT_EQ(TWin32CL::GetModuleName(), platform::ModulePath());
    // TempPath ends with a backslash on both platforms, like the other Windows-style paths these
    // helpers take and return.
    EXPECT_EQ(TWin32CL::TempPath().back(), u'\\');
#ifdef _WIN32
    EXPECT_GT(TWin32CL::GetColorDepth(), 0);
#else
    EXPECT_EQ(TWin32CL::GetColorDepth(), 0) << "no display on POSIX";
#endif
}

TEST(Win32CL, Terminal) {
    // A given terminal name is returned unchanged, while an empty one falls back to the computer
    // name.
    EXPECT_EQ(TTerminalProbe::GetTerminal(u"Reception-2"), u"Reception-2");
    EXPECT_EQ(TTerminalProbe::GetTerminal(u""), UpperAscii(TWin32CL::GetCompName()))
        << "a console session answers the upper-cased computer name";
}

TEST(Win32CL, ExpandEnvironmentVars) {
    // Gives the cases below one variable that is set and one that is not.
    ASSERT_TRUE(platform::SetProcessEnvironmentVariable(u"TESVORA_TEST_HOME", u"/srv/hotel"));
    testing::UnsetEnv("TESVORA_TEST_UNSET");
    struct TCase {
        const char16_t* Input;
        const char16_t* Expected;
    };
    // Off Windows, a pair of signs around a name that is not set is left as it is, and the scan
    // restarts at the second sign. In "50% of %TESVORA_TEST_HOME%", " of " is not a variable, so
    // the second and third signs pair up and the variable expands. Lone signs and %% stay as
    // written.
    const TCase cases[] = {
        {u"no signs at all", u"no signs at all"},
        {u"%TESVORA_TEST_HOME%\\UserId.Sys", u"/srv/hotel\\UserId.Sys"},
        {u"%TESVORA_TEST_UNSET%\\x", u"%TESVORA_TEST_UNSET%\\x"},
#ifdef _WIN32
        // The system reads "% of %" as a name it does not know and goes on
        // after its closing sign.
        {u"50% of %TESVORA_TEST_HOME%", u"50% of %TESVORA_TEST_HOME%"},
#else
        {u"50% of %TESVORA_TEST_HOME%", u"50% of /srv/hotel"},
#endif
        {u"100%", u"100%"},
        {u"%%", u"%%"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TWin32CL::ExpandEnvironmentVars(c.Input), c.Expected) << ToUtf8(c.Input);
}

#ifdef _WIN32
// With permanent true, the value is written both to the process and to the user's Environment key
// in the registry. With false, the process value still changes.
TEST(Win32CL, PermanentVariablesGoToTheRegistryAndTheProcess) {
    testing::UnsetEnv("TESVORA_TEST_PERMANENT");
    EXPECT_TRUE(TWin32CL::SetEnvironmentVariable(u"TESVORA_TEST_PERMANENT", u"1", true));
    EXPECT_EQ(platform::EnvironmentVariable(u"TESVORA_TEST_PERMANENT"), u"1");
    EXPECT_EQ(platform::RegistryReadString(platform::RegistryRoot::CurrentUser, u"Environment",
                                           u"TESVORA_TEST_PERMANENT"),
              u"1");
    EXPECT_TRUE(TWin32CL::SetEnvironmentVariable(u"TESVORA_TEST_PERMANENT", u"2", false));
    EXPECT_EQ(platform::EnvironmentVariable(u"TESVORA_TEST_PERMANENT"), u"2");
}
#else
// Without a registry both calls fail, including the non-permanent one, and the process environment
// stays unset.
TEST(Win32CL, PermanentVariablesNeedARegistry) {
    testing::UnsetEnv("TESVORA_TEST_PERMANENT");
    EXPECT_FALSE(TWin32CL::SetEnvironmentVariable(u"TESVORA_TEST_PERMANENT", u"1", true));
    EXPECT_FALSE(TWin32CL::SetEnvironmentVariable(u"TESVORA_TEST_PERMANENT", u"1", false));
    EXPECT_EQ(std::getenv("TESVORA_TEST_PERMANENT"), nullptr)
        << "nothing is half-done when the value cannot be stored";
}
#endif

TEST(Win32CL, HasWriteAccess) {
    // The folder name carries the process id, so separate runs never share a folder.
    fs::path root = fs::temp_directory_path() / ("tesvora-w32-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const String folder = platform::FrameworkPath(root);
    // The probe must leave the folder empty afterwards, as the next check shows.
    EXPECT_TRUE(TWin32CL::HasWriteAccess(folder + u"\\any.file"));
    EXPECT_TRUE(fs::is_empty(root)) << "the probe file is removed again";
    // A folder that does not exist gives no access, and it is not created.
    EXPECT_FALSE(TWin32CL::HasWriteAccess(folder + u"\\missing\\any.file"));
#ifndef _WIN32 // a read-only attribute does not keep files out of a Windows folder
    // Root ignores permission bits, so the read-only check runs only for other users.
    if (::geteuid() != 0) {
        fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
        EXPECT_FALSE(TWin32CL::HasWriteAccess(folder + u"\\any.file"));
        // Restores write permission so that remove_all can delete the folder.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
    }
#endif
    fs::remove_all(root);
}

// Every lookup here gives zero or empty results: no window for the name, no process entry for
// handle 0, and no version data for this test program or for a missing DLL. Forcing window 0 to
// the foreground still reports success.
TEST(Win32CL, WindowsAndVersionsOfOtherPrograms) {
    EXPECT_EQ(TWin32CL::HandleFromExeFileName(u"no-window-program.exe"), 0u);
    EXPECT_EQ(TWin32CL::HandleFromExeFileName(u""), 0u);
    EXPECT_EQ(TWin32CL::ProcessEntryFromHandle(0).ProcessID, 0u);
    EXPECT_TRUE(TWin32CL::ForceForegroundWindow(0));
    TVersionNumber v = TWin32CL::GetFileVersion(TWin32CL::GetModuleName());
    EXPECT_EQ(v.V1 + v.V2 + v.V3 + v.V4, 0);
    EXPECT_TRUE(v.Comments.empty());
    EXPECT_EQ(TWin32CL::GetFileVersion(u"missing.dll").V1, 0);
}

// Logs each call as one character, so the test can see whether any update was even opened.
class TImages : public IImageList {
public:
    void BeginUpdate() override { Log += u"<"; }
    void EndUpdate() override { Log += u">"; }
    void AddBitmap(platform::BitmapHandle) override { Log += u"+"; }
    String Log;
};

// An empty name list succeeds without calling the image list at all. A list of missing resources
// fails, and the empty log shows that no update was begun.
TEST(Win32CL, ImagesFromResources) {
    TImages images;
    EXPECT_TRUE(TWin32CL::LoadImagesFromRessource(images, {}));
    EXPECT_FALSE(TWin32CL::LoadImagesFromRessource(images, {u"BTN_OK", u"BTN_CANCEL"}))
        << "a POSIX program has no bitmap resources";
    EXPECT_EQ(images.Log, u"") << "nothing half-added for missing resources";
}

} // namespace
} // namespace tesvora
