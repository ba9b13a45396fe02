// The ODBC driver: connection strings and markers on their own, then for
// real through unixODBC against the SQLite ODBC driver and a PostgreSQL
// server (scripts/odbc-setup.sh), a closed SQL Server port through FreeTDS,
// and, when TESVORA_MSSQL_CONNECTION is set, a real SQL Server.
#include "db/driver/OdbcDbClient.h"

#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <filesystem>

#include "db/driver/ClientTestText.h"
#include "db/driver/OdbcTestEnv.h"
#include "util/DateTime.h"

namespace tesvora {
namespace {

using testing::OdbcTestSetting;
using testing::ResultText;
using testing::RowText;

// ---------------------------------------------------------------------------
// Connection strings

TEST(OdbcConnectionString, MapsParametersOntoKeywords) {
    // Driver and Unrelated map to no keyword. The keywords come out in a fixed order, so Port
    // lands after SERVER although it is given later. Odbc.-prefixed extras follow with the prefix
    // stripped, and every pair ends in ';'.
    const TDbParams params{{u"Driver", u"odbc"},
                           {u"OdbcDriver", u"FreeTDS"},
                           {u"HostName", u"srv\\HOTEL"},
                           {u"Database", u"Hotel"},
                           {u"User_Name", u"sa"},
                           {u"Password", u"secret"},
                           {u"Port", u"1433"},
                           {u"ApplicationName", u"Tesvora"},
                           {u"Odbc.TDS_Version", u"7.4"},
                           {u"Unrelated", u"x"}};
    EXPECT_EQ(ToUtf8(OdbcConnectionString(params)),
              "DRIVER=FreeTDS;SERVER=srv\\HOTEL;PORT=1433;DATABASE=Hotel;UID=sa;PWD=secret;"
              "APP=Tesvora;TDS_Version=7.4;");
}

// A value containing ';', '=', braces, or leading or trailing blanks is wrapped in braces and each
// '}' in it is doubled, while '{' is left as is. For example, "};DRIVER={evil" becomes
// "{}};DRIVER={evil}", so it stays a single value.
TEST(OdbcConnectionString, BracesValuesSoThatTheyCannotAddKeywords) {
    struct TCase {
        const char16_t* Value;
        const char* Expected;
    };
    const TCase cases[] = {
        {u"plain", "PWD=plain"},     {u"a;UID=sa", "PWD={a;UID=sa}"},
        {u"x}y", "PWD={x}}y}"},      {u"{z", "PWD={{z}"},
        {u"k=v", "PWD={k=v}"},       {u" lead", "PWD={ lead}"},
        {u"trail ", "PWD={trail }"}, {u"};DRIVER={evil", "PWD={}};DRIVER={evil}"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ToUtf8(OdbcConnectionAttribute(u"PWD", c.Value)), c.Expected) << ToUtf8(c.Value);
}

// A keyword cannot be braced, so one that is empty, starts with a blank or holds '=', ';' or
// braces is refused. An Odbc.-prefixed extra is checked the same way when the full string is
// built.
TEST(OdbcConnectionString, RefusesKeywordsWithGrammarCharacters) {
    for (const char16_t* keyword : {u"A=B", u"A;B", u"{A}", u"", u" A"})
        EXPECT_THROW((void)OdbcConnectionAttribute(keyword, u"v"), EDbClientError)
            << ToUtf8(keyword);
    EXPECT_THROW((void)OdbcConnectionString({{u"OdbcDriver", u"x"}, {u"Odbc.A;B", u"1"}}),
                 EDbClientError);
}

// With neither a driver nor a DSN, the Usage error lists the parameters, with the password shown
// as *** and not as its text.
TEST(OdbcConnectionString, WithoutDriverOrDsnFailsWithMaskedParameters) {
    try {
        (void)OdbcConnectionString({{u"HostName", u"srv"}, {u"Password", u"TopSecret"}});
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::Usage);
        EXPECT_EQ(std::string(e.what()).find("TopSecret"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Password=***"), std::string::npos) << e.what();
    }
}

TEST(OdbcStatement, ReplacesMarkersOutsideLiteralsAndComments) {
    const TOdbcStatement st = ToOdbcStatement(
        u"/*T.X :no*/SELECT a FROM [t:x] WHERE b = :B AND c = ':no' -- :no\n AND d = :b "
        u"AND e::int = :Long_Name1");
    EXPECT_EQ(ToUtf8(st.Sql), "/*T.X :no*/SELECT a FROM [t:x] WHERE b = ? AND c = ':no' -- :no\n "
                              "AND d = ? AND e::int = ?");
    ASSERT_EQ(st.ParamNames.size(), 3u);
    EXPECT_EQ(ToUtf8(st.ParamNames[0] + u"," + st.ParamNames[1] + u"," + st.ParamNames[2]),
              "B,b,Long_Name1");
}

// ---------------------------------------------------------------------------
// Real data sources

TDbStatementParams TypedParams() {
    // One value of each type the client binds. The null is the only entry given an explicit type,
    // Integer.
    return {{u"i", Variant(int32_t(-42))},
            {u"l", Variant(int64_t(9000000000LL))},
            {u"f", Variant(2.5)},
            {u"c", Variant(Currency::Parse("1234.5678"))},
            {u"s", Variant(String(u"O'Brien \u00e6\u00f8\u00e5 \u20ac"))},
            {u"d", Variant::FromDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 160))},
            {u"b", Variant(true)},
            {u"y", Variant(TBytes{0, 1, 0xfe})},
            {u"n", Variant::Null(), TDbDataType::Integer}};
}

// Describes one data source: its connection parameters, the DDL of the typed table, and the text
// the typed row must read back as.
struct TSource {
    std::string Name;
    TDbParams Params;
    const char16_t* CreateTable; // columns i l f c s d b y n, then a unique key k
    std::string TypedRow;        // the typed parameters read back
};

// Parameterised by source name. SetUp skips when that source is not prepared; otherwise it opens a
// connection and leaves an empty typed table with none of the other test tables.
class OdbcSource : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const std::string name = GetParam();
        if (name == "sqlite") {
            // An empty setting means the driver is not registered, and the test is skipped instead
            // of failing.
            const std::string driver = OdbcTestSetting("TESVORA_ODBC_SQLITE_DRIVER");
            if (driver.empty())
                GTEST_SKIP() << "SQLite ODBC driver not registered: run scripts/odbc-setup.sh";
#ifdef _WIN32
            // In the current folder, by a relative name: under Wine the
            // driver is the host's and takes host paths, which the current
            // folder (on drive Z:) is the same for.
            FFile = "tesvora-odbc-" + std::to_string(::getpid()) + ".db";
#else
            // The process id in the file name keeps test processes that run side by side from
            // sharing one database file.
            FFile = std::filesystem::temp_directory_path() /
                    ("tesvora-odbc-" + std::to_string(::getpid()) + ".db");
#endif
            // Removed first, so a file left behind by an earlier run with the same pid brings in
            // no old tables.
            std::filesystem::remove(FFile);
            FSource.Params = {{u"OdbcDriver", FromUtf8(driver)},
                              {u"Database", FromUtf8(FFile.string())}};
            FSource.CreateTable =
                u"CREATE TABLE typed (i INTEGER, l BIGINT, f DOUBLE, c NUMERIC(19,4), "
                u"s VARCHAR(60), d TIMESTAMP, b BIT, y BLOB, n INTEGER, k INTEGER UNIQUE)";
            // The SQLite ODBC driver describes NUMERIC columns as double.
            FSource.TypedRow =
                "Int:-42 | Int64:9000000000 | Float:2.5 | Float:1234.5678 | "
                "Str:O'Brien \u00e6\u00f8\u00e5 \u20ac | DT:2024-02-29 13:14:15.160 | "
                "Bool:true | Bytes:0001fe | Null";
        } else {
            FSource.Params = testing::PostgresTestParams();
            if (FSource.Params.Empty())
                GTEST_SKIP() << "PostgreSQL test server not prepared: run scripts/odbc-setup.sh";
            FSource.CreateTable =
                u"CREATE TABLE typed (i INTEGER, l BIGINT, f DOUBLE PRECISION, c NUMERIC(19,4), "
                u"s VARCHAR(60), d TIMESTAMP(3), b BOOLEAN, y BYTEA, n INTEGER, k INTEGER UNIQUE)";
            // PostgreSQL reports NUMERIC(19,4) as a currency column, so the value comes back as
            // Cur and not as Float.
            FSource.TypedRow =
                "Int:-42 | Int64:9000000000 | Float:2.5 | Cur:1234.5678 | "
                "Str:O'Brien \u00e6\u00f8\u00e5 \u20ac | DT:2024-02-29 13:14:15.160 | "
                "Bool:true | Bytes:0001fe | Null";
        }
        FSource.Name = name;
        // Set after the source's own parameters, so the client opened below is always the ODBC
        // driver.
        FSource.Params.Set(u"Driver", u"odbc");
        if (name == "postgresql") {
            // Test processes run side by side on one database: each works in
            // a schema of its own, set by the driver at every connect.
            FSchema = u"tesvora_t" + Ascii(std::to_string(::getpid()));
            FSource.Params.Set(u"Odbc.ConnSettings", u"SET search_path TO " + FSchema);
        }
        FDb = OpenDbClient(FSource.Params);
        // The schema is created after connecting, and search_path already names it. Tables created
        // after this point therefore go into this process's own schema.
        if (!FSchema.empty())
            FDb->Execute(u"CREATE SCHEMA IF NOT EXISTS " + FSchema);
        // child is dropped before parent because it references parent.
        FDb->Execute(u"DROP TABLE IF EXISTS longs");
        FDb->Execute(u"DROP TABLE IF EXISTS child");
        FDb->Execute(u"DROP TABLE IF EXISTS parent");
        FDb->Execute(u"DROP TABLE IF EXISTS typed");
        FDb->Execute(FSource.CreateTable);
    }
    // Cleanup runs only over a usable connection: PostgreSQL drops the whole schema with CASCADE,
    // SQLite drops just the typed table. The connection is then closed before the SQLite file is
    // removed, so the file is no longer in use.
    void TearDown() override {
        if (FDb && FDb->Connected() && !FDb->IsBroken())
            FDb->Execute(FSchema.empty() ? u"DROP TABLE IF EXISTS typed"
                                         : u"DROP SCHEMA " + FSchema + u" CASCADE");
        FDb.reset();
        if (!FFile.empty())
            std::filesystem::remove(FFile);
    }

