#include "EmbeddedEngine.h"
#ifdef TESVORA_EMBEDDED_ENGINE
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/HotelSchema_gen.h"
#include "dictionary/TesvoraDef.h"

namespace tesvora {
namespace {

// A missing file leaves the stream empty, and SetUp's assertion catches that empty result.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A database file created from the generated DDL, closed and opened again
// per test.
class HotelSchemaSql : public ::testing::Test {
protected:
    void SetUp() override {
        std::string ddl = ReadFile(TESVORA_HOTEL_SCHEMA_SQL);
        ASSERT_FALSE(ddl.empty()) << TESVORA_HOTEL_SCHEMA_SQL;
        // The test name in the path gives each test its own file; the remove first drops a file
        // left by a run that stopped before TearDown.
        path = ::testing::TempDir() + "hotel_schema_test_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
        std::remove(path.c_str());
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        Exec(ddl);
    }
    void TearDown() override {
        sqlite3_close(db);
        std::remove(path.c_str());
    }

    void Exec(const std::string& sql) {
        char* error = nullptr;
        // Passing &error makes SQLite allocate the message, so it is freed whether or not it was
        // set; freeing a null pointer does nothing.
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        std::string text = error ? error : "";
        sqlite3_free(error);
        // Only the first 200 characters of the SQL are shown, so a failing DDL script does not
        // flood the output.
        ASSERT_EQ(rc, SQLITE_OK) << text << "\n" << sql.substr(0, 200);
    }
    // SQLite's error text, empty when the statement succeeded.
    std::string TryExec(const std::string& sql) {
        char* error = nullptr;
        // The return code is ignored, because the error text alone tells success (empty) from
        // failure.
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        std::string text = error ? error : "";
        sqlite3_free(error);
        return text;
    }
    // Rows as text, cells separated by '|', rows ended by '\n'.
    std::string Query(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        // If prepare fails, stmt stays null, the loop does not run, and an empty string is
        // returned alongside the reported failure.
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        std::string out;
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* cell = sqlite3_column_text(stmt, i);
                // SQL NULL cells come back as null pointers and are written as "NULL"; a row such
                // as "1|Low" has two cells.
                out += (i ? "|" : "") +
                       std::string(cell ? reinterpret_cast<const char*>(cell) : "NULL");
            }
            out += "\n";
        }
        sqlite3_finalize(stmt);
        return out;
    }

    sqlite3* db = nullptr;
    std::string path;
};

TEST_F(HotelSchemaSql, CreatesEveryTableThatHasColumns) {
    std::string expected;
    const TTesvoraDef& defs = GlobalDatabaseDef();
    std::vector<std::string> names;
    // A table counts only if at least one attribute is a real column rather than a lookup or
    // relation; break makes sure its name is added once.
    for (int i = 0; i < defs.Count(); ++i)
        for (const TAttribute& a : defs.At(i))
            if (!a.IsLookup() && !a.IsRelation()) {
                names.push_back(ToUtf8(defs.At(i).TableName()));
                break;
            }
    // sqlite_master is read ordered by name, so the expected names are sorted too; the sqlite%
    // pattern leaves out SQLite's own tables.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        expected += n + "\n";
    EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                    "'sqlite%' ORDER BY name"),
              expected);
    EXPECT_EQ(names.size(), 16u);
}

// Each created table has exactly the definition's columns, in its order,
// with NOT NULL for required or key columns and the key as primary key.
TEST_F(HotelSchemaSql, ColumnsFollowTheDefinitions) {
    const TTesvoraDef& defs = GlobalDatabaseDef();
    for (int i = 0; i < defs.Count(); ++i) {
        const TTableDef& def = defs.At(i);
        std::string expected;
        std::vector<std::u16string> seen;
        int keyNumber = 0;
        for (const TAttribute& a : def) {
            if (a.IsLookup() || a.IsRelation())
                continue;
            // A field name that appears twice in a definition, compared with SameName, is expected
            // only once, as a single column.
            bool repeated = false;
            for (const auto& s : seen)
                repeated = repeated || SameName(s, a.FieldName);
            if (repeated)
                continue;
            seen.push_back(a.FieldName);
            // An auto-increment column that is the whole key is expected to be nullable, since the
            // database numbers it rather than the caller supplying it.
            bool identityKey = a.DataType == ftAutoInc && def.GetKeyFieldNames() == a.FieldName;
            bool notNull = (a.Required || a.KeyField) && !identityKey;
            // pk counts key columns from 1 in definition order, and non-key columns get 0.
            expected += ToUtf8(a.FieldName) + "|" + (notNull ? "1" : "0") + "|" +
                        (a.KeyField ? std::to_string(++keyNumber) : "0") + "\n";
        }
        // A table with only lookups and relations gets no CREATE, so it is skipped.
        if (expected.empty())
            continue;
        EXPECT_EQ(Query("SELECT name, \"notnull\", pk FROM pragma_table_info('" +
                        ToUtf8(def.TableName()) + "')"),
                  expected)
            << ToUtf8(def.TableName());
    }
}

TEST_F(HotelSchemaSql, DeclaredTypes) {
    EXPECT_EQ(Query("SELECT name, type FROM pragma_table_info('CurrencyRate') WHERE name IN "
                    "('Bank', 'DateStamp')"),
              "Bank|MONEY\nDateStamp|DATETIME\n");
    EXPECT_EQ(Query("SELECT type FROM pragma_table_info('Accounts') WHERE name IN ('AccountText', "
                    "'AccountType', 'DFRB', 'AccountNumber')"),
              "INT\nVARCHAR(50)\nSMALLINT\nBIT\n");
    EXPECT_EQ(Query("SELECT type FROM pragma_table_info('Personel') WHERE name IN "
                    "('DateOfPassword', 'MarkAsDeleted')"),
              "SMALLDATETIME\nTINYINT\n");
    EXPECT_EQ(Query("SELECT type FROM pragma_table_info('Invoices') WHERE name IN ('Note', "
                    "'Picture')"),
              "TEXT\nBLOB\n");
    EXPECT_EQ(Query("SELECT type FROM pragma_table_info('Countries') WHERE name = 'CurrencyBank'"),
              "DECIMAL(19,4)\n");
}

TEST_F(HotelSchemaSql, IdentityKeysNumberNewRows) {
    // Neither insert gives the key column, so the identity key numbers the rows 1 and 2.
    Exec("INSERT INTO AccountVatGroup (Name, OrderNumber, Profile) VALUES ('Low', 1, 0);"
         "INSERT INTO AccountVatGroup (Name, OrderNumber, Profile) VALUES ('High', 2, 1);");
    EXPECT_EQ(Query("SELECT PkAccountVatGroup, Name FROM AccountVatGroup ORDER BY 1"),
              "1|Low\n2|High\n");
    Exec("INSERT INTO LogTesvora (Text) VALUES ('x')");
    EXPECT_EQ(Query("SELECT last_insert_rowid()"), "1\n");
}

TEST_F(HotelSchemaSql, RequiredColumnsAndKeysAreEnforced) {
    struct Case {
        const char* sql;
        const char* error; // empty: accepted
    } cases[] = {
        {"INSERT INTO Accounts (AccountNumber, AccountType) VALUES (1, 7)", ""},
        {"INSERT INTO Accounts (AccountType) VALUES (7)",
         "NOT NULL constraint failed: Accounts.AccountNumber"},
        {"INSERT INTO Accounts (AccountNumber) VALUES (1)",
         "UNIQUE constraint failed: Accounts.AccountNumber"},
        {"INSERT INTO AccountVatGroup (OrderNumber, Profile) VALUES (1, 0)",
         "NOT NULL constraint failed: AccountVatGroup.Name"},
        {"INSERT INTO HotelSetupLog (CustomerNumber, HotelSetupNumber, LogNumber) VALUES (1, 2, 3)",
         ""},
        {"INSERT INTO HotelSetupLog (CustomerNumber, HotelSetupNumber, LogNumber) VALUES (1, 2, 4)",
         ""},
        {"INSERT INTO HotelSetupLog (CustomerNumber, HotelSetupNumber, LogNumber) VALUES (1, 2, 3)",
         "UNIQUE constraint failed: HotelSetupLog.CustomerNumber, HotelSetupLog.HotelSetupNumber, "
         "HotelSetupLog.LogNumber"},
    };
    // The cases run in order against one database. The second insert of AccountNumber 1 fails
    // UNIQUE only because the first was accepted, and the last HotelSetupLog insert repeats the
    // first one's three-part key.
    for (const Case& c : cases)
        EXPECT_EQ(TryExec(c.sql), c.error) << c.sql;
}

TEST_F(HotelSchemaSql, TextComparesWithoutRegardToCase) {
    Exec("INSERT INTO Accounts (AccountNumber, Code, MarkAsDeleted) VALUES (1, 'Diff', '0');"
         "INSERT INTO Accounts (AccountNumber, Code, MarkAsDeleted) VALUES (2, 'cash', '0')");
    // 'DIFF' finds 'Diff', and 'cash' sorts before 'Diff'; a binary comparison would reverse that
    // order, since uppercase sorts first.
    EXPECT_EQ(Query("SELECT AccountNumber FROM Accounts WHERE Code = 'DIFF'"), "1\n");
    EXPECT_EQ(Query("SELECT Code FROM Accounts ORDER BY Code"), "cash\nDiff\n");
}

// The embedded driver's layout: an in-memory main database with the file
// attached as dbo, where both dbo.X and X reach the table.
TEST_F(HotelSchemaSql, WorksAttachedAsDbo) {
    Exec("INSERT INTO Accounts (AccountNumber, AccountType, AccountText, MarkAsDeleted) "
         "VALUES (9000, 7, 'Rounding', '0')");
    // The file is closed first, so the row written above is on disk, and then it is reopened as an
    // attachment to a fresh in-memory database.
    sqlite3_close(db);
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    Exec("ATTACH DATABASE '" + path + "' AS dbo");
    EXPECT_EQ(Query("SELECT AccountNumber, AccountText FROM dbo.Accounts WHERE AccountType = 7 "
                    "AND MarkAsDeleted = '0'"),
              "9000|Rounding\n");
    // The unqualified name still resolves, because main has no Accounts table and SQLite then
    // searches the attached databases.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Accounts"), "1\n");
}

} // namespace
} // namespace tesvora
#else
// Without the embedded engine, this file shrinks to one test that reports itself as skipped.
TEST(HotelSchemaSql, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif
