// The embedded driver for real: a database file attached as dbo, the
// framework's T-SQL translated, transactions and save points, errors with
// the server's numbers, and the injected faults that stand for a lost
// connection.
#include "EmbeddedEngine.h"
#ifdef TESVORA_EMBEDDED_ENGINE
#include "db/driver/sqlite/SqliteDbClient.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "db/driver/ClientTestText.h"
#include "platform/Clock.h"
#include "util/DateTime.h"

namespace tesvora {
namespace {

using testing::ResultText;
using testing::ValueText;

// Each test gets its own directory, named by process id and test name, so concurrent runs and
// reruns do not share a file. remove_all first clears anything a crashed earlier run left behind.
// CreateDatabase=1 lets the open create hotel.db, and the table is made through the dbo prefix
// that the driver has to accept.
class SqliteDb : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = std::filesystem::temp_directory_path() /
               ("tesvora-sqlite-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(FDir);
        std::filesystem::create_directories(FDir);
        FParams = {{u"Driver", u"sqlite"},
                   {u"HostName", u"(embedded)"},
                   {u"Database", FromUtf8((FDir / "hotel.db").string())},
                   {u"User_Name", u"sa"},
                   {u"Password", u"Secret#1"},
                   {u"CreateDatabase", u"1"}};
        FDb = OpenDbClient(FParams);
        FDb->Execute(u"CREATE TABLE dbo.Accounts (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
                     u"Number VARCHAR(20) NOT NULL UNIQUE, Amount MONEY, Rate DECIMAL(9,6), "
                     u"Booked DATETIME, Active BIT, Kind INT, Note NVARCHAR(40))");
    }
    // The clock override and RefuseConnects are process-wide, so they are reset here to keep one
    // test's setting out of the next. The connection is dropped before the directory is removed,
    // so the database file is closed first.
    void TearDown() override {
        platform::SetClockOverride({});
        TSqliteDbClient::RefuseConnects(0);
        FDb.reset();
        std::filesystem::remove_all(FDir);
    }

    // dynamic_cast to a reference throws std::bad_cast if the connection is not the embedded
    // driver's.
    TSqliteDbClient& Sqlite() { return dynamic_cast<TSqliteDbClient&>(*FDb); }
    // Uses the ROWLOCK table hint and a named parameter, so every insert also runs through hint
    // handling and binding.
    void Insert(TDbClientConnection& db, const char16_t* number) {
        db.Execute(u"INSERT INTO dbo.Accounts WITH (ROWLOCK) (Number) VALUES (:Number)",
                   {{u"Number", Variant(String(number))}});
    }
    // Returns account numbers sorted and comma-joined, or "" when the table is empty; the NOLOCK
    // hint is part of what is run.
    std::string Numbers(TDbClientConnection& db) {
        std::string text;
        for (const TDbRow& row :
             db.Query(u"SELECT Number FROM dbo.Accounts WITH (NOLOCK) ORDER BY Number").Rows)
            text += (text.empty() ? "" : ",") + ToUtf8(row[0].AsString());
        return text;
    }
    int TranCount() {
        // The leading comment tag is part of the statement sent, so this also checks that such
        // tags are accepted.
        return FDb->QueryValue(u"/*TBaseQuery.TransactionCount*/SELECT @@trancount").AsInteger();
    }
    // Returns 0 when the call does not throw; exceptions other than EDbClientError pass through
    // unchanged.
    static int NativeCodeOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const EDbClientError& e) {
            return e.NativeCode();
        }
        return 0;
    }

    std::filesystem::path FDir;
    TDbParams FParams;
    std::unique_ptr<TDbClientConnection> FDb;
};

TEST_F(SqliteDb, FactoryKnowsTheEmbeddedDriver) {
    // The driver is found by "SQLite" but reports "sqlite", so the lookup does not depend on
    // letter case.
    EXPECT_EQ(ToUtf8(CreateDbClient(u"SQLite")->DriverName()), "sqlite");
    const auto names = DbClientDriverNames();
    EXPECT_NE(std::find(names.begin(), names.end(), u"sqlite"), names.end());
}