    // Returns the driver's count of affected rows.
    int64_t InsertKey(int key) {
        return FDb->Execute(u"INSERT INTO typed (k, s) VALUES (:k, :s)",
                            {{u"k", Variant(int32_t(key))}, {u"s", Variant(String(u"row"))}});
    }
    // Joins the keys in ascending order with commas, for example "1,2,3", or returns "" when the
    // table is empty.
    std::string Keys() {
        std::string text;
        for (const TDbRow& row : FDb->Query(u"SELECT k FROM typed ORDER BY k").Rows)
            text += (text.empty() ? "" : ",") + std::to_string(row[0].AsInteger());
        return text;
    }

    TSource FSource;
    String FSchema;
    std::filesystem::path FFile;
    std::unique_ptr<TDbClientConnection> FDb;
};

// The insert must report one row. Reading the row back compares every type with the source's text,
// and no result set may stay open after Query.
TEST_P(OdbcSource, TypedParametersRoundTrip) {
    EXPECT_EQ(FDb->Execute(u"INSERT INTO typed (i, l, f, c, s, d, b, y, n, k) "
                           u"VALUES (:i, :l, :f, :c, :s, :d, :b, :y, :n, 1)",
                           TypedParams()),
              1);
    const TDbResult result = FDb->Query(u"SELECT i, l, f, c, s, d, b, y, n FROM typed");
    ASSERT_EQ(result.Rows.size(), 1u);
    EXPECT_EQ(RowText(result.Rows[0]), FSource.TypedRow);
    EXPECT_EQ(FDb->OpenResultSetCount(), 0u);
}

// Longer than one piece of SQLGetData (8 KB): the pieces join without a
// lost or doubled character or byte at their seams.
TEST_P(OdbcSource, LongTextAndBytesComeBackWhole) {
    // Each source gets its own large text and binary column types.
    FDb->Execute(GetParam() == "sqlite" ? u"CREATE TABLE longs (t TEXT, y BLOB)"
                                        : u"CREATE TABLE longs (t TEXT, y BYTEA)");
    String text;
    // Each step appends four UTF-16 units (æ, b, c and a digit), so the loop stops at exactly
    // 10000. The æ takes two bytes in UTF-8, so piece seams can fall inside a character.
    for (int i = 0; text.size() < 10000; ++i)
        text += String(u"\u00e6bc") + Char(u'0' + i % 10);
    TBytes bytes(20001);
    // i*7 alone would repeat every 256 bytes. Adding i/256 shifts each block: i=256 gives 1793,
    // which truncates to 1, not 0. The 20001 bytes span more than two 8 KB pieces and leave an odd
    // tail.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 256);
    FDb->Execute(u"INSERT INTO longs (t, y) VALUES (:t, :y)",
                 {{u"t", Variant(text)}, {u"y", Variant(bytes)}});
    const TDbResult result = FDb->Query(u"SELECT t, y FROM longs");
    ASSERT_EQ(result.Rows.size(), 1u);
    EXPECT_TRUE(result.Rows[0][0].AsString() == text);
    EXPECT_TRUE(result.Rows[0][1].AsBytes() == bytes);
}

// The quote, semicolon and comment are bound as a value. Finding the row by that same value proves
// it was neither run as SQL nor changed, and the typed table still exists.
TEST_P(OdbcSource, ValuesThatLookLikeSqlStayValues) {
    const String evil = u"x'; DROP TABLE typed; --";
    FDb->Execute(u"INSERT INTO typed (k, s) VALUES (1, :s)", {{u"s", Variant(evil)}});
    const Variant back =
        FDb->QueryValue(u"SELECT s FROM typed WHERE s = :s", {{u"s", Variant(evil)}});
    EXPECT_EQ(ToUtf8(back.AsString()), ToUtf8(evil));
}

TEST_P(OdbcSource, RowsAffectedAndRepeatedParameterNames) {
    for (int k = 1; k <= 3; ++k)
        InsertKey(k);
    // :v and :V both take the single value named "v", so a repeated name is bound at every marker
    // regardless of case. With keys 1, 2 and 3, "k >= 2 OR k = 2" matches two rows.
    EXPECT_EQ(FDb->Execute(u"UPDATE typed SET i = :v WHERE k >= :v OR k = :V",
                           {{u"v", Variant(int32_t(2))}}),
              2);
    // A statement that matches nothing reports 0.
    EXPECT_EQ(FDb->Execute(u"DELETE FROM typed WHERE k > 100"), 0);
}

// The unbound :k is refused before anything reaches the server: the message names ":k" and the
// table stays empty.
TEST_P(OdbcSource, MissingParameterIsAUsageErrorAndSendsNothing) {
    try {
        FDb->Execute(u"INSERT INTO typed (k) VALUES (:k)");
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::Usage);
        EXPECT_NE(std::string(e.what()).find(":k"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Keys(), "");
}

// The second insert breaks the unique key k. The error carries a five-character SQLSTATE,
// diagnostic text and the statement, and it leaves the connection usable with the first row kept.
TEST_P(OdbcSource, ServerErrorsCarryTheirDiagnostics) {
    InsertKey(1);
    try {
        InsertKey(1);
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::Statement) << e.what();
        ASSERT_FALSE(e.Diagnostics().empty());
        EXPECT_EQ(e.SqlState().size(), 5u) << e.what();
        EXPECT_FALSE(e.Diagnostics()[0].Text.empty());
        EXPECT_NE(ToUtf8(e.Statement()).find("INSERT INTO typed"), std::string::npos);
    }
    EXPECT_FALSE(FDb->IsBroken());
    EXPECT_EQ(Keys(), "1");
}

// A rolled-back insert disappears and a committed one stays; InTransaction turns false after
// either.
TEST_P(OdbcSource, TransactionsCommitAndRollBack) {
    FDb->BeginTransaction();
    EXPECT_TRUE(FDb->InTransaction());
    InsertKey(1);
    FDb->Rollback();
    EXPECT_FALSE(FDb->InTransaction());
    EXPECT_EQ(Keys(), "");

    FDb->BeginTransaction();
    InsertKey(2);
    FDb->Commit();
    EXPECT_FALSE(FDb->InTransaction());
    EXPECT_EQ(Keys(), "2");

    // A second connection sees only committed work.
    auto other = OpenDbClient(FSource.Params);
    EXPECT_EQ(other->QueryValue(u"SELECT COUNT(*) FROM typed").AsInteger(), 1);
}

// A COMMIT that a deferred constraint refuses: SQLite keeps the transaction
// open after it (as SQL Server keeps a doomed one), PostgreSQL ends it.
// Either way nothing may stay open for the connection's next user.
TEST_P(OdbcSource, AFailedCommitLeavesNoTransactionOpen) {
    // The deferred reference lets the bad child row in and reports it only at COMMIT.
    FDb->Execute(u"CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    FDb->Execute(u"CREATE TABLE child (pid INTEGER REFERENCES parent (id) "
                 u"DEFERRABLE INITIALLY DEFERRED)");
    if (FSource.Name == "sqlite")
        FDb->Execute(u"PRAGMA foreign_keys = ON");
    FDb->BeginTransaction();
    InsertKey(1);
    FDb->Execute(u"INSERT INTO child (pid) VALUES (7)"); // no such parent
    try {
        FDb->Commit();
        FAIL() << "committed";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::Statement) << e.what();
    }
    // Whichever way the server left the transaction, the client must report none open and keep the
    // connection usable.
    EXPECT_FALSE(FDb->InTransaction());
    EXPECT_FALSE(FDb->IsBroken());

    // What the connection writes now is committed at once.
    InsertKey(2);
    auto other = OpenDbClient(FSource.Params);
    EXPECT_EQ(other->QueryValue(u"SELECT COUNT(*) FROM child").AsInteger(), 0);
    EXPECT_EQ(other->QueryValue(u"SELECT COUNT(*) FROM typed WHERE k = 2").AsInteger(), 1);
    EXPECT_EQ(other->QueryValue(u"SELECT COUNT(*) FROM typed WHERE k = 1").AsInteger(), 0);
    other.reset();
    FDb->BeginTransaction(); // a new one can begin
    FDb->Rollback();
}

// Commit without a transaction and a nested BeginTransaction are Usage errors, while Rollback
// without a transaction does nothing.
TEST_P(OdbcSource, TransactionMisuseIsAUsageError) {
    EXPECT_THROW(FDb->Commit(), EDbClientError);
    EXPECT_NO_THROW(FDb->Rollback());
    FDb->BeginTransaction();
    EXPECT_THROW(FDb->BeginTransaction(), EDbClientError);
    FDb->Rollback();
}

// After one fetch the cursor counts as one open result set. CloseResultSets closes it, so further
// fetches return false, and the connection can run the next query.
TEST_P(OdbcSource, CloseResultSetsEndsOpenCursors) {
    for (int k = 1; k <= 3; ++k)
        InsertKey(k);
    auto cursor = FDb->OpenQuery(u"SELECT k FROM typed ORDER BY k");
    TDbRow row;
    ASSERT_TRUE(cursor->Fetch(row));
    EXPECT_EQ(FDb->OpenResultSetCount(), 1u);
    FDb->CloseResultSets();
    EXPECT_FALSE(cursor->IsOpen());
    EXPECT_FALSE(cursor->Fetch(row));
    EXPECT_EQ(FDb->OpenResultSetCount(), 0u);
    // The connection is free for the next statement.
    EXPECT_EQ(Keys(), "1,2,3");
}

// Closing the connection ends the cursor's fetches. The cursor object remains usable even after
// the connection is destroyed.
TEST_P(OdbcSource, CursorOutlivingItsConnectionIsClosed) {
    InsertKey(1);
    auto cursor = FDb->OpenQuery(u"SELECT k FROM typed");
    FDb->Close();
    TDbRow row;
    EXPECT_FALSE(cursor->Fetch(row));
    FDb.reset();
    EXPECT_FALSE(cursor->IsOpen());
}

// Columns are described from an empty result. The string column may be narrow or wide depending on
// the driver, but its size is the declared 60.
TEST_P(OdbcSource, ColumnsAreDescribed) {
    auto cursor = FDb->OpenQuery(u"SELECT i, s, d FROM typed");
    ASSERT_EQ(cursor->Columns().size(), 3u);
    EXPECT_EQ(ToUtf8(cursor->Columns()[0].Name), "i");
    EXPECT_EQ(cursor->Columns()[0].Type, TDbDataType::Integer);
    EXPECT_TRUE(cursor->Columns()[1].Type == TDbDataType::String ||
                cursor->Columns()[1].Type == TDbDataType::WideString);
    EXPECT_EQ(cursor->Columns()[1].Size, 60);
    EXPECT_EQ(cursor->Columns()[2].Type, TDbDataType::DateTime);
}

// The lambda makes the source name the test-name suffix, for example
// Real/OdbcSource.TypedParametersRoundTrip/sqlite.
INSTANTIATE_TEST_SUITE_P(Real, OdbcSource, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------------------
// PostgreSQL only

class OdbcPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        FParams = testing::PostgresTestParams();
        if (FParams.Empty())
            GTEST_SKIP() << "PostgreSQL test server not prepared: run scripts/odbc-setup.sh";
    }
    TDbParams FParams;
};

// Sessions opened by the client run at read uncommitted.
TEST_F(OdbcPostgres, SessionRunsAtReadUncommitted) {
    auto db = OpenDbClient(FParams);
    EXPECT_EQ(ToUtf8(db->QueryValue(u"SHOW transaction_isolation").AsString()), "read uncommitted");
}

// A second connection terminates this one's backend in the middle of a transaction. The next call
// must fail as BrokenConnection, IsBroken must turn true and the transaction must count as gone;
// only Close followed by Open restores the connection.
TEST_F(OdbcPostgres, ConnectionCutByTheServerIsReportedBroken) {
    auto db = OpenDbClient(FParams);
    db->BeginTransaction();
    const Variant pid = db->QueryValue(u"SELECT pg_backend_pid()");
    auto killer = OpenDbClient(FParams);
    EXPECT_TRUE(killer->QueryValue(u"SELECT pg_terminate_backend(:p)", {{u"p", pid}}).AsBoolean());
    try {
        (void)db->QueryValue(u"SELECT 1");
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::BrokenConnection) << e.what();
        EXPECT_TRUE(e.IsConnectionBroken());
    }
    EXPECT_TRUE(db->IsBroken());
    EXPECT_FALSE(db->InTransaction());
    // Every further call fails the same way until the connection is reopened.
    try {
        db->Execute(u"SELECT 1");
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::BrokenConnection);
    }
    db->Close();
    db->Open(FParams);
    EXPECT_EQ(db->QueryValue(u"SELECT 2").AsInteger(), 2);
    EXPECT_FALSE(db->IsBroken());
}

TEST_F(OdbcPostgres, PasswordWithConnectionStringCharactersLogsIn) {
    // The password holds ';', braces, '=' and a "UID=" part, so logging in succeeds only if it is
    // passed as a single braced value.
    const String password = u"p;w}d{=x UID=postgres";
    auto admin = OpenDbClient(FParams);
    admin->Execute(u"DROP ROLE IF EXISTS tesvora_odd");
    // The role's password is a value too; PostgreSQL takes no parameters in
    // utility statements, so the literal is doubled-quote escaped here.
    admin->Execute(u"CREATE ROLE tesvora_odd LOGIN PASSWORD 'p;w}d{=x UID=postgres'");
    TDbParams odd = FParams;
    odd.Set(u"User_Name", u"tesvora_odd");
    odd.Set(u"Password", password);
    auto db = OpenDbClient(odd);
    EXPECT_EQ(ToUtf8(db->QueryValue(u"SELECT current_user").AsString()), "tesvora_odd");
    // The login is closed before its role is dropped.
    db.reset();
    admin->Execute(u"DROP ROLE tesvora_odd");
}

// The wrong password must fail as ConnectFailed with diagnostics, and the message must mask it as
// *** and not show its text.
TEST_F(OdbcPostgres, WrongPasswordFailsWithoutShowingIt) {
    TDbParams wrong = FParams;
    wrong.Set(u"Password", u"NotThePassword42");
    try {
        (void)OpenDbClient(wrong);
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::ConnectFailed) << e.what();
        EXPECT_FALSE(e.Diagnostics().empty());
        EXPECT_EQ(std::string(e.what()).find("NotThePassword42"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Password=***"), std::string::npos) << e.what();
    }
}

// ---------------------------------------------------------------------------
// SQL Server where nothing listens

#ifdef _WIN32
using TSocket = SOCKET;
using TSockLen = int;
// Windows closes sockets with closesocket and not close.
void CloseSocket(TSocket fd) {
    ::closesocket(fd);
}
#else
using TSocket = int;
using TSockLen = socklen_t;
void CloseSocket(TSocket fd) {
    ::close(fd);
}
#endif

// Binding port 0 on loopback lets the system pick a free port, which getsockname reads back. The
// socket is never put to listen and is then closed, so a connect to that port is refused. The
// function returns 0 on any failure, which the caller asserts against.
int ClosedLoopbackPort() {
#ifdef _WIN32
    WSADATA wsa;
    // Winsock must be started before any socket call on Windows.
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return 0;
#endif
    const TSocket fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    TSockLen length = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        CloseSocket(fd);
        return 0;
    }
    CloseSocket(fd); // bound, never listening, now released: nothing answers there
    // sin_port is in network byte order.
    return ntohs(addr.sin_port);
}

TEST(OdbcSqlServer, ClosedPortFailsAtOnceWithAClearMessage) {
    const std::string driver = OdbcTestSetting("TESVORA_ODBC_FREETDS_DRIVER");
    if (driver.empty())
        GTEST_SKIP() << "FreeTDS ODBC driver not registered: run scripts/odbc-setup.sh";
    const int port = ClosedLoopbackPort();
    ASSERT_NE(port, 0);
    const TDbParams params{{u"OdbcDriver", FromUtf8(driver)},
                           {u"HostName", u"127.0.0.1"},
                           {u"Port", Ascii(std::to_string(port))},
                           {u"Database", u"Hotel"},
                           {u"User_Name", u"sa"},
                           {u"Password", u"Secret#1"},
                           {u"Odbc.TDS_Version", u"7.4"},
                           {u"LoginTimeout", u"20"}};
    // The client is created unopened, so after Open fails the same object can be checked as not
    // connected.
    auto db = CreateDbClient(u"odbc");
    const auto start = std::chrono::steady_clock::now();
    try {
        db->Open(params);
        FAIL() << "connected to a closed port";
    } catch (const EDbClientError& e) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(e.Kind(), TDbErrorKind::ConnectFailed) << e.what();
        // 08S01 is the ODBC SQLSTATE for a communication link failure.
        EXPECT_EQ(ToUtf8(e.SqlState()), "08S01") << e.what();
        const std::string message = e.what();
        // An rfind at position 0 that returns 0 checks that the message starts with this text.
        EXPECT_EQ(message.rfind("Cannot connect to OdbcDriver=", 0), 0u) << message;
        EXPECT_NE(message.find("HostName=127.0.0.1"), std::string::npos) << message;
        EXPECT_NE(message.find("Password=***"), std::string::npos) << message;
        EXPECT_EQ(message.find("Secret#1"), std::string::npos) << message;
        // Refused at once, not after the 20 s login time-out.
        EXPECT_LT(elapsed, std::chrono::seconds(10));
    }
    EXPECT_FALSE(db->Connected());
}

// ---------------------------------------------------------------------------
// A real SQL Server, opt-in: TESVORA_MSSQL_CONNECTION holds "Name=Value;..."
// connection parameters (OdbcDriver, HostName, Database, User_Name, Password,
// Odbc.* extras).

