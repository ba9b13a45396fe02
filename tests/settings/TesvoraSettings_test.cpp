// tesvora-settings run as a program on an embedded hotel database: its
// commands, its errors, and two programs writing one setting at once.
#include <gtest/gtest.h>

#ifndef TESVORA_SETTINGS_TOOL
// The program is built natively only (like every command-line tool); the
// Windows suite shows that its tests did not run there.
TEST(TesvoraSettingsTool, RunsNativelyOnly) {
    // The skip reason shows in the test report, so the missing runs are visible.
    GTEST_SKIP() << "tesvora-settings is a native command-line tool, not built for Windows";
}
#else
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "SettingsTestSupport.h"
#include "db/XState.h"

// Handed to posix_spawn so that the program inherits the test's environment, including variables
// the fixture set.
extern char** environ;

namespace tesvora::testing {
namespace {

using namespace std::chrono_literals;

// A run of the program: started at once, its output in files.
class TToolRun {
public:
    // Each run writes stdout and stderr to its own files, run0.out, run0.err, run1.out and so on.
    // The static counter is shared by every run in the process, so runs in one folder never
    // overwrite each other.
    TToolRun(const fs::path& folder, std::vector<std::string> args) {
        static int counter = 0;
        const std::string stem = (folder / ("run" + std::to_string(counter++))).string();
        FOut = stem + ".out";
        FErr = stem + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in the child before exec, so descriptors 1 and 2 are the truncated
        // files from the first byte.
        posix_spawn_file_actions_addopen(&actions, 1, FOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, FErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // The program path becomes argv[0].
        args.insert(args.begin(), TESVORA_SETTINGS_TOOL);
        std::vector<char*> argv;
        // argv points into the strings of args, which stay alive until posix_spawn returns.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn reports failure through its return value. A failed start leaves FPid at -1,
        // so Running is false and Wait gives -1.
        const int rc =
            posix_spawn(&FPid, TESVORA_SETTINGS_TOOL, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            FPid = -1;
    }
    // A run still going when the object dies is killed and reaped, so a failed assertion leaves no
    // process behind.
    ~TToolRun() {
        if (FPid > 0 && !FDone) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    // Copying is deleted because two copies would kill and reap the same pid.
    TToolRun(const TToolRun&) = delete;
    TToolRun& operator=(const TToolRun&) = delete;

    // Whether it is still running.
    [[nodiscard]] bool Running() {
        if (FDone || FPid <= 0)
            return false;
        int status = 0;
        // WNOHANG polls without blocking. Once the child is reaped its status is kept and FDone
        // set, since the pid cannot be waited for again.
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
            FDone = true;
            FStatus = status;
        }
        return !FDone;
    }
    // The exit code, waiting at most `limit` (then the run is killed: -1).
    int Wait(std::chrono::milliseconds limit = 30s) {
        // Wait polls every 10 ms until the run ends or the limit passes; the default limit is 30
        // s.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        // If the run is still going after the limit, it is killed and reaped and reported as -1.
        if (Running()) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
            FDone = true;
            return -1;
        }
        // A run killed by a signal, or one never started, also gives -1.
        return FPid > 0 && WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
    }
    [[nodiscard]] std::string Out() const { return Read(FOut); }
    [[nodiscard]] std::string Err() const { return Read(FErr); }

private:
    // Reads the whole file into one string.
    static std::string Read(const std::string& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    pid_t FPid = -1;
    bool FDone = false;
    int FStatus = 0;
    std::string FOut, FErr;
};

// The users that the tests write as and the hotels they write for: the
// program refuses others.
const std::string kPeople =
    "INSERT INTO dbo.Personel (UserIDNumber, UserIDCode, FirstName, LastName, PASSWD, "
    "PasswordExpireAfter, UserTypeNumber, DateOfPassword) VALUES "
    "(1, 'ANNA', 'Anna', 'Berg', 'x', 0, 1, '2014-01-01 00:00:00.000'), "
    "(2, 'BO', 'Bo', 'Ek', 'x', 0, 1, '2014-01-01 00:00:00.000'), "
    "(4, 'CAI', 'Cai', 'Lund', 'x', 0, 1, '2014-01-01 00:00:00.000');\n"
    "INSERT INTO dbo.Customer (CustomerNumber, CustomerTypeNumber, OnlineBookingAllowed, "
    "PaymentAtCheckin, PDFConversion, ProvisionPostOnGuest, HotelNumber) VALUES "
    "(5, 7, 0, 0, 0, 0, 1), (7, 7, 0, 0, 0, 0, 2), (20, 7, 0, 0, 0, 0, 3), "
    "(21, 7, 0, 0, 0, 0, 4), (22, 7, 0, 0, 0, 0, 5);\n";

// Seeds four HotelSetup rows. ExportFlags has a label, the per-hotel name has a global value, and
// MAPIPassword checks masking. The users and hotels are seeded too.
class TesvoraSettingsTest : public SettingsDatabaseTest {
protected:
    void SetUp() override {
        SettingsDatabaseTest::SetUp();
        Database(SetupRow("HotelID", "12") + SetupRow("ExportFlags", "1", "Flags") +
                 SetupRow("Interface.CounsumptionImport.Name", "Global.dll") +
                 SetupRow("MAPIPassword", "hunter2") + kPeople);
    }

    struct TResult {
        int Code;
        std::string Out, Err;
    };
    // Appends --database with the fixture's file, then waits with the default limit. Code is -1 if
    // the run had to be killed.
    TResult Run(std::vector<std::string> args) {
        args.push_back("--database");
        args.push_back(FDatabase.string());
        TToolRun run(FFolder.Path(), std::move(args));
        const int code = run.Wait();
        return {code, run.Out(), run.Err()};
    }
    // Returns the run still going for the caller to wait on. The destructor kills it if the test
    // ends early.
    std::unique_ptr<TToolRun> Start(std::vector<std::string> args) {
        args.push_back("--database");
        args.push_back(FDatabase.string());
        return std::make_unique<TToolRun>(FFolder.Path(), std::move(args));
    }
    // Joins each log text with its setting log row in LogNumber order, giving user|hotel|text per
    // change in the order written.
    [[nodiscard]] std::string Log() const {
        return Rows(u"SELECT l.UserIdNumber, h.CustomerNumber, l.Text FROM LogTesvora l JOIN "
                    u"HotelSetupLog h ON h.LogNumber = l.LogNumber ORDER BY l.LogNumber");
    }
};

// Keys match in any case, as "HSHOTELID" shows. Settings without a row print their default, a
// stored "1" prints as true, and the password prints as ********. With --hotel 5 and no hotel
// value, the global row's value is printed.
TEST_F(TesvoraSettingsTest, GetPrintsTheResolvedValue) {
    const struct {
        std::vector<std::string> Args;
        const char* Out;
    } cases[] = {
        {{"get", "hsHotelID"}, "12\n"},
        {{"get", "hsExportFlags"}, "true\n"},
        {{"get", "hsExportCPRNumber"}, "false\n"},
        {{"get", "hsExportPathBookkeepingDay"}, "\\Export\n"},
        {{"get", "HSHOTELID"}, "12\n"},
        {{"get", "hsInterface_CounsumptionImport_Name", "--hotel", "5"}, "Global.dll\n"},
        {{"get", "hsMAPIPassword"}, "********\n"},
    };
    for (const auto& c : cases) {
        const TResult r = Run(c.Args);
        EXPECT_EQ(r.Code, 0) << c.Args[1] << ": " << r.Err;
        EXPECT_EQ(r.Out, c.Out) << c.Args[1];
    }
}

// Three writes as user 4. The global rows change, and "false" is stored as "0" with the label
// kept. The per-hotel value does not touch its HotelSetup row.
TEST_F(TesvoraSettingsTest, SetWritesAndLogsUnderTheUser) {
    TResult r = Run({"set", "hsHotelID", "31", "--user", "4"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, "hsHotelID = 31\n");
    r = Run({"set", "hsExportFlags", "false", "--user", "4"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    r = Run(
        {"set", "hsInterface_CounsumptionImport_Name", "Five.dll", "--hotel", "5", "--user", "4"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Run({"get", "hsInterface_CounsumptionImport_Name", "--hotel", "5"}).Out,
              "Five.dll\n");
    EXPECT_EQ(Rows(u"SELECT SEARCHKEY, KeyValue, LabelName FROM HotelSetup ORDER BY 1"),
              "ExportFlags|0|Flags\nHotelID|31|\nInterface.CounsumptionImport.Name|Global.dll|\n"
              "MAPIPassword|hunter2|\n");
    // The log gives user 4 and hotel -1 for the global settings, and hotel 5 for the per-hotel
    // one. That entry's old value is "N/A" because hotel 5 had no value of its own.
    EXPECT_EQ(Log(), "4|-1|Hotel-setting \"HotelID\" changed value from \"12\" to \"31\"\n"
                     "4|-1|Hotel-setting \"ExportFlags\" changed value from \"1\" to \"0\"\n"
                     "4|5|Hotel-setting \"Interface.CounsumptionImport.Name\" changed value from "
                     "\"N/A\" to \"Five.dll\"\n");
}

// Every refusal ends with code 1 and a message on stderr. Afterwards HotelID keeps 12 and no log
// row exists. A database file that does not exist also gives code 1.
TEST_F(TesvoraSettingsTest, ErrorsEndWithACodeAndAMessage) {
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"get", "hsNoSuchThing"}, "Unknown setting 'hsNoSuchThing'"},
        {{"set", "hsHotelID", "twelve", "--user", "1"},
         "'twelve' cannot be stored in hsHotelID: it takes a whole number"},
        {{"set", "hsExportFlags", "perhaps", "--user", "1"}, "it takes true or false"},
        {{"get", "hsHotelID", "--hotel", "5"},
         "Setting is called per hotel, but is not marked as a per hotel setting"},
        {{"set", "hsHotelID", "5", "--hotel", "5", "--user", "1"},
         "Setting is written per hotel, but is not marked as a per hotel setting"},
        {{"set", "hsHotelID", "5"}, "Give --user with the id number of the user"},
        {{"list", "--page", "Nowhere"}, "No setting is on the page 'Nowhere'"},
    };
    for (const auto& c : cases) {
        const TResult r = Run(c.Args);
        EXPECT_EQ(r.Code, 1) << c.Args[0] << " " << c.Args[1];
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    }
    EXPECT_EQ(Rows(u"SELECT KeyValue FROM HotelSetup WHERE SEARCHKEY = 'HotelID'"), "12\n");
    EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM LogTesvora"), "0\n");
    // This uses TToolRun directly because Run would append the fixture's own database.
    TToolRun missing(FFolder.Path(), {"get", "hsHotelID", "--database", "/nowhere/hotel.db"});
    EXPECT_EQ(missing.Wait(), 1);
    EXPECT_NE(missing.Err().find("does not exist"), std::string::npos) << missing.Err();
}

// The page name matches "central office" against "Central Office", so matching ignores case. The
// masked password appears in the list, but its stored text appears nowhere in the output.
TEST_F(TesvoraSettingsTest, ListAndSearch) {
    const TResult list = Run({"list", "--page", "central office"});
    ASSERT_EQ(list.Code, 0) << list.Err;
    EXPECT_NE(list.Out.find("hsHotelID\tInteger\t12\n"), std::string::npos) << list.Out;
    EXPECT_EQ(list.Out.find("hsExportFlags"), std::string::npos); // another page
    const TResult all = Run({"list"});
    EXPECT_NE(all.Out.find("hsMAPIPassword\tString\t********\n"), std::string::npos);
    EXPECT_EQ(all.Out.find("hunter2"), std::string::npos);

    // Search matches parts of keys in any case. The number column gives the HotelSetup row for
    // seeded keys (MAPIPassword is the fourth) and "-" for settings without a row, which show
    // their default.
    const TResult search = Run({"search", "hotelid"});
    ASSERT_EQ(search.Code, 0) << search.Err;
    EXPECT_EQ(search.Out, "number\tkey\tvalue\tlabel\tpage\n"
                          "1\tHotelID\t12\t\tCentral Office\n"
                          "-\tHotelIdentificationNumber\t0\t\tName & Address\n"
                          "-\tSDHHotelId\t\t\tModules\n"
                          "-\tRelationManagerHotelId\t\t\tModules\n"
                          "-\tTesvoraOnlineHotelID\t0\t\tNotShown\n");
    EXPECT_EQ(Run({"search", "MAPIPass"}).Out,
              "number\tkey\tvalue\tlabel\tpage\n4\tMAPIPassword\t********\t\tInterFace\n");
}

// The row lock holds a second program's write until the first commits; the
// second then logs the value the first left.
TEST_F(TesvoraSettingsTest, SecondWriterWaitsForTheRowLock) {
    // The holder writes hotel 7's value as the fixture's user 7 and keeps its transaction open
    // until Drop.
    TScopedXState holder(u"Holder", true);
    ASSERT_TRUE(THotelSetupMX::SetSetting(holder.Get(), hsInterface_CounsumptionImport_Name,
                                          u"Holder.dll", 7, u"", u""));
    auto tool = Start(
        {"set", "hsInterface_CounsumptionImport_Name", "Tool.dll", "--hotel", "7", "--user", "2"});
    // After 800 ms the program has had time to reach the lock; if it is still running, it is
    // blocked there.
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(tool->Running()) << "the second writer must wait for the lock";
    holder.Drop(true);
    ASSERT_EQ(tool->Wait(), 0) << tool->Err();
    // Exactly one value row remains for hotel 7, and it holds the program's value.
    EXPECT_EQ(Rows(u"SELECT x.CustomerNumber, v.KeyValue FROM HotelSetupValueXTab x JOIN "
                   u"HotelSetupValue v ON v.PK_ValueNumber = x.FK_ValueNumber"),
              "7|Tool.dll\n");
    // The program, as user 2, logs Holder.dll as the old value, so it read the row only after the
    // holder committed.
    EXPECT_EQ(Log(), "7|7|Hotel-setting \"Interface.CounsumptionImport.Name\" changed value from "
                     "\"N/A\" to \"Holder.dll\"\n"
                     "2|7|Hotel-setting \"Interface.CounsumptionImport.Name\" changed value from "
                     "\"Holder.dll\" to \"Tool.dll\"\n");
}

// Two programs started together on a hotel value that does not exist yet:
// both succeed, one value row results, and the log chains the two changes.
TEST_F(TesvoraSettingsTest, TwoProgramsWritingTogetherLoseNothing) {
    // Each round uses a fresh hotel (20, 21, 22, all seeded) that has no value yet.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string hotel = std::to_string(20 + round);
        auto a = Start({"set", "hsInterface_CounsumptionImport_Name", "A.dll", "--hotel", hotel,
                        "--user", "1"});
        auto b = Start({"set", "hsInterface_CounsumptionImport_Name", "B.dll", "--hotel", hotel,
                        "--user", "2"});
        // Both writers must succeed, so losing the race is no error.
        ASSERT_EQ(a->Wait(), 0) << a->Err();
        ASSERT_EQ(b->Wait(), 0) << b->Err();
        const String where = u" WHERE x.CustomerNumber = " + Ascii(hotel);
        const std::string values = Rows(u"SELECT v.KeyValue FROM HotelSetupValueXTab x JOIN "
                                        u"HotelSetupValue v ON v.PK_ValueNumber = "
                                        u"x.FK_ValueNumber" +
                                        where);
        // A single row means the race did not create two value rows.
        ASSERT_TRUE(values == "A.dll\n" || values == "B.dll\n") << values;
        const std::string log = Rows(u"SELECT h.OldKeyValue FROM HotelSetupLog h JOIN LogTesvora "
                                     u"l ON l.LogNumber = h.LogNumber WHERE h.CustomerNumber = " +
                                     Ascii(hotel) + u" ORDER BY l.LogNumber");
        // The first write found nothing, the second the first's value; the
        // stored value is the second's.
        const std::string first = values == "A.dll\n" ? "B.dll" : "A.dll";
        // For example, if A.dll is stored, B wrote first: the log is "N/A" and then "B.dll".
        EXPECT_EQ(log, "N/A\n" + first + "\n");
    }
}

} // namespace
} // namespace tesvora::testing
#endif // TESVORA_SETTINGS_TOOL
