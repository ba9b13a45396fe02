// Procedures of the embedded engine: C++ functions registered by name, run
// atomically inside the connection's transaction; every other name refused.
#include "EmbeddedEngine.h"
#ifdef TESVORA_EMBEDDED_ENGINE
#include "db/driver/sqlite/SqliteProcedures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tesvora {
namespace {

// The test procedure: books `Nights` on `Room` (a row per call), answers the
// room's total nights in `Total`, doubles the input-output `Counter` and
// returns the number of rows of the room. A negative night count is refused
// after the row was written, so that a failure has work to undo; the text
// "throw" as Room raises a plain C++ exception.
void BookNights(TSqliteProcedureCall& call) {
    // Room is read first, so "throw" raises before anything is written to Stays.
    const String room = call.Input(u"Room").AsString();
    if (room == u"throw")
        throw std::runtime_error("not a room");
    // Statements go through the calling connection, so the caller's transaction covers them, as
    // the two failure tests show.
    TSqliteDbClient& db = call.Connection();
    (void)db.Execute(u"INSERT INTO dbo.Stays (Room, Nights) VALUES (:r, :n)",
                     {{u"r", Variant(room)}, {u"n", call.Input(u"Nights")}});
    // 50000 is the native code that FailureOutsideATransactionUndoesTheProceduresWork expects to
    // receive unchanged.
    if (call.Input(u"Nights").AsInteger() < 0)
        throw EDbClientError(TDbErrorKind::Statement, u"BookNights",
                             {{u"", 50000, u"Nights must not be negative"}});
    // The sum includes this call's own row, so booking 2 and then 3 nights on room 101 answers
    // Total 2 and then 5.
    call.SetOutput(u"Total", db.QueryValue(u"SELECT SUM(Nights) FROM dbo.Stays WHERE Room = :r",
                                           {{u"r", Variant(room)}}));
    // Counter is optional here, unlike Room and Nights, whose absence Input reports as an error.
    if (call.Has(u"Counter"))
        call.SetOutput(u"Counter", Variant(call.Input(u"Counter").AsInteger() * 2));
    // The row count equals the number of successful calls for the room so far: 1 and then 2 in
    // RegisteredProcedureGivesItsOutputs.
    call.SetReturnValue(
        db.QueryValue(u"SELECT COUNT(*) FROM dbo.Stays WHERE Room = :r", {{u"r", Variant(room)}})
            .AsInteger());
}

// Procedures are registered by name through free functions, not on FDb, so SetUp registers
// BookNights for each test and TearDown removes it again.
class SqliteProcedures : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = std::filesystem::temp_directory_path() /
               ("tesvora-sqlproc-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(FDir);
        std::filesystem::create_directories(FDir);
        FDb = OpenDbClient({{u"Driver", u"sqlite"},
                            {u"Database", FromUtf8((FDir / "hotel.db").string())},
                            {u"CreateDatabase", u"1"}});
        FDb->Execute(u"CREATE TABLE dbo.Stays (Room VARCHAR(10) NOT NULL, Nights INT NOT NULL)");
        RegisterSqliteProcedure(u"BookNights", &BookNights);
    }
    void TearDown() override {
        UnregisterSqliteProcedure(u"BookNights");
        FDb.reset();
        std::filesystem::remove_all(FDir);
    }

    // Holds every parameter kind in one list: the return value first, and Counter as input-output
    // starting at 21, so a doubled 42 shows that the procedure wrote it back.
    static TDbProcParams Call(const char16_t* room, int nights) {
        return {{u"Result", TDbParamDirection::ReturnValue, TDbDataType::Integer, 0, Variant()},
                {u"Room", TDbParamDirection::Input, TDbDataType::String, 0, Variant(String(room))},
                {u"Nights", TDbParamDirection::Input, TDbDataType::Integer, 0,
                 Variant(int32_t(nights))},
                {u"Total", TDbParamDirection::Output, TDbDataType::Integer, 0, Variant()},
                {u"Counter", TDbParamDirection::InputOutput, TDbDataType::Integer, 0,
                 Variant(int32_t{21})}};
    }
    // Lists each non-input parameter as name=value, space-separated and in list order; a value
    // that was never assigned shows as Unassigned.
    static std::string Outputs(const TDbProcParams& params) {
        std::string text;
        for (const TDbProcParam& p : params)
            if (p.Direction != TDbParamDirection::Input)
                text +=
                    (text.empty() ? "" : " ") + ToUtf8(p.Name) + "=" + ToUtf8(p.Value.DebugText());
        return text;
    }
    // Joins the rows as room:nights separated by commas, in the order the query returns them.
    std::string Stays() {
        std::string text;
        for (const TDbRow& row : FDb->Query(u"SELECT Room, Nights FROM dbo.Stays").Rows)
            text += (text.empty() ? "" : ",") + ToUtf8(row[0].AsString()) + ":" +
                    std::to_string(row[1].AsInteger());
        return text;
    }

    std::filesystem::path FDir;
    std::unique_ptr<TDbClientConnection> FDb;
};

TEST_F(SqliteProcedures, RegisteredProcedureGivesItsOutputs) {
    TDbProcParams first = Call(u"101", 2);
    FDb->ExecProc(u"BookNights", first);
    // One row for room 101 gives Result 1 and Total 2, and Counter 21 doubled is 42.
    EXPECT_EQ(Outputs(first), "Result=1 Total=2 Counter=42");
    TDbProcParams second = Call(u"101", 3);
    FDb->ExecProc(u"dbo.booknights", second); // schema and case do not matter
    // There are two rows now, so Result is 2 and Total is 2 + 3 = 5. Counter is again 42 because
    // each call's list starts at 21.
    EXPECT_EQ(Outputs(second), "Result=2 Total=5 Counter=42");
    EXPECT_FALSE(FDb->InTransaction()); // its own transaction is committed
    EXPECT_EQ(Stays(), "101:2,101:3");
}

TEST_F(SqliteProcedures, OtherNamesAreRefusedNamingTheProcedure) {
    // A registered name under another schema, unregistered names with and without dbo, and a
    // system procedure name are all refused alike.
    for (const char16_t* name :
         {u"CloseNightAudit", u"dbo.CloseNightAudit", u"other.BookNights", u"sp_who2"}) {
        TDbProcParams params = Call(u"101", 1);
        try {
            FDb->ExecProc(name, params);
            ADD_FAILURE() << "no error for " << ToUtf8(name);
        } catch (const EDbClientError& e) {
            EXPECT_EQ(e.Kind(), TDbErrorKind::NotSupported);
            // The message repeats the name exactly as the caller spelled it, schema included.
            EXPECT_EQ(e.Message(), u"Stored procedure '" + String(name) +
                                       u"' is not supported by the embedded engine");
        }
    }
    // None of the refused calls ran procedure code, so Stays is still empty.
    EXPECT_EQ(Stays(), "");
}

TEST_F(SqliteProcedures, FailureOutsideATransactionUndoesTheProceduresWork) {
    // A night count of -1 makes BookNights insert its row and then throw, which leaves work to
    // undo.
    TDbProcParams params = Call(u"102", -1);
    try {
        FDb->ExecProc(u"BookNights", params);
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        // The native code thrown inside BookNights reaches the caller unchanged.
        EXPECT_EQ(e.NativeCode(), 50000);
    }
    // Result and Total were never assigned and Counter keeps its 21, so a failed call writes
    // nothing back into the list.
    EXPECT_EQ(Outputs(params), "Result=Unassigned Total=Unassigned Counter=21"); // as before
    EXPECT_FALSE(FDb->InTransaction());
    // The row inserted before the throw is gone together with the procedure's own transaction.
    EXPECT_EQ(Stays(), "");
}

TEST_F(SqliteProcedures, FailureInsideATransactionUndoesOnlyTheProcedure) {
    FDb->BeginTransaction();
    TDbProcParams good = Call(u"103", 4);
    FDb->ExecProc(u"BookNights", good);
    TDbProcParams bad = Call(u"103", -4);
    // Only the bad call's row is undone; the good call's row and the open transaction remain.
    EXPECT_THROW(FDb->ExecProc(u"BookNights", bad), EDbClientError);
    EXPECT_TRUE(FDb->InTransaction()); // the caller's transaction goes on
    EXPECT_EQ(Stays(), "103:4");
    FDb->Rollback(); // and is the caller's to end: the good call goes too
    EXPECT_EQ(Stays(), "");
}

TEST_F(SqliteProcedures, OtherExceptionsArriveAsClientErrors) {
    // "throw" makes BookNights raise a std::runtime_error, not an EDbClientError.
    TDbProcParams params = Call(u"throw", 1);
    try {
        FDb->ExecProc(u"BookNights", params);
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        // The wrapping keeps the exception's what() text and, since that exception has no codes,
        // shows SQLSTATE - and native 0.
        EXPECT_EQ(ToUtf8(e.Message()), "Stored procedure 'BookNights' failed: not a room [SQLSTATE "
                                       "-, native 0]");
    }
}

TEST_F(SqliteProcedures, MissingInputIsNamed) {
    // Only Room is given, so BookNights fails at its first read of Nights, and the message names
    // that parameter.
    TDbProcParams params{
        {u"Room", TDbParamDirection::Input, TDbDataType::String, 0, Variant(String(u"104"))}};
    try {
        FDb->ExecProc(u"BookNights", params);
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Message(), u"Stored procedure 'BookNights': no input parameter 'Nights'");
    }
}

TEST_F(SqliteProcedures, RegistrationTakesPlainNamesAndCanBeUndone) {
    // Lookup accepts a bracketed name qualified with dbo, and the registered name matches it.
    EXPECT_TRUE(SqliteProcedureExists(u"[dbo].[BookNights]"));
    // Registration takes only plain names; a schema-qualified name and an empty function are both
    // refused.
    EXPECT_THROW(RegisterSqliteProcedure(u"dbo.Other", &BookNights), EDbClientError);
    EXPECT_THROW(RegisterSqliteProcedure(u"Other", {}), EDbClientError);
    // Unregistering ignores case and reports whether it removed anything: true the first time,
    // false once the procedure is gone.
    EXPECT_TRUE(UnregisterSqliteProcedure(u"booknights"));
    EXPECT_FALSE(UnregisterSqliteProcedure(u"BookNights"));
    EXPECT_FALSE(SqliteProcedureExists(u"BookNights"));
}

TEST_F(SqliteProcedures, BrokenConnectionFailsTheCall) {
    // dynamic_cast on a reference throws std::bad_cast if FDb is another client type.
    dynamic_cast<TSqliteDbClient&>(*FDb).Break();
    TDbProcParams params = Call(u"105", 1);
    try {
        FDb->ExecProc(u"BookNights", params);
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        // The call must report a broken connection rather than run the procedure.
        EXPECT_TRUE(e.IsConnectionBroken());
    }
}

} // namespace
} // namespace tesvora
#else
TEST(SqliteProcedures, EmbeddedEngineOnly) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
}
#endif
