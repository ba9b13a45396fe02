// GetNextNumber of the embedded engine: the number series of IdentityFields
// drawn atomically, the department fallback, refused calls that change
// nothing, and the write lock that keeps two connections apart.
#include "EmbeddedEngine.h"
#ifdef TESVORA_EMBEDDED_ENGINE
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "db/driver/GetNextNumberCases.h"
#include "db/driver/sqlite/SqliteProcedures.h"
#include "util/DateTime.h"

namespace tesvora {
namespace {

using namespace testing;

// A call that may leave parameters out (the engine takes their defaults).
struct TDraw {
    String Series;
    // Defaults to 1, so a braced draw steps the series by one. An empty value leaves the Increase
    // parameter out, and RefusedCallsChangeNothing expects that call to be refused with a message
    // naming the parameter.
    std::optional<int32_t> Increase = 1;
    // An empty Hotel leaves HotelCustomerNumber out of the parameter list, so the engine uses its
    // own default for it.
    std::optional<int32_t> Hotel;
    // An empty Department leaves LoginPkDepartment out. The tests that send one use -1, the same
    // value they seed into FkDepartment.
    std::optional<int32_t> Department;
    // Sent as an 8-character string such as "20141105". When it is left out, the drawn row gets
    // today's date at 00:00, as WithoutChangeDateTodayIsRecorded checks.
    std::optional<String> ChangeDate;
};

// Turns a shared case into a draw that sends every parameter, so the table-driven cases never
// depend on defaults; ChangeDate is copied into a String.
TDraw Full(const TNextNumberCall& c) {
    return {c.Series, c.Increase, c.Hotel, c.Department, String(c.ChangeDate)};
}

class SqliteGetNextNumber : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name make the directory unique per run and per test. The
        // remove_all below clears anything a crashed earlier run left before the database is
        // created.
        FDir = std::filesystem::temp_directory_path() /
               ("tesvora-nextnumber-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(FDir);
        std::filesystem::create_directories(FDir);
        // Only this first connection asks for CreateDatabase; every later Connect() opens the same
        // hotel.db as a separate connection.
        FDb = Connect(true);
        // ChangeDate is part of the primary key, so one series may hold several rows that differ
        // only in their date, as RowsOfOneSeriesCountAsOne seeds.
        FDb->Execute(u"CREATE TABLE dbo.IdentityFields (ChangeDate DATETIME NOT NULL, DBTableName "
                     u"VARCHAR(30) COLLATE NOCASE NOT NULL, FkDepartment SMALLINT NOT NULL, "
                     u"HotelCustomerNumber INT NOT NULL, IdentityField INT NOT NULL, PRIMARY KEY "
                     u"(ChangeDate, DBTableName, FkDepartment, HotelCustomerNumber))");
    }
    void TearDown() override {
        // The connection is closed before its directory is removed, so no open handle remains on
        // the database file.
        FDb.reset();
        std::filesystem::remove_all(FDir);
    }

    // Each call returns a new connection of its own to the same file; the locking test relies on
    // this to have two writers on one database.
    [[nodiscard]] std::unique_ptr<TDbClientConnection> Connect(bool create = false) const {
        TDbParams params{{u"Driver", u"sqlite"},
                         {u"Database", FromUtf8((FDir / "hotel.db").string())}};
        if (create)
            params.Set(u"CreateDatabase", u"1");
        return OpenDbClient(params);
    }
    // The array reference keeps N known, so a seed table of any size is inserted row by row with
    // the default change date of Series.
    template <size_t N> void Seed(const TSeriesSeed (&seeds)[N]) {
        for (const TSeriesSeed& seed : seeds)
            Series(seed.Name, seed.Hotel, seed.Department, seed.Last);
    }
    // Writes a row directly, outside the procedure. `last` is the number already drawn, so a draw
    // of 1 from a series seeded with 10 returns 11. The placeholders follow the table's column
    // order: change date, name, department, hotel, number.
    void Series(const char16_t* name, int hotel, int department, int last,
                const char16_t* changed = u"2014-11-01 08:00:00") {
        FDb->Execute(u"INSERT INTO dbo.IdentityFields VALUES (:c, :n, :d, :h, :l)",
                     {{u"c", Variant(String(changed))},
                      {u"n", Variant(String(name))},
                      {u"d", Variant(int32_t(department))},
                      {u"h", Variant(int32_t(hotel))},
                      {u"l", Variant(int32_t(last))}});
    }
    // The parameters in the order of the server procedure's declaration;
    // the ones not given are left out (the engine takes their defaults).
    static TDbProcParams Params(const TDraw& d) {
        // The size 30 matches the VARCHAR(30) of DBTableName.
        TDbProcParams params{
            {u"TableName", TDbParamDirection::Input, TDbDataType::String, 30, Variant(d.Series)}};
        if (d.Increase)
            params.push_back({u"Increase", TDbParamDirection::Input, TDbDataType::Integer, 0,
                              Variant(*d.Increase)});
        // Identity is always in the list and carries nothing in; Draw reads the drawn number back
        // from it after the call.
        params.push_back({u"Identity", TDbParamDirection::Output, TDbDataType::Integer, 0, {}});
        if (d.Hotel)
            params.push_back({u"HotelCustomerNumber", TDbParamDirection::Input,
                              TDbDataType::Integer, 0, Variant(*d.Hotel)});
        if (d.Department)
            params.push_back({u"LoginPkDepartment", TDbParamDirection::Input, TDbDataType::Integer,
                              0, Variant(*d.Department)});
        if (d.ChangeDate)
            params.push_back({u"AChangeDate", TDbParamDirection::Input, TDbDataType::String, 8,
                              Variant(*d.ChangeDate)});
        return params;
    }
    // Runs on the given connection or, without one, on FDb, and returns the Identity output that
    // the call wrote into the parameter list.
    int32_t Draw(const TDraw& d, TDbClientConnection* db = nullptr) const {
        TDbProcParams params = Params(d);
        (db ? *db : *FDb).ExecProc(u"dbo.GetNextNumber", params);
        for (const TDbProcParam& p : params)
            if (p.Name == u"Identity")
                return p.Value.AsInteger();
        return -1;
    }
    // The error text of a refused draw.
    std::string Refused(const TDraw& d) const {
        // Only EDbClientError is caught, so any other exception still fails the test. A draw that
        // succeeds turns into "no error", so the expectation prints it.
        try {
            (void)Draw(d);
        } catch (const EDbClientError& e) {
            return ToUtf8(e.Message());
        }
        return "no error";
    }
    // name|hotel|department|last|changed, in key order.
    [[nodiscard]] std::string Rows() const {
        // Times are cut to minutes, so a seed at 14:03:27.100 appears as 14:03 and the expected
        // strings need no fractions of seconds.
        std::string out;
        for (const TDbRow& row :
             FDb->Query(u"SELECT DBTableName, HotelCustomerNumber, FkDepartment, IdentityField, "
                        u"ChangeDate FROM dbo.IdentityFields ORDER BY DBTableName, "
                        u"HotelCustomerNumber, FkDepartment, ChangeDate")
                 .Rows)
            out += ToUtf8(row[0].AsString()) + "|" + std::to_string(row[1].AsInteger()) + "|" +
                   std::to_string(row[2].AsInteger()) + "|" + std::to_string(row[3].AsInteger()) +
                   "|" + ToUtf8(FormatDateTime(u"yyyy-mm-dd hh:nn", row[4].AsDateTime())) + "\n";
        return out;
    }

