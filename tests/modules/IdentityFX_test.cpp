// The number-series module: series names, drawing, creating and listing
// series on the embedded hotel database (whose driver carries GetNextNumber),
// and the statement texts of the number request and the setup overview.
#include "modules/IdentityFX.h"

#include <gtest/gtest.h>

#include <string>

#include "EmbeddedEngine.h"
#include "db/QueryTestSupport.h"
#include "db/XState.h"
#include "settings/SettingsTestSupport.h"
#include "util/Exceptions.h"

namespace tesvora::testing {
namespace {

// Converts a StringView to a UTF-8 std::string, so EXPECT_EQ can compare against plain char
// literals and failures print readable text.
std::string Text(StringView text) {
    return ToUtf8(text);
}

// --- names -------------------------------------------------------------------------

TEST(IdentityType, MembersInOrderWithTheirSeriesNames) {
    // A sample of members, not all of them. Each row pins a member's ordinal, its enum name and
    // its series name. Series names do not all follow the upper-case ...IDENTITY form: idtStaff
    // maps to PERSONELIDENTITY and idtCreditCard to Interface.CreditCard.SeqNo.
    const struct {
        TIdentityType Member;
        int Ordinal;
        const char* Name;
        const char* Series;
    } cases[] = {
        {idtAllotment, 0, "idtAllotment", "ALLOTMENTIDENTITY"},
        {idtBill, 1, "idtBill", "BILLIDENTITY"},
        {idtStaff, 12, "idtStaff", "PERSONELIDENTITY"},
        {idtAddress, 15, "idtAddress", "RESERVATIONADDRESSIDENTITY"},
        {idtReservation, 16, "idtReservation", "RESERVATIONIDENTITY"},
        {idtRoomline, 17, "idtRoomline", "RESERVATIONROOMLINEIDENTITY"},
        {idtCreditCard, 24, "idtCreditCard", "Interface.CreditCard.SeqNo"},
        {idtCashBoxXReportPrint, 36, "idtCashBoxXReportPrint", "CASHBOXXREPORTPRINTIDENTITY"},
    };
    for (const auto& c : cases) {
        // The member's name is streamed into the failure message, so a failing row of the table
        // can be identified.
        EXPECT_EQ(int(c.Member), c.Ordinal) << c.Name;
        EXPECT_EQ(Text(IdentityTypeName(c.Member)), c.Name);
        EXPECT_EQ(Text(IdentitySeriesName(c.Member)), c.Series);
    }
    // With idtCashBoxXReportPrint at ordinal 36 and a count of 37, that member is the last one.
    EXPECT_EQ(IdentityTypeCount, 37);
}

TEST(IdentityType, EverySeriesNameFitsItsColumnAndIsUnique) {
    // Walks every ordinal from 0 to IdentityTypeCount - 1. Each series name must fit 30
    // characters. Both the series name and the enum name must look up back to the same member, so
    // no two members can share either name.
    for (int i = 0; i < IdentityTypeCount; ++i) {
        const auto member = static_cast<TIdentityType>(i);
        EXPECT_LE(IdentitySeriesName(member).size(), 30u) << Text(IdentityTypeName(member));
        EXPECT_EQ(IdentityTypeByName(IdentitySeriesName(member)), member);
        EXPECT_EQ(IdentityTypeByName(IdentityTypeName(member)), member);
    }
}

TEST(IdentityType, NamesAreFoundWithoutRegardToCaseOrBlanks) {
    // Surrounding blanks are trimmed and case is ignored. "BILL" is only part of BILLIDENTITY and
    // finds nothing, so the lookup needs a whole name, and the empty string also finds nothing.
    EXPECT_EQ(IdentityTypeByName(u" billidentity "), idtBill);
    EXPECT_EQ(IdentityTypeByName(u"IDTFOLIO"), idtFolio);
    EXPECT_EQ(IdentityTypeByName(u"interface.creditcard.seqno"), idtCreditCard);
    EXPECT_EQ(IdentityTypeByName(u"BILL"), std::nullopt);
    EXPECT_EQ(IdentityTypeByName(u""), std::nullopt);
}

// --- statement forms, on the recording driver -------------------------------------------

class IdentityFXStatements : public ::testing::Test {
protected:
    // Recording hotel database: it keeps a list of the calls sent to it, and its replies can be
    // queued or scripted, so statements are checked without a real server.
    TRecordingHotel Hotel;
};

TEST_F(IdentityFXStatements, SelectNextByParameterCount) {
    // The parameter count is 3 for TableName, Increase and AChangeDate, plus HotelCustomerNumber
    // (4), plus LoginPkDepartment (5). SepEcoDep wins over Domino: both true still gives 5. A
    // position that is not a parameter is sent as the literal -1.
    const struct {
        bool SepEcoDep;
        bool Domino;
        int Count;
        const char* Second;
    } cases[] = {
        {false, false, 3,
         "EXEC dbo.GetNextNumber :TableName, :Increase, @Identity OUTPUT, -1, -1, :AChangeDate"},
        {false, true, 4,
         "EXEC dbo.GetNextNumber :TableName, :Increase, @Identity OUTPUT, :HotelCustomerNumber, "
         "-1, :AChangeDate"},
        {true, false, 5,
         "EXEC dbo.GetNextNumber :TableName, :Increase, @Identity OUTPUT, :HotelCustomerNumber, "
         ":LoginPkDepartment, :AChangeDate"},
        {true, true, 5,
         "EXEC dbo.GetNextNumber :TableName, :Increase, @Identity OUTPUT, :HotelCustomerNumber, "
         ":LoginPkDepartment, :AChangeDate"},
    };
    for (const auto& c : cases) {
        // A fresh query for each case, so the text of one case cannot carry into the next.
        TIdentityFX query;
        query.SelectNext(c.SepEcoDep, c.Domino);
        EXPECT_EQ(query.NextParamCount(), c.Count);
        // The batch declares an output variable, executes the procedure into it and selects it, so
        // the drawn number comes back as a one-row result. The lines are joined by \r\n.
        EXPECT_EQ(Text(query.CommandText()),
                  "/*TStringListFX.GetNextNumber*/DECLARE @Identity INT\r\n" +
                      std::string(c.Second) + "\r\nSELECT @Identity");
    }
}

TEST_F(IdentityFXStatements, SelectIdentityIsTheSetupOverview) {
    // The expected text below has three parts joined by UNION. Bill and invoice series come from
    // IdentityInvoice and are joined on CustomerNumber. Cancellation and reservation series are
    // joined on HotelNumber, and gift certificates on CustomerNumber. All three parts keep only
    // customers of type 7 whose HotelNumber is not negative.
    TIdentityFX query;
    query.SelectIdentity({idtBill});
    const std::string fields = "SELECT IdentityFields.DBTableName,\n"
                               "  IdentityFields.IdentityField,\n"
                               "  CASE WHEN IdentityFields.HotelCustomerNumber = -1 THEN NULL "
                               "ELSE Customer.LastName END AS LastName,\n"
                               "  Customer.HotelNumber,\n"
                               "  IdentityFields.HotelCustomerNumber\n"
                               "FROM IdentityFields  WITH (NOLOCK)\n";
    const std::string hotels = "  AND Customer.CustomerTypeNumber = 7\n"
                               "  AND ISNULL(Customer.HotelNumber, 0) >= 0\n";
    std::string text = Text(query.CommandText());
    // Turns every \r\n into \n so the expected literal can be written with \n alone. After a
    // replacement the search resumes at the new \n, which cannot start another \r\n.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, "\n");
    EXPECT_EQ(text,
              "/*TIdentityFX.SelectIdentity*/SELECT IdentityInvoice.DBTableName,\n"
              "  IdentityInvoice.IdentityField,\n"
              "  CASE WHEN IdentityInvoice.HotelCustomerNumber = -1 THEN NULL ELSE "
              "Customer.LastName END AS LastName,\n"
              "  Customer.HotelNumber,\n"
              "  IdentityInvoice.HotelCustomerNumber\n"
              "FROM IdentityInvoice  WITH (NOLOCK)\n"
              "INNER JOIN Customer  WITH (NOLOCK) ON Customer.CustomerNumber = "
              "IdentityInvoice.HotelCustomerNumber\n" +
                  hotels +
                  "WHERE ((DBTableName = 'BILLIDENTITY') OR (DBTableName = 'INVOICEIDENTITY'))\n"
                  "UNION\n" +
                  fields +
                  "INNER JOIN Customer  WITH (NOLOCK) ON Customer.HotelNumber = "
                  "IdentityFields.HotelCustomerNumber\n" +
                  hotels +
                  "WHERE ((DBTableName = 'CANCELLATIONIDENTITY') OR (DBTableName = "
                  "'RESERVATIONIDENTITY'))\n"
                  "UNION\n" +
                  fields +
                  "INNER JOIN Customer  WITH (NOLOCK) ON Customer.CustomerNumber = "
                  "IdentityFields.HotelCustomerNumber\n" +
                  hotels +
                  "WHERE DBTableName = 'GIFTCERTIFICATEIDENTITY'\n"
                  "ORDER BY DBTableName, HotelCustomerNumber");
}

TEST_F(IdentityFXStatements, TheProcedureFollowsTheQuerysState) {
    // The procedure object is named GetNextNumber and owned by the query. Its state follows the
    // query's: the default state until SetState, then the state given.
    TIdentityFX query;
    EXPECT_EQ(Text(query.NextSP().ProcedureName()), "GetNextNumber");
    EXPECT_EQ(query.NextSP().Owner(), &query);
    EXPECT_EQ(query.NextSP().State(), TXState::GetDefaultState());
    TXState* state = TXState::Get(u"IdentityFXStatements");
    query.SetState(state);
    EXPECT_EQ(query.NextSP().State(), state);
    EXPECT_EQ(query.GetState(), state);
    // The query is detached from the state before the state is dropped, so the query no longer
    // refers to it.
    query.SetState(nullptr);
    TXState::Drop(state, true);
}

TEST_F(IdentityFXStatements, GetNextWithoutStateRaisesBeforeAnythingIsSent) {
    // Calls recorded by earlier steps are cleared, so the emptiness check below sees only this
    // test's traffic.
    Hotel.Recording().ClearCalls();
    try {
        (void)TIdentityFX::GetNext(idtBill, 1, 5, -1, 0, nullptr);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(Text(e.Message()),
                  "class function TIdentityFX.GetNext: AState is not assigned. In Night Audit is "
                  "has to be assigned to the nightAudit state");
    }
    // The missing state is detected before any call reaches the driver.
    EXPECT_TRUE(Hotel.Recording().Calls().empty());
}

TEST_F(IdentityFXStatements, NightAuditCallCarriesTheSeriesNameAndToday) {
    // Fixes the clock at 2014-11-05 14:03:27, so AChangeDate is sent as the day only: 20141105.
    platform::SetClockOverride([] { return platform::LocalTime{2014, 11, 5, 14, 3, 27, 0}; });
    TXState* state = TXState::Get(u"IdentityFXStatements");
    Hotel.Recording().ClearCalls();
    // The queued output Identity=77 is what NightAuditGetNextNumber returns. A null Identity
    // queued next makes GetNext raise instead of returning a number.
    Hotel.Recording().QueueProcOutputs({{u"Identity", Variant(int32_t{77})}});
    EXPECT_EQ(TIdentityFX::NightAuditGetNextNumber(state, idtCreditCard, 3, 12), 77);
    Hotel.Recording().QueueProcOutputs({{u"Identity", Variant::Null()}});
    EXPECT_THROW((void)TIdentityFX::GetNext(idtBill, 1, 12, 4, 0, state), ETesvoraException);
    std::vector<TDbRecordedCall> calls;
    // Only procedure calls are kept; any other kinds of recorded call are left out of the
    // comparison.
    for (const TDbRecordedCall& call : Hotel.Recording().Calls())
        if (call.Kind == TDbCallKind::Procedure)
            calls.push_back(call);
    ASSERT_EQ(calls.size(), 2u);
    // The credit-card call carries the series name Interface.CreditCard.SeqNo, not the enum name,
    // together with increase 3 and hotel 12.
    EXPECT_EQ(Text(calls[0].Line()),
              "1: Procedure dbo.GetNextNumber {TableName=Interface.CreditCard.SeqNo, Increase=3, "
              "Identity OUT, HotelCustomerNumber=12, LoginPkDepartment=-1, AChangeDate=20141105}");
    EXPECT_EQ(Text(calls[1].Line()),
              "1: Procedure dbo.GetNextNumber {TableName=BILLIDENTITY, Increase=1, Identity OUT, "
              "HotelCustomerNumber=12, LoginPkDepartment=-1, AChangeDate=20141105}");
    // Shared objects left by the draws are released before the state they used is dropped, in the
    // same order TearDown keeps.
    TIdentityFX::ReleaseShared();
    TXState::Drop(state, true);
    // Clears the override so later tests see the real clock.
    platform::SetClockOverride({});
}

// Another workstation creates the series between the look-up and the
// insert: the insert fails, the series is there now, and the number is drawn
// from it.
TEST_F(IdentityFXStatements, GetNextAutoCreateDrawsFromASeriesMadeAtTheSameMoment) {
    TXState* state = TXState::Get(u"IdentityFXStatements");
    int lookups = 0;
    // Scripted replies. The first lookup of IdentityFields answers 0 (series missing) and later
    // lookups answer 1. Any INSERT fails with a unique-key violation (23000 / 2627). The procedure
    // yields 41. Any other call gets the default reply.
    Hotel.Recording().AnswerWith([&](const TDbRecordedCall& call) -> std::optional<TDbReply> {
        if (call.Kind == TDbCallKind::Query && call.Sql.find(u"IdentityFields") != String::npos)
            return TDbReply::Value(Variant(int32_t{++lookups == 1 ? 0 : 1}));
        if (call.Kind == TDbCallKind::Execute && call.Sql.find(u"INSERT") != String::npos)
            return TDbReply::Error(EDbClientError(TDbErrorKind::Statement, u"Execute",
                                                  {{u"23000", 2627, u"Violation of UNIQUE KEY"}}));
        if (call.Kind == TDbCallKind::Procedure)
            return TDbReply::ProcOutputs({{u"Identity", Variant(int32_t{41})}});
        return std::nullopt;
    });
    // Sequence: look up, insert fails on the duplicate key, look up again, then draw 41. The key
    // violation is absorbed rather than raised, which the two counted lookups confirm.
    EXPECT_EQ(TIdentityFX::GetNextAutoCreate(idtBill, 5, state), 41);
    EXPECT_EQ(lookups, 2);
    TIdentityFX::ReleaseShared();
    TXState::Drop(state, true);
}

// --- on the embedded hotel database ---------------------------------------------------

std::string SeriesRow(const std::string& name, int hotel, int department, int last,
                      const std::string& changed = "2014-11-01 08:00:00") {
    // Builds one INSERT of a seed row, ending in a newline so several rows can be joined into one
    // seed script. The columns are listed as ChangeDate, DBTableName, FkDepartment,
    // HotelCustomerNumber, IdentityField, while the arguments come as name, hotel, department,
    // last.
    return "INSERT INTO dbo.IdentityFields (ChangeDate, DBTableName, FkDepartment, "
           "HotelCustomerNumber, IdentityField) VALUES ('" +
           changed + "', '" + name + "', " + std::to_string(department) + ", " +
           std::to_string(hotel) + ", " + std::to_string(last) + ");\n";
}

class IdentityFXTest : public SettingsDatabaseTest {
protected:
    void SetUp() override {
        // The engine check comes first, so no database setup runs when the embedded engine is
        // absent.
        TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
        SettingsDatabaseTest::SetUp();
    }
    void TearDown() override {
        // Tests that drop State themselves set it to nullptr, so it is not dropped twice here.
        if (State != nullptr)
            TXState::Drop(State, true);
        State = nullptr;
        TIdentityFX::ReleaseShared(); // before its states go with the pool
        SettingsDatabaseTest::TearDown();
    }
    void Open(const std::string& seed = {}) {
        // Creates the database from the seed script, then takes the state named IdentityFXTest
        // that the draws run on.
        Database(seed);
        State = TXState::Get(u"IdentityFXTest");
    }
    // The series rows: name|hotel|department|last number|changed.
    [[nodiscard]] std::string Series() const {
        // One line per row, as name|hotel|department|last|changed. Dates print day first, e.g.
        // 01-11-2014 08:00:00.
        return Rows(u"SELECT DBTableName, HotelCustomerNumber, FkDepartment, IdentityField, "
                    u"ChangeDate FROM IdentityFields ORDER BY DBTableName, HotelCustomerNumber, "
                    u"FkDepartment, ChangeDate");
    }

    TXState* State = nullptr;
};

TEST_F(IdentityFXTest, GetNextAutoCreateMakesTheMissingSeriesThenDraws) {
    // Only hotel 3 has a bill series; hotel 5 has none.
    Open(SeriesRow("BILLIDENTITY", 3, -1, 70));
    EXPECT_FALSE(TIdentityFX::IdentityExists(idtBill, 5));
    // The missing series is created and then drawn from with increase 1, giving 2; the next draw
    // gives 3. Hotel 3's row stays at 70.
    EXPECT_EQ(TIdentityFX::GetNextAutoCreate(idtBill, 5, State), 2);
    EXPECT_TRUE(TIdentityFX::IdentityExists(idtBill, 5));
    EXPECT_EQ(TIdentityFX::GetNextAutoCreate(idtBill, 5, State), 3);
    // The new row was made at 14:03:27 and dated to the day of the draw.
    EXPECT_EQ(Series(), "BILLIDENTITY|3|-1|70|01-11-2014 08:00:00\n"
                        "BILLIDENTITY|5|-1|3|05-11-2014\n");
}

TEST_F(IdentityFXTest, CreateIdentityWithoutStateInsertsOnItsOwnState) {
    Open();
    // With no state, the insert runs on the reserved state "TIdentityFX.CreateIdentity Stateless".
    // The new row is stamped with the full time, while draws stamp only the day.
    TIdentityFX::CreateIdentity(idtFolio, -1, 1000, nullptr);
    EXPECT_EQ(Series(), "FOLIOIDENTITY|-1|-1|1000|05-11-2014 14:03:27\n");
    // Its reserved state was given back: it can be had again.
    TXState* again = TXState::Get(u"TIdentityFX.CreateIdentity Stateless", nullptr, false, true);
    ASSERT_NE(again, nullptr);
    TXState::Drop(again, false);
}

TEST_F(IdentityFXTest, CreateIdentityOnAStateTakesPartInItsTransaction) {
    Open();
    State->StartTransaction(u"IdentityFXTest");
    // On a caller's state the insert joins the open transaction. Dropping with false rolls it
    // back, leaving no rows.
    TIdentityFX::CreateIdentity(idtRoom, 8, 1, State);
    TXState::Drop(State, false); // rolled back
    // Already dropped, so TearDown must not drop it again.
    State = nullptr;
    EXPECT_EQ(Series(), "");
}

TEST_F(IdentityFXTest, CreateIdentityOfAnExistingSeriesFailsAndGivesTheStateBack) {
    Open();
    TIdentityFX::CreateIdentity(idtFolio, -1, 1, nullptr);
    // The same second: the same key.
    EXPECT_THROW(TIdentityFX::CreateIdentity(idtFolio, -1, 1, nullptr), std::exception);
    // Even the failing call returned the reserved state.
    TXState* again = TXState::Get(u"TIdentityFX.CreateIdentity Stateless", nullptr, false, true);
    ASSERT_NE(again, nullptr);
    TXState::Drop(again, false);
    // The auto-create takes the series that is there.
    EXPECT_EQ(TIdentityFX::GetNextAutoCreate(idtFolio, -1, State), 2);
}

TEST_F(IdentityFXTest, IdentityExistsFiltersByNameAndHotelOnly) {
    // Bill has a series for hotel 5 only, under department 3; invoice has one for hotel 6 under
    // department -1.
    Open(SeriesRow("BILLIDENTITY", 5, 3, 10) + SeriesRow("INVOICEIDENTITY", 6, -1, 10));
    const struct {
        TIdentityType Type;
        int Hotel;
        bool Exists;
    } cases[] = {
        {idtBill, 5, true}, // a department's series counts
        {idtBill, 6, false},
        {idtInvoice, 6, true},
        {idtInvoice, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TIdentityFX::IdentityExists(c.Type, c.Hotel), c.Exists)
            << Text(IdentityTypeName(c.Type)) << " " << c.Hotel;
}

TEST_F(IdentityFXTest, NightAuditDrawsWithTheIncreaseAndSendsTheSeriesName) {
    Open(SeriesRow("Interface.CreditCard.SeqNo", -1, -1, 41) + SeriesRow("BILLIDENTITY", 5, -1, 9));
    // Credit card 41 + 1 = 42. Bill hotel 5: 9 + 10 = 19, then GetNext with increase 1 gives 20.
    // Both rows end dated with the day of the draw.
    EXPECT_EQ(TIdentityFX::NightAuditGetNextNumber(State, idtCreditCard, 1, -1), 42);
    EXPECT_EQ(TIdentityFX::NightAuditGetNextNumber(State, idtBill, 10, 5), 19);
    EXPECT_EQ(TIdentityFX::GetNext(idtBill, 1, 5, 7, 0, State), 20);
    EXPECT_EQ(Series(), "BILLIDENTITY|5|-1|20|05-11-2014\n"
                        "Interface.CreditCard.SeqNo|-1|-1|42|05-11-2014\n");
}

TEST_F(IdentityFXTest, UnknownSeriesReachesTheCallerAndChangesNothing) {
    Open(SeriesRow("BILLIDENTITY", 5, -1, 9));
    try {
        (void)TIdentityFX::GetNext(idtBill, 1, 6, -1, 0, State);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "Number series 'BILLIDENTITY' for hotel customer 6 does not exist"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Series(), "BILLIDENTITY|5|-1|9|01-11-2014 08:00:00\n");
}

TEST_F(IdentityFXTest, DrawsInsideTheCallersTransactionAreUndoneWithIt) {
    Open(SeriesRow("BILLIDENTITY", 5, -1, 9));
    State->StartTransaction(u"IdentityFXTest");
    // Drawn inside the caller's transaction. Dropping the state with false undoes the draw, so the
    // row reads 9 again.
    EXPECT_EQ(TIdentityFX::GetNext(idtBill, 1, 5, -1, 0, State), 10);
    TXState::Drop(State, false);
    State = nullptr;
    EXPECT_EQ(Series(), "BILLIDENTITY|5|-1|9|01-11-2014 08:00:00\n");
}

TEST_F(IdentityFXTest, TheStatementFormDrawsAsAQuery) {
    // Three bill series are seeded: hotel 5 / department -1 at 9, hotel 5 / department 3 at 50,
    // and hotel -1 / department -1 at 70.
    Open(SeriesRow("BILLIDENTITY", 5, -1, 9) + SeriesRow("BILLIDENTITY", 5, 3, 50) +
         SeriesRow("BILLIDENTITY", -1, -1, 70));
    const struct {
        bool SepEcoDep;
        bool Domino;
        int32_t Expected;
    } cases[] = {{true, false, 51}, {false, true, 10}, {false, false, 71}};
    for (const auto& c : cases) {
        TIdentityFX query(State);
        query.SelectNext(c.SepEcoDep, c.Domino);
        query.Params().ParamByName(u"TableName").SetAsString(u"BILLIDENTITY");
        query.Params().ParamByName(u"Increase").SetAsInteger(1);
        query.Params().ParamByName(u"AChangeDate").SetAsString(u"20141105");
        // Only the parameters that the chosen form declares are set.
        if (c.SepEcoDep || c.Domino)
            query.Params().ParamByName(u"HotelCustomerNumber").SetAsInteger(5);
        if (c.SepEcoDep)
            query.Params().ParamByName(u"LoginPkDepartment").SetAsInteger(3);
        query.Open();
        // The result's first field is the selected @Identity.
        EXPECT_EQ(query.Fields(0).AsInteger(), c.Expected) << query.NextParamCount();
        query.Close();
    }
}

TEST_F(IdentityFXTest, SeriesCSVListsTheDepartmentsOfSeparateBillSeries) {
    // Bill series for departments 12 and 3 (hotel 5), 3 (hotel 6), -1 and 0, plus an invoice
    // series for department 4. Only 3 and 12 come out: ascending, each once, with -1, 0 and the
    // invoice's 4 left out.
    const std::string series =
        SeriesRow("BILLIDENTITY", 5, 12, 1) + SeriesRow("BILLIDENTITY", 5, 3, 1) +
        SeriesRow("BILLIDENTITY", 6, 3, 1) + SeriesRow("BILLIDENTITY", 5, -1, 1) +
        SeriesRow("BILLIDENTITY", 5, 0, 1) + // no department: never listed
        SeriesRow("INVOICEIDENTITY", 5, 4, 1);
    const struct {
        const char* Label;
        std::string Settings;
        const char* Expected;
    } cases[] = {
        {"separated", SetupRow("SeparateEconomyByStaffDep", "1"), "3,12"},
        {"not separated", SetupRow("SeparateEconomyByStaffDep", "0"), ""},
        {"multi-property",
         SetupRow("SeparateEconomyByStaffDep", "1") + SetupRow("CentralBookingType", "7"), ""},
        {"other central booking",
         SetupRow("SeparateEconomyByStaffDep", "1") + SetupRow("CentralBookingType", "4"), "3,12"},
    };
    for (const auto& c : cases) {
        // Each case starts over: the state, the shared objects, the pool and the database file all
        // go before reopening with that case's settings.
        if (State != nullptr)
            TXState::Drop(State, true);
        State = nullptr;
        TIdentityFX::ReleaseShared();
        FreshPool();
        std::filesystem::remove(FDatabase.empty() ? "none" : FDatabase);
        Open(series + c.Settings);
        // "3,12" is listed when SeparateEconomyByStaffDep is 1. It is empty when the setting is 0,
        // or when CentralBookingType is 7. CentralBookingType 4 keeps the list.
        EXPECT_EQ(Text(TIdentityFX::SeriesCSV(idtInvoice)), c.Expected) << c.Label;
        // Read once: the series of the first call are the ones listed.
        Execute(u"DELETE FROM IdentityFields");
        // All series were deleted, yet the same list returns: the first result is kept until
        // ReleaseShared.
        EXPECT_EQ(Text(TIdentityFX::SeriesCSV(idtInvoice)), c.Expected) << c.Label;
    }
}

} // namespace
} // namespace tesvora::testing
