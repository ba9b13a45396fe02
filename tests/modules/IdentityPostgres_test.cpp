// GetNextNumber for PostgreSQL (data/sql/GetNextNumber.postgresql.sql) on
// the server that scripts/odbc-setup.sh starts, called through the ODBC
// driver's call escape by position as on SQL Server: draws, refusals, and
// several processes drawing from one series at once.
// Native only: the concurrent part forks.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/driver/DbClient.h"
#include "db/driver/GetNextNumberCases.h"
#include "db/driver/OdbcTestEnv.h"

namespace tesvora::testing {
namespace {

// Reads the script under TESVORA_SOURCE_DIR when that setting is given, otherwise relative to the
// working directory. A missing file yields empty text.
String ReadScript() {
    const std::string path =
        OdbcTestSetting("TESVORA_SOURCE_DIR").empty()
            ? std::string("data/sql/GetNextNumber.postgresql.sql")
            : OdbcTestSetting("TESVORA_SOURCE_DIR") + "/data/sql/GetNextNumber.postgresql.sql";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return FromUtf8(text.str());
}

// The script's statements with schema dbo replaced by `schema`.
std::vector<String> ScriptStatements(const String& schema) {
    // Replaces the three letters "dbo" and keeps the dot; with schema "x", "dbo.GetNextNumber"
    // becomes "x.GetNextNumber". The next search starts just past the inserted schema.
    String script = ReadScript();
    for (size_t at = script.find(u"dbo."); at != String::npos;
         at = script.find(u"dbo.", at + schema.size()))
        script.replace(at, 3, schema);
    const size_t function = script.find(u"CREATE OR REPLACE FUNCTION");
    // Empty or unexpected text gives no statements, which SetUp reports as a missing script.
    if (function == String::npos)
        return {};
    // Everything before CREATE OR REPLACE FUNCTION is dropped. The result is two statements: the
    // schema, then the function text to the end.
    return {u"CREATE SCHEMA IF NOT EXISTS " + schema, script.substr(function)};
}

int32_t Draw(TDbClientConnection& db, const String& procedure, const TNextNumberCall& d) {
    // Parameters are listed in the procedure's positional order, since the call goes by position.
    // Identity is the output at index 2. AChangeDate holds eight characters, e.g. 20141106.
    TDbProcParams params{
        {u"TableName", TDbParamDirection::Input, TDbDataType::String, 30,
         Variant(String(d.Series))},
        {u"Increase", TDbParamDirection::Input, TDbDataType::Integer, 0, Variant(d.Increase)},
        {u"Identity", TDbParamDirection::Output, TDbDataType::Integer, 0, {}},
        {u"HotelCustomerNumber", TDbParamDirection::Input, TDbDataType::Integer, 0,
         Variant(d.Hotel)},
        {u"LoginPkDepartment", TDbParamDirection::Input, TDbDataType::Integer, 0,
         Variant(d.Department)},
        {u"AChangeDate", TDbParamDirection::Input, TDbDataType::String, 8,
         Variant(String(d.ChangeDate))}};
    db.ExecProc(procedure, params);
    // A null output is returned as -1 rather than raised.
    return params[2].Value.IsNull() ? -1 : params[2].Value.AsInteger();
}

class IdentityPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        FParams = PostgresTestParams();
        // Empty parameters mean the server was not prepared, so the test is skipped rather than
        // failed.
        if (FParams.Empty())
            GTEST_SKIP() << "PostgreSQL test server not prepared: run scripts/odbc-setup.sh";
        // This call only checks that the script splits into its two statements; the real schema is
        // used below.
        const std::vector<String> script = ScriptStatements(u"x");
        ASSERT_EQ(script.size(), 2u) << "data/sql/GetNextNumber.postgresql.sql not found";
        // Test processes share the database: a schema of this process.
        FSchema = u"tesvora_id" + FromUtf8(std::to_string(::getpid()));
        FDb = OpenDbClient(FParams);
        // Removes what an earlier run with the same process id may have left behind.
        FDb->Execute(u"DROP SCHEMA IF EXISTS " + FSchema + u" CASCADE");
        for (const String& statement : ScriptStatements(FSchema))
            FDb->Execute(statement);
        // The primary key includes ChangeDate, so rows of one series stamped at different moments
        // can exist side by side.
        FDb->Execute(u"CREATE TABLE " + FSchema +
                     u".IdentityFields (ChangeDate TIMESTAMP NOT NULL, DBTableName VARCHAR(30) "
                     u"NOT NULL, FkDepartment SMALLINT NOT NULL, HotelCustomerNumber INTEGER NOT "
                     u"NULL, IdentityField INTEGER NOT NULL, PRIMARY KEY (ChangeDate, "
                     u"DBTableName, FkDepartment, HotelCustomerNumber))");
    }
    void TearDown() override {
        // FDb is null when SetUp skipped. A broken connection is left alone rather than used for
        // the drop.
        if (FDb && FDb->Connected() && !FDb->IsBroken())
            FDb->Execute(u"DROP SCHEMA " + FSchema + u" CASCADE");
    }
    // Takes the array by reference so its size is known, and inserts every seed of a table from
    // GetNextNumberCases.
    template <size_t N> void Seed(const TSeriesSeed (&seeds)[N]) {
        for (const TSeriesSeed& seed : seeds)
            Series(seed.Name, seed.Hotel, seed.Department, seed.Last);
    }
    void Series(const char16_t* name, int hotel, int department, int last,
                const char16_t* changed = u"2014-11-01 08:00") {
        // Values go by column position, in the table's order: ChangeDate, name, department, hotel,
        // last.
        FDb->Execute(u"INSERT INTO " + FSchema +
                         u".IdentityFields VALUES (CAST(:c AS TIMESTAMP), :n, :d, :h, :l)",
                     {{u"c", Variant(String(changed))},
                      {u"n", Variant(String(name))},
                      {u"d", Variant(int32_t(department))},
                      {u"h", Variant(int32_t(hotel))},
                      {u"l", Variant(int32_t(last))}});
    }
    [[nodiscard]] String Procedure() const { return FSchema + u".GetNextNumber"; }
    [[nodiscard]] std::string Rows() const {
        std::string out;
        for (const TDbRow& row :
             FDb->Query(u"SELECT DBTableName, HotelCustomerNumber, FkDepartment, IdentityField, "
                        u"to_char(ChangeDate, 'YYYY-MM-DD HH24:MI') FROM " +
                        FSchema +
                        u".IdentityFields ORDER BY DBTableName, HotelCustomerNumber, "
                        u"FkDepartment")
                 .Rows)
            out += ToUtf8(row[0].AsString()) + "|" + std::to_string(row[1].AsInteger()) + "|" +
                   std::to_string(row[2].AsInteger()) + "|" + std::to_string(row[3].AsInteger()) +
                   "|" + ToUtf8(row[4].AsString()) + "\n";
        return out;
    }

    TDbParams FParams;
    String FSchema;
    std::unique_ptr<TDbClientConnection> FDb;
};

TEST_F(IdentityPostgres, DrawsByIncreaseHotelAndDepartment) {
    // Seeds, draws and expected final rows all come from the shared case tables.
    Seed(kDrawSeeds);
    for (const TNextNumberCase& c : kDrawCases)
        EXPECT_EQ(Draw(*FDb, Procedure(), c.Call), c.Expected) << c.Label;
    EXPECT_EQ(Rows(), kRowsAfterDraws);
}

TEST_F(IdentityPostgres, RefusedCallsChangeNothing) {
    Seed(kRefusedSeeds);
    const std::string before = Rows();
    for (const TRefusedCase& c : kRefusedCases) {
        try {
            (void)Draw(*FDb, Procedure(), c.Call);
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const EDbClientError& e) {
            EXPECT_NE(ToUtf8(e.Message()).find(c.Message), std::string::npos)
                << ToUtf8(e.Message());
        }
    }
    // Comparing all rows with the snapshot shows that no refused call changed anything.
    EXPECT_EQ(Rows(), before);
}

TEST_F(IdentityPostgres, RowsOfOneSeriesCountAsOne) {
    // Two workstations created the missing series at the same moment.
    Series(u"BILLIDENTITY", 5, -1, 1, u"2014-11-05 14:03:27.100");
    Series(u"BILLIDENTITY", 5, -1, 1, u"2014-11-05 14:03:27.250");
    // The draws give 2, 3 and 4 as from one series. Afterwards one row holds 4 and the other still
    // holds 1.
    for (int32_t expected = 2; expected <= 4; ++expected)
        EXPECT_EQ(Draw(*FDb, Procedure(), {u"BILLIDENTITY", 1, 5, -1, u"20141106"}), expected);
    EXPECT_EQ(FDb->QueryValue(u"SELECT string_agg(IdentityField::text, ',' ORDER BY "
                              u"IdentityField) FROM " +
                              FSchema + u".IdentityFields")
                  .AsString(),
              u"1,4");
}

// Four processes draw 2,000 numbers each from one series at once, each on
// its own connection: every number from 1001 to 9000 exactly once.
TEST_F(IdentityPostgres, ConcurrentProcessesNeverShareANumber) {
    constexpr int kProcesses = 4;
    // 4 × 2000 = 8000 numbers, drawn after the seeded 1000, so 1001 to 9000.
    constexpr int kCount = 2000;
    constexpr auto kDeadline = std::chrono::seconds(240);
    Series(u"BILLIDENTITY", 5, -1, 1000);
    // A file-name prefix in the temporary directory. Child p writes prefix.p, and on error
    // prefix.error.p.
    const std::string folder = ::testing::TempDir() + "identity-pg-" + std::to_string(::getpid());
    std::vector<pid_t> children;
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        // Runs in the parent, so a failed fork stops the test there.
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child leaves the parent's connection alone and ends with
            // _exit, so nothing of the parent is closed or flushed twice.
            int status = 0;
            try {
                // Each child opens its own connection; none is inherited from the parent.
                auto db = OpenDbClient(FParams);
                std::ofstream out(folder + "." + std::to_string(p));
                for (int i = 0; i < kCount; ++i)
                    out << Draw(*db, Procedure(), {u"BILLIDENTITY", 1, 5, -1}) << '\n';
                out.close();
                db->Close();
            } catch (const std::exception& e) {
                std::ofstream(folder + ".error." + std::to_string(p)) << e.what() << '\n';
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    int failed = 0;
    for (pid_t child : children) {
        int status = 0;
        // Polls every 50 ms. The deadline counts from the start for all children together. On
        // timeout every child is killed and this one is reaped before failing.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - start > kDeadline) {
                for (pid_t c : children)
                    ::kill(c, SIGKILL);
                (void)::waitpid(child, &status, 0);
                FAIL() << "the processes did not finish within 240 s";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A child that was killed, or exited with a status other than 0, counts as failed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<int> numbers;
    for (int p = 0; p < kProcesses; ++p) {
        // Error files are read before the failure assert below, so each child's message is
        // reported.
        std::ifstream error(folder + ".error." + std::to_string(p));
        std::string line;
        if (std::getline(error, line))
            ADD_FAILURE() << "process " << p << ": " << line;
        std::ifstream in(folder + "." + std::to_string(p));
        for (int n; in >> n;)
            numbers.push_back(n);
        std::remove((folder + "." + std::to_string(p)).c_str());
        std::remove((folder + ".error." + std::to_string(p)).c_str());
    }
    // Even with a failed child, the files were read and removed first.
    ASSERT_EQ(failed, 0);
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(numbers.size(), size_t(kProcesses * kCount));
    // Adjacent equal values after sorting would mean a number was drawn twice.
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end())
        << "a number was handed out twice";
    EXPECT_EQ(numbers.front(), 1001);
    // 8000 distinct numbers from 1001 to 9000 can only be every number in that range exactly once.
    EXPECT_EQ(numbers.back(), 1000 + kProcesses * kCount); // no gap
    // One row remains, at 9000, with its change date at day precision (00:00).
    EXPECT_EQ(Rows(), "BILLIDENTITY|5|-1|9000|2014-11-05 00:00\n");
    std::cout << "[ figures  ] PostgreSQL: " << kProcesses << " processes x " << kCount
              << " numbers in " << seconds << " s\n";
}

} // namespace
} // namespace tesvora::testing
#else
#include <gtest/gtest.h>

// On Windows the whole file reduces to this skipped test.
TEST(IdentityPostgres, PosixOnly) {
    GTEST_SKIP() << "the concurrent draws are made by forked processes, which Windows does not "
                    "have; the single draws share this file with them";
}
#endif
