// The rounding-difference posting on the embedded hotel database.
#include "export/DiffAccountInfo.h"

#include "EmbeddedEngine.h"
#include "db/DbTestSupport.h"
#include "db/XState.h"
#include "export/ExportFixture.h"
#include "tools/hoteldb/HotelDatabase.h"

namespace tesvora::testing {
namespace {

// The fixed column list that every seeded account row uses; Account appends one VALUES tuple to
// it, so the tuple's order must follow this list.
constexpr const char* kAccountColumns =
    "INSERT INTO dbo.Accounts (AccountNumber, AccountText, AccountType, Code, "
    "ExportAccountNumber, ExportDepartmentNumber, ExportProjectCodeNumber, MarkAsDeleted) VALUES ";

// Builds one INSERT statement. text, code and deleted are wrapped in single quotes here, but
// exportNumber, department and project are pasted as they are, so callers pass "NULL" or an
// already quoted value such as "'3010'". Nothing is escaped, so a quote inside text must already
// be doubled, as in "Diff ''quoted''".
std::string Account(int number, const char* text, int type, const char* code,
                    const char* exportNumber, const char* department, const char* project,
                    const char* deleted) {
    // Each statement ends in ";\n", so several can be concatenated into one seed, as in kSales +
    // kOldRounding + kRounding.
    return std::string(kAccountColumns) + "(" + std::to_string(number) + ", '" + text + "', " +
           std::to_string(type) + ", '" + code + "', " + exportNumber + ", " + department + ", " +
           project + ", '" + deleted + "');\n";
}

// A type 1 revenue account that the Line helper books against. kRounding is the only type 7
// account that is not deleted.
const std::string kSales = Account(3010, "Sales", 1, "100", "'3010'", "NULL", "NULL", "0");
const std::string kRounding =
    Account(7990, "Rounding differences", 7, "990", "'7990'", "NULL", "NULL", "0");
// Type 7 but MarkAsDeleted '1'. Seeded ahead of kRounding, it must be passed over in favour of
// 7990; seeded alone, it leaves no usable difference account.
const std::string kOldRounding =
    Account(7900, "Old rounding", 7, "980", "'7900'", "NULL", "NULL", "1");

// Each test builds its own hotel database and points TESVORA_HOME at it, so the connection states
// that the footer and InitDiffAccountInfo open read this test's accounts.
class DiffAccountInfoTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // The skip comes after the base SetUp, so the TearDown that gtest still runs for a skipped
        // test undoes a fully set-up base.
        TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
    }

    // The base is torn down first, then the pool is refreshed and the TESVORA_HOME override
    // released. This reverses the setup order used in Database.
    void TearDown() override {
        ExportTest::TearDown();
        FreshPool();
        FHome.reset();
    }

    // A hotel database with the schema and `seed`, and the user file that
    // the connection states read.
    void Database(const std::string& seed) {
        // Lives under FRoot/db. Tests with several cases remove that folder first, so each
        // CreateHotelDatabase starts with no file.
        FDatabase = FRoot / "db" / "hotel.db";
        hoteldb::CreateHotelDatabase(FDatabase, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()),
                                     seed);
        // The user file under FRoot/home names the database, and TESVORA_HOME pointing there is
        // how the states find it.
        hoteldb::WriteUserFile(FRoot / "home", FDatabase);
        FHome.reset(); // restores the variable before it is set again
        FHome = std::make_unique<TScopedEnv>("TESVORA_HOME", (FRoot / "home").string());
        // Refreshes the pool after TESVORA_HOME changes, the same order
        // NoStateEndsTheFooterWithItsLogLine follows when it points the variable elsewhere.
        FreshPool();
    }

    // Runs statements on the database behind the framework's back.
    void Execute(const char16_t* sql) const {
        // Opens its own sqlite client on the same file, outside the pool. The result of Execute is
        // cast away, so a statement that fails goes unnoticed here.
        auto connection = OpenDbClient(
            {{u"Driver", u"sqlite"}, {u"Database", platform::FrameworkPath(FDatabase)}});
        (void)connection->Execute(sql);
    }

    // Writes one Sales line of `amount` for `hotel`. An ASSERT inside a void helper returns only
    // from the helper, so the calling test goes on after a failed write.
    void Line(TBookKeepingExport& xp, int hotel, const char* amount) {
        SetAccount(xp, u"100", u"3010", u"Sales", amount, "0");
        xp.Acc.ActiveHotelNumber = hotel;
        ASSERT_TRUE(WriteBookKeepingLine(Ref(&xp)));
    }

    // The lines of a file from the first difference-account line on.
    std::string DiffLines(const std::string& file) const {
        const std::string text = Out(file);
        // "990" is the Code column of the difference account, so the first match is on the
        // rounding line.
        const size_t at = text.find("\"990\"");
        // Backs up from the match to the start of its line. When the match is on the first line,
        // rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned. No match at
        // all gives an empty string.
        return at == std::string::npos ? std::string() : text.substr(text.rfind('\n', at) + 1);
    }

    // The reserved state is free again: it can be had (and is given back).
    static bool NightAuditStateIsFree() {
        // Asks for the reserved state and hands it back at once, so the check itself leaves the
        // state free for the next check. A null result means it could not be had.
        TXState* state = TXState::Get(u"NightAuditConnection", nullptr, false, true);
        TXState::Drop(state, false);
        return state != nullptr;
    }

    // Path of the current test's database, used by Database and Execute.
    fs::path FDatabase;
    // While this is alive, TESVORA_HOME keeps its override; resetting it restores the earlier
    // value.
    std::unique_ptr<TScopedEnv> FHome;
};

// Each 0.125 is written as 0.12, so the file's lines sum to 0.12 + 0.12 - 0.25 = -0.01. The footer
// posts 0.01 on the undeleted type 7 account to bring the file to zero. Its hotel column is "0",
// not the lines' 2.
TEST_F(DiffAccountInfoTest, RoundingExamplePostsOneCentToTheDifferenceAccount) {
    Database(kSales + kOldRounding + kRounding);
    auto& xp = NewBookKeeping();
    // FSumPerHotel without FDominoFileSplitter: every line goes into the one file
    // out/BR051114.DAT.
    xp.FSumPerHotel = 1;
    ASSERT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    Line(xp, 2, "0.125");
    Line(xp, 2, "0.125");
    Line(xp, 2, "-0.25");
    ASSERT_TRUE(WriteBookKeepingFooter(RefVariable(&xp)));
    ASSERT_TRUE(WriteBookKeepingFooter(RefVariable(&xp))); // nothing left to post
    ASSERT_TRUE(CloseBookKeepingFile(0));
    const char* sale = "\"05.11.14\",\"100\",\"3010\",\"Sales\",\"";
    EXPECT_EQ(
        Out("out/BR051114.DAT"),
        std::string(sale) + "0.12\",\"0.00\",\"2\"\r\n" + sale + "0.12\",\"0.00\",\"2\"\r\n" +
            sale + "-0.25\",\"0.00\",\"2\"\r\n" +
            "\"05.11.14\",\"990\",\"7990\",\"Rounding differences\",\"0.01\",\"0.00\",\"0\"\r\n");
    // A gap of 0.01 is within what rounding explains, so nothing is logged. Compare the 0.12 case,
    // which warns.
    EXPECT_EQ(LogMessages(), std::vector<std::string>{});
    // After the footer and the close, the reserved state has been handed back.
    EXPECT_TRUE(NightAuditStateIsFree());
}

// With the splitter, each hotel's file balances on its own. Hotel 7's 0.125 is written as 0.12, so
// its difference line is -0.12. Hotel 3's 1.235 gives -1.24. Hotel 5's 1.00 and -1.00 sum to zero,
// so no line is written.
TEST_F(DiffAccountInfoTest, SplitModePostsInEachHotelsFile) {
    Database(kSales + kRounding);
    auto& xp = NewBookKeeping();
    xp.FDominoFileSplitter = xp.FSumPerHotel = 1;
    ASSERT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    Line(xp, 7, "0.125"); // opened first
    Line(xp, 3, "1.235");
    Line(xp, 5, "1.00");
    Line(xp, 5, "-1.00"); // balances: no lookup, no line
    ASSERT_TRUE(WriteBookKeepingFooter(RefVariable(&xp)));
    ASSERT_TRUE(CloseBookKeepingFile(0));
    EXPECT_EQ(
        DiffLines("out/7/BR051114.DAT"),
        "\"05.11.14\",\"990\",\"7990\",\"Rounding differences\",\"-0.12\",\"0.00\",\"7\"\r\n");
    EXPECT_EQ(
        DiffLines("out/3/BR051114.DAT"),
        "\"05.11.14\",\"990\",\"7990\",\"Rounding differences\",\"-1.24\",\"0.00\",\"3\"\r\n");
    EXPECT_EQ(DiffLines("out/5/BR051114.DAT"), "");
}

// Both cases lack a usable type 7 account. The footer still answers true, the difference stays
// unposted, and the failure is logged without a message box.
TEST_F(DiffAccountInfoTest, NoUsableDifferenceAccountLogsAndPostsNothing) {
    const struct {
        const char* Label;
        std::string Seed;
    } cases[] = {{"no account of type 7", kSales}, {"only a deleted one", kSales + kOldRounding}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // Removing db, out and Logs per case means each case's log and output hold only its own
        // messages.
        fs::remove_all(FRoot / "db");
        fs::remove_all(FRoot / "out");
        fs::remove_all(FRoot / "Logs");
        Database(c.Seed);
        auto& xp = NewBookKeeping();
        ASSERT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
        ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
        Line(xp, 0, "0.125");
        EXPECT_TRUE(WriteBookKeepingFooter(RefVariable(&xp)));
        // With no account to post to, the unposted 0.12 is still reported by GetDiff after the
        // footer.
        EXPECT_EQ(exports::BookKeepingExportFile()->GetDiff(xp), Currency::Parse("0.12"));
        ASSERT_TRUE(CloseBookKeepingFile(0));
        EXPECT_EQ(DiffLines("out/BR051114.DAT"), "");
        // One line of 0.12 is beyond what rounding explains: the warning
        // comes first, then the failed posting.
        const auto log = LogMessages();
        // Exactly two messages per case: the balance warning, then the error about the missing
        // type 7 account.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_NE(log[0].find("BR051114.DAT does not balance before its rounding line: "
                              "difference 0.1200"),
                  std::string::npos)
            << log[0];
        EXPECT_EQ(log[1], "Error \t Cannot post decimal differences due to lack of an account of "
                          "type \"7\".");
        // This failure is only logged; no message box is shown.
        EXPECT_TRUE(FBoxes.empty());
        EXPECT_TRUE(NightAuditStateIsFree());
    }
}

// Acc after a lookup, as one line.
std::string Rendered(const TAccountInfo& acc) {
    // Joins every field of Acc into one line, so a failed comparison shows all fields at once.
    // SumAmount is turned back from its raw value and written with two decimals.
    return "ActiveAccNo=" + ToUtf8(Text(acc.ActiveAccNo)) +
           " AccountNumber=" + ToUtf8(Text(acc.AccountNumber)) +
           " AccountText=" + ToUtf8(Text(acc.AccountText)) + " Code=" + ToUtf8(Text(acc.Code)) +
           " Kostnadsstalle=" + ToUtf8(Text(acc.Kostnadsstalle)) +
           " ExportDepartmentNumber=" + ToUtf8(Text(acc.ExportDepartmentNumber)) +
           " ProjectCodeNo=" + std::to_string(acc.ProjectCodeNo) +
           " SumAmount=" + ToUtf8(Currency::FromRaw(acc.SumAmount).ToFixed(2, u'.')) +
           " SumVAT=" + std::to_string(acc.SumVAT);
}

// InitDiffAccountInfo is given -0.01, and every case expects SumAmount 0.01, so the lookup stores
// the amount with its sign flipped. When the account has no export department,
// ExportDepartmentNumber depends on the system: 110 for Kompas, the account's Code for Hogia, and
// 1 for Navision and Visma. An export department of 45 fills both Kostnadsstalle and
// ExportDepartmentNumber.
TEST_F(DiffAccountInfoTest, DepartmentAndAccountRules) {
    const struct {
        const char* Label;
        TEconomySystem System;
        std::string Seed;
        const char* Expected;
    } cases[] = {
        {"Kompas, no export department", TEconomySystem::esKompas, kRounding,
         "ActiveAccNo=7990 AccountNumber=7990 AccountText=Rounding differences Code=990 "
         "Kostnadsstalle=990 ExportDepartmentNumber=110 ProjectCodeNo=0 SumAmount=0.01 SumVAT=0"},
        {"Hogia, no export department", TEconomySystem::esHogia, kRounding,
         "ActiveAccNo=7990 AccountNumber=7990 AccountText=Rounding differences Code=990 "
         "Kostnadsstalle=990 ExportDepartmentNumber=990 ProjectCodeNo=0 SumAmount=0.01 SumVAT=0"},
        {"Navision, no export department", TEconomySystem::esNavision, kRounding,
         "ActiveAccNo=7990 AccountNumber=7990 AccountText=Rounding differences Code=990 "
         "Kostnadsstalle=990 ExportDepartmentNumber=1 ProjectCodeNo=0 SumAmount=0.01 SumVAT=0"},
        {"Visma, no export department", TEconomySystem::esVisma, kRounding,
         "ActiveAccNo=7990 AccountNumber=7990 AccountText=Rounding differences Code=990 "
         "Kostnadsstalle=990 ExportDepartmentNumber=1 ProjectCodeNo=0 SumAmount=0.01 SumVAT=0"},
        {"export department and project code, no export account", TEconomySystem::esKompas,
         Account(7991, "Diff ''quoted''", 7, "991", "NULL", "45", "12", "0"),
         "ActiveAccNo=7991 AccountNumber=7991 AccountText=Diff 'quoted' Code=991 "
         "Kostnadsstalle=45 ExportDepartmentNumber=45 ProjectCodeNo=12 SumAmount=0.01 SumVAT=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        fs::remove_all(FRoot / "db");
        // Only the database is rebuilt per case; logs are not checked here, so they are left to
        // pile up.
        Database(c.Seed);
        auto& xp = NewBookKeeping();
        xp.FEconomySystem = c.System;
        // Preset to 99 so that the expected SumVAT=0 shows the lookup resets it.
        xp.Acc.SumVAT = 99;
        // Called directly, without a file or a footer, to check only what the lookup writes into
        // Acc.
        EXPECT_TRUE(InitDiffAccountInfo(xp, Currency::Parse("-0.01")));
        EXPECT_EQ(Rendered(xp.Acc), c.Expected);
        EXPECT_TRUE(NightAuditStateIsFree());
    }
}

// The table exists when the user file is written but is dropped before the lookup, so the query
// itself fails. The result is one log line that names the table, no box, and the state handed
// back.
TEST_F(DiffAccountInfoTest, FailedQueryIsLoggedAndTheStateGivenBack) {
    Database(kRounding);
    // Dropped through a separate client, so the pooled state only sees it on its next query.
    Execute(u"DROP TABLE dbo.Accounts");
    auto& xp = NewBookKeeping();
    EXPECT_FALSE(InitDiffAccountInfo(xp, Currency::Parse("0.01")));
    const auto log = LogMessages();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("Error \t Cannot initiate DiffAccountInfo. Reason - ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("Accounts"), std::string::npos) << log[0];
    EXPECT_TRUE(FBoxes.empty());
    EXPECT_TRUE(NightAuditStateIsFree());
}

// The table is recreated without Code or the export columns. The row is found, and ActiveAccNo,
// AccountText and SumAmount (0.01 given, -0.01 stored) are set before reading Code fails. Code
// keeps "old". Unlike a failed query, this failure is both logged and shown in a box.
TEST_F(DiffAccountInfoTest, UnreadableColumnIsLoggedAndShownKeepingWhatWasSet) {
    Database("");
    Execute(u"DROP TABLE dbo.Accounts");
    Execute(u"CREATE TABLE dbo.Accounts (AccountNumber INT, AccountText VARCHAR(50), "
            u"AccountType SMALLINT, MarkAsDeleted VARCHAR(10))");
    // Values in the recreated table's column order; MarkAsDeleted '0' keeps the row eligible.
    Execute(u"INSERT INTO dbo.Accounts VALUES (7990, 'Rounding', 7, '0')");
    auto& xp = NewBookKeeping();
    // A marker value that shows whether the failed read of Code overwrote the field.
    SetText(xp.Acc.Code, u"old");
    EXPECT_FALSE(InitDiffAccountInfo(xp, Currency::Parse("0.01")));
    const std::string message = "Error \t Cannot Initiate Account Info from end module. - "
                                "ExtQuery: Field 'Code' not found";
    EXPECT_EQ(LogMessages(), std::vector<std::string>{message});
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(ToUtf8(FBoxes[0]), "Error : Cannot Initiate Account Info from end module. - "
                                 "ExtQuery: Field 'Code' not found");
    EXPECT_EQ(Text(xp.Acc.ActiveAccNo), u"7990");
    EXPECT_EQ(Text(xp.Acc.AccountText), u"Rounding");
    EXPECT_EQ(Text(xp.Acc.Code), u"old");
    EXPECT_EQ(xp.Acc.SumAmount, Currency::Parse("-0.01").Raw());
    EXPECT_TRUE(NightAuditStateIsFree());
}

// TESVORA_HOME points at a folder with no user file, so the footer cannot get a connection state
// and answers false. The second log line names the missing UserID.sys.
TEST_F(DiffAccountInfoTest, NoStateEndsTheFooterWithItsLogLine) {
    FHome.reset();
    FHome = std::make_unique<TScopedEnv>("TESVORA_HOME", (FRoot / "nowhere").string());
    FreshPool();
    auto& xp = NewBookKeeping();
    ASSERT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    Line(xp, 0, "0.125");
    EXPECT_FALSE(WriteBookKeepingFooter(RefVariable(&xp)));
    const auto log = LogMessages();
    // The single 0.125 line is written as 0.12, more than rounding explains, so the warning is
    // logged before the footer tries to post.
    ASSERT_EQ(log.size(), 2u); // the warning of a difference beyond rounding, then the failure
    EXPECT_EQ(log[0].rfind("Warning \t ", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("Error \t Cannot write Navision Footer. - ", 0), 0u) << log[1];
    EXPECT_NE(log[1].find("UserID.sys file not found"), std::string::npos) << log[1];
}

} // namespace
} // namespace tesvora::testing