class OdbcMssql : public ::testing::Test {
protected:
    // Skips unless the variable is set. The text is split at every ';' into lines of parameters:
    // "A=1;B=2" gives "A=1" and "B=2". Because the loop runs while start <= size, a trailing ';'
    // adds a final empty line. The table is then recreated empty.
    void SetUp() override {
        const char* text = std::getenv("TESVORA_MSSQL_CONNECTION");
        if (!text || !*text)
            GTEST_SKIP() << "TESVORA_MSSQL_CONNECTION not set";
        std::vector<String> lines;
        String all = FromUtf8(text);
        for (size_t start = 0; start <= all.size();) {
            // find returns npos for the last piece, which min turns into the end of the text;
            // start then passes the size and the loop ends.
            const size_t end = std::min(all.find(u';', start), all.size());
            lines.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        FParams = TDbParams::FromLines(lines);
        FParams.Set(u"Driver", u"odbc");
        FDb = OpenDbClient(FParams);
        FDb->Execute(u"IF OBJECT_ID('dbo.TesvoraClientTest') IS NOT NULL "
                     u"DROP TABLE dbo.TesvoraClientTest");
        FDb->Execute(u"CREATE TABLE dbo.TesvoraClientTest (k INT PRIMARY KEY, m MONEY, "
                     u"s NVARCHAR(40), d DATETIME)");
    }
    void TearDown() override {
        if (FDb && !FDb->IsBroken())
            FDb->Execute(u"IF OBJECT_ID('dbo.TesvoraClientTest') IS NOT NULL "
                         u"DROP TABLE dbo.TesvoraClientTest");
    }
    TDbParams FParams;
    std::unique_ptr<TDbClientConnection> FDb;
};

// BeginTransaction must leave @@trancount at 1, not nested deeper. Rolling back to the savepoint
// undoes key 1 but keeps the transaction, so only key 2 is committed.
TEST_F(OdbcMssql, TranCountIsOneFromBeginAndSavePointsRollBack) {
    EXPECT_GT(FDb->QueryValue(u"SELECT @@spid").AsInteger(), 0);
    FDb->BeginTransaction();
    EXPECT_EQ(FDb->QueryValue(u"SELECT @@trancount").AsInteger(), 1);
    FDb->Execute(u"IF (SELECT @@trancount) >= 1 Save Transaction Level0");
    FDb->Execute(u"INSERT INTO dbo.TesvoraClientTest (k) VALUES (1)");
    // Separated by '\r', the batch reads @@version. When it lacks '2000', it rolls back to Level0
    // only while XACT_STATE() is not -1; otherwise it rolls back whenever @@trancount is at least
    // 1.
    FDb->Execute(u"DECLARE @Version VARCHAR(60), @IX INT\rSELECT @Version = @@version\r"
                 u"SELECT @IX =CHARINDEX('2000', @Version)\rIF @IX = 0\rBEGIN\r"
                 u"  IF (SELECT @@trancount) >= 1 AND XACT_STATE() <> -1 Rollback Transaction "
                 u"Level0\rEND\r  ELSE IF (SELECT @@trancount) >= 1 Rollback Transaction Level0");
    EXPECT_EQ(FDb->QueryValue(u"SELECT @@trancount").AsInteger(), 1);
    FDb->Execute(u"INSERT INTO dbo.TesvoraClientTest (k) VALUES (2)");
    FDb->Commit();
    EXPECT_EQ(FDb->QueryValue(u"SELECT @@trancount").AsInteger(), 0);
    EXPECT_EQ(FDb->QueryValue(u"SELECT COUNT(*) FROM dbo.TesvoraClientTest").AsInteger(), 1);
}

TEST_F(OdbcMssql, ADoomedTransactionIsRolledBackAfterItsCommitFailed) {
    FDb->BeginTransaction();
    FDb->Execute(u"INSERT INTO dbo.TesvoraClientTest (k) VALUES (1)");
    // An error caught under XACT_ABORT dooms the transaction: it can no
    // longer commit, and SQL Server keeps it open after the failed COMMIT.
    FDb->Execute(u"SET XACT_ABORT ON; BEGIN TRY SELECT CONVERT(INT, 'x') END TRY "
                 u"BEGIN CATCH END CATCH; SET XACT_ABORT OFF");
    EXPECT_THROW(FDb->Commit(), EDbClientError);
    // After the failed commit the client must end the transaction itself; @@trancount 0 confirms
    // that none is left on the server.
    EXPECT_FALSE(FDb->InTransaction());
    EXPECT_EQ(FDb->QueryValue(u"SELECT @@trancount").AsInteger(), 0);
}

TEST_F(OdbcMssql, ADeadlockVictimsTransactionIsKnownToBeGone) {
    FDb->BeginTransaction();
    // The server ends the transaction itself when a statement fails under
    // XACT_ABORT, as it does for a deadlock victim.
    FDb->Execute(u"SET XACT_ABORT ON");
    EXPECT_THROW(FDb->Execute(u"SELECT CONVERT(INT, 'x')"), EDbClientError);
    FDb->Execute(u"SET XACT_ABORT OFF");
    // The client must notice that the server ended the transaction, so that a new BeginTransaction
    // is accepted.
    EXPECT_FALSE(FDb->InTransaction());
    EXPECT_NO_THROW(FDb->BeginTransaction());
    FDb->Rollback();
}

// MONEY must come back as Currency with four decimals, NVARCHAR as WideString and DATETIME as
// DateTime; the first line of ResultText lists each column's name and type.
TEST_F(OdbcMssql, MoneyAndTextRoundTrip) {
    FDb->Execute(u"INSERT INTO dbo.TesvoraClientTest (k, m, s, d) VALUES (:k, :m, :s, :d)",
                 {{u"k", Variant(int32_t(1))},
                  {u"m", Variant(Currency::Parse("-12.3456"))},
                  {u"s", Variant(String(u"\u00c6r\u00f8"))},
                  {u"d", Variant::FromDateTime(EncodeDate(2023, 12, 31))}});
    const TDbResult result = FDb->Query(u"SELECT m, s, d FROM dbo.TesvoraClientTest");
    EXPECT_EQ(ResultText(result), "m:Currency s:WideString d:DateTime\n"
                                  "Cur:-12.3456 | Str:\u00c6r\u00f8 | DT:2023-12-31 00:00:00.000");
}

TEST_F(OdbcMssql, ErrorNumbersComeThrough) {
    try {
        FDb->Execute(u"SELECT * FROM dbo.NoSuchTableHere");
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        // 208 is checked among the native error numbers carried by the diagnostics.
        EXPECT_TRUE(e.HasNativeCode(208)) << e.what();
    }
}

} // namespace
} // namespace tesvora
