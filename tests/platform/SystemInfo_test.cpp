/*
 * Checks system queries: random GUIDs, the computer name and session, process environment
 * variables, and registry access, which works on Windows and reports failure on POSIX.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/Environment.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"

namespace tesvora::platform {
namespace {

TEST(SystemInfo, GuidsAreRandomVersionFour) {
    std::set<std::array<uint8_t, 16>> seen;
    for (int i = 0; i < 100; ++i) {
        auto guid = NewGuid();
        ASSERT_TRUE(guid.has_value());
        // A version-4 GUID has 4 in the high nibble of byte 6 and the bits 10 at the top of byte
        // 8, and no two of the 100 may repeat.
        EXPECT_EQ((*guid)[6] >> 4, 4);
        EXPECT_EQ((*guid)[8] >> 6, 2);
        seen.insert(*guid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(SystemInfo, NamesAndSession) {
    EXPECT_FALSE(ComputerName().empty());
    // The name is the short host name, with no domain part after a dot.
    EXPECT_EQ(ComputerName().find(u'.'), std::u16string::npos);
#ifdef _WIN32
    // The system names the computer in the environment too.
    EXPECT_EQ(EnvironmentVariable(u"COMPUTERNAME"), ComputerName());
    EXPECT_LE(CurrentSessionId(), 1u) << "a console session, not a remote desktop";
#else
    // On POSIX the session is always 0 and no terminal client name comes back.
    EXPECT_EQ(CurrentSessionId(), 0u);
    EXPECT_FALSE(TerminalClientName().has_value());
#endif
}

TEST(Environment, SetAndRead) {
    EXPECT_TRUE(SetProcessEnvironmentVariable(u"TESVORA_PLATFORM_TEST", u"v\u00E6rdi"));
    EXPECT_EQ(EnvironmentVariable(u"TESVORA_PLATFORM_TEST"), u"v\u00E6rdi");
    // An empty name, or a name containing '=', is refused.
    EXPECT_FALSE(SetProcessEnvironmentVariable(u"", u"x"));
    EXPECT_FALSE(SetProcessEnvironmentVariable(u"A=B", u"x"));
    EXPECT_FALSE(EnvironmentVariable(u"TESVORA_PLATFORM_TEST_UNSET").has_value());
}

#ifdef _WIN32
TEST(Registry, StringValuesUnderTheCurrentUser) {
    const std::u16string key = u"Software\\TesvoraTest\\Registry";
    EXPECT_TRUE(RegistryAvailable());
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::LocalMachine, u"SOFTWARE"));
    // A missing key reports false instead of raising.
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, u"Software\\TesvoraTest\\None"));
    ASSERT_TRUE(RegistryWriteString(RegistryRoot::CurrentUser, key, u"Name", u"v\u00E6rdi"));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::CurrentUser, key)) << "created on the write";
    EXPECT_EQ(RegistryReadString(RegistryRoot::CurrentUser, key, u"Name"), u"v\u00E6rdi");
    // Reading a value that does not exist gives no result, not an empty string.
    EXPECT_FALSE(RegistryReadString(RegistryRoot::CurrentUser, key, u"Missing"));
}
#else
TEST(Registry, NotAvailableOnPosix) {
    // On POSIX every registry call reports failure, for reads and writes alike.
    EXPECT_FALSE(RegistryAvailable());
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::LocalMachine, u"SOFTWARE"));
    EXPECT_FALSE(RegistryReadString(RegistryRoot::CurrentUser, u"Environment", u"PATH"));
    EXPECT_FALSE(RegistryWriteString(RegistryRoot::CurrentUser, u"Environment", u"X", u"1"));
}
#endif

} // namespace
} // namespace tesvora::platform
