// The provider's statements and its transaction, on the recording driver.
#include "query/DataSetProvider.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/QueryTestSupport.h"
#include "query/ExtQuery.h"

namespace tesvora {
namespace {

using testing::TRecordingHotel;

// Short name for a NULL value in the case tables below.
Variant N() {
    return Variant::Null();
}

class DataSetProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Hotel.Recording().Answer(u"@@trancount", TDbReply::Value(Variant(int32_t{0})));
        Hotel.Recording().Answer(u"@@Identity", TDbReply::Value(Variant(int32_t{41})));
        Query = std::make_unique<TExtQuery>(State);
        Provider = std::make_unique<TDataSetProvider>(*Query);
        Provider->SetUpdateTableName(u"Hotel");
        // The change values below are positional in this column order: Id, A, B, Calc. Calc has no
        // flags, so it is never written or used to find a row. Only Id marks the key.
        Provider->SetColumns({{u"Id", ftAutoInc, pfInWhere | pfInKey},
                              {u"A", ftInteger, pfInUpdate},
                              {u"B", ftString, pfInUpdate | pfInWhere},
                              {u"Calc", ftInteger, 0}});
        // Clears the calls made while the query and the provider were set up, so Calls starts with
        // the provider's own work.
        Hotel.Recording().ClearCalls();
    }
    void TearDown() override {
        Provider.reset();
        Query.reset();
        TXState::Drop(State, false);
    }

    // The recorded calls from the first Begin on, one per line.
    std::string Calls() const {
        std::string out;
        for (const TDbRecordedCall& call : Hotel.Recording().Calls()) {
            // Every recorded call ending in SELECT @@trancount is left out of the listing.
            if (call.Sql.ends_with(u"SELECT @@trancount")) // liveness checks
                continue;
            out += (out.empty() ? "" : "\n") + ToUtf8(call.Line());
        }
        return out;
    }

    TRecordingHotel Hotel;
    TXState* State = TXState::Get(u"DataSetProviderTest");
    std::unique_ptr<TExtQuery> Query;
    std::unique_ptr<TDataSetProvider> Provider;
};

// Statement only builds the SQL and its parameters; nothing is sent to the driver.
TEST_F(DataSetProviderTest, StatementPerChange) {
    const struct {
        const char* Label;
        TProviderChange Change;
        const char* Sql;
        const char* Params;
    } cases[] = {
        {"insert: values only, never the auto-increment or unwritten columns",
         {ukInsert, {}, {Variant(int32_t{-1}), Variant(int32_t{5}), N(), Variant(int32_t{9})}},
         "INSERT INTO dbo.Hotel (A) VALUES (:A)",
         "A=5"},
        {"insert of nothing",
         {ukInsert, {}, {Variant(int32_t{-2}), N(), N(), N()}},
         "INSERT INTO dbo.Hotel DEFAULT VALUES",
         ""},
        {"update: the changed columns, found by the key's original value",
         {ukModify,
          {Variant(int32_t{7}), Variant(int32_t{1}), Variant(u"x"), N()},
          {Variant(int32_t{7}), Variant(int32_t{1}), Variant(u"O'Brien"), Variant(int32_t{3})}},
         "UPDATE dbo.Hotel SET B=:B WHERE Id=:OLD_Id",
         "B=O'Brien, OLD_Id=7"},
        {"update to NULL",
         {ukModify,
          {Variant(int32_t{7}), Variant(int32_t{1}), Variant(u"x"), N()},
          {Variant(int32_t{7}), N(), Variant(u"x"), N()}},
         "UPDATE dbo.Hotel SET A=:A WHERE Id=:OLD_Id",
         "A=Null, OLD_Id=7"},
        {"update of an unwritten column only: nothing to send",
         {ukModify,
          {Variant(int32_t{7}), Variant(int32_t{1}), Variant(u"x"), N()},
          {Variant(int32_t{7}), Variant(int32_t{1}), Variant(u"x"), Variant(int32_t{4})}},
         "",
         ""},
        {"delete by key",
         {ukDelete, {Variant(int32_t{8}), Variant(int32_t{1}), Variant(u"x"), N()}, {}},
         "DELETE FROM dbo.Hotel WHERE Id=:OLD_Id",
         "OLD_Id=8"},
        {"delete of a row whose key is NULL",
         {ukDelete, {N(), Variant(int32_t{1}), Variant(u"x"), N()}, {}},
         "DELETE FROM dbo.Hotel WHERE Id IS NULL",
         ""},
    };
    for (const auto& c : cases) {
        const TDataSetProvider::TStatement s = Provider->Statement(c.Change);
        const String tag = u"/*TDataSetProvider.ApplyUpdates*/ ";
        // An expected empty SQL also means no tag, because the tag is prefixed only to a statement
        // that was built.
        EXPECT_EQ(ToUtf8(s.Sql), std::string(*c.Sql ? ToUtf8(tag) : "") + c.Sql) << c.Label;
        EXPECT_EQ(testing::ParamText(s.Params), c.Params) << c.Label;
    }
}

TEST_F(DataSetProviderTest, WhereColumnsFollowTheUpdateMode) {
    // A goes from 1 to 2 and B from x to y. Only Id and B carry pfInWhere, so no mode puts A in
    // the WHERE.
    const TProviderChange change{ukModify,
                                 {Variant(int32_t{7}), Variant(int32_t{1}), Variant(u"x"), N()},
                                 {Variant(int32_t{7}), Variant(int32_t{2}), Variant(u"y"), N()}};
    const struct {
        TUpdateMode Mode;
        const char* Where;
    } cases[] = {
        {upWhereKeyOnly, " WHERE Id=:OLD_Id"},
        {upWhereChanged, " WHERE Id=:OLD_Id AND B=:OLD_B"},
        {upWhereAll, " WHERE Id=:OLD_Id AND B=:OLD_B"},
    };
    for (const auto& c : cases) {
        Provider->SetUpdateMode(c.Mode);
        const std::string sql = ToUtf8(Provider->Statement(change).Sql);
        // Everything from " WHERE" on is compared; the mode is cast to int only for the failure
        // message.
        EXPECT_EQ(sql.substr(sql.find(" WHERE")), c.Where) << int(c.Mode);
    }
}

// Each shape of change has its statement; a run of one shape reuses the
// last one, and more shapes than the provider keeps make it start afresh.
// Either way every change must get the statement of its own shape.
TEST_F(DataSetProviderTest, EveryShapeGetsItsOwnStatementAcrossManyShapes) {
    // Seven updatable columns give 127 possible SET shapes, and masks 1 to 100 go past the number
    // the provider keeps.
    constexpr int kColumns = 7;
    std::vector<TProviderColumn> columns{{u"Id", ftInteger, pfInWhere | pfInKey}};
    for (int c = 0; c < kColumns; ++c)
        columns.push_back({u"C" + Ascii(std::to_string(c)), ftInteger, pfInUpdate});
    Provider->SetColumns(columns);
    // Masks 1..100 (more shapes than are kept), then the first ones again,
    // each twice in a row.
    std::vector<int> masks;
    for (int mask = 1; mask <= 100; ++mask)
        masks.push_back(mask);
    for (int mask : {1, 1, 2, 2, 3, 100, 100, 1})
        masks.push_back(mask);
    for (int mask : masks) {
        TProviderChange change{ukModify, {Variant(int32_t{9})}, {Variant(int32_t{9})}};
        std::string set;
        for (int c = 0; c < kColumns; ++c) {
            // Bit c marks column C<c> as changed. For example, mask 5 has bits 0 and 2 set, so it
            // expects "SET C0=:C0,C2=:C2".
            const bool changed = (mask & (1 << c)) != 0;
            change.OldValues.push_back(Variant(int32_t{0}));
            change.NewValues.push_back(Variant(int32_t{changed ? 1 : 0}));
            if (changed)
                set += (set.empty() ? "" : ",") + ("C" + std::to_string(c)) + "=:C" +
                       std::to_string(c);
        }
        const std::string sql = ToUtf8(Provider->Statement(change).Sql);
        // The tag is cut off and the rest must match this mask's own column list, even right after
        // a different mask or after the kept statements were dropped.
        EXPECT_EQ(sql.substr(sql.find("UPDATE")),
                  "UPDATE dbo.Hotel SET " + set + " WHERE Id=:OLD_Id")
            << "mask " << mask;
    }
}

TEST_F(DataSetProviderTest, WithoutKeyNoRowIsTouched) {
    // With no pfInKey column, a delete has nothing to find its row by, and Statement throws rather
    // than build one.
    Provider->SetColumns({{u"A", ftInteger, pfInUpdate}});
    const TProviderChange change{ukDelete, {Variant(int32_t{1})}, {}};
    EXPECT_THROW((void)Provider->Statement(change), EDatabaseError);
}

TEST_F(DataSetProviderTest, OneTransactionAndTheIdentityOfAnInsert) {
    // Both changes succeed inside one Begin and Commit. The identity is queried right after the
    // insert and stored on that change, and the modify gets no identity.
    Hotel.Recording().Answer(u"UPDATE dbo.", TDbReply::RowsAffected(1));
    std::vector<TProviderChange> changes{
        {ukInsert, {}, {Variant(int32_t{-1}), Variant(int32_t{5}), Variant(u"n"), N()}},
        {ukModify,
         {Variant(int32_t{3}), Variant(int32_t{1}), Variant(u"x"), N()},
         {Variant(int32_t{3}), Variant(int32_t{2}), Variant(u"x"), N()}},
    };
    int reported = 0;
    // With 0 as the error limit and no failure, the result is 0 errors and the callback is never
    // called.
    EXPECT_EQ(Provider->ApplyUpdates(changes, 0,
                                     [&](const TReconcileError&) {
                                         ++reported;
                                         return raCancel;
                                     }),
              0);
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(changes[0].Applied);
    EXPECT_TRUE(changes[1].Applied);
    EXPECT_EQ(changes[0].Identity, Variant(int32_t{41}));
    EXPECT_TRUE(changes[1].Identity.IsEmpty());
    const std::string tag = "/*TDataSetProvider.ApplyUpdates*/ ";
    EXPECT_EQ(Calls(), "1: Begin\n"
                       "1: Execute " +
                           tag +
                           "INSERT INTO dbo.Hotel (A,B) VALUES (:A,:B) {A=5, B=n}\n"
                           "1: Query " +
                           tag +
                           "SELECT @@Identity\n"
                           "1: Execute " +
                           tag +
                           "UPDATE dbo.Hotel SET A=:A WHERE Id=:OLD_Id "
                           "{A=2, OLD_Id=3}\n"
                           "1: Commit");
}

TEST_F(DataSetProviderTest, FirstFailureRollsBackAndIsReported) {
    // The update finds no row: it was changed on the server since it was read.
    Hotel.Recording().Answer(u"UPDATE dbo.", TDbReply::RowsAffected(0));
    Hotel.Recording().Answer(u"DELETE FROM", TDbReply::RowsAffected(1));
    std::vector<TProviderChange> changes{
        {ukDelete, {Variant(int32_t{2}), N(), N(), N()}, {}},
        {ukModify,
         {Variant(int32_t{3}), Variant(int32_t{1}), Variant(u"x"), N()},
         {Variant(int32_t{3}), Variant(int32_t{2}), Variant(u"x"), N()}},
        {ukDelete, {Variant(int32_t{4}), N(), N(), N()}, {}},
    };
    std::vector<TReconcileError> errors;
    // The limit of 0 lets no failure pass. The modify at index 1 is reported and the transaction
    // is rolled back, so even the delete that ran first ends with Applied false, and the delete of
    // Id 4 is never sent.
    EXPECT_EQ(Provider->ApplyUpdates(changes, 0,
                                     [&](const TReconcileError& e) {
                                         errors.push_back(e);
                                         return raCancel;
                                     }),
              1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(ToUtf8(errors[0].Message), "Record not found or changed by another user");
    EXPECT_EQ(errors[0].ChangeIndex, 1);
    EXPECT_EQ(errors[0].UpdateKind, ukModify);
    for (const TProviderChange& c : changes)
        EXPECT_FALSE(c.Applied);
    const std::string calls = Calls();
    EXPECT_EQ(calls.substr(calls.rfind('\n') + 1), "1: Rollback");
    EXPECT_EQ(calls.find("OLD_Id=4"), std::string::npos) << "the apply goes no further";
}

TEST_F(DataSetProviderTest, AnyNumberOfErrorsKeepsTheRest) {
    // The queued error goes to the next statement, the insert, and carries the server's code 2627
    // and its text.
    Hotel.Recording().QueueError(
        EDbClientError(TDbErrorKind::Statement, u"Execute",
                       {{u"23000", 2627, u"Violation of PRIMARY KEY constraint"}}));
    Hotel.Recording().Answer(u"DELETE FROM", TDbReply::RowsAffected(1));
    std::vector<TProviderChange> changes{
        {ukInsert, {}, {N(), Variant(int32_t{1}), N(), N()}},
        {ukDelete, {Variant(int32_t{4}), N(), N(), N()}, {}},
    };
    std::vector<TReconcileError> errors;
    // A limit of -1 accepts any number of errors. The callback answers raSkip, so the failed
    // insert is only left unapplied, the delete still runs, and the apply ends with Commit.
    EXPECT_EQ(Provider->ApplyUpdates(changes, -1,
                                     [&](const TReconcileError& e) {
                                         errors.push_back(e);
                                         return raSkip;
                                     }),
              1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ErrorCode, 2627);
    EXPECT_NE(ToUtf8(errors[0].Message).find("Violation of PRIMARY KEY constraint"),
              std::string::npos);
    EXPECT_FALSE(changes[0].Applied);
    EXPECT_TRUE(changes[1].Applied);
    const std::string calls = Calls();
    EXPECT_EQ(calls.substr(calls.rfind('\n') + 1), "1: Commit");
}

// Changes of one statement go as one run of rows; a row that finds nothing
// or fails ends the run there, is reported as its own change, and the rows
// after it are sent after it.
TEST_F(DataSetProviderTest, ARunOfOneStatementReportsEachFailedRowAsItsOwn) {
    auto edit = [](int32_t id) {
        return TProviderChange{ukModify,
                               {Variant(id), Variant(int32_t{1}), Variant(u"x"), N()},
                               {Variant(id), Variant(int32_t{2}), Variant(u"x"), N()}};
    };
    const struct {
        // Per row the server gets: 1 found, 0 found nothing, - not counted,
        // e an error.
        const char* Outcomes;
        int MaxErrors;
        const char* Applied; // per change after the apply
        std::vector<int> Failed;
    } cases[] = {
        {"111", -1, "111", {}},
        {"101", -1, "101", {1}},
        {"e11", -1, "011", {0}},
        {"1e0", -1, "100", {1, 2}},
        // The server does not count (NOCOUNT): nothing to conclude.
        {"-1-", 0, "111", {}},
        // Up to MaxErrors failures the apply goes on and keeps the rest;
        // one more ends it there and keeps nothing.
        {"e11", 1, "011", {0}},
        {"1e0", 2, "100", {1, 2}},
        {"e0", 1, "000", {0, 1}},
        {"e", 0, "000", {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Outcomes) + " max " + std::to_string(c.MaxErrors));
        Hotel.Recording().ClearCalls();
        // Queues one reply per row in order: "e" queues an error, "-" queues -1 rows affected, and
        // a digit queues that count.
        for (const char* o = c.Outcomes; *o != 0; ++o) {
            if (*o == 'e')
                Hotel.Recording().QueueError(EDbClientError(TDbErrorKind::Statement, u"Execute",
                                                            {{u"23000", 547, u"Conflict"}}));
            else
                Hotel.Recording().QueueRowsAffected(*o == '-' ? -1 : *o - '0');
        }
        // Three modifies of the same shape, so they go as one run of a single UPDATE.
        std::vector<TProviderChange> changes{edit(1), edit(2), edit(3)};
        std::vector<int> failed;
        (void)Provider->ApplyUpdates(changes, c.MaxErrors, [&](const TReconcileError& e) {
            failed.push_back(e.ChangeIndex);
            return raSkip;
        });
        EXPECT_EQ(failed, c.Failed);
        std::string applied;
        for (const TProviderChange& change : changes)
            applied += change.Applied ? '1' : '0';
        EXPECT_EQ(applied, c.Applied);
        const std::vector<String> statements = Hotel.Recording().Statements();
        std::string sent;
        for (const String& sql : statements)
            if (sql.find(u"UPDATE dbo.Hotel") != String::npos)
                sent += "u";
        // Each row is sent exactly once, and no row is sent after the apply has ended. For
        // example, "e0" with limit 1 ends after two rows, so two UPDATEs are sent and row 3 is
        // not.
        EXPECT_EQ(sent, std::string(std::strlen(c.Outcomes), 'u'))
            << "every row is sent once, up to the apply's end";
    }
}

// With the caller's transaction open, the provider works on the savepoint Level0. The delete finds
// nothing and the limit is 0, so it rolls back to the savepoint only, returns 1 and leaves the
// outer transaction open for the test to roll back.
TEST_F(DataSetProviderTest, InsideTheCallersTransactionOnASavePoint) {
    State->BeginTrans();
    Hotel.Recording().ClearCalls();
    Hotel.Recording().Answer(u"DELETE FROM", TDbReply::RowsAffected(0));
    std::vector<TProviderChange> changes{{ukDelete, {Variant(int32_t{4}), N(), N(), N()}, {}}};
    EXPECT_EQ(Provider->ApplyUpdates(changes, 0, {}), 1);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("Save Transaction Level0"), std::string::npos) << calls;
    EXPECT_NE(calls.find("Rollback Transaction Level0"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("1: Commit"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("1: Rollback"), std::string::npos) << "the caller's transaction stays";
    EXPECT_TRUE(State->InTransaction());
    State->RollBack();
}

TEST_F(DataSetProviderTest, ReadOnlyProviderSendsNothing) {
    Provider->SetReadOnly(true);
    std::vector<TProviderChange> changes{{ukDelete, {Variant(int32_t{4}), N(), N(), N()}, {}}};
    // A read-only provider throws before it makes any call to the driver.
    EXPECT_THROW(Provider->ApplyUpdates(changes, 0, {}), EDatabaseError);
    EXPECT_EQ(Calls(), "");
}

} // namespace
} // namespace tesvora