    std::filesystem::path FDir;
    std::unique_ptr<TDbClientConnection> FDb;
};

TEST_F(SqliteGetNextNumber, DrawsByIncreaseHotelAndDepartment) {
    // The cases run in order against one table, so each expected number already counts the draws
    // of the cases before it; kRowsAfterDraws then checks the whole table.
    Seed(kDrawSeeds);
    for (const TNextNumberCase& c : kDrawCases)
        EXPECT_EQ(Draw(Full(c.Call)), c.Expected) << c.Label;
    EXPECT_EQ(Rows(), kRowsAfterDraws);
}

TEST_F(SqliteGetNextNumber, LeftOutParametersTakeTheirDefaults) {
    Seed(kDrawSeeds);
    // All hotels, all departments, today.
    EXPECT_EQ(Draw({u"BILLIDENTITY", 1, {}, {}, {}}), 501);
    EXPECT_EQ(Draw({u"BILLIDENTITY", 1, 5, {}, u"20141105"}), 11);
}

TEST_F(SqliteGetNextNumber, RefusedCallsChangeNothing) {
    Seed(kRefusedSeeds);
    // Taken before any refused call, so the final comparison covers every seeded row.
    const std::string before = Rows();
    for (const TRefusedCase& c : kRefusedCases) {
        const std::string message = Refused(Full(c.Call));
        EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    }
    // Unlike Hotel, Department and ChangeDate, leaving Increase out is refused, and the exact
    // message names the missing parameter.
    EXPECT_EQ(Refused({u"BILLIDENTITY", {}, 5, -1, u"20141105"}),
              "Stored procedure 'dbo.GetNextNumber': no input parameter 'Increase'");
    EXPECT_EQ(Rows(), before);
    // A refused call must not leave a transaction open on the connection, or the next statement
    // would run inside it.
    EXPECT_FALSE(FDb->InTransaction());
}

TEST_F(SqliteGetNextNumber, RowsOfOneSeriesCountAsOne) {
    // Two workstations created the missing series at the same moment.
    Series(u"BILLIDENTITY", 5, -1, 1, u"2014-11-05 14:03:27.100");
    Series(u"BILLIDENTITY", 5, -1, 1, u"2014-11-05 14:03:27.250");
    // The draws count on from 1 to 2, 3 and 4 rather than keeping two counters, so the pair acts
    // as one series.
    EXPECT_EQ(Draw({u"BILLIDENTITY", 1, 5, -1, u"20141106"}), 2);
    EXPECT_EQ(Draw({u"BILLIDENTITY", 1, 5, -1, u"20141106"}), 3);
    EXPECT_EQ(Draw({u"BILLIDENTITY", 1, 5, -1, u"20141106"}), 4);
    const std::string rows = Rows();
    // Either way, exactly one row advanced to 4 and took the call's date 2014-11-06 00:00. The
    // other keeps 1 and its seeded time, cut to 14:03.
    EXPECT_TRUE(
        rows == "BILLIDENTITY|5|-1|1|2014-11-05 14:03\nBILLIDENTITY|5|-1|4|2014-11-06 00:00\n" ||
        rows == "BILLIDENTITY|5|-1|4|2014-11-06 00:00\nBILLIDENTITY|5|-1|1|2014-11-05 14:03\n")
        << rows;
}

TEST_F(SqliteGetNextNumber, WithoutChangeDateTodayIsRecorded) {
    Series(u"BILLIDENTITY", 5, -1, 10);
    // ChangeDate is left out, so the row's date becomes today's at 00:00, computed below with
    // Date() when the comparison runs.
    EXPECT_EQ(Draw({u"BILLIDENTITY", 1, 5, -1, {}}), 11);
    EXPECT_EQ(Rows(),
              "BILLIDENTITY|5|-1|11|" + ToUtf8(FormatDateTime(u"yyyy-mm-dd", Date())) + " 00:00\n");
}

TEST_F(SqliteGetNextNumber, InsideTheCallersTransactionItIsUndoneWithIt) {
    Series(u"BILLIDENTITY", 5, -1, 10);
    // The draw runs inside the transaction opened here instead of one of its own. Rollback
    // therefore undoes the step from 10 to 11, and the next draw returns 11 again.
    FDb->BeginTransaction();
    EXPECT_EQ(Draw({u"BILLIDENTITY", 1, 5, -1, u"20141105"}), 11);
    FDb->Rollback();
    EXPECT_EQ(Draw({u"BILLIDENTITY", 1, 5, -1, u"20141105"}), 11);
}

TEST_F(SqliteGetNextNumber, AnotherConnectionWaitsForTheWriteLockAndGivesUp) {
    Series(u"BILLIDENTITY", 5, -1, 10);
    auto other = Connect();
    // Becomes a busy time-out of 100 ms on the other connection (see the translator's lock
    // time-out goldens), so its draw waits briefly instead of failing at once.
    other->Execute(u"SET LOCK_TIMEOUT 100");
    FDb->BeginTransaction();
    // Matches no row, but as a write inside FDb's open transaction it takes the write lock, so the
    // other connection cannot draw until FDb commits.
    FDb->Execute(u"UPDATE dbo.IdentityFields SET IdentityField = IdentityField WHERE 1 = 0");
    try {
        (void)Draw({u"BILLIDENTITY", 1, 5, -1, u"20141105"}, other.get());
        ADD_FAILURE() << "no error while the other connection writes";
    } catch (const EDbClientError& e) {
        // Giving up must surface as a client error carrying this native code; the message is
        // printed if it carries another.
        EXPECT_TRUE(e.HasNativeCode(1222)) << ToUtf8(e.Message());
    }
    FDb->Commit();
    // The call that gave up must not leave the other connection inside a transaction of its own.
    EXPECT_FALSE(other->InTransaction());
    // Nothing was drawn by the call that gave up.
    EXPECT_EQ(Draw({u"BILLIDENTITY", 1, 5, -1, u"20141105"}, other.get()), 11);
}

} // namespace
} // namespace tesvora
#else
// Without the embedded engine the suite shrinks to this single test, so the suite name still
// appears in the results.
TEST(SqliteGetNextNumber, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif
