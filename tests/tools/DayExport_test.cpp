// The export of a day from the embedded hotel database, and the replay of
// the same postings from a run file writing the same bytes.
#include "DayExport.h"

#include <fstream>
#include <sstream>

#include "ExportRun.h"
#include "db/BaseQuery.h"
#include "export/NavisionExport.h"
#include "log/FileLog.h"
#include "prepare/PrepareFixture.h"
#include "util/TextHelpers.h"

namespace tesvora::testing {
namespace {

using tools::RunDayExport;
using tools::TDayExportOptions;

fs::path DemoFolder() {
    const char* source = std::getenv("TESVORA_SOURCE_DIR");
    return fs::path(source != nullptr ? source : ".") / "data" / "demo" / "hotel";
}

// The demo hotel: its accounts, settings and the postings and invoices of
// 5 November 2014.
std::vector<hoteldb::TSeedScript> DemoSeed() {
    return hoteldb::ReadSeedFolder(DemoFolder());
}

// The same postings and invoices as the demo database holds, for the
// replay host, with the object as the settings below make it.
const char* const DemoRun = R"({
  "export": { "FHotID": 1, "FEconomySystem": "esNavision", "FSysDate": "2014-11-05",
              "FDecSep": ".", "FSumPerDepartment": true, "FSumPerHotel": true,
              "FAllowCommasInExport": true, "FUseInvoiceNumber": true },
  "bookkeeping": { "lines": [
    { "Code": "100", "AccountNumber": "3010", "AccountText": "Room revenue", "SumAmount": "1250",
      "SumVAT": "150", "ActiveDepartment": "12", "ActiveHotelNumber": 1 },
    { "Code": "110", "AccountNumber": "3020", "AccountText": "Restaurant food",
      "SumAmount": "412.125", "SumVAT": "49.455", "ActiveDepartment": "20", "ActiveHotelNumber": 1 },
    { "Code": "120", "AccountNumber": "3030", "AccountText": "Minibar  bar and café",
      "SumAmount": "37.125", "SumVAT": "4.455", "ActiveDepartment": "20", "ActiveHotelNumber": 1 },
    { "Code": "900", "AccountNumber": "1910", "AccountText": "Cash and cards",
      "SumAmount": "-1662.125", "SumVAT": "0", "ActiveDepartment": "10", "ActiveHotelNumber": 1 },
    { "Code": "110", "AccountNumber": "3020", "AccountText": "Restaurant food",
      "SumAmount": "12.125", "SumVAT": "1.455", "ActiveDepartment": "20", "ActiveHotelNumber": 1 },
    { "Code": "900", "AccountNumber": "1910", "AccountText": "Cash and cards",
      "SumAmount": "-49.25", "SumVAT": "0", "ActiveDepartment": "10", "ActiveHotelNumber": 1 }
  ] },
  "invoice": { "lines": [
    { "FLineDate": "2014-11-05", "FBillNumber": 120, "FInvoiceNumber": 4711, "FAmount": "1662.125",
      "FFirstName": "Anna", "FLastName": "Berg", "FDebtorText1": "Storgatan 1",
      "FDebtorText2": "111 22 Stockholm", "FDebtorText3": "", "FCompanyForm": "",
      "FDebtorText7": "SE", "FHotelNumber": 1 },
    { "FLineDate": "2014-11-05", "FBillNumber": 121, "FInvoiceNumber": 4712, "FAmount": "49.25",
      "FFirstName": "Olof", "FLastName": "Lindqvist", "FDebtorText1": "Kungsgatan 7",
      "FDebtorText2": "411 19 Göteborg", "FDebtorText3": "", "FCompanyForm": "",
      "FDebtorText7": "SE", "FHotelNumber": 1 }
  ] }
})";

class DayExportTest : public PrepareTest {
protected:
    static void SetUpTestSuite() { FDatabase = new THotelDatabase(DemoSeed()); }
    static void TearDownTestSuite() {
        delete FDatabase;
        FDatabase = nullptr;
    }

    void SetUp() override {
        PrepareTest::SetUp();
        Set(hsHotelID, u"1");
        Set(hsEconomySystem, u"4");
        Set(hsExportDecimalSeparator, u"2");
        Set(hsUseBookkeepingPerDepartment, u"1");
        Set(hsExportOnDomino, u"1");
        Set(hsAllowCommaInDebtorExport, u"1");
        Set(hsUseInvoiceNumber, u"1");
        Set(hsCountryCode, u"46");
    }

    TDayExportOptions Options(const char* out = "run") const {
        TDayExportOptions options;
        options.Date = EncodeDate(2014, 11, 5);
        options.OutFolder = FRoot / out;
        return options;
    }

    static THotelDatabase* FDatabase;
};

THotelDatabase* DayExportTest::FDatabase = nullptr;

TEST_F(DayExportTest, DayOfTheDemoHotel) {
    const tools::TRunReport report = RunDayExport(Options());
    EXPECT_TRUE(report.Succeeded());
    const std::string out = ToUtf8(platform::FrameworkPath(FRoot / "run"));
    EXPECT_EQ(report.Prepared,
              (std::vector<std::string>{
                  "hotel 1 \"Hotel Name\"",
                  "accounting system esNavision, decimal separator \".\", currency \"SEK\"",
                  "VAT rates 0%, 25%, 11%, 0%, 0%, 0%",
                  "amounts include VAT: no, per department: yes, per hotel: yes, one file per "
                  "hotel: no",
                  "journal folder " + out + ", debtor folder " + out}));
    EXPECT_EQ(
        Out("run/BR051114.DAT"),
        "\"05.11.14\",\"100\",\"3010\",\"Room revenue\",\"1250.00\",\"150.00\",\"12\",\"1\"\r\n"
        "\"05.11.14\",\"110\",\"3020\",\"Restaurant food\",\"412.12\",\"49.46\",\"20\",\"1\"\r\n"
        "\"05.11.14\",\"120\",\"3030\",\"Minibar  bar and "
        "caf\xe9\",\"37.12\",\"4.46\",\"20\",\"1\"\r\n"
        "\"05.11.14\",\"900\",\"1910\",\"Cash and cards\",\"-1662.12\",\"0.00\",\"10\",\"1\"\r\n"
        "\"05.11.14\",\"110\",\"3020\",\"Restaurant food\",\"12.12\",\"1.46\",\"20\",\"1\"\r\n"
        "\"05.11.14\",\"900\",\"1910\",\"Cash and cards\",\"-49.25\",\"0.00\",\"10\",\"1\"\r\n"
        "\"05.11.14\",\"990\",\"7990\",\"Rounding "
        "differences\",\"0.01\",\"0.00\",\"10\",\"0\"\r\n");
    ASSERT_EQ(report.Journals.size(), 1u);
    EXPECT_EQ(report.Journals[0].Lines, 7u);
    EXPECT_TRUE(report.Journals[0].Balances());
    ASSERT_EQ(report.Files.size(), 2u);
    EXPECT_EQ(report.Files[1].filename(), "DB051114.DAT");
    EXPECT_EQ(Out("run/DB051114.DAT"),
              "\"05.11.14\",\"4711\",\"\",\"D\",\"1662.13\",\"Berg, Anna\",\"Storgatan 1\","
              "\"111 22 Stockholm\",\"\",\"\",\"\",\"\",\"SE\",\"\",\"0\"\r\n"
              "\"05.11.14\",\"4712\",\"\",\"D\",\"49.25\",\"Lindqvist, Olof\",\"Kungsgatan 7\","
              "\"411 19 G\xf6teborg\",\"\",\"\",\"\",\"\",\"SE\",\"\",\"0\"\r\n");
}

// The day exported from the database and the same postings replayed from a
// run file give the same files, byte for byte.
TEST_F(DayExportTest, SameBytesAsTheReplayOfTheSamePostings) {
    const tools::TRunReport day = RunDayExport(Options("run"));
    ASSERT_TRUE(day.Succeeded());
    tools::TRunOptions replayOptions;
    replayOptions.OutFolder = FRoot / "replay";
    const tools::TRunReport replay =
        tools::RunExport(nlohmann::json::parse(DemoRun), replayOptions);
    ASSERT_TRUE(replay.Succeeded());
    for (const char* file : {"BR051114.DAT", "DB051114.DAT"}) {
        SCOPED_TRACE(file);
        const std::string run = Out(std::string("run/") + file);
        EXPECT_FALSE(run.empty());
        EXPECT_EQ(run, Out(std::string("replay/") + file));
    }
}

TEST_F(DayExportTest, ADayWithoutPostingsWritesEmptyFiles) {
    TDayExportOptions options = Options();
    options.Date = EncodeDate(2014, 11, 7);
    const tools::TRunReport report = RunDayExport(options);
    EXPECT_TRUE(report.Succeeded());
    EXPECT_EQ(Out("run/BR071114.DAT"), "");
    EXPECT_EQ(Out("run/DB071114.DAT"), "");
}

// A query or a row that fails its check ends the run with its row number,
// and nothing of the run is published: the files of an earlier run stay as
// they were, and no temporary file is left, whether the failure came before
// the first line, in the middle of the journal or after the whole journal
// (an invoice row).
TEST_F(DayExportTest, AFailingQueryOrRowPublishesNothing) {
    struct Case {
        const char* label;
        const char16_t* postings;
        const char16_t* invoices;
        const char* message;
    };
    const String typo = ReplaceAll(u"AS VATAmount", u"AS VatAmnt", tools::DefaultPostingsSql());
    const String noDepartment = ReplaceAll(u"t.FK_DepartmentNumber AS TransactionDepartment,", u"",
                                           tools::DefaultPostingsSql());
    const String badVatIndex =
        ReplaceAll(u"a.VATValueNumber AS", u"'x' AS", tools::DefaultPostingsSql());
    const String badAmount =
        ReplaceAll(u"t.VATValue AS VATAmount", u"'x' AS VATAmount", tools::DefaultPostingsSql());
    const String nullAmount =
        ReplaceAll(u"t.PriceOverwrite * t.Pieces AS Amount",
                   u"CASE WHEN t.TransactionNumber > (SELECT MIN(TransactionNumber) FROM "
                   u"Transactions) THEN NULL ELSE 1 END AS Amount",
                   tools::DefaultPostingsSql());
    const String nullVat =
        ReplaceAll(u"t.VATValue AS VATAmount", u"NULL AS VATAmount", tools::DefaultPostingsSql());
    const String nullAccount = ReplaceAll(
        u"SELECT t.AccountNumber,", u"SELECT NULL AS AccountNumber,", tools::DefaultPostingsSql());
    const String unknownParameter =
        ReplaceAll(u":DayEnd", u":DayAfter", tools::DefaultPostingsSql());
    const Case cases[] = {
        {"unknown column", typo.c_str(), u"",
         "the postings query returns the unknown column \"VatAmnt\""},
        {"missing column", noDepartment.c_str(), u"",
         "the postings query lacks the column \"TransactionDepartment\""},
        {"unreadable account line", badVatIndex.c_str(), u"",
         "posting row 1 gives no account line (see the daily log); nothing was written"},
        {"unreadable amount", badAmount.c_str(), u"", "posting row 1: "},
        {"NULL amount", nullAmount.c_str(), u"",
         "posting row 2: the column \"Amount\" is NULL; nothing was written"},
        {"NULL VAT", nullVat.c_str(), u"", "posting row 1: the column \"VATAmount\" is NULL"},
        {"NULL account", nullAccount.c_str(), u"",
         "posting row 1: the column \"AccountNumber\" is NULL"},
        {"unknown parameter", unknownParameter.c_str(), u"",
         "the postings query has the parameter :DayAfter, which has no value"},
        {"invoice column", u"", u"SELECT i.BillNumber AS Bill FROM Invoices i",
         "the invoices query returns the column \"Bill\", which names no field"},
        {"invoice value", u"", u"SELECT 'x' AS FAmount", "invoice row 1, column \"FAmount\": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TDayExportOptions options = Options(c.label);
        options.PostingsSql = c.postings;
        options.InvoicesSql = c.invoices;
        // The files of an earlier run of the day.
        fs::create_directories(FRoot / c.label);
        for (const char* file : {"BR051114.DAT", "DB051114.DAT"})
            std::ofstream(FRoot / c.label / file, std::ios::binary) << "earlier " << file << "\r\n";
        try {
            (void)RunDayExport(options);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // What the process end does: writers still open would be published
        // now, with the lines written before the failing row.
        exports::UnloadLibrary({});
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(FRoot / c.label))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"BR051114.DAT", "DB051114.DAT"}));
        for (const char* file : {"BR051114.DAT", "DB051114.DAT"})
            EXPECT_EQ(Out(std::string(c.label) + "/" + file),
                      "earlier " + std::string(file) + "\r\n");
    }
}

int64_t RowCount(const char16_t* sql) {
    TBaseQuery count;
    count.SQL().SetText(sql);
    count.Open();
    return count.Fields(0).AsInteger();
}

// The export only reads: statements that are not one query are refused
// before they run, and whatever a query that passes that check changes is
// rolled back with the run.
TEST_F(DayExportTest, QueriesThatWriteChangeNothing) {
    struct Case {
        const char* label;
        const char16_t* postings;
        const char16_t* invoices;
        const char* message;
    };
    const Case cases[] = {
        {"delete", u"DELETE FROM Invoices", u"", "the postings query is not a SELECT"},
        {"update then select", u"UPDATE Accounts SET AccountText = 'x'; SELECT * FROM Accounts",
         u"", "the postings query holds more than one statement"},
        {"select then delete", u"", u"SELECT 1 AS FAmount; -- x\n DELETE FROM Invoices",
         "the invoices query holds more than one statement"},
        {"writing WITH", u"WITH gone AS (SELECT 1) DELETE FROM Invoices", u"",
         "the postings query lacks the column"},
    };
    const int64_t invoices = RowCount(u"SELECT COUNT(*) FROM Invoices");
    ASSERT_GT(invoices, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TDayExportOptions options = Options(c.label);
        options.PostingsSql = c.postings;
        options.InvoicesSql = c.invoices;
        try {
            (void)RunDayExport(options);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(RowCount(u"SELECT COUNT(*) FROM Invoices"), invoices);
        EXPECT_EQ(RowCount(u"SELECT COUNT(*) FROM Accounts WHERE AccountText = 'x'"), 0);
    }
    // Semicolons and keywords inside texts and comments are no statements.
    TDayExportOptions options = Options("quoted");
    options.PostingsSql = u"/* ; DELETE */ " + tools::DefaultPostingsSql() + u" -- ; UPDATE\n;";
    options.PostingsSql = ReplaceAll(u"t.MovedDeleted = 0", u"t.MovedDeleted = 0 AND ';x' <> 'a;'",
                                     options.PostingsSql);
    EXPECT_TRUE(RunDayExport(options).Succeeded());
}

// The demo day's postings with the first amount replaced.
String WithFirstAmount(const String& amount) {
    return ReplaceAll(u"t.PriceOverwrite * t.Pieces AS Amount",
                      u"CASE WHEN t.TransactionNumber = (SELECT MIN(TransactionNumber) FROM "
                      u"Transactions) THEN " +
                          amount + u" ELSE t.PriceOverwrite * t.Pieces END AS Amount",
                      tools::DefaultPostingsSql());
}

bool Logged(const tools::TRunReport& report, const std::string& text) {
    return std::any_of(report.LogLines.begin(), report.LogLines.end(),
                       [&](const std::string& line) { return line.find(text) != line.npos; });
}

// A difference that rounding cannot explain is posted by the footer all the
// same, but the daily log warns of it and the run fails unless the operator
// allows it; the rounding of the demo day (0.01 over six lines) does not.
TEST_F(DayExportTest, ADayThatDoesNotBalanceBeforeItsRoundingLineFails) {
    struct Case {
        const char* label;
        const char16_t* first; // the first posting's amount (1250 in the demo)
        std::optional<Currency> tolerance;
        bool allow;
        tools::TRunStatus status;
        const char* diff; // before the rounding line; "" for none reported
    };
    const Case cases[] = {
        {"rounding only", u"1250.0", std::nullopt, false, tools::rsSucceeded, ""},
        {"off by 4999.99", u"6249.99", std::nullopt, false, tools::rsUnbalanced, "4999.98"},
        {"off by 0.05", u"1250.05", std::nullopt, false, tools::rsUnbalanced, "0.04"},
        {"allowed", u"6249.99", std::nullopt, true, tools::rsSucceeded, "4999.98"},
        {"within the tolerance", u"6249.99", Currency::Parse("5000"), false, tools::rsSucceeded,
         ""},
        {"beyond the tolerance", u"1250.0", Currency::Parse("0.001"), false, tools::rsUnbalanced,
         "-0.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TDayExportOptions options = Options(c.label);
        options.PostingsSql = WithFirstAmount(c.first);
        options.Tolerance = c.tolerance;
        options.AllowUnbalanced = c.allow;
        const tools::TRunReport report = RunDayExport(options);
        EXPECT_EQ(report.Status(), c.status);
        EXPECT_EQ(report.Succeeded(), c.status == tools::rsSucceeded);
        ASSERT_EQ(report.Journals.size(), 1u);
        EXPECT_TRUE(report.Journals[0].Balances()); // the footer posted the difference
        if (*c.diff == 0) {
            EXPECT_TRUE(report.Unbalanced.empty());
            continue;
        }
        ASSERT_EQ(report.Unbalanced.size(), 1u);
        EXPECT_EQ(report.Unbalanced[0].File.filename(), "BR051114.DAT");
        EXPECT_EQ(report.Unbalanced[0].Diff, Currency::Parse(c.diff));
        std::ostringstream printed;
        tools::PrintReport(report, printed);
        EXPECT_NE(printed.str().find("BR051114.DAT does not balance before its rounding line: "
                                     "difference " +
                                     std::string(c.diff)),
                  std::string::npos)
            << printed.str();
    }
}

// The library's own warning, for the host as well: beyond half a hundredth
// per line it names the file, the difference and the tolerance.
TEST_F(DayExportTest, TheDailyLogWarnsOfADifferenceBeyondRounding) {
    TDayExportOptions options = Options();
    options.PostingsSql = WithFirstAmount(u"6249.99");
    EXPECT_TRUE(Logged(RunDayExport(options),
                       "BR051114.DAT does not balance before its rounding line: difference "
                       "4999.9800, more than the rounding tolerance 0.0300 of its 6 lines"));
    EXPECT_FALSE(Logged(RunDayExport(Options("balanced")), "does not balance"));
}

TEST_F(DayExportTest, SettingsThatCannotBeReadStopTheRun) {
    Set(hsVATValue1, u"x");
    try {
        (void)RunDayExport(Options());
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("could not be prepared from the hotel settings"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(FRoot / "run" / "BR051114.DAT"));
}

// On a terminal the count is rewritten in place; into a log it goes as
// whole lines: the first as soon as the run is long enough to be shown, then
// at most one per interval, and the last, never a carriage return.
TEST_F(DayExportTest, ProgressOfLongRuns) {
    struct Case {
        const char* label;
        size_t from;
        bool inPlace;
        const char* expected;
    };
    const Case cases[] = {
        {"terminal", 5, true,
         "\rtesvora-export: 5 postings written\rtesvora-export: 6 postings written\n"},
        {"log", 1, false,
         "tesvora-export: 1 postings written\ntesvora-export: 4 postings written\n"
         "tesvora-export: 6 postings written\n"},
        {"log from the last posting", 6, false, "tesvora-export: 6 postings written\n"},
        {"short run on a terminal", 7, true, ""},
        {"short run into a log", 7, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ostringstream progress;
        TDayExportOptions options = Options(c.label);
        options.Progress = &progress;
        options.ProgressFrom = c.from;
        options.ProgressInPlace = c.inPlace;
        // Each look at the clock is two seconds later; a line may follow
        // five seconds after the last.
        std::chrono::steady_clock::time_point now{};
        options.ProgressClock = [&] { return now += std::chrono::seconds(2); };
        options.ProgressEvery = std::chrono::seconds(5);
        (void)RunDayExport(options);
        EXPECT_EQ(progress.str(), c.expected);
    }
}

} // namespace
} // namespace tesvora::testing
