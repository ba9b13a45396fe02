// The embedded connection keeps its prepared statements: each text is
// translated and prepared once, every reuse binds afresh, the number kept
// is bounded, a schema change is seen, and nothing outlives the connection.
#include "EmbeddedEngine.h"
#ifdef TESVORA_EMBEDDED_ENGINE
#include "db/driver/sqlite/SqliteStatementCache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "db/driver/sqlite/SqliteDbClient.h"

namespace tesvora {
namespace {

namespace fs = std::filesystem;

// Statements still alive on a database handle.
int LiveStatements(sqlite3* db) {
    // sqlite3_next_stmt walks every statement not yet finalized on the handle, so the count shows
    // which prepared statements a Release or Clear finalized.
    int count = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        ++count;
    return count;
}

// Open descriptors of this process on files inside `dir`.
int OpenFilesIn(const fs::path& dir) {
    // Reads the links under /proc/self/fd on Linux. rfind at position 0 is a prefix test on each
    // link target, and links that cannot be read are skipped through the error code instead of
    // throwing.
    int count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(fd.path(), ec);
        if (!ec && target.string().rfind(dir.string(), 0) == 0)
            ++count;
    }
    return count;
}

// The cache on its own, over an in-memory database.
class StatementCache : public ::testing::Test {
protected:
    void SetUp() override {
        // An in-memory database needs no files. The rows 1 and 2 let the tests tell a fresh
        // statement from one that has already been stepped.
        ASSERT_EQ(sqlite3_open(":memory:", &FDb), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(FDb, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    void TearDown() override {
        // Clear must finalize everything before sqlite3_close, which returns SQLITE_BUSY and keeps
        // the handle open while unfinalized statements remain.
        FCache.Clear();
        EXPECT_EQ(LiveStatements(FDb), 0) << "a statement outlived Clear";
        sqlite3_close(FDb);
    }
    // Find translates the text and throws on text the translator refuses; Lease then hands out a
    // prepared statement for it. rc carries the prepare result and is checked here, so each test
    // gets a usable lease.
    TSqliteStatementCache::TLease Lease(const String& tsql) {
        int rc = SQLITE_OK;
        TSqliteStatementCache::TLease lease = FCache.Lease(FDb, FCache.Find(tsql), 0, rc);
        EXPECT_EQ(rc, SQLITE_OK);
        return lease;
    }

    sqlite3* FDb = nullptr;
    // A capacity of two texts, so a third text is enough to make the cache drop one.
    TSqliteStatementCache FCache{2};
};

TEST_F(StatementCache, LeastRecentlyUsedTextIsDroppedBeyondTheCapacity) {
    const String a = u"SELECT a FROM t WHERE a = 1", b = u"SELECT a FROM t WHERE a = 2",
                 c = u"SELECT a FROM t";
    // Leasing and releasing at once returns each statement to the cache for the next lease of its
    // text.
    Lease(a).Release();
    Lease(b).Release();
    Lease(a).Release(); // a is now the most recent
    // There are two prepares so far, for a and b; the second lease of a reused its statement.
    EXPECT_EQ(FCache.Prepares(), 2u);
    Lease(c).Release(); // drops b
    EXPECT_EQ(FCache.Size(), 2u);
    // The statements of a and c remain; b's was finalized when its text was dropped.
    EXPECT_EQ(LiveStatements(FDb), 2) << "the dropped text's statement is finalized";
    const uint64_t translations = FCache.Translations();
    Lease(a).Release();
    EXPECT_EQ(FCache.Translations(), translations) << "a stayed";
    Lease(b).Release();
    EXPECT_EQ(FCache.Translations(), translations + 1) << "b was dropped";
    // Four prepares in all: a, b, c, and b again after it was dropped.
    EXPECT_EQ(FCache.Prepares(), 4u);
}

TEST_F(StatementCache, LentStatementOutlivesItsDroppedText) {
    // Stepped once, to row 1, before its text is pushed out of the cache.
    TSqliteStatementCache::TLease held = Lease(u"SELECT a FROM t ORDER BY a");
    ASSERT_EQ(sqlite3_step(held.Handle()), SQLITE_ROW);
    Lease(u"SELECT 1").Release();
    Lease(u"SELECT 2").Release(); // drops the held text
    EXPECT_EQ(FCache.Size(), 2u);
    // The lease goes on from where it stood, to row 2, although its text is no longer kept.
    ASSERT_EQ(sqlite3_step(held.Handle()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(held.Handle(), 0), 2);
    const int live = LiveStatements(FDb);
    held.Release();
    EXPECT_EQ(LiveStatements(FDb), live - 1) << "given back to a dropped text: finalized";
}

TEST_F(StatementCache, SecondUserOfALentTextGetsItsOwnStatement) {
    const String text = u"SELECT a FROM t ORDER BY a";
    TSqliteStatementCache::TLease first = Lease(text);
    // The first lease is still out, so the cache prepares a second statement for the same text
    // instead of sharing one.
    TSqliteStatementCache::TLease second = Lease(text);
    ASSERT_NE(first.Handle(), second.Handle());
    // The two handles step independently: the first stops at row 1 while the second moves on to
    // row 2.
    ASSERT_EQ(sqlite3_step(first.Handle()), SQLITE_ROW);
    ASSERT_EQ(sqlite3_step(second.Handle()), SQLITE_ROW);
    ASSERT_EQ(sqlite3_step(second.Handle()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(first.Handle(), 0), 1);
    EXPECT_EQ(sqlite3_column_int(second.Handle(), 0), 2);
    first.Release();
    second.Release();
    EXPECT_EQ(LiveStatements(FDb), 1) << "one statement is kept per text, the other finalized";
    // The kept one starts again from the first row.
    TSqliteStatementCache::TLease again = Lease(text);
    ASSERT_EQ(sqlite3_step(again.Handle()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(again.Handle(), 0), 1);
    EXPECT_EQ(FCache.Prepares(), 2u);
}

TEST_F(StatementCache, BindingsAreClearedWhenAStatementIsGivenBack) {
    const String text = u"SELECT :Value";
    TSqliteStatementCache::TLease lease = Lease(text);
    // Marker names are reported without their colon.
    ASSERT_EQ(lease.ParamNames(), std::vector<String>{u"Value"});
    // Bound without OnlyNumbersBound, so the release below clears the value and the next lease
    // reads NULL.
    sqlite3_bind_int(lease.Handle(), 1, 42);
    lease.Release();
    lease = Lease(text);
    ASSERT_EQ(sqlite3_step(lease.Handle()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_type(lease.Handle(), 0), SQLITE_NULL);
}

TEST_F(StatementCache, NumbersAloneStayBoundUntilTheNextUserBindsAgain) {
    const String text = u"SELECT :Value";
    TSqliteStatementCache::TLease lease = Lease(text);
    sqlite3_bind_int(lease.Handle(), 1, 42);
    // Marks the bindings as numbers only. The release after it keeps them, so the next lease reads
    // 42 without binding anything.
    lease.OnlyNumbersBound();
    lease.Release();
    lease = Lease(text);
    ASSERT_EQ(sqlite3_step(lease.Handle()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(lease.Handle(), 0), 42);
    // Without the binder's word the next return clears them again.
    lease.Release();
    lease = Lease(text);
    ASSERT_EQ(sqlite3_step(lease.Handle()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_type(lease.Handle(), 0), SQLITE_NULL);
}

TEST_F(StatementCache, FailedTranslationKeepsNothing) {
    // The translator refuses DBCC; the cache keeps no entry for the text and counts no
    // translation.
    EXPECT_THROW((void)FCache.Find(u"DBCC CHECKDB"), EDbClientError);
    EXPECT_EQ(FCache.Size(), 0u);
    EXPECT_EQ(FCache.Translations(), 0u);
}

// The cache inside the embedded connection.
class SqliteStatements : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory is unique per process and test and is cleared first, as in the other
        // driver suites.
        FDir = fs::temp_directory_path() /
               ("tesvora-stmtcache-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        // Kept so that a test can reopen the connection or open a second one on the same file.
        FParams = {{u"Driver", u"sqlite"},
                   {u"Database", FromUtf8((FDir / "hotel.db").string())},
                   {u"CreateDatabase", u"1"}};
        FDb = OpenDbClient(FParams);
        FDb->Execute(u"CREATE TABLE dbo.Rooms (Id INTEGER PRIMARY KEY, Number VARCHAR(10) NOT "
                     u"NULL UNIQUE, Beds INT)");
    }
    void TearDown() override {
        FDb.reset();
        fs::remove_all(FDir);
    }
    const TSqliteStatementCache& Cache() {
        // dynamic_cast on a reference throws std::bad_cast if FDb is another client type.
        return dynamic_cast<TSqliteDbClient&>(*FDb).Statements();
    }
    // Every call sends the same text, so repeated calls are served from the cache; Beds may be
    // Null.
    void Insert(TDbClientConnection& db, const String& number, Variant beds) {
        db.Execute(u"INSERT INTO dbo.Rooms (Number, Beds) VALUES (:Number, :Beds)",
                   {{u"Number", Variant(number)}, {u"Beds", std::move(beds)}});
    }
    std::string Rooms(TDbClientConnection& db) {
        std::string text;
        for (const TDbRow& row :
             db.Query(u"SELECT Number, Beds FROM dbo.Rooms ORDER BY Number").Rows)
            text += (text.empty() ? "" : ",") + ToUtf8(row[0].AsString()) + ":" +
                    (row[1].IsNull() ? "null" : std::to_string(row[1].AsInteger()));
        return text;
    }

    fs::path FDir;
    TDbParams FParams;
    std::unique_ptr<TDbClientConnection> FDb;
};

TEST_F(SqliteStatements, RepeatedTextIsTranslatedAndPreparedOnce) {
    // Read before the first insert, because SetUp's CREATE TABLE has already gone through the
    // cache.
    const uint64_t translations = Cache().Translations();
    Insert(*FDb, u"101", Variant(2));
    // The first insert also prepares the driver's own identity look-up.
    const uint64_t prepares = Cache().Prepares();
    Insert(*FDb, u"102", Variant::Null());
    Insert(*FDb, u"103", Variant(1));
    // Three inserts of one text cost a single translation and, after the first, no further
    // prepare.
    EXPECT_EQ(Cache().Translations() - translations, 1u);
    EXPECT_EQ(Cache().Prepares(), prepares);
    EXPECT_EQ(Rooms(*FDb), "101:2,102:null,103:1") << "each use binds its own values";
}

TEST_F(SqliteStatements, MissingValueIsRefusedOnReuseToo) {
    Insert(*FDb, u"101", Variant(2));
    try {
        // Beds is missing while the kept statement still holds 2 from the insert above. The call
        // must be refused as a usage error rather than run with that value.
        FDb->Execute(u"INSERT INTO dbo.Rooms (Number, Beds) VALUES (:Number, :Beds)",
                     {{u"Number", Variant(String(u"102"))}});
        FAIL() << "ran with the previous use's value";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::Usage);
    }
    // Only the first insert's row exists.
    EXPECT_EQ(Rooms(*FDb), "101:2");
}

// A list in the markers' order and spelling binds by place; any other
// finds each marker's first parameter of that name without regard to case.
TEST_F(SqliteStatements, ParametersAreFoundByNameInAnyOrderAndSpelling) {
    const String text = u"INSERT INTO dbo.Rooms (Number, Beds) VALUES (:Number, :Beds)";
    const struct {
        TDbStatementParams Params;
    } cases[] = {
        {{{u"Number", Variant(String(u"101"))}, {u"Beds", Variant(1)}}},
        {{{u"Beds", Variant(2)}, {u"Number", Variant(String(u"102"))}}},
        {{{u"NUMBER", Variant(String(u"103"))}, {u"beds", Variant(3)}}},
        {{{u"Number", Variant(String(u"104"))}, {u"beds", Variant(4)}, {u"Beds", Variant(9)}}},
        {{{u"number", Variant(String(u"105"))},
          {u"Number", Variant(String(u"999"))},
          {u"Beds", Variant(5)}}},
    };
    // The first case follows the markers' order and spelling, so it binds by place. The fourth
    // gives Beds twice under two spellings, and the first one, beds = 4, is used. The fifth lists
    // lower-case number before Number, so 105 wins over 999.
    for (const auto& c : cases)
        FDb->Execute(text, c.Params);
    EXPECT_EQ(Rooms(*FDb), "101:1,102:2,103:3,104:4,105:5");
}

TEST_F(SqliteStatements, FailedStatementStaysUsable) {
    Insert(*FDb, u"101", Variant(2));
    try {
        Insert(*FDb, u"101", Variant(3));
        FAIL() << "duplicate accepted";
    } catch (const EDbClientError& e) {
        // Number is UNIQUE, and the duplicate 101 must come back as a client error with native
        // code 2627.
        EXPECT_EQ(e.NativeCode(), 2627);
    }
    // The statement that just failed is reused for 102 and must work normally.
    Insert(*FDb, u"102", Variant(3));
    EXPECT_EQ(Rooms(*FDb), "101:2,102:3");
}

TEST_F(SqliteStatements, SchemaChangesAreSeenByKeptStatements) {
    Insert(*FDb, u"101", Variant(2));
    const String select = u"SELECT * FROM dbo.Rooms";
    // SELECT * returns the three declared columns.
    EXPECT_EQ(FDb->Query(select).Columns.size(), 3u);
    FDb->Execute(u"ALTER TABLE dbo.Rooms ADD Floor INT");
    // After ALTER TABLE the same text shows the new Floor column, so the kept statement reflects
    // the new schema.
    EXPECT_EQ(FDb->Query(select).Columns.size(), 4u);
    // Another connection replaces the table.
    auto other = OpenDbClient(FParams);
    // The replacement table has two columns and no rows, and FDb's kept statement must reflect
    // both.
    other->Execute(u"DROP TABLE dbo.Rooms");
    other->Execute(u"CREATE TABLE dbo.Rooms (Number VARCHAR(10), Beds INT)");
    EXPECT_EQ(FDb->Query(select).Columns.size(), 2u);
    EXPECT_TRUE(FDb->Query(select).Rows.empty());
}

TEST_F(SqliteStatements, CursorAndStatementOfTheSameTextRunSideBySide) {
    for (const char16_t* n : {u"101", u"102", u"103"})
        Insert(*FDb, n, Variant(1));
    const String select = u"SELECT Number FROM dbo.Rooms ORDER BY Number";
    // The open cursor keeps the statement for this text leased.
    auto cursor = FDb->OpenQuery(select);
    TDbRow row;
    ASSERT_TRUE(cursor->Fetch(row));
    EXPECT_EQ(row[0].AsString(), u"101");
    // While the cursor is midway, the same text runs to the end on a statement of its own, and the
    // cursor's position is untouched.
    EXPECT_EQ(FDb->Query(select).Rows.size(), 3u);
    ASSERT_TRUE(cursor->Fetch(row));
    EXPECT_EQ(row[0].AsString(), u"102");
    // Resetting the cursor gives its statement back to the cache.
    cursor.reset();
    const uint64_t prepares = Cache().Prepares();
    EXPECT_EQ(FDb->Query(select).Rows.size(), 3u);
    EXPECT_EQ(Cache().Prepares(), prepares) << "the statement came back to the cache";
}

TEST_F(SqliteStatements, NothingOutlivesCloseOrBreak) {
    Insert(*FDb, u"101", Variant(2));
    // The cursor is still open when Close runs below.
    auto cursor = FDb->OpenQuery(u"SELECT Number FROM dbo.Rooms");
    EXPECT_GT(Cache().Size(), 0u);
    FDb->Close();
    // Close empties the cache even with the cursor's lease outstanding, and no descriptor on a
    // file under FDir stays open.
    EXPECT_EQ(Cache().Size(), 0u);
    EXPECT_EQ(OpenFilesIn(FDir), 0) << "a kept statement held the database open";
    FDb->Open(FParams);
    Insert(*FDb, u"102", Variant(2));
    // Break must empty the cache and let go of the files, just as Close does.
    dynamic_cast<TSqliteDbClient&>(*FDb).Break();
    EXPECT_EQ(Cache().Size(), 0u);
    EXPECT_EQ(OpenFilesIn(FDir), 0);
    FDb->Close();
    FDb->Open(FParams);
    // Both rows were written before Close and Break, so the reopened database shows 101 and 102.
    EXPECT_EQ(Rooms(*FDb), "101:2,102:2");
}

} // namespace
} // namespace tesvora
#else
// Without the embedded engine the suite shrinks to this single test, so the suite name still
// appears in the results.
TEST(SqliteStatementCache, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif
