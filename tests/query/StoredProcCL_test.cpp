// TStoredProcCL on the recording driver (statements and answers), and the
// server-catalogue diagnostics on the embedded engine, which refuses them.
#include "query/StoredProcCL.h"

#include <gtest/gtest.h>

#include "EmbeddedEngine.h"
#include "db/DbProcess.h"
#include "db/DbUserSys.h"
#include "db/ExtStoredProc.h"
#include "db/QueryTestSupport.h"
#include "db/XState.h"
#include "query/HotelDatabaseTest.h"
#include "tools/hoteldb/HotelDatabase.h"

namespace tesvora::testing {
namespace {

class StoredProcCLTest : public ::testing::Test {
protected:
    TRecordingHotel Hotel;
    TXState* State = TXState::Get(u"StoredProcCLTest");
};

TEST_F(StoredProcCLTest, EmptyNamesAnswerFalseWithoutAQuery) {
    Hotel.Recording().ClearCalls();
    EXPECT_FALSE(TStoredProcCL::StoredProcExists(State, u""));
    EXPECT_FALSE(TStoredProcCL::CheckIfParameterExists(State, u"", u"Series"));
    EXPECT_FALSE(TStoredProcCL::CheckIfParameterExists(State, u"GetNextNumber", u""));
    EXPECT_TRUE(Hotel.Recording().Calls().empty());
}

TEST_F(StoredProcCLTest, NamesTravelAsParameters) {
    Hotel.Recording().ClearCalls();
    Hotel.Recording().QueueValue(Variant(1));
    EXPECT_TRUE(TStoredProcCL::StoredProcExists(State, u"GetNextNumber"));
    Hotel.Recording().QueueValue(Variant(0));
    EXPECT_FALSE(TStoredProcCL::CheckIfParameterExists(State, u"GetNextNumber", u"Series"));
    const auto calls = Hotel.Recording().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(ToUtf8(calls[0].Line()),
              "1: Query /*TStoredProcCL.StoredProcExists*/SELECT COUNT(*) FROM sysobjects WITH "
              "(NOLOCK) WHERE xtype = 'P' AND name = :ProcName {ProcName=GetNextNumber}");
    EXPECT_EQ(ToUtf8(calls[1].Line()),
              "1: Query /*TStoredProcCL.CheckIfParameterExists*/SELECT COUNT(*) FROM syscolumns "
              "WITH (NOLOCK) WHERE name = :ParamName\r\nAND id = (SELECT id FROM sysobjects WITH "
              "(NOLOCK) WHERE name = :ProcName) {ParamName=@Series, ProcName=GetNextNumber}");
}

// On the embedded engine the server catalogue does not exist: each
// diagnostic is refused with the engine's clear error, never answered.
class EmbeddedDiagnosticsTest : public THotelDatabaseTest {
protected:
    void SetUp() override {
        TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
        OpenHotelDatabase(u"EmbeddedDiagnosticsTest");
        // No observer allows a reconnect: a refused statement must leave the
        // state usable for the statements after it.
        State->SetReconnectAllowed(false);
    }
    static std::string Message(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return ToUtf8(ExceptionMessage(e));
        }
        return "no error";
    }
};

TEST_F(EmbeddedDiagnosticsTest, CatalogueStatementsAreRefused) {
    const std::string refused = "is not supported by the embedded engine";
    EXPECT_NE(Message([&] {
                  (void)TStoredProcCL::StoredProcExists(State, u"GetNextNumber");
              }).find("The server catalogue sysobjects " + refused),
              std::string::npos);
    EXPECT_NE(Message([&] {
                  (void)TStoredProcCL::CheckIfParameterExists(State, u"GetNextNumber", u"x");
              }).find("The server catalogue syscolumns " + refused),
              std::string::npos);
    TDbProcess process(State);
    process.SelectProcessInfo(57);
    EXPECT_EQ(Message([&] { process.Open(); }).find("An object of another database " + refused),
              0u);
    process.SelectTesvoraConnections(u"Hotel");
    EXPECT_EQ(Message([&] { process.Open(); }).find("An object of another database " + refused),
              0u);
    EXPECT_EQ(GetLastSQL(57), u""); // a diagnostic: empty, never an error
    // @@ERROR and @@SPID are the engine's own: the error status is answered.
    EXPECT_EQ(process.GetErrorStatus(State), 0);
    EXPECT_GE(process.SPId(), 51);
}

TEST_F(EmbeddedDiagnosticsTest, UnregisteredProcedureIsRefusedByName) {
    TExtStoredProc proc(u"CloseNightAudit", State);
    EXPECT_EQ(Message([&] { proc.ExecProc(); }),
              "TExtStoredProc.ExecProc Exception: Stored procedure 'dbo.CloseNightAudit' is not "
              "supported by the embedded engine\rLast SQL:");
}

} // namespace
} // namespace tesvora::testing
