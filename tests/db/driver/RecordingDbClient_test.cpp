// The recording driver: exact texts and parameters of every call, scripted
// answers and errors, broken connections on demand.
#include "db/driver/RecordingDbClient.h"

#include <gtest/gtest.h>

#include "db/driver/ClientTestText.h"

namespace tesvora {
namespace {

using testing::ResultText;

// One recording is shared through shared_ptr, so every client built from it logs into the same
// call list and the same numbering.
class Recording : public ::testing::Test {
protected:
    std::shared_ptr<TDbRecording> FRec = std::make_shared<TDbRecording>();
    // A password is present so that the tests can check it only ever shows as ***.
    TDbParams FParams{{u"HostName", u"srv"}, {u"Database", u"Hotel"}, {u"Password", u"pw"}};
};

TEST_F(Recording, RecordsEveryCallExactly) {
    TRecordingDbClient db(FRec);
    db.Open(FParams);
    db.BeginTransaction();
    db.Execute(u"/*TPSQLConnection.SetLockTimeOut*/SET LOCK_TIMEOUT 500");
    (void)db.Query(u"SELECT * FROM dbo.T WHERE Id = :Id AND Name = :Name",
                   {{u"Id", Variant(int32_t(7))}, {u"Name", Variant(String(u"x'y"))}});
    db.Commit();
    db.BeginTransaction();
    db.Rollback();
    db.Close();
    // Each line reads "<connection number>: <call> <text>", with query parameters in braces as
    // name=value. Lines are joined by "\n" with no trailing one.
    EXPECT_EQ(ToUtf8(FRec->Text()),
              "1: Open HostName=srv;Database=Hotel;Password=***\n"
              "1: Begin\n"
              "1: Execute /*TPSQLConnection.SetLockTimeOut*/SET LOCK_TIMEOUT 500\n"
              "1: Query SELECT * FROM dbo.T WHERE Id = :Id AND Name = :Name {Id=7, Name=x'y}\n"
              "1: Commit\n"
              "1: Begin\n"
              "1: Rollback\n"
              "1: Close");
    // Statements() keeps the Execute and Query texts only, two here, in call order.
    const auto statements = FRec->Statements();
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(ToUtf8(statements[0]), "/*TPSQLConnection.SetLockTimeOut*/SET LOCK_TIMEOUT 500");
    // Call 3 is the Query and call 6 the Rollback (0 Open, 1 Begin, 2 Execute); both record being
    // inside a transaction, the rollback included.
    EXPECT_TRUE(FRec->Calls()[3].InTransaction);
    EXPECT_TRUE(FRec->Calls()[6].InTransaction);
}

TEST_F(Recording, ConnectionsAreNumberedInOrder) {
    TRecordingDbClient first(FRec), second(FRec);
    second.Open(FParams);
    first.Open(FParams);
    // Numbers follow construction, not opening: second opens first but still logs as 2.
    EXPECT_EQ(ToUtf8(FRec->Text()), "2: Open HostName=srv;Database=Hotel;Password=***\n"
                                    "1: Open HostName=srv;Database=Hotel;Password=***");
    // Reset clears the calls and restarts the count, so the next client built is number 1.
    FRec->Reset();
    TRecordingDbClient third(FRec);
    EXPECT_EQ(third.Number(), 1);
}

TEST_F(Recording, QueuedAnswersFitTheirCalls) {
    TRecordingDbClient db(FRec);
    db.Open(FParams);
    FRec->QueueValue(Variant(int32_t(55)));
    // Queued answers wait for a call of their kind. The Query skips the rows-affected 3, which
    // goes to the first Execute; the value 55 goes to the QueryValue. Once the queue is empty, an
    // Execute reports 0 rows and a Query no columns.
    FRec->QueueRowsAffected(3);
    FRec->QueueError(
        EDbClientError(TDbErrorKind::Statement, u"Commit failed", {{u"40001", 1205, u"deadlock"}}),
        TDbCallKind::Commit);
    // The rows-affected answer waits for an Execute, the value for a Query.
    EXPECT_EQ(db.Execute(u"UPDATE t SET a = 1"), 3);
    EXPECT_EQ(db.QueryValue(u"SELECT @@spid").AsInteger(), 55);
    EXPECT_EQ(db.Execute(u"UPDATE t SET a = 2"), 0) << "nothing left: 0 rows";
    EXPECT_EQ(db.Query(u"SELECT 1").Columns.size(), 0u);
    db.BeginTransaction();
    try {
        db.Commit();
        FAIL() << "committed";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.NativeCode(), 1205);
    }
    // The error queued for Commit is thrown by the commit, and the transaction is over afterwards.
    EXPECT_FALSE(db.InTransaction()) << "a failed commit ends the transaction";
}

TEST_F(Recording, StandingAnswersAndResponders) {
    TRecordingDbClient db(FRec);
    db.Open(FParams);
    // A standing answer matches a text fragment in any letter case, such as "@@SPID" against
    // "@@spid" or "FROM dbo.Accounts" against "from DBO.ACCOUNTS", and answers every matching
    // call.
    FRec->Answer(u"@@SPID", TDbReply::Value(Variant(int32_t(77))));
    // Newest first: the responder is asked before the standing answer.
    FRec->AnswerWith([](const TDbRecordedCall& call) -> std::optional<TDbReply> {
        if (call.Kind == TDbCallKind::Query && call.Sql.find(u"@@trancount") != String::npos)
            return TDbReply::Value(Variant(int32_t(call.InTransaction ? 1 : 0)));
        // Returning nullopt passes the call on to the older standing answers.
        return std::nullopt;
    });
    EXPECT_EQ(db.QueryValue(u"SELECT @@trancount").AsInteger(), 0);
    db.BeginTransaction();
    EXPECT_EQ(db.QueryValue(u"SELECT @@trancount").AsInteger(), 1);
    EXPECT_EQ(db.QueryValue(u"SELECT @@spid").AsInteger(), 77);
    TDbResult result;
    result.Columns = {{u"Number", TDbDataType::String, 20}};
    result.Rows = {{Variant(String(u"1000"))}, {Variant(String(u"2000"))}};
    FRec->Answer(u"FROM dbo.Accounts", TDbReply::Result(result));
    EXPECT_EQ(ResultText(db.Query(u"SELECT Number FROM dbo.Accounts")),
              "Number:String\nStr:1000\nStr:2000");
    EXPECT_EQ(ResultText(db.Query(u"select number from DBO.ACCOUNTS")),
              "Number:String\nStr:1000\nStr:2000");
}

TEST_F(Recording, BrokenConnectionsFailUntilReopened) {
    TRecordingDbClient db(FRec), other(FRec);
    db.Open(FParams);
    other.Open(FParams);
    db.BeginTransaction();
    // Every open client of the recording breaks; later calls throw a broken-connection error with
    // SQLSTATE 08S01.
    FRec->BreakConnections();
    EXPECT_TRUE(db.IsBroken());
    EXPECT_TRUE(other.IsBroken());
    try {
        db.Execute(u"SELECT 1");
        FAIL() << "ran";
    } catch (const EDbClientError& e) {
        EXPECT_TRUE(e.IsConnectionBroken());
        EXPECT_EQ(ToUtf8(e.SqlState()), "08S01");
    }
    // Commit fails on the broken connection, yet it still ends the transaction.
    EXPECT_THROW(db.Commit(), EDbClientError);
    EXPECT_FALSE(db.InTransaction());
    db.Close();
    // Reopening repairs only this client; the other one stays broken.
    db.Open(FParams);
    EXPECT_FALSE(db.IsBroken());
    EXPECT_TRUE(other.IsBroken());
    // A scripted broken-connection error breaks the connection too.
    FRec->QueueError(
        EDbClientError(TDbErrorKind::BrokenConnection, u"Execute", {{u"08S01", 0, u"gone"}}));
    EXPECT_THROW(db.Execute(u"SELECT 2"), EDbClientError);
    EXPECT_TRUE(db.IsBroken());
}

TEST_F(Recording, RefusedConnectsAndMisuse) {
    TRecordingDbClient db(FRec);
    // Only the next Open fails, with ConnectFailed and a message without the password; the Open
    // after it succeeds.
    FRec->RefuseConnects(1);
    try {
        db.Open(FParams);
        FAIL() << "opened";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::ConnectFailed);
        EXPECT_EQ(std::string(e.what()).find("pw"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(db.Connected());
    // Misuse throws as well: Execute before a successful Open, Commit without a transaction, and a
    // second BeginTransaction inside one.
    EXPECT_THROW(db.Execute(u"SELECT 1"), EDbClientError);
    db.Open(FParams);
    EXPECT_THROW(db.Commit(), EDbClientError);
    db.BeginTransaction();
    EXPECT_THROW(db.BeginTransaction(), EDbClientError);
}

} // namespace
} // namespace tesvora
