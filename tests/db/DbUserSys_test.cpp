/*
 * Tests how TDbUserSys::Create reads an ini-style user file into the connection parameters of a
 * pool type, how TDbUserCollection matches or adds users, and where the user file is searched for.
 * Each fixture test writes its file into a private TTempFolder. SetUp sets a configured login and
 * TearDown resets it, so a missing or empty UserName or PassWord shows up as configured_user and
 * configured_pw. A successful Create adds the user to the collection and makes it current; a
 * failing one leaves the collection as it was. Environment variables such as TESVORA_HOME are
 * changed only through TScopedEnv, which restores them at the end of the scope.
 */
#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "db/DbUserSys.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

using testing::TScopedEnv;
using testing::TTempFolder;

// Written with CRLF line ends. The [Database] section feeds ptNormal and ptInterface, which takes
// IntDatabaseName as its database. [Online] feeds ptTesvoraOnline, which has no login keys of its
// own, and the expected params show it taking UserName and PassWord from [Database].
constexpr const char* kFullFile = "[Database]\r\n"
                                  "ServerName=[srv01\\HOTEL]\r\n"
                                  "DatabaseName=[Hotel]\r\n"
                                  "IntDatabaseName=HotelInterface\r\n"
                                  "UserName=hoteluser\r\n"
                                  "PassWord=hotelpw\r\n"
                                  "[Online]\r\n"
                                  "ServerName=websrv\r\n"
                                  "DatabaseName=Online\r\n";

class DbUserSysTest : public ::testing::Test {
protected:
    // Every test starts from a known configured login so that the fallbacks are predictable;
    // TearDown drops it so later code sees the environment-based default again.
    void SetUp() override { SetDefaultDbLogin(u"configured_user", u"configured_pw"); }
    void TearDown() override { ResetDefaultDbLogin(); }
    TTempFolder Folder;
};

TEST_F(DbUserSysTest, ReadsTheSectionAndKeysOfEachPoolType) {
    const String path = Folder.Write("UserId.Sys", kFullFile);
    struct Case {
        TPoolType Type;
        String Params;
    };
    // The expected text maps the file's keys to HostName, Database, User_Name and Password, in
    // that order, with CRLF after each line, and keeps bracketed values as written.
    const Case cases[] = {
        {TPoolType::ptNormal, u"HostName=[srv01\\HOTEL]\r\nDatabase=[Hotel]\r\n"
                              u"User_Name=hoteluser\r\nPassword=hotelpw\r\n"},
        {TPoolType::ptInterface, u"HostName=[srv01\\HOTEL]\r\nDatabase=HotelInterface\r\n"
                                 u"User_Name=hoteluser\r\nPassword=hotelpw\r\n"},
        {TPoolType::ptTesvoraOnline, u"HostName=websrv\r\nDatabase=Online\r\n"
                                     u"User_Name=hoteluser\r\nPassword=hotelpw\r\n"},
    };
    for (const Case& c : cases) {
        // A new collection per case, so the created user is the only one and lands at index 0.
        TDbUserCollection users;
        TDbUserSys* user = TDbUserSys::Create(users, path, c.Type);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->Params().Text(), c.Params) << static_cast<int>(c.Type);
        EXPECT_EQ(users.Index(), 0);
        EXPECT_EQ(users.CurrentDbUser(), user);
        // A user read from a file points Sections at its own ini data; a user added by Sync has
        // none (see the last collection test).
        EXPECT_EQ(user->Sections(), &user->IniUserID());
    }
}

TEST_F(DbUserSysTest, BracketsAreStrippedOnlyFromTheNames) {
    TDbUserCollection users;
    TDbUserSys* user =
        TDbUserSys::Create(users, Folder.Write("UserId.Sys", kFullFile), TPoolType::ptNormal);
    EXPECT_EQ(user->DatabaseName(), u"Hotel");
    EXPECT_EQ(user->ServerName(), u"srv01\\HOTEL");
    // Only DatabaseName and ServerName strip the outer brackets, so [srv01\\HOTEL] becomes
    // srv01\\HOTEL there, while the Database parameter keeps [Hotel].
    EXPECT_EQ(user->Params().Value(u"Database"), u"[Hotel]");
    EXPECT_EQ(user->ClassName(), u"TDbUserSys");
}

TEST_F(DbUserSysTest, MissingOrEmptyLoginFallsBackToTheConfiguredOne) {
    // Plain LF line ends, an empty UserName and no PassWord key: both count as missing, so both
    // values come from the login set in SetUp.
    const String path = Folder.Write("UserId.Sys", "[Database]\nServerName=s\nDatabaseName=d\n"
                                                   "UserName=\n");
    TDbUserCollection users;
    TDbUserSys* user = TDbUserSys::Create(users, path, TPoolType::ptNormal);
    EXPECT_EQ(
        user->Params().Text(),
        u"HostName=s\r\nDatabase=d\r\nUser_Name=configured_user\r\nPassword=configured_pw\r\n");
}

TEST_F(DbUserSysTest, ConfiguredLoginComesFromTheEnvironmentWithoutAnOverride) {
    // Drops the SetUp override so that the defaults are read from TESVORA_DB_USER_NAME and
    // TESVORA_DB_PASSWORD; an unset variable gives an empty string.
    ResetDefaultDbLogin();
    TScopedEnv user("TESVORA_DB_USER_NAME", "env_user");
    TScopedEnv password("TESVORA_DB_PASSWORD", std::nullopt);
    EXPECT_EQ(DefaultDbUserName(), u"env_user");
    EXPECT_EQ(DefaultDbPassword(), u"");
}

TEST_F(DbUserSysTest, MissingHostOrDatabaseRaisesAndAddsNothing) {
    struct Case {
        const char* Label;
        std::string File;
        TPoolType Type;
        String Message;
    };
    // The message lists HostName and Database as read, empty when missing, with \r between its two
    // parts. ptCustom and ptNoHistory read no section at all, so even the full file leaves both
    // empty.
    const Case cases[] = {
        {"no host", "[Database]\nDatabaseName=Hotel\n", TPoolType::ptNormal,
         u"TDbUserSys.Create: Required UserId.Sys information is missing!\r(HostName=; "
         u"Database=Hotel)"},
        {"no database", "[Database]\nServerName=srv\n", TPoolType::ptNormal,
         u"TDbUserSys.Create: Required UserId.Sys information is missing!\r(HostName=srv; "
         u"Database=)"},
        {"custom reads nothing", kFullFile, TPoolType::ptCustom,
         u"TDbUserSys.Create: Required UserId.Sys information is missing!\r(HostName=; "
         u"Database=)"},
        {"no history reads nothing", kFullFile, TPoolType::ptNoHistory,
         u"TDbUserSys.Create: Required UserId.Sys information is missing!\r(HostName=; "
         u"Database=)"},
    };
    for (const Case& c : cases) {
        TDbUserCollection users;
        try {
            (void)TDbUserSys::Create(users, Folder.Write(c.Label, c.File), c.Type);
            ADD_FAILURE() << c.Label << ": no error";
        } catch (const ETesvoraException& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Label;
        }
        // Create throws before adding anything, so the collection stays empty with no current user
        // (index -1).
        EXPECT_EQ(users.Count(), 0) << c.Label;
        EXPECT_EQ(users.Index(), -1) << c.Label;
    }
}

TEST_F(DbUserSysTest, AnExplicitPathThatDoesNotExistReadsAsAnEmptyFile) {
    TDbUserCollection users;
    (void)users.Sync({});
    // A path below a folder that does not exist; an explicit path is not searched for elsewhere
    // but read as an empty file, so the missing-information error follows.
    const String missing = Folder.Folder() + u"\\nowhere\\UserId.Sys";
    try {
        (void)TDbUserSys::Create(users, missing, TPoolType::ptNormal);
        FAIL() << "no error";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"TDbUserSys.Create: Required UserId.Sys information is missing!\r"
                               u"(HostName=; Database=)");
    }
    // The user that was current before is current again.
    EXPECT_EQ(users.Count(), 1);
    EXPECT_EQ(users.Index(), 0);
}

TEST(DbUserFileSearch, CandidatesInSearchOrder) {
    // Search order: the executable's folder, the library's folder, the executable folder's parent
    // written as bin\\.. without normalising, and last the TESVORA_HOME folder.
    EXPECT_EQ(DbUserFileCandidates(u"C:\\Hotel\\bin\\host.exe",
                                   u"C:\\Hotel\\lib\\NavisionExport.dll", u"D:\\Home"),
              (std::vector<String>{u"C:\\Hotel\\bin\\UserId.Sys", u"C:\\Hotel\\lib\\UserId.Sys",
                                   u"C:\\Hotel\\bin\\..\\UserId.Sys", u"D:\\Home\\UserId.Sys"}));
    // An unset TESVORA_HOME points at the root of the current drive.
    EXPECT_EQ(DbUserFileCandidates(u"C:\\a.exe", u"C:\\a.exe", u"").back(), u"\\UserId.Sys");
}

// Files are added from the last candidate to the first, so each step shows an earlier candidate
// winning over every later one that exists.
TEST(DbUserFileSearch, FirstExistingCandidateWins) {
    TTempFolder folder;
    const String base = folder.Folder();
    const auto candidates = DbUserFileCandidates(base + u"\\bin\\host.exe",
                                                 base + u"\\lib\\export.dll", base + u"\\home");
    EXPECT_EQ(FindDbUserFile(candidates), u"");
    folder.Write("home/UserId.Sys", "");
    EXPECT_EQ(FindDbUserFile(candidates), candidates[3]);
    folder.Write("UserId.Sys", "");
    // The bin folder is made so that the bin\\.. candidate leads to the UserId.Sys just written in
    // the root, which is found as candidates[2].
    folder.Write("bin/.keep", "");
    EXPECT_EQ(FindDbUserFile(candidates), candidates[2]);
    folder.Write("lib/UserId.Sys", "");
    EXPECT_EQ(FindDbUserFile(candidates), candidates[1]);
    folder.Write("bin/UserId.Sys", "");
    EXPECT_EQ(FindDbUserFile(candidates), candidates[0]);
}

TEST_F(DbUserSysTest, SearchFindsTheFileThroughTesvoraHome) {
    Folder.Write("UserId.Sys", kFullFile);
    // TESVORA_HOME takes a native path, while the folder is held as a framework path with
    // backslashes, hence the conversion.
    TScopedEnv home("TESVORA_HOME", platform::NativePath(Folder.Folder()).string());
    TDbUserCollection users;
    // An empty path makes Create search the candidates instead of reading a given file.
    TDbUserSys* user = TDbUserSys::Create(users, u"", TPoolType::ptNormal);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->ServerName(), u"srv01\\HOTEL");
}

TEST_F(DbUserSysTest, NoFileAnywhere) {
    // With TESVORA_HOME unset the search is expected to find no file.
    TScopedEnv home("TESVORA_HOME", std::nullopt);
    TDbUserCollection users;
    try {
        (void)TDbUserSys::Create(users, u"", TPoolType::ptNormal);
        FAIL() << "no error";
    } catch (const ETesvoraException&) {
        FAIL() << "the general error is expected, not the framework's";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"TDbUserSys.Create.GetDbUserFilePath: UserID.sys file not found "
                               u"in folder, parent folder or 'TESVORA_HOME' Env var!");
    }
    EXPECT_EQ(users.Count(), 0);
    // With a current user the search gives up quietly.
    (void)users.Sync({});
    // Once the collection has a current user, Create returns nullptr instead of throwing and adds
    // nothing, leaving Count at 1.
    EXPECT_EQ(TDbUserSys::Create(users, u"", TPoolType::ptNormal), nullptr);
    EXPECT_EQ(users.Count(), 1);
}

// Builds a name-value list from Name=Value lines in the given order.
TNameValueList Params(std::initializer_list<const char16_t*> lines) {
    TNameValueList list;
    for (const char16_t* line : lines)
        list.AddLine(line);
    return list;
}

TEST(DbUserCollection, SyncMatchesOrAdds) {
    TDbUserCollection users;
    EXPECT_EQ(users.Index(), -1);
    EXPECT_EQ(users.CurrentDbUser(), nullptr);
    // The first Sync on an empty collection adds a user at index 0, and one with different values
    // adds another at index 1.
    EXPECT_EQ(users.Sync(Params({u"HostName=a", u"Database=A", u"User_Name=u"})), 0);
    EXPECT_EQ(users.Sync(Params({u"HostName=b", u"Database=B"})), 1);
    struct Case {
        const char* Label;
        TNameValueList Request;
        int Index;
        int Count;
    };
    // Cases run in order and may add users, so Count grows. Names compare without case (database
    // finds Database) but values exactly, so HostName=A adds index 2 and the next case finds it
    // again; Port is a name user 1 lacks, so index 3 is added.
    const Case cases[] = {
        {"empty list matches the first", {}, 0, 2},
        {"subset of names", Params({u"database=B"}), 1, 2},
        {"extra user lines not compared", Params({u"HostName=a"}), 0, 2},
        {"values compare exactly", Params({u"HostName=A"}), 2, 3},
        {"the same new params again", Params({u"HostName=A"}), 2, 3},
        {"name the user lacks", Params({u"HostName=b", u"Port=1"}), 3, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(users.Sync(c.Request), c.Index) << c.Label;
        EXPECT_EQ(users.Index(), c.Index) << c.Label;
        EXPECT_EQ(users.Count(), c.Count) << c.Label;
    }
    EXPECT_EQ(users.Items(2).Sections(), nullptr);
    // A user added by Sync keeps exactly the requested lines.
    EXPECT_EQ(users.Items(2).Params().Text(), u"HostName=A\r\n");
}

} // namespace
} // namespace tesvora

namespace tesvora {
namespace {

// Reads the example user files in TESVORA_DB_DATA_DIR; the configured login supplies each missing
// password and, in the embedded example, the user name too.
TEST(DbUserFileExamples, ReadAsDocumented) {
    SetDefaultDbLogin(u"configured_user", u"configured_pw");
    const String folder = platform::FrameworkPath(TESVORA_DB_DATA_DIR);
    struct Case {
        const char16_t* File;
        TPoolType Type;
        String Params;
        String Driver;
    };
    const Case cases[] = {
        {u"UserId.Sys.example", TPoolType::ptNormal,
         u"HostName=HOTELSRV\\SQLEXPRESS\r\nDatabase=Hotel\r\nUser_Name=tesvora_app\r\n"
         u"Password=configured_pw\r\n",
         u"odbc"},
        {u"UserId.Sys.example", TPoolType::ptTesvoraOnline,
         u"HostName=WEBSRV\r\nDatabase=TesvoraOnline\r\nUser_Name=tesvora_app\r\n"
         u"Password=configured_pw\r\n",
         u"odbc"},
        {u"UserId.Sys.embedded.example", TPoolType::ptNormal,
         u"HostName=local\r\nDatabase=hotel.db\r\nUser_Name=configured_user\r\n"
         u"Password=configured_pw\r\n",
         u"sqlite"},
    };
    for (const Case& c : cases) {
        TDbUserCollection users;
        const TDbUserSys* user = TDbUserSys::Create(users, folder + u"\\" + c.File, c.Type);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->Params().Text(), c.Params) << ToUtf8(c.File);
        // The [DbClient] Driver key is read from the same ini data that gave the params.
        EXPECT_EQ(user->IniUserID().ReadString(u"DbClient", u"Driver"), c.Driver);
    }
    // Reset by hand since this test has no fixture to do it.
    ResetDefaultDbLogin();
}

} // namespace
} // namespace tesvora