TEST_F(SqliteDb, MissingDatabaseFileIsNotCreatedUnlessAsked) {
    TDbParams params = FParams;
    params.Remove(u"CreateDatabase");
    params.Set(u"Database", FromUtf8((FDir / "absent.db").string()));
    // Without CreateDatabase an absent file is a connect failure with code 4060. The message shows
    // the password only as "***", and the check after the catch confirms no file was left behind.
    try {
        (void)OpenDbClient(params);
        FAIL() << "opened";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::ConnectFailed);
        EXPECT_EQ(e.NativeCode(), 4060);
        EXPECT_EQ(std::string(e.what()).find("Secret#1"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Password=***"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(FDir / "absent.db"));
}

TEST_F(SqliteDb, WindowsStylePathReachesTheSameFile) {
    Insert(*FDb, u"1000");
    TDbParams params = FParams;
    // The directory is joined with a backslash, and the second connection still sees the row
    // inserted through the first, so both names reach one file.
    params.Set(u"Database", FromUtf8(FDir.string()) + u"\\hotel.db");
    auto other = OpenDbClient(params);
    EXPECT_EQ(Numbers(*other), "1000");
}

TEST_F(SqliteDb, TablesAnswerWithAndWithoutDbo) {
    Insert(*FDb, u"1000");
    // The table is found without the dbo prefix and with the old "( NOLOCK )" hint form; the next
    // line adds a table alias before the hint.
    EXPECT_EQ(FDb->QueryValue(u"SELECT COUNT(*) FROM Accounts ( NOLOCK )").AsInteger(), 1);
    EXPECT_EQ(FDb->QueryValue(u"SELECT COUNT(*) FROM dbo.Accounts A WITH (NOLOCK)").AsInteger(), 1);
}

TEST_F(SqliteDb, TypedValuesRoundTrip) {
    FDb->Execute(
        u"INSERT INTO dbo.Accounts (Number, Amount, Rate, Booked, Active, Kind, Note) "
        u"VALUES (:N, :A, :R, :B, :Act, :K, :Note)",
        {{u"N", Variant(String(u"7000"))},
         {u"A", Variant(Currency::Parse("-1234.5601"))},
         {u"R", Variant(0.1234567)},
         {u"B", Variant::FromDateTime(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 999))},
         {u"Act", Variant(true)},
         {u"K", Variant(int32_t(7))},
         {u"Note", Variant::Null()}});
    // Column types come from the declared types: MONEY reads back as Currency, DECIMAL as Decimal
    // with a float value. Booked keeps its milliseconds, and the NULL Note keeps WideString as its
    // column type. MAX(Booked) stays DateTime and COUNT is Integer.
    EXPECT_EQ(ResultText(FDb->Query(u"SELECT Number, Amount, Rate, Booked, Active, Kind, Note, "
                                    u"MAX(Booked) AS Latest, COUNT(*) AS N FROM dbo.Accounts")),
              "Number:String Amount:Currency Rate:Decimal Booked:DateTime Active:Boolean "
              "Kind:Integer Note:WideString Latest:DateTime N:Integer\n"
              "Str:7000 | Cur:-1234.5601 | Float:0.1234567 | DT:2024-02-29 23:59:58.999 | "
              "Bool:true | Int:7 | Null | DT:2024-02-29 23:59:58.999 | Int:1");
}

TEST_F(SqliteDb, ColumnsDescribeDeclaredSizes) {
    // WHERE 1=2 returns no rows, yet the columns are still described with the sizes declared in
    // VARCHAR(20) and NVARCHAR(40).
    auto cursor = FDb->OpenQuery(u"SELECT Number, Note FROM dbo.Accounts WHERE 1=2");
    ASSERT_EQ(cursor->Columns().size(), 2u);
    EXPECT_EQ(cursor->Columns()[0].Size, 20);
    EXPECT_EQ(cursor->Columns()[1].Type, TDbDataType::WideString);
    EXPECT_EQ(cursor->Columns()[1].Size, 40);
}

TEST_F(SqliteDb, ValuesThatLookLikeSqlStayValues) {
    const String evil = u"1'); DROP TABLE dbo.Accounts; --";
    Insert(*FDb, evil.c_str());
    // The parameter is passed as "n" but written :N, so names match without regard to case.
    // Because the value is bound and not pasted into the SQL, the table survives and the text
    // comes back unchanged.
    EXPECT_EQ(ToUtf8(FDb->QueryValue(u"SELECT Number FROM dbo.Accounts WHERE Number = :N",
                                     {{u"n", Variant(evil)}})
                         .AsString()),
              ToUtf8(evil));
}

TEST_F(SqliteDb, ConnectionDefaultsRunAsSessionSettings) {
    // Session SET statements report -1 as their row count and do not open a transaction.
    EXPECT_EQ(FDb->Execute(u"/*TPSQLConnection.SetConnectionDefaults*/SET TRANSACTION ISOLATION "
                           u"LEVEL READ UNCOMMITTED"),
              -1);
    EXPECT_EQ(FDb->Execute(u"/*TPSQLConnection.SetConnectionDefaults*/SET LOCK_TIMEOUT 2000"), -1);
    EXPECT_EQ(FDb->Execute(u"SET NOCOUNT ON"), -1);
    EXPECT_FALSE(FDb->InTransaction());
}

TEST_F(SqliteDb, RawEnginePragmasAreRefused) {
    try {
        (void)FDb->QueryValue(u"PRAGMA busy_timeout");
        FAIL() << "ran";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::NotSupported);
    }
}

TEST_F(SqliteDb, SpidIsStablePerConnectionAndDistinct) {
    // @@spid must match the driver's own Spid(), be at least 51, differ between two connections
    // and stay the same across calls on one connection.
    const int spid = FDb->QueryValue(u"/*TSQLQuery.SetSPID*/SELECT @@spid").AsInteger();
    EXPECT_EQ(spid, Sqlite().Spid());
    EXPECT_GE(spid, 51);
    auto other = OpenDbClient(FParams);
    EXPECT_NE(other->QueryValue(u"SELECT @@spid").AsInteger(), spid);
    EXPECT_EQ(FDb->QueryValue(u"SELECT @@spid").AsInteger(), spid);
}

TEST_F(SqliteDb, ServerDateFollowsTheClock) {
    // getdate() reads the overridable clock, so the fixed time comes back to the millisecond.
    platform::SetClockOverride([] { return platform::LocalTime{2031, 5, 17, 8, 9, 10, 123}; });
    const Variant now = FDb->QueryValue(u"/*TSQLQuery.GetServerDateTime*/ SELECT getdate()");
    EXPECT_EQ(ValueText(now), "DT:2031-05-17 08:09:10.123");
}

TEST_F(SqliteDb, IdentityAndRowCount) {
    Insert(*FDb, u"1000");
    Insert(*FDb, u"2000");
    // After two inserts the identity is 2. @@rowcount repeats the count of the last UPDATE, and a
    // DELETE that matches nothing returns 0.
    EXPECT_EQ(FDb->QueryValue(u"/*TBaseQuery.GetIdentity*/ SELECT @@Identity").AsInt64(), 2);
    EXPECT_EQ(FDb->Execute(u"UPDATE dbo.Accounts SET Kind = 1"), 2);
    EXPECT_EQ(FDb->QueryValue(u"/*TBaseQuery.GetRowCount*/ SELECT @@rowcount").AsInt64(), 2);
    EXPECT_EQ(FDb->Execute(u"DELETE FROM dbo.Accounts WITH (ROWLOCK) WHERE Number = :N",
                           {{u"N", Variant(String(u"none"))}}),
              0);
}

// @@IDENTITY as SQL Server gives it: the identity of the last insert into a
// table with an identity column, NULL after an insert into a table without
// one; updates, deletes and queries leave it.
TEST_F(SqliteDb, IdentityOnlyForTablesWithAnIdentityColumn) {
    // Notes has a one-column key that is not an identity column. After its insert with Code 77,
    // @@Identity reads Null, so the value is not just the last row id.
    FDb->Execute(
        u"CREATE TABLE dbo.Notes (Code INT NOT NULL, Txt VARCHAR(20), PRIMARY KEY (Code))");
    FDb->Execute(u"CREATE TABLE dbo.Pairs (A INTEGER, B INTEGER, PRIMARY KEY (A, B))");
    auto identity = [&] { return ValueText(FDb->QueryValue(u"SELECT @@Identity")); };
    EXPECT_EQ(identity(), "Null") << "nothing inserted yet";
    Insert(*FDb, u"1000");
    EXPECT_EQ(identity(), "Int:1");
    FDb->Execute(u"INSERT INTO dbo.Notes (Code, Txt) VALUES (77, 'x')");
    EXPECT_EQ(identity(), "Null") << "a table without identity (its rowid is 77)";
    Insert(*FDb, u"2000");
    FDb->Execute(u"INSERT INTO [dbo].[Pairs] (A, B) VALUES (5, 6)");
    EXPECT_EQ(identity(), "Null") << "a composite key is no identity";
    Insert(*FDb, u"3000");
    // An UPDATE and a DELETE on other tables leave the identity from the insert of 3000 unchanged.
    FDb->Execute(u"UPDATE dbo.Notes SET Txt = 'y'");
    FDb->Execute(u"DELETE FROM dbo.Pairs");
    EXPECT_EQ(identity(), "Int:3");
    // An INSERT ... SELECT that inserts no row still resets @@Identity to Null.
    FDb->Execute(u"INSERT INTO dbo.Accounts (Number) SELECT Txt FROM dbo.Notes WHERE 1 = 2");
    EXPECT_EQ(identity(), "Null") << "no row inserted";
}

// LIKE with the server's patterns: character classes, ranges, negation,
// letters without regard to case, and ESCAPE.
TEST_F(SqliteDb, LikeFollowsTheServersPatterns) {
    // The rows let one pattern set test case folding (A/b/C, æ), a bracketed literal "[x]" and a
    // literal percent in "50%".
    for (const char16_t* number : {u"A-100", u"b-200", u"C-300", u"[x]", u"æble", u"50%"})
        Insert(*FDb, number);
    // "[ab]-%" matches A-100 and b-200 regardless of case. "[[]" is a class holding "[", so
    // "[[]x]" finds "[x]". "Æ%" finds "æble", so case folding goes beyond ASCII. Without ESCAPE,
    // "%!%" needs a literal "!" and finds nothing, while "%[%]" ends in a class holding "%" and
    // finds "50%".
    const struct {
        const char16_t* Pattern;
        const char* Numbers;
    } cases[] = {
        {u"[ab]-%", "A-100,b-200"},
        {u"[a-b]-_00", "A-100,b-200"},
        {u"[^ab]-%", "C-300"},
        {u"c-3%", "C-300"},
        {u"[[]x]", "[x]"},
        {u"Æ%", "æble"},
        {u"%!%", ""},
        {u"%[%]", "50%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Pattern));
        std::string text;
        for (const TDbRow& row : FDb->Query(u"SELECT Number FROM dbo.Accounts WHERE Number LIKE "
                                            u":P ORDER BY Id",
                                            {{u"P", Variant(String(c.Pattern))}})
                                     .Rows)
            text += (text.empty() ? "" : ",") + ToUtf8(row[0].AsString());
        EXPECT_EQ(text, c.Numbers);
    }
    // With ESCAPE '!' the "!%" stands for a literal percent sign, so only "50%" counts.
    EXPECT_EQ(FDb->QueryValue(u"SELECT COUNT(*) FROM dbo.Accounts WHERE Number LIKE '%!%' "
                              u"ESCAPE '!'")
                  .AsInteger(),
              1);
}

// A function the engine does not know fails with the engine's refusal.
TEST_F(SqliteDb, UnknownFunctionsAreRefusedNotRun) {
    try {
        (void)FDb->Query(u"SELECT DATEFROMPARTS2(2024, 1, 1)");
        FAIL() << "ran";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::NotSupported);
        EXPECT_NE(std::string(e.what()).find("The function DATEFROMPARTS2 is not supported by the "
                                             "embedded engine"),
                  std::string::npos)
            << e.what();
    }
    // DATEADD used this way must also fail with an EDbClientError; its kind is not checked.
    EXPECT_THROW((void)FDb->Query(u"SELECT DATEADD(day, 1, getdate())"), EDbClientError);
}

// Date-times written as text of another form are stored in the one form
// that parameters are bound in, so that "= date" finds them.
TEST_F(SqliteDb, DateTimesAreStoredInOneForm) {
    // Five text forms of midnight on 2014-11-05. All are stored in the bound form, so the date
    // parameter matches all five rows.
    const char16_t* forms[] = {u"'2014-11-05'", u"'2014-11-05 00:00'", u"'2014-11-05T00:00:00'",
                               u"'20141105'", u"'2014-11-05 00:00:00.000'"};
    int n = 0;
    for (const char16_t* form : forms)
        FDb->Execute(u"INSERT INTO dbo.Accounts (Number, Booked) VALUES ('N" +
                     Ascii(std::to_string(++n)) + u"', " + form + u")");
    FDb->Execute(u"INSERT INTO dbo.Accounts (Number, Booked) VALUES ('later', '2014-11-05 08:30')");
    // 'soon' is not a date and is kept as written, and Note is a text column, so its date-like
    // text is not rewritten either.
    FDb->Execute(u"INSERT INTO dbo.Accounts (Number, Booked, Note) VALUES ('text', 'soon', "
                 u"'2014-11-05')");
    const TDbStatementParams day{{u"D", Variant::FromDateTime(EncodeDate(2014, 11, 5))}};
    EXPECT_EQ(
        FDb->QueryValue(u"SELECT COUNT(*) FROM dbo.Accounts WHERE Booked = :D", day).AsInteger(),
        5);
    EXPECT_EQ(ValueText(FDb->QueryValue(u"SELECT Booked FROM dbo.Accounts WHERE Number = 'later'")),
              "DT:2014-11-05 08:30:00.000");
    EXPECT_EQ(ToUtf8(FDb->QueryValue(u"SELECT Booked || '|' || Note FROM dbo.Accounts WHERE "
                                     u"Number = 'text'")
                         .AsString()),
              "soon|2014-11-05")
        << "other text and text columns stay as written";

    // An UPDATE with date text is stored in the same form, so exactly one row then matches
    // 2014-11-06.
    FDb->Execute(u"UPDATE dbo.Accounts SET Booked = '2014-11-06' WHERE Number = 'N1'");
    EXPECT_EQ(FDb->QueryValue(u"SELECT COUNT(*) FROM dbo.Accounts WHERE Booked = :D",
                              {{u"D", Variant::FromDateTime(EncodeDate(2014, 11, 6))}})
                  .AsInteger(),
              1);
    // A table made after the connection opened is covered too.
    FDb->Execute(u"CREATE TABLE dbo.Stays (Id INTEGER PRIMARY KEY, Arrival DATE)");
    // The DATE column of a table made after the connection opened gets the same treatment.
    FDb->Execute(u"INSERT INTO dbo.Stays (Arrival) VALUES ('2014-11-05')");
    EXPECT_EQ(
        FDb->QueryValue(u"SELECT COUNT(*) FROM dbo.Stays WHERE Arrival = :D", day).AsInteger(), 1);
}

// Another program writes date-times in its own forms, which no trigger of
// this driver rewrites. A comparison with a date-time parameter still goes
// by value: a posting at the next day's midnight, written without
// milliseconds, is not part of the day before.
TEST_F(SqliteDb, DateTimesWrittenByOtherProgramsCompareByValue) {
    // The driver's connection is closed and the rows are written through a raw engine connection,
    // so they keep the text exactly as given.
    FDb->Close();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((FDir / "hotel.db").string().c_str(), &other), SQLITE_OK);
    const char* rows[][2] = {{"midnight", "2014-11-06 00:00:00"},
                             {"midnight date", "2014-11-06"},
                             {"midnight T", "2014-11-06T00:00"},
                             {"stored midnight", "2014-11-06 00:00:00.000"},
                             {"last second", "2014-11-05 23:59:59"},
                             {"last ms", "2014-11-05 23:59:59.999"},
                             {"morning", "2014-11-05T08:00:00"},
                             {"day before", "2014-11-04 23:59:59.5"},
                             {"no date", "soon"}};
    for (const auto& [number, booked] : rows) {
        // The raw engine connection knows no dbo prefix, so the table is named bare.
        const std::string sql = std::string("INSERT INTO Accounts (Number, Booked) VALUES ('") +
                                number + "', '" + booked + "')";
        ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(other);
    // A new driver connection reads back rows the driver did not write.
    FDb = OpenDbClient(FParams);
    const TDbStatementParams day{{u"S", Variant::FromDateTime(EncodeDate(2014, 11, 5))},
                                 {u"E", Variant::FromDateTime(EncodeDate(2014, 11, 6))}};
    // The expected sets: "theDay" holds the three rows that fall on the 5th, and "midnights" the
    // four forms of the 6th at 00:00. Textually "2014-11-06 00:00:00" sorts below "2014-11-06
    // 00:00:00.000", so only a comparison by value keeps the midnight rows out of the day.
    const std::string theDay = "last ms,last second,morning";
    const std::string midnights = "midnight,midnight T,midnight date,stored midnight";
    struct Case {
        const char16_t* where;
        std::string numbers;
    };
    // The cases cover the parameter on either side, an alias prefix, and parentheses with NOT. The
    // unparsable 'soon' is expected only on the ">= :E" side, and "day before" is below :S in
    // every case.
    const Case cases[] = {
        {u"Booked >= :S AND Booked < :E", theDay},
        {u":S <= Booked AND :E > Booked", theDay},
        {u"a.Booked >= :S AND a.Booked < :E AND a.Number <> ''", theDay},
        {u"Booked >= :E", midnights + ",no date"},
        {u"(Booked > :S) AND NOT Booked > :E", midnights + "," + theDay},
        {u"Booked <= :E AND Booked > :S", midnights + "," + theDay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.where));
        std::vector<std::string> found;
        for (const TDbRow& row :
             FDb->Query(u"SELECT a.Number FROM dbo.Accounts a WHERE " + String(c.where), day).Rows)
            found.push_back(ToUtf8(row[0].AsString()));
        // Both found and expected lists are sorted before joining, so the order of rows and of the
        // names in a case does not matter.
        std::sort(found.begin(), found.end());
        std::string text;
        for (const std::string& number : found)
            text += (text.empty() ? "" : ",") + number;
        std::vector<std::string> expected;
        std::string wanted = c.numbers;
        // Splits the comma-joined expected names by cutting off one name per round; the last name
        // is pushed after the loop.
        for (size_t at; (at = wanted.find(',')) != std::string::npos; wanted.erase(0, at + 1))
            expected.push_back(wanted.substr(0, at));
        expected.push_back(wanted);
        std::sort(expected.begin(), expected.end());
        std::string expectedText;
        for (const std::string& number : expected)
            expectedText += (expectedText.empty() ? "" : ",") + number;
        EXPECT_EQ(text, expectedText);
    }
}

TEST_F(SqliteDb, TransactionsCommitAndRollBackForReal) {
    // A second connection shows what is visible outside the transaction. Commit with no
    // transaction open must fail.
    auto other = OpenDbClient(FParams);
    FDb->BeginTransaction();
    EXPECT_EQ(TranCount(), 1);
    Insert(*FDb, u"1000");
    EXPECT_EQ(Numbers(*other), "") << "uncommitted work is not visible elsewhere";
    FDb->Rollback();
    EXPECT_FALSE(FDb->InTransaction());
    EXPECT_EQ(TranCount(), 0);
    EXPECT_EQ(Numbers(*FDb), "");

    FDb->BeginTransaction();
    Insert(*FDb, u"2000");
    FDb->Commit();
    EXPECT_EQ(Numbers(*other), "2000");
    EXPECT_THROW(FDb->Commit(), EDbClientError);
}

