// The replay of an export-run file: fields by the host's names, refusals of
// bad files before anything is written.
#include "ExportRun.h"

#include <sstream>

#include "export/ExportFixture.h"

namespace tesvora::testing {
namespace {

// FRoot and Out() come from ExportTest. Each run writes below FRoot/out.
class ExportRunTest : public ExportTest {
protected:
    // nlohmann::json::parse throws on malformed text. RunExport receives only the parsed tree and
    // the output folder.
    tools::TRunReport Replay(const char* run) {
        tools::TRunOptions options;
        options.OutFolder = FRoot / "out";
        return tools::RunExport(nlohmann::json::parse(run), options);
    }
};

// FSysDate 2014-11-05 yields the file name BR051114.DAT and the date field "05.11.14". FDecSep ","
// turns 10.50 into "10,50". The second line has no SumVAT and is written as "0,00". Lines end in
// CRLF. The amounts 10.50 and -10.50 sum to zero, so the single journal balances.
TEST_F(ExportRunTest, FieldsByTheirHostNames) {
    const tools::TRunReport report = Replay(R"({
      "export": { "FSysDate": "2014-11-05", "FDecSep": ",", "FEconomySystem": "esKompas",
                  "FSumPerHotel": true },
      "bookkeeping": { "lines": [
        { "Code": "100", "AccountNumber": "3010", "AccountText": "Rooms", "SumAmount": "10.50",
          "SumVAT": "1.25", "ActiveHotelNumber": 3 },
        { "Code": "900", "AccountNumber": "1910", "AccountText": "Cash", "SumAmount": "-10.50",
          "ActiveHotelNumber": 3 } ] } })");
    EXPECT_TRUE(report.Succeeded());
    EXPECT_EQ(Out("out/BR051114.DAT"),
              "\"05.11.14\",\"100\",\"3010\",\"Rooms\",\"10,50\",\"1,25\",\"3\"\r\n"
              "\"05.11.14\",\"900\",\"1910\",\"Cash\",\"-10,50\",\"0,00\",\"3\"\r\n");
    ASSERT_EQ(report.Journals.size(), 1u);
    EXPECT_EQ(report.Journals[0].Lines, 2u);
    EXPECT_TRUE(report.Journals[0].Balances());
}

// The amounts are close but not opposite. The report still lists the journal, with a nonzero Sum,
// and the whole run fails.
TEST_F(ExportRunTest, AJournalThatDoesNotBalanceFailsTheRun) {
    // Without a database the footer cannot post the difference.
    const tools::TRunReport report = Replay(R"({
      "export": { "FSysDate": "2014-11-05", "FDecSep": "." },
      "bookkeeping": { "lines": [ { "Code": "100", "SumAmount": "10.125" },
                                  { "Code": "900", "SumAmount": "-10.13" } ] } })");
    ASSERT_EQ(report.Journals.size(), 1u);
    EXPECT_EQ(report.Journals[0].Sum, Currency::Parse("-0.01"));
    EXPECT_FALSE(report.Journals[0].Balances());
    EXPECT_FALSE(report.Succeeded());
}

// Success needs both: every call true and every journal summing to zero.
TEST(RunReportTest, SuccessNeedsTrueCallsAndBalancedJournals) {
    // footerAnswer goes to the second recorded call. sum and unreadable fill the single journal,
    // and status is the expected outcome.
    struct Case {
        const char* label;
        bool footerAnswer;
        const char* sum;
        size_t unreadable;
        tools::TRunStatus status;
    };
    // The third row balances to zero yet fails, so unreadable lines count against success on their
    // own, apart from Sum.
    const Case cases[] = {
        {"all true, balanced", true, "0", 0, tools::rsSucceeded},
        {"all true, off by a hundredth", true, "-0.01", 0, tools::rsFailed},
        {"all true, a line without an amount", true, "0", 1, tools::rsFailed},
        {"a call false, balanced", false, "0", 0, tools::rsFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh report for each case, so answers from earlier rows do not carry over.
        tools::TRunReport report;
        report.Call("WriteBookKeepingLine", true);
        report.Call("WriteBookKeepingFooter", c.footerAnswer);
        tools::TJournalBalance journal;
        journal.Sum = Currency::Parse(c.sum);
        journal.Unreadable = c.unreadable;
        report.Journals.push_back(journal);
        // The line call is always true, so AllTrue follows the footer answer alone.
        EXPECT_EQ(report.AllTrue(), c.footerAnswer);
        EXPECT_EQ(report.Status(), c.status);
        EXPECT_EQ(report.Succeeded(), c.status == tools::rsSucceeded);
    }
}

// A call made once shows its answer; repeated calls show their counts.
TEST(RunReportTest, CallsArePrintedWithTheirAnswers) {
    tools::TRunReport report;
    report.Call("OpenBookKeepingFile", true);
    report.Call("WriteBookKeepingLine", true);
    report.Call("WriteBookKeepingLine", false);
    report.Call("WriteBookKeepingLine", true);
    report.Call("CloseBookKeepingFile", false);
    std::ostringstream out;
    tools::PrintReport(report, out);
    // A substring match, because the printed report holds more than the call list. The full text
    // is shown when the match fails.
    EXPECT_NE(out.str().find("Calls:\n"
                             "  OpenBookKeepingFile: true\n"
                             "  WriteBookKeepingLine x3: 2 true, 1 false\n"
                             "  CloseBookKeepingFile: false\n"),
              std::string::npos)
        << out.str();
}

// Each case must throw, and FRoot/out must still be absent, so validation finishes before the
// output folder is created.
TEST_F(ExportRunTest, BadFilesAreRefusedBeforeWriting) {
    struct Case {
        const char* run;
        const char* message;
    };
    // The cases cover an unknown section, a run with no work section, a misspelt field, an amount
    // with five decimals, a two-character separator, an unknown accounting system, 30 February and
    // a fractional bill number.
    const Case cases[] = {
        {R"({"bookkeeping": {}, "extra": 1})", "unknown section \"extra\""},
        {R"({"export": {}})", "the run has neither a \"bookkeeping\" nor an \"invoice\" section"},
        {R"({"bookkeeping": {"lines": [{"Cdoe": "1"}]}})",
         "bookkeeping.lines[0]: unknown field \"Cdoe\""},
        {R"({"bookkeeping": {"lines": [{"SumAmount": "1.00001"}]}})",
         "field \"bookkeeping.lines[0].SumAmount\": expected an amount"},
        {R"({"export": {"FDecSep": ".."}, "bookkeeping": {}})",
         "field \"export.FDecSep\": expected one character"},
        {R"({"export": {"FEconomySystem": "esNavisionX"}, "bookkeeping": {}})",
         "field \"export.FEconomySystem\": expected an accounting system"},
        {R"({"export": {"FSysDate": "2014-02-30"}, "bookkeeping": {}})",
         "field \"export.FSysDate\": expected a date"},
        {R"({"invoice": {"lines": [{"FAmount": "1", "FBillNumber": 1.5}]}})",
         "field \"invoice.lines[0].FBillNumber\": expected a 32-bit integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        // Catching std::exception covers both JSON parse errors and refusals from the run.
        // ADD_FAILURE, unlike FAIL, lets the loop go on to the next case.
        try {
            (void)Replay(c.run);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            // Matched as a substring, so any text around the expected message is allowed.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(FRoot / "out"));
    }
}

} // namespace
} // namespace tesvora::testing
