/*
 * Drives the bookkeeping export's line writer through the ExportTest fixture. Each test builds an
 * export object with NewBookKeeping and SetAccount and then calls the exported functions in order:
 * SetBookKeepingVars, OpenBookKeepingFile, WriteBookKeepingLine, CloseBookKeepingFile. The
 * functions take the object through Ref or RefVariable and return a success flag. Results are read
 * back from the written file with Out, and failures show up in LogMessages and FBoxes. Across
 * these tests the file is out/BR051114.DAT and the date 05.11.14.
 */
#include "ExportFixture.h"

#include <cmath>

#include "export/BookKeepingLine.h"

namespace tesvora::testing {
namespace {

// OneLine uses EXPECT, not ASSERT, so it still returns whatever reached the file when a step
// fails.
class BookKeepingLineTest : public ExportTest {
protected:
    // One line through the exports, the whole file as text.
    std::string OneLine(TBookKeepingExport& xp) {
        EXPECT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
        EXPECT_TRUE(OpenBookKeepingFile(Ref(&xp)));
        EXPECT_TRUE(WriteBookKeepingLine(Ref(&xp)));
        EXPECT_TRUE(CloseBookKeepingFile(0));
        return Out("out/BR051114.DAT");
    }
};

// Every case starts from the same account (100, 1010, "Room revenue", amount 1250, VAT 250). A
// Setup lambda then changes flags or fields before the line is written.
TEST_F(BookKeepingLineTest, LineLayouts) {
    struct Case {
        const char* Label;
        void (*Setup)(TBookKeepingExport&);
        const char* Line;
    } cases[] = {
        {"plain", [](TBookKeepingExport&) {},
         "\"05.11.14\",\"100\",\"1010\",\"Room revenue\",\"1250.00\",\"250.00\"\r\n"},
        {"amount includes VAT", [](TBookKeepingExport& x) { x.FIncVAT = 1; },
         "\"05.11.14\",\"100\",\"1010\",\"Room revenue\",\"1500.00\",\"250.00\"\r\n"},
        {"department and hotel",
         [](TBookKeepingExport& x) {
             // Per-department and per-hotel sums append "12" and "1" as two extra quoted columns.
             x.FSumPerDepartment = 1;
             x.FSumPerHotel = 1;
             SetText(x.Acc.ActiveDepartment, u"12");
             x.Acc.ActiveHotelNumber = 1;
         },
         "\"05.11.14\",\"100\",\"1010\",\"Room revenue\",\"1250.00\",\"250.00\",\"12\",\"1\"\r\n"},
        {"export department wins",
         [](TBookKeepingExport& x) {
             x.FSumPerDepartment = 1;
             // With the export-department flag set, ExportDepartmentNumber "E77" replaces the
             // active department "12".
             x.FUseExportDepartmentInNavisionBookkeepingExport = 1;
             SetText(x.Acc.ActiveDepartment, u"12");
             SetText(x.Acc.ExportDepartmentNumber, u"E77");
         },
         "\"05.11.14\",\"100\",\"1010\",\"Room revenue\",\"1250.00\",\"250.00\",\"E77\"\r\n"},
        {"texts cut at 30",
         [](TBookKeepingExport& x) {
             // The 40-character text is cut to its first 30 characters. The 35 'd's of the export
             // department are cut to 30 as well.
             SetText(x.Acc.AccountText, u"0123456789012345678901234567890123456789");
             SetText(x.Acc.ExportDepartmentNumber, String(35, u'd'));
             x.FUseExportDepartmentInNavisionBookkeepingExport = 1;
         },
         "\"05.11.14\",\"100\",\"1010\",\"012345678901234567890123456789\",\"1250.00\",\"250.00\","
         "\"dddddddddddddddddddddddddddddd\"\r\n"},
        {"quote left unescaped",
         [](TBookKeepingExport& x) { SetText(x.Acc.AccountText, u"Say \"hi\""); },
         "\"05.11.14\",\"100\",\"1010\",\"Say \"hi\"\",\"1250.00\",\"250.00\"\r\n"},
        {"negative amount",
         [](TBookKeepingExport& x) {
             x.Acc.SumAmount = Currency::Parse("-5").Raw();
             x.Acc.SumVAT = 0;
         },
         "\"05.11.14\",\"100\",\"1010\",\"Room revenue\",\"-5.00\",\"0.00\"\r\n"},
        {"amount rounded as binary, VAT half away from zero",
         [](TBookKeepingExport& x) {
             // The same 0.125 gives 0.12 as the amount but 0.13 as the VAT, so the two columns are
             // rounded differently.
             x.Acc.SumAmount = Currency::Parse("0.125").Raw();
             x.Acc.SumVAT = Currency::Parse("0.125").Raw();
         },
         "\"05.11.14\",\"100\",\"1010\",\"Room revenue\",\"0.12\",\"0.13\"\r\n"},
        {"regional date", [](TBookKeepingExport& x) { x.FExportUseRegionalSettings = 1; },
         "\"2014-11-05\",\"100\",\"1010\",\"Room revenue\",\"1250.00\",\"250.00\"\r\n"},
        {"decimal separator of the object", [](TBookKeepingExport& x) { x.FDecSep = u','; },
         "\"05.11.14\",\"100\",\"1010\",\"Room revenue\",\"1250,00\",\"250,00\"\r\n"},
        {"ANSI text", [](TBookKeepingExport& x) { SetText(x.Acc.AccountText, u"Caf\u00e9"); },
         "\"05.11.14\",\"100\",\"1010\",\"Caf\xe9\",\"1250.00\",\"250.00\"\r\n"},
    };
    for (const auto& c : cases) {
        auto& xp = NewBookKeeping();
        SetAccount(xp, u"100", u"1010", u"Room revenue", "1250", "250");
        c.Setup(xp);
        EXPECT_EQ(OneLine(xp), c.Line) << c.Label;
    }
    // None of these cases logs anything.
    EXPECT_TRUE(LogMessages().empty());
}

// FFieldSep is set between opening and writing. The tab then separates the base columns inside one
// quoted field, while the department and hotel columns keep their comma-quote form.
TEST_F(BookKeepingLineTest, TabSeparatorLeavesOptionalColumnsComma) {
    auto& xp = NewBookKeeping();
    SetAccount(xp, u"100", u"1010", u"Room", "1", "0");
    xp.FSumPerDepartment = 1;
    xp.FSumPerHotel = 1;
    SetText(xp.Acc.ActiveDepartment, u"12");
    xp.Acc.ActiveHotelNumber = 3;
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    SetText(xp.FFieldSep, u"\t");
    ASSERT_TRUE(WriteBookKeepingLine(Ref(&xp)));
    ASSERT_TRUE(CloseBookKeepingFile(0));
    EXPECT_EQ(Out("out/BR051114.DAT"),
              "\"05.11.14\t100\t1010\tRoom\t1.00\t0.00\",\"12\",\"3\"\r\n");
}

TEST_F(BookKeepingLineTest, DecimalCommaSystem) {
    TScopedFormatSettings comma(TestSettings(u','));
    for (Char decSep : {u'.', u','}) {
        auto& xp = NewBookKeeping();
        SetAccount(xp, u"1", u"2", u"t", "1250", "-0.125");
        xp.FDecSep = decSep;
        const std::string sep(1, static_cast<char>(decSep));
        EXPECT_EQ(OneLine(xp),
                  "\"05.11.14\",\"1\",\"2\",\"t\",\"1250" + sep + "00\",\"-0" + sep + "13\"\r\n");
    }
}

// Snapshots the raw bytes of the object. SetBookKeepingVars may change only offsets 14 to 17, and
// those must equal the four listed bytes.
TEST_F(BookKeepingLineTest, SetBookKeepingVarsChangesOnlyTheSeparator) {
    auto& xp = NewBookKeeping();
    SetAccount(xp, u"100", u"1010", u"Room", "1", "0");
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(&xp),
                                reinterpret_cast<uint8_t*>(&xp) + sizeof xp);
    ASSERT_TRUE(SetBookKeepingVars(RefVariable(&xp), 12345));
    const auto* after = reinterpret_cast<const uint8_t*>(&xp);
    for (size_t i = 0; i < sizeof xp; ++i)
        if (i < 14 || i > 17)
            ASSERT_EQ(after[i], before[i]) << "offset " << i;
    EXPECT_EQ(std::vector<uint8_t>(after + 14, after + 18),
              (std::vector<uint8_t>{3, 0x22, 0x2C, 0x22}));
}

// Without an open file, writes return false without logging. Closing returns true even when
// repeated, and no out folder is created.
TEST_F(BookKeepingLineTest, NoWriterNoLineNoLog) {
    auto& xp = NewBookKeeping();
    EXPECT_FALSE(WriteBookKeepingLine(Ref(&xp)));
    EXPECT_FALSE(WriteBookKeepingFooter(RefVariable(&xp)));
    EXPECT_TRUE(CloseBookKeepingFile(0));
    EXPECT_TRUE(CloseBookKeepingFile(0));
    EXPECT_TRUE(LogMessages().empty());
    EXPECT_FALSE(fs::exists(FRoot / "out"));
}

// A second open starts the file again, so only the "second" line remains.
TEST_F(BookKeepingLineTest, SecondOpenRewritesTheFile) {
    auto& xp = NewBookKeeping();
    SetAccount(xp, u"1", u"2", u"first", "1", "0");
    ASSERT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    ASSERT_TRUE(WriteBookKeepingLine(Ref(&xp)));
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    SetText(xp.Acc.AccountText, u"second");
    ASSERT_TRUE(WriteBookKeepingLine(Ref(&xp)));
    ASSERT_TRUE(CloseBookKeepingFile(0));
    EXPECT_EQ(Out("out/BR051114.DAT"), "\"05.11.14\",\"1\",\"2\",\"second\",\"1.00\",\"0.00\"\r\n");
}

// A plain file named out blocks the folder. Opening still returns true but shows one box naming
// the expected path, and each failed write shows another box and logs once.
TEST_F(BookKeepingLineTest, FileThatCannotBeCreated) {
    // The export folder's place is taken by a file: no folder, no file.
    std::ofstream(FRoot / "out") << "in the way";
    auto& xp = NewBookKeeping();
    SetAccount(xp, u"1", u"2", u"t", "1", "0");
    ASSERT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
    EXPECT_TRUE(OpenBookKeepingFile(Ref(&xp))); // the writer exists all the same
    ASSERT_EQ(FBoxes.size(), 1u);
    const String expectedPath = OutFolder() + u"\\BR051114.DAT";
    EXPECT_NE(FBoxes[0].find(u": " + expectedPath), String::npos) << ToUtf8(FBoxes[0]);
    EXPECT_FALSE(WriteBookKeepingLine(Ref(&xp))); // tries again: a second box
    EXPECT_EQ(FBoxes.size(), 2u);
    const auto log = LogMessages();
    ASSERT_EQ(log.size(), 1u);
    // rfind with position 0 checks that the entry begins with this text.
    EXPECT_EQ(log[0].rfind("Error \t Cannot write Navision Line. - File not open", 0), 0u)
        << log[0];
    EXPECT_TRUE(CloseBookKeepingFile(0));
}

// The date failure writes nothing. The overflow (INT64_MAX plus VAT 1 with FIncVAT set) fails
// after the text column, which leaves the partial second line. A null reference fails before any
// output.
TEST_F(BookKeepingLineTest, BadLineKeepsEarlierLinesAndLogs) {
    auto& xp = NewBookKeeping();
    SetAccount(xp, u"1", u"2", u"good", "1", "0");
    ASSERT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    ASSERT_TRUE(WriteBookKeepingLine(Ref(&xp)));
    xp.Acc.DateStamp = 1e300; // no date
    EXPECT_FALSE(WriteBookKeepingLine(Ref(&xp)));
    xp.Acc.DateStamp = EncodeDate(2014, 11, 5);
    xp.FIncVAT = 1;
    xp.Acc.SumAmount = INT64_MAX;
    xp.Acc.SumVAT = 1;
    EXPECT_FALSE(WriteBookKeepingLine(Ref(&xp))); // the sum does not fit a Currency
    EXPECT_FALSE(WriteBookKeepingLine(0));
    ASSERT_TRUE(CloseBookKeepingFile(0));
    EXPECT_EQ(Out("out/BR051114.DAT"), "\"05.11.14\",\"1\",\"2\",\"good\",\"1.00\",\"0.00\"\r\n"
                                       "\"05.11.14\",\"1\",\"2\",\"good\",\"");
    const auto log = LogMessages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "Error \t Cannot write Navision Line. - Invalid date value");
    EXPECT_EQ(log[1], "Error \t Cannot write Navision Line. - Currency value out of range");
    EXPECT_EQ(log[2], "Error \t Cannot write Navision Line. - No export object (reference 0)");
}

// A low character of ',' gives '.', and every other listed character gives ','. The high bits
// 0xABCD0000 leave the result unchanged.
TEST_F(BookKeepingLineTest, GetDecSepAndCustomerFamily) {
    struct Case {
        Char In, Out;
    } cases[] = {{u',', u'.'}, {u'.', u','}, {u' ', u','}, {u'a', u','}, {u'Z', u','}};
    for (const auto& c : cases)
        EXPECT_EQ(GetDecSep(0xABCD0000u | c.In), c.Out) << static_cast<char>(c.In);
    // The customer, header, invoice and footer entries return true for each argument tried,
    // including 0 and all bits set.
    for (uint32_t arg : {0u, 1u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(OpenCustomerFile(arg));
        EXPECT_TRUE(WriteCustomerHeader(arg));
        EXPECT_TRUE(WriteCustomerLine(arg));
        EXPECT_TRUE(WriteCustomerFooter(arg));
        EXPECT_TRUE(CloseCustomerFile(arg));
        EXPECT_TRUE(WriteBookKeepingHeader(arg));
        EXPECT_TRUE(WriteInvoiceHeader(arg));
        EXPECT_TRUE(WriteInvoiceFooter(arg));
    }
}

// A NaN system date makes the second open fail and clears the writer. The following write then
// fails without a log entry of its own, so exactly one message is logged.
TEST_F(BookKeepingLineTest, OpenFailureLeavesNoWriter) {
    auto& xp = NewBookKeeping();
    SetAccount(xp, u"1", u"2", u"t", "1", "0");
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    xp.FSysDate = std::nan("");
    EXPECT_FALSE(OpenBookKeepingFile(Ref(&xp)));
    EXPECT_EQ(exports::BookKeepingExportFile(), nullptr);
    EXPECT_FALSE(WriteBookKeepingLine(Ref(&xp)));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{
                                 "Error \t Cannot create Bookkeeping Export File for Navision. - "
                                 "Invalid date value"});
}

} // namespace
} // namespace tesvora::testing