TEST_F(SqliteDb, NestedLevelsRollBackToTheirSavePoint) {
    // Both lambdas send the framework's batches verbatim, with CR line ends, DECLARE, the
    // @@version and XACT_STATE checks, and the @@trancount guard, so the driver has to run these
    // T-SQL forms.
    const auto save = [&](const char16_t* level) {
        FDb->Execute(u"/*TPDbxNestedTransaction.BeginTran*/IF (SELECT @@trancount) >= 1 Save "
                     u"Transaction " +
                     String(level));
    };
    const auto rollback = [&](const char16_t* level) {
        const String name(level);
        FDb->Execute(u"/* TPDbxNestedTransaction.Rollback*/DECLARE @Version VARCHAR(60), @IX INT\r"
                     u"SELECT @Version = @@version\rSELECT @IX =CHARINDEX('2000', @Version)\r"
                     u"IF @IX = 0\rBEGIN\r  IF (SELECT @@trancount) >= 1 AND XACT_STATE() <> -1 "
                     u"Rollback Transaction " +
                     name + u"\rEND\r  ELSE IF (SELECT @@trancount) >= 1 Rollback Transaction " +
                     name);
    };
    FDb->BeginTransaction();
    Insert(*FDb, u"1");
    save(u"Level0");
    Insert(*FDb, u"2");
    save(u"Level1");
    Insert(*FDb, u"3");
    // Rolling back to Level1 undoes only insert 3 and keeps the transaction open at count 1;
    // Level0 then undoes insert 2.
    rollback(u"Level1");
    EXPECT_EQ(Numbers(*FDb), "1,2");
    EXPECT_EQ(TranCount(), 1);
    rollback(u"Level0");
    EXPECT_EQ(Numbers(*FDb), "1");
    FDb->Commit();
    EXPECT_EQ(Numbers(*OpenDbClient(FParams)), "1");
}

TEST_F(SqliteDb, GuardedSavePointsDoNothingOutsideATransaction) {
    // With @@trancount at 0 the guarded forms do nothing. The unguarded ones fail with the
    // server's codes 628, 3902 and 3903, and an unknown save point inside a transaction gives
    // 6401.
    FDb->Execute(u"IF (SELECT @@trancount) >= 1 Save Transaction Level0");
    FDb->Execute(u"IF (SELECT @@trancount) >= 1 Rollback Transaction Level0");
    EXPECT_FALSE(FDb->InTransaction());
    EXPECT_EQ(NativeCodeOf([&] { FDb->Execute(u"SAVE TRANSACTION Level0"); }), 628);
    EXPECT_EQ(NativeCodeOf([&] { FDb->Execute(u"COMMIT"); }), 3902);
    EXPECT_EQ(NativeCodeOf([&] { FDb->Execute(u"ROLLBACK"); }), 3903);
    FDb->BeginTransaction();
    EXPECT_EQ(NativeCodeOf([&] { FDb->Execute(u"ROLLBACK TRANSACTION NoSuchLevel"); }), 6401);
    // Ends the transaction opened above, so TearDown meets no open transaction.
    FDb->Rollback();
}

TEST_F(SqliteDb, TSqlBeginTranNestsTheCount) {
    auto other = OpenDbClient(FParams);
    // BEGIN TRAN nests the count: the inner COMMIT only lowers it to 1, and the other connection
    // sees the row only after the outermost COMMIT.
    FDb->Execute(u"BEGIN TRAN");
    FDb->Execute(u"BEGIN TRANSACTION Inner");
    EXPECT_EQ(TranCount(), 2);
    Insert(*FDb, u"1000");
    FDb->Execute(u"COMMIT TRANSACTION");
    EXPECT_EQ(TranCount(), 1);
    EXPECT_EQ(Numbers(*other), "");
    FDb->Execute(u"COMMIT");
    EXPECT_EQ(TranCount(), 0);
    EXPECT_EQ(Numbers(*other), "1000");
}

TEST_F(SqliteDb, ErrorsCarryTheServerNumbers) {
    Insert(*FDb, u"1000");
    // These are the server's numbers: 2627 duplicate key, 515 NULL into a NOT NULL column, 208
    // unknown table, 207 unknown column and 102 syntax error.
    EXPECT_EQ(NativeCodeOf([&] { Insert(*FDb, u"1000"); }), 2627);
    EXPECT_EQ(NativeCodeOf([&] { FDb->Execute(u"INSERT INTO dbo.Accounts (Kind) VALUES (1)"); }),
              515);
    EXPECT_EQ(NativeCodeOf([&] { (void)FDb->Query(u"SELECT * FROM dbo.NoSuchTable"); }), 208);
    EXPECT_EQ(NativeCodeOf([&] { (void)FDb->Query(u"SELECT NoSuchColumn FROM dbo.Accounts"); }),
              207);
    EXPECT_EQ(NativeCodeOf([&] { (void)FDb->Query(u"SELECT FROM WHERE"); }), 102);
    // As on the server: @@ERROR tells the previous statement's error once.
    EXPECT_EQ(FDb->QueryValue(u"SELECT @@ERROR").AsInteger(), 102);
    EXPECT_EQ(FDb->QueryValue(u"SELECT @@ERROR").AsInteger(), 0);
    // None of these statement errors marks the connection broken.
    EXPECT_FALSE(FDb->IsBroken());
}

TEST_F(SqliteDb, BusyDatabaseIsALockTimeOut) {
    auto other = OpenDbClient(FParams);
    FDb->BeginTransaction();
    Insert(*FDb, u"1000");
    // A 50 ms lock timeout keeps the blocked insert short. A writer held up by another writer's
    // open transaction gets a Statement error with code 1222.
    other->Execute(u"/*TPSQLConnection.SetLockTimeOut*/SET LOCK_TIMEOUT 50");
    try {
        Insert(*other, u"2000");
        FAIL() << "wrote past a writer";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::Statement);
        EXPECT_EQ(e.NativeCode(), 1222);
        EXPECT_NE(std::string(e.what()).find("Lock request time out"), std::string::npos)
            << e.what();
    }
    // Readers are not blocked by the writer.
    EXPECT_EQ(Numbers(*other), "");
    // After the commit the blocked connection can write again, and both rows are visible.
    FDb->Commit();
    Insert(*other, u"2000");
    EXPECT_EQ(Numbers(*FDb), "1000,2000");
}

TEST_F(SqliteDb, UnsupportedStatementRunsNothingAndLeavesTheConnectionUsable) {
    try {
        // The message quotes the statement text, and the insert that follows shows the connection
        // still works.
        FDb->Execute(u"/*DataComponents.GetLastSQL*/DBCC INPUTBUFFER (55)");
        FAIL() << "ran";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::NotSupported);
        EXPECT_NE(std::string(e.what()).find("DBCC INPUTBUFFER (55)"), std::string::npos);
    }
    Insert(*FDb, u"1000");
    EXPECT_EQ(Numbers(*FDb), "1000");
}

TEST_F(SqliteDb, MissingParameterIsAUsageError) {
    try {
        // A parameter that has no value is a usage error whose message names ":Number".
        FDb->Execute(u"INSERT INTO dbo.Accounts (Number) VALUES (:Number)");
        FAIL() << "ran";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::Usage);
        EXPECT_NE(std::string(e.what()).find(":Number"), std::string::npos) << e.what();
    }
}

// One statement for many rows of values: each row bound in turn (texts
// too), a count per row, and the run ends at the first row that touches
// nothing or fails, what ran before it kept.
TEST_F(SqliteDb, ExecuteRowsRunsTheStatementPerRowUntilOneMissesOrFails) {
    for (const char16_t* number : {u"A1", u"A2", u"A3"})
        Insert(*FDb, number);
    const String update = u"UPDATE dbo.Accounts SET Note=:Note WHERE Number=:Number";
    const TDbStatementParams params{{u"Note", Variant(), TDbDataType::WideString},
                                    {u"Number", Variant(), TDbDataType::String}};
    auto notes = [this] {
        std::string text;
        for (const TDbRow& row :
             FDb->Query(u"SELECT Number, Note FROM dbo.Accounts ORDER BY Number").Rows)
            text += (text.empty() ? "" : ",") + ToUtf8(row[0].AsString()) + "=" +
                    (row[1].IsNull() ? "-" : ToUtf8(row[1].AsString()));
        return text;
    };
    std::vector<int64_t> counts;
    // Values are laid out row by row, one per parameter (Note then Number), for 3 rows. The row
    // (Null, A2) sets A2's note to NULL, and each row touches one account.
    FDb->ExecuteRows(update, params,
                     {Variant(u"one"), Variant(u"A1"), Variant(u"three"), Variant(u"A3"),
                      Variant::Null(), Variant(u"A2")},
                     3, counts);
    EXPECT_EQ(counts, (std::vector<int64_t>{1, 1, 1}));
    EXPECT_EQ(notes(), "A1=one,A2=-,A3=three");

    // (y, none) updates nothing, so the run stops with counts {1, 0}. The row (z, A3) never runs
    // and A3 keeps "three". counts is replaced, not appended to.
    FDb->ExecuteRows(update, params,
                     {Variant(u"x"), Variant(u"A2"), Variant(u"y"), Variant(u"none"), Variant(u"z"),
                      Variant(u"A3")},
                     3, counts);
    EXPECT_EQ(counts, (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(notes(), "A1=one,A2=x,A3=three");

    const String insert = u"INSERT INTO dbo.Accounts (Number) VALUES (:Number)";
    const TDbStatementParams number{{u"Number", Variant(), TDbDataType::String}};
    // B1 goes in, A1 fails as a duplicate (2627), and B2 is never tried. counts holds only the row
    // that ran, and B1 stays in the table.
    EXPECT_EQ(NativeCodeOf([&] {
                  FDb->ExecuteRows(insert, number, {Variant(u"B1"), Variant(u"A1"), Variant(u"B2")},
                                   3, counts);
              }),
              2627);
    EXPECT_EQ(counts, (std::vector<int64_t>{1}));
    EXPECT_EQ(Numbers(*FDb), "A1,A2,A3,B1");
    // The statement is usable again at once.
    FDb->ExecuteRows(insert, number, {Variant(u"B2")}, 1, counts);
    EXPECT_EQ(Numbers(*FDb), "A1,A2,A3,B1,B2");

    // A single value where each row needs two makes the call fail.
    EXPECT_THROW(FDb->ExecuteRows(update, params, {Variant(u"x")}, 1, counts), EDbClientError);
}

TEST_F(SqliteDb, CursorsCloseWithTheConnectionAndCountRows) {
    for (const char16_t* n : {u"1", u"2", u"3"})
        Insert(*FDb, n);
    auto cursor = FDb->OpenQuery(u"SELECT Number FROM dbo.Accounts");
    TDbRow row;
    ASSERT_TRUE(cursor->Fetch(row));
    // CloseResultSets ends the open cursor, so the next Fetch returns false.
    FDb->CloseResultSets();
    EXPECT_FALSE(cursor->Fetch(row));
    (void)FDb->Query(u"SELECT Number FROM dbo.Accounts");
    // After a query, @@rowcount holds the number of rows it returned.
    EXPECT_EQ(FDb->QueryValue(u"SELECT @@rowcount").AsInt64(), 3);
    auto open = FDb->OpenQuery(u"SELECT Number FROM dbo.Accounts");
    // Dropping the connection closes a cursor it produced, while the cursor object itself lives
    // on.
    FDb.reset();
    EXPECT_FALSE(open->IsOpen());
}

TEST_F(SqliteDb, BrokenConnectionLosesItsTransactionUntilReopened) {
    auto other = OpenDbClient(FParams);
    FDb->BeginTransaction();
    Insert(*FDb, u"1000");
    // Break leaves the connection marked broken but still Connected, and drops the transaction.
    // Each later call fails as a broken connection with SQLSTATE 08S01, and the other connection
    // shows the insert was rolled back.
    Sqlite().Break();
    EXPECT_TRUE(FDb->IsBroken());
    EXPECT_TRUE(FDb->Connected());
    EXPECT_FALSE(FDb->InTransaction());
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { (void)FDb->QueryValue(u"SELECT @@trancount"); }, [&] { FDb->Commit(); },
             [&] { FDb->Rollback(); }, [&] { FDb->BeginTransaction(); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const EDbClientError& e) {
            EXPECT_TRUE(e.IsConnectionBroken()) << e.what();
            EXPECT_EQ(ToUtf8(e.SqlState()), "08S01");
        }
    }
    EXPECT_EQ(Numbers(*other), "") << "the lost transaction was rolled back";
    // Close and Open bring the connection back, with no transaction.
    FDb->Close();
    FDb->Open(FParams);
    EXPECT_FALSE(FDb->IsBroken());
    EXPECT_EQ(TranCount(), 0);
}

TEST_F(SqliteDb, BreakOnNextStatementStrikesAtTheNextCall) {
    // The break is only armed here: the connection is not broken until the next statement, and the
    // insert it strikes is lost.
    Sqlite().BreakOnNextStatement();
    EXPECT_FALSE(FDb->IsBroken());
    EXPECT_THROW(Insert(*FDb, u"1000"), EDbClientError);
    EXPECT_TRUE(FDb->IsBroken());
    FDb->Close();
    FDb->Open(FParams);
    EXPECT_EQ(Numbers(*FDb), "");
}

TEST_F(SqliteDb, BreakAllReachesEveryOpenConnection) {
    auto other = OpenDbClient(FParams);
    // BreakAll marks every open connection broken, and BreakAllOnNextStatement arms every one,
    // including one reopened since.
    TSqliteDbClient::BreakAll();
    EXPECT_TRUE(FDb->IsBroken());
    EXPECT_TRUE(other->IsBroken());
    other->Close();
    other->Open(FParams);
    TSqliteDbClient::BreakAllOnNextStatement();
    EXPECT_FALSE(other->IsBroken());
    EXPECT_THROW((void)other->QueryValue(u"SELECT 1"), EDbClientError);
    EXPECT_TRUE(other->IsBroken());
}

TEST_F(SqliteDb, RefusedConnectsFailThenRecover) {
    // RefuseConnects(1) makes one open attempt fail; the next succeeds. TearDown sets it back to
    // 0.
    TSqliteDbClient::RefuseConnects(1);
    FDb->Close();
    try {
        FDb->Open(FParams);
        FAIL() << "opened";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::ConnectFailed);
    }
    EXPECT_FALSE(FDb->Connected());
    FDb->Open(FParams);
    EXPECT_TRUE(FDb->Connected());
}

} // namespace
} // namespace tesvora
#else
// Without the embedded engine this single test reports a skip.
TEST(SqliteDb, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif
