// Procedure calls in the client interface: the check of a call before it
// is sent, the refusal of drivers without procedures, and the recording
// driver, which records calls and answers them from its script.
#include <gtest/gtest.h>

#include "db/driver/DbClient.h"
#include "db/driver/RecordingDbClient.h"

namespace tesvora {
namespace {

// Leaves the type Unknown and the size 0, so only the value describes the input.
TDbProcParam In(const char16_t* name, Variant value) {
    return {name, TDbParamDirection::Input, TDbDataType::Unknown, 0, std::move(value)};
}
// An output starts with an empty Variant and takes Integer unless a type is given; the call fills
// its value.
TDbProcParam Out(const char16_t* name, TDbDataType type = TDbDataType::Integer) {
    return {name, TDbParamDirection::Output, type, 0, Variant()};
}
// The return value is named "Result" and typed Integer; the parameter rules accept it only as the
// first entry.
TDbProcParam Ret() {
    return {u"Result", TDbParamDirection::ReturnValue, TDbDataType::Integer, 0, Variant()};
}

// Each name is checked with no parameters. A refusal must be a Usage error whose message quotes
// the name. Bracketed parts with blanks, up to three dotted parts and a leading '#' pass; an empty
// name, four parts, an empty part, a leading digit, ';', parentheses and an unclosed bracket are
// refused.
TEST(CheckProcCall, Names) {
    const struct {
        const char16_t* Name;
        bool Accepted;
    } cases[] = {
        {u"GetNextNumber", true},
        {u"dbo.GetNextNumber", true},
        {u"[dbo].[Get Next Number]", true},
        {u"Hotel.dbo.sp_who2", true},
        {u"#temp_proc", true},
        {u"", false},
        {u"a.b.c.d", false},
        {u"dbo.", false},
        {u"1proc", false},
        {u"proc; DROP TABLE x", false},
        {u"proc(1)", false},
        {u"[unclosed", false},
        {u"dbo..proc", false},
    };
    for (const auto& c : cases) {
        // Only a thrown EDbClientError clears the flag; any other exception leaves the loop and
        // fails the test.
        bool accepted = true;
        try {
            CheckProcCall(c.Name, {});
        } catch (const EDbClientError& e) {
            accepted = false;
            EXPECT_EQ(e.Kind(), TDbErrorKind::Usage);
            EXPECT_NE(e.Message().find(u"Stored procedure '" + String(c.Name) + u"'"),
                      String::npos);
        }
        // The name is streamed so that a failing case shows which one it was.
        EXPECT_EQ(accepted, c.Accepted) << ToUtf8(c.Name);
    }
}

// A return value must come first and appear once. An input holding an empty Variant() is refused,
// while one holding an explicit Variant::Null() is accepted.
TEST(CheckProcCall, ParameterRules) {
    EXPECT_NO_THROW(CheckProcCall(u"p", {Ret(), In(u"a", Variant(1)), Out(u"b")}));
    EXPECT_THROW(CheckProcCall(u"p", {In(u"a", Variant(1)), Ret()}), EDbClientError);
    EXPECT_THROW(CheckProcCall(u"p", {Ret(), Ret()}), EDbClientError);
    EXPECT_THROW(CheckProcCall(u"p", {In(u"a", Variant())}), EDbClientError);
    EXPECT_NO_THROW(CheckProcCall(u"p", {In(u"a", Variant::Null())}));
}

// Each test gets a fresh recording and a client already opened with HostName=srv, so every
// recorded text begins with that Open line.
class RecordedProcedures : public ::testing::Test {
protected:
    void SetUp() override { FDb.Open({{u"HostName", u"srv"}}); }

    // Shared so that the test queues answers and reads the text through the same recording that
    // the client writes to.
    std::shared_ptr<TDbRecording> FRecording = std::make_shared<TDbRecording>();
    // Must stay declared after FRecording, because members initialise in declaration order and
    // this one copies FRecording.
    TRecordingDbClient FDb{FRecording};
};

TEST_F(RecordedProcedures, CallIsRecordedAndAnsweredByName) {
    // The answer names differ in case from the parameters ("result" for Result, "NEXT" for Next),
    // so outputs are matched by name regardless of case.
    FRecording->QueueProcOutputs({{u"result", Variant(int32_t{0})}, {u"NEXT", Variant(17)}});
    TDbProcParams params{
        Ret(),
        In(u"Series", Variant(String(u"BILL"))),
        Out(u"Next"),
        {u"Counter", TDbParamDirection::InputOutput, TDbDataType::Integer, 0, Variant(5)}};
    // The call is recorded as a single line: the return value as RETURN, inputs with their values,
    // outputs as OUT, and InputOutput with both its value and OUT.
    FDb.ExecProc(u"dbo.GetNextNumber", params);
    EXPECT_EQ(ToUtf8(FRecording->Text()),
              "1: Open HostName=srv\n"
              "1: Procedure dbo.GetNextNumber {Result RETURN, Series=BILL, Next OUT, "
              "Counter=5 OUT}");
    EXPECT_EQ(params[0].Value.AsInteger(), 0);
    EXPECT_EQ(params[2].Value.AsInteger(), 17);
    // The answer has no "Counter", so this InputOutput parameter ends Null and does not keep the 5
    // it was sent with.
    EXPECT_TRUE(params[3].Value.IsNull()); // not in the answer
    // Input-only parameters keep their values after the call.
    EXPECT_EQ(params[1].Value.AsString(), u"BILL");
    // A procedure call is not listed among the executed statements.
    EXPECT_TRUE(FRecording->Statements().empty());
}

// Without a queued answer, outputs become Null. The standing answer stored under "GetNext" answers
// GetNextNumber but not Other, and it keeps answering calls after the first.
TEST_F(RecordedProcedures, WithoutAnswerOutputsAreNullAndStandingAnswersMatchTheName) {
    TDbProcParams params{Out(u"Next")};
    FDb.ExecProc(u"Other", params);
    EXPECT_TRUE(params[0].Value.IsNull());
    FRecording->Answer(u"GetNext", TDbReply::ProcOutputs({{u"Next", Variant(3)}}));
    FDb.ExecProc(u"Other", params);
    EXPECT_TRUE(params[0].Value.IsNull());
    FDb.ExecProc(u"GetNextNumber", params);
    EXPECT_EQ(params[0].Value.AsInteger(), 3);
}

// A queued error is thrown by the next call. Being a Statement error, it leaves the connection
// usable.
TEST_F(RecordedProcedures, ErrorsAndBrokenConnections) {
    FRecording->QueueError(EDbClientError(TDbErrorKind::Statement, u"ExecProc",
                                          {{u"42000", 2812, u"Could not find stored procedure"}}));
    TDbProcParams params{Out(u"Next")};
    EXPECT_THROW(FDb.ExecProc(u"Missing", params), EDbClientError);
    EXPECT_FALSE(FDb.IsBroken());
    // After this, calls fail with an error that is marked as a broken connection.
    FRecording->BreakConnections();
    try {
        FDb.ExecProc(u"GetNextNumber", params);
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        EXPECT_TRUE(e.IsConnectionBroken());
    }
    // The malformed name is refused even on a broken connection, because the call is checked
    // before it is sent.
    EXPECT_THROW(FDb.ExecProc(u"bad name", params), EDbClientError); // checked before anything
}

// A driver that overrides none of the procedure methods inherits a refusal of kind NotSupported,
// whose message names the procedure and the driver.
TEST(ProcedureCalls, DriversWithoutProceduresRefuseThem) {
    class TNoProcedures : public TDbClientConnection {
    public:
        // Supplies the "plain" that the refusal message reports.
        String DriverName() const override { return u"plain"; }
        void Open(const TDbParams&) override {}
        void Close() noexcept override {}
        bool Connected() const override { return true; }
        bool IsBroken() const override { return false; }
        int64_t Execute(StringView, const TDbStatementParams&) override { return 0; }
        std::unique_ptr<TDbCursor> OpenQuery(StringView, const TDbStatementParams&) override {
            return nullptr;
        }
        void BeginTransaction() override {}
        void Commit() override {}
        void Rollback() override {}
        bool InTransaction() const override { return false; }
    } db;
    TDbProcParams params;
    try {
        db.ExecProc(u"GetNextNumber", params);
        FAIL() << "no error";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::NotSupported);
        EXPECT_EQ(e.Message(),
                  u"Stored procedure 'GetNextNumber' is not supported by the plain driver");
    }
}

} // namespace
} // namespace tesvora
