/*
 * Tests the invoice export line built by WriteInvoiceLine: each optional column, how names are
 * joined and cut, date forms, amount rounding and decimals, logging of bad input, and running
 * beside the bookkeeping export. Invoice fills an object on the fixture's heap, and OneLine drives
 * SetInvoiceVars, OpenInvoiceFile, WriteInvoiceHeader, WriteInvoiceLine, WriteInvoiceFooter and
 * CloseInvoiceFile in order and then returns the content of out/DB051114.DAT. Each case builds a
 * fresh object, and the file holds only the latest run's line.
 */
#include "ExportFixture.h"

#include "export/InvoiceLine.h"

namespace tesvora::testing {
namespace {

class InvoiceLineTest : public ExportTest {
protected:
    // Sets every field the default line shows, so each case below only has to change the fields it
    // tests.
    TInvoiceAndCustomerExport& Invoice() {
        auto& xp = NewInvoice();
        xp.FBillNumber = 12;
        xp.FInvoiceNumber = 4711;
        xp.FAmount = Currency::Parse("1234.5").Raw();
        SetText(xp.FFirstName, u"Anna");
        SetText(xp.FLastName, u"Berg");
        const char16_t* texts[] = {u"T1", u"T2", u"T3", u"T4", u"T5", u"T6", u"T7"};
        SetText(xp.FDebtorText1, texts[0]);
        SetText(xp.FDebtorText2, texts[1]);
        SetText(xp.FDebtorText3, texts[2]);
        SetText(xp.FDebtorText4, texts[3]);
        SetText(xp.FDebtorText5, texts[4]);
        SetText(xp.FDebtorText6, texts[5]);
        SetText(xp.FDebtorText7, texts[6]);
        SetText(xp.FDebtorText6Alt, u"T6alt");
        SetText(xp.FTailText, u"tail");
        xp.FTailNumber = 99;
        return xp;
    }

    std::string OneLine(TInvoiceAndCustomerExport& xp) {
        EXPECT_TRUE(SetInvoiceVars(RefVariable(&xp), 0));
        EXPECT_TRUE(OpenInvoiceFile(Ref(&xp)));
        // Header, footer and close are given reference 0 and must still succeed.
        EXPECT_TRUE(WriteInvoiceHeader(0));
        EXPECT_TRUE(WriteInvoiceLine(Ref(&xp)));
        EXPECT_TRUE(WriteInvoiceFooter(0));
        EXPECT_TRUE(CloseInvoiceFile(0));
        return Out("out/DB051114.DAT");
    }
};

// The fixed columns are date, bill number 12, an empty optional number, kind D, amount 1234.50,
// the joined name and T1 to T7; the closing quote of T7 is left out so that cases can append
// further columns.
constexpr const char* Base = "\"05.11.14\",\"12\",\"\",\"D\",\"1234.50\",\"Anna Berg\",\"T1\","
                             "\"T2\",\"T3\",\"T4\",\"T5\",\"T6\",\"T7";

TEST_F(InvoiceLineTest, LineLayouts) {
    const std::string base = Base;
    struct Case {
        const char* Label;
        void (*Setup)(TInvoiceAndCustomerExport&, THostHeap&);
        std::string Line;
    } cases[] = {
        {"all optional columns off", [](auto&, auto&) {}, base + "\",\"tail\",\"99\"\r\n"},
        {"invoice number, optional number, kind K",
         [](auto& x, auto&) {
             // FUseInvoiceNumber puts 4711 in place of the bill number 12; FOptionalNumber fills
             // the empty third column, and FKindIsK turns D into K.
             x.FUseInvoiceNumber = 1;
             x.FOptionalNumber = 17;
             x.FKindIsK = 1;
         },
         "\"05.11.14\",\"4711\",\"17\",\"K\",\"1234.50\",\"Anna Berg\",\"T1\",\"T2\",\"T3\",\"T4\","
         "\"T5\",\"T6\",\"T7\",\"tail\",\"99\"\r\n"},
        {"commas allowed", [](auto& x, auto&) { x.FAllowCommasInExport = 1; },
         "\"05.11.14\",\"12\",\"\",\"D\",\"1234.50\",\"Berg, Anna\",\"T1\",\"T2\",\"T3\",\"T4\","
         "\"T5\",\"T6\",\"T7\",\"tail\",\"99\"\r\n"},
        {"alternate text 6, empty tail text",
         [](auto& x, auto&) {
             // FUseAlternateText6 writes FDebtorText6Alt as the sixth text; an empty tail text
             // still keeps its empty column.
             x.FUseAlternateText6 = 1;
             SetText(x.FTailText, u"");
         },
         "\"05.11.14\",\"12\",\"\",\"D\",\"1234.50\",\"Anna Berg\",\"T1\",\"T2\",\"T3\",\"T4\","
         "\"T5\",\"T6alt\",\"T7\",\"\",\"99\"\r\n"},
        {"extra text from the object",
         [](auto& x, auto&) {
             // The extra text column comes after T7 and is cut to 30 characters, so 40 e's become
             // 30.
             x.FExportExtraText = 1;
             SetText(x.FExtraText, String(40, u'e'));
         },
         base + "\",\"" + std::string(30, 'e') + "\",\"tail\",\"99\"\r\n"},
        {"extra text override, cut at 30",
         [](auto& x, auto& heap) {
             // A set override wins over FExtraText and is cut to 30 as well.
             x.FExportExtraText = 1;
             SetText(x.FExtraText, u"plain");
             x.FExtraTextOverride = heap.NewText(String(35, u'o'));
         },
         base + "\",\"" + std::string(30, 'o') + "\",\"tail\",\"99\"\r\n"},
        {"damaged override count reads only 30",
         [](auto& x, auto& heap) {
             // A count far beyond the 30 units stored is not followed; only 30 units are read.
             x.FExportExtraText = 1;
             x.FExtraTextOverride = heap.NewTextWithCount(String(30, u'w'), 0x7fffffff);
         },
         base + "\",\"" + std::string(30, 'w') + "\",\"tail\",\"99\"\r\n"},
        {"hotel number and offset date",
         [](auto& x, auto&) {
             // The hotel number and then the offset date follow T7; 5 November 2014 plus 30 days
             // is written as 20141205.
             x.FExportHotelNumber = 1;
             x.FHotelNumber = 3;
             x.FExportOffsetDate = 1;
             x.FOffsetDays = 30;
         },
         base + "\",\"3\",\"20141205\",\"tail\",\"99\"\r\n"},
        {"identity number whole, flags, company form, trailing text",
         [](auto& x, auto&) {
             // The identity number is written whole, all 40 characters, unlike the 30-character
             // cut of the extra text; the unset second and fourth flag texts still keep their
             // empty columns, and the trailing text comes after the tail number.
             x.FExportCPRNumber = 1;
             SetText(x.FCPRNumber, String(40, u'9'));
             x.FExportFlags = 1;
             SetText(x.FFlagText1, u"f1");
             SetText(x.FFlagText3, u"f3");
             x.FExportCompanyForm = 1;
             SetText(x.FCompanyForm, u"AB");
             x.FExportTrailingText = 1;
             SetText(x.FTrailingText, u"end");
         },
         base + "\",\"" + std::string(40, '9') +
             "\",\"f1\",\"\",\"f3\",\"\",\"AB\",\"tail\",\"99\","
             "\"end\"\r\n"},
        {"regional dates",
         [](auto& x, auto&) {
             // With regional settings both dates take the form 2014-11-05; base.substr(9) drops
             // the opening quote and the 8-character date of Base, and the new prefix supplies the
             // quote again.
             x.FExportUseRegionalSettings = 1;
             x.FExportOffsetDate = 1;
             x.FOffsetDays = 30;
         },
         "\"2014-11-05" + base.substr(9) + "\",\"2014-12-05\",\"tail\",\"99\"\r\n"},
        {"names: 20 + 20 characters, no commas",
         [](auto& x, auto&) {
             // Without commas the name is the first name, a blank and the last name, cut to 30: 20
             // f's, the blank and 9 l's.
             SetText(x.FFirstName, String(20, u'f'));
             SetText(x.FLastName, String(20, u'l'));
         },
         "\"05.11.14\",\"12\",\"\",\"D\",\"1234.50\",\"" + std::string(20, 'f') + " " +
             std::string(9, 'l') +
             "\",\"T1\",\"T2\",\"T3\",\"T4\",\"T5\",\"T6\",\"T7\",\"tail\",\"99\"\r\n"},
        {"empty names, no commas: one blank",
         [](auto& x, auto&) {
             // Without commas, two empty names still leave the joining blank.
             SetText(x.FFirstName, u"");
             SetText(x.FLastName, u"");
         },
         "\"05.11.14\",\"12\",\"\",\"D\",\"1234.50\",\" \",\"T1\",\"T2\",\"T3\",\"T4\",\"T5\","
         "\"T6\",\"T7\",\"tail\",\"99\"\r\n"},
        {"empty names, commas allowed: empty",
         [](auto& x, auto&) {
             // With commas allowed, two empty names give an empty column, so the joiner is left
             // out; filled names come last name first, as "Berg, Anna".
             x.FAllowCommasInExport = 1;
             SetText(x.FFirstName, u"");
             SetText(x.FLastName, u"");
         },
         "\"05.11.14\",\"12\",\"\",\"D\",\"1234.50\",\"\",\"T1\",\"T2\",\"T3\",\"T4\",\"T5\","
         "\"T6\",\"T7\",\"tail\",\"99\"\r\n"},
        {"amount half away from zero",
         [](auto& x, auto&) { x.FAmount = Currency::Parse("0.125").Raw(); },
         "\"05.11.14\",\"12\",\"\",\"D\",\"0.13\",\"Anna Berg\",\"T1\",\"T2\",\"T3\",\"T4\","
         "\"T5\",\"T6\",\"T7\",\"tail\",\"99\"\r\n"},
        {"amount at the Currency limit", [](auto& x, auto&) { x.FAmount = INT64_MIN; },
         "\"05.11.14\",\"12\",\"\",\"D\",\"-922337203685477.58\",\"Anna Berg\",\"T1\",\"T2\","
         "\"T3\",\"T4\",\"T5\",\"T6\",\"T7\",\"tail\",\"99\"\r\n"},
    };
    // The invoice amount rounds 0.125 half away from zero to 0.13, where RoundToHundredths gives
    // 0.12; INT64_MIN, which is −922337203685477.5808, is written as −922337203685477.58. The heap
    // is passed so that cases can place override texts.
    for (const auto& c : cases) {
        auto& xp = Invoice();
        c.Setup(xp, FHeap);
        EXPECT_EQ(OneLine(xp), c.Line) << c.Label;
    }
    // None of the layouts logs anything.
    EXPECT_TRUE(LogMessages().empty());
}

// An offset that carries the date out of the calendar still gives a line:
// the failure is logged and the date written is the one for -1.0.
TEST_F(InvoiceLineTest, OffsetDateOutOfTheCalendarIsLogged) {
    struct Case {
        int32_t OffsetDays;
        const char* Date;
        bool Logged;
    } cases[] = {{INT32_MAX, "18991229", true},
                 {INT32_MIN, "18991229", true},
                 {-1, "20141104", false},
                 {2000000, "74900829", false}};
    // Offsets of INT32_MAX and INT32_MIN days log one error each and write 18991229; −1 day gives
    // 4 November 2014, and two million days stay inside the calendar without a log.
    for (const auto& c : cases) {
        auto& xp = Invoice();
        xp.FExportOffsetDate = 1;
        xp.FOffsetDays = c.OffsetDays;
        // Counts the messages before the run, so only the ones this run adds are compared.
        const size_t logged = LogMessages().size();
        EXPECT_EQ(OneLine(xp), std::string(Base) + "\",\"" + c.Date + "\",\"tail\",\"99\"\r\n")
            << c.OffsetDays;
        const std::vector<std::string> lines = LogMessages();
        const std::vector<std::string> added(lines.begin() + static_cast<ptrdiff_t>(logged),
                                             lines.end());
        EXPECT_EQ(added, c.Logged
                             ? std::vector<std::string>{"Error in AddDate \t Date out of range"}
                             : std::vector<std::string>{})
            << c.OffsetDays;
    }
}

TEST_F(InvoiceLineTest, DecimalCommaAndCurrencyDecimals) {
    // TestSettings sets a decimal comma, and each case then changes CurrencyDecimals.
    TFormatSettings s = TestSettings(u',');
    struct Case {
        int CurrencyDecimals;
        Char DecSep;
        const char* Amount;
    } cases[] = {{2, u',', "1234,50"},
                 {2, u'.', "1234.50"},
                 {3, u',', "1234,500"},
                 {0, u',', "1235"},
                 {6, u'.', "1234.500000"}};
    for (const auto& c : cases) {
        s.CurrencyDecimals = c.CurrencyDecimals;
        // The settings apply only for this pass of the loop.
        TScopedFormatSettings scoped(s);
        auto& xp = Invoice();
        // The separator in the amount comes from the object's FDecSep, not from the settings: with
        // two decimals and '.', the line shows 1234.50 under comma settings.
        xp.FDecSep = c.DecSep;
        const std::string line = OneLine(xp);
        // The number of decimals follows CurrencyDecimals; with zero decimals, 1234.5 rounds to
        // 1235.
        EXPECT_EQ(line.substr(0, line.find("\",\"Anna")),
                  std::string("\"05.11.14\",\"12\",\"\",\"D\",\"") + c.Amount)
            << c.CurrencyDecimals;
        // InvoiceAmountZeros follows CurrencyDecimals, so three decimals give "000".
        EXPECT_EQ(exports::InvoiceAmountZeros(),
                  String(static_cast<size_t>(c.CurrencyDecimals), u'0'));
    }
}

TEST_F(InvoiceLineTest, SetInvoiceVarsSetsSeparatorAndClearsFlag) {
    auto& xp = Invoice();
    // The flag is set first, so the test can see SetInvoiceVars clear it.
    xp.FInvoiceVarsFlag = 1;
    ASSERT_TRUE(SetInvoiceVars(RefVariable(&xp), 0));
    EXPECT_EQ(xp.FInvoiceVarsFlag, 0);
    // The field separator is quote, comma and quote, which is why every column in a line is
    // quoted.
    EXPECT_EQ(Text(xp.FFieldSep), u"\",\"");
}

TEST_F(InvoiceLineTest, NoWriterAndBadObjects) {
    auto& xp = Invoice();
    // Before any OpenInvoiceFile there is no writer: a line is refused, while closing succeeds,
    // even twice, and nothing is logged.
    EXPECT_FALSE(WriteInvoiceLine(Ref(&xp)));
    EXPECT_TRUE(CloseInvoiceFile(0));
    EXPECT_TRUE(CloseInvoiceFile(0));
    EXPECT_TRUE(LogMessages().empty());

    ASSERT_TRUE(SetInvoiceVars(RefVariable(&xp), 0));
    ASSERT_TRUE(OpenInvoiceFile(Ref(&xp)));
    ASSERT_TRUE(WriteInvoiceLine(Ref(&xp)));
    xp.FExportExtraText = 1;
    // An override with count −3 stops the second line partway, so the output ends with Base and no
    // line end after the first full line.
    xp.FExtraTextOverride = FHeap.NewTextWithCount(u"x", -3);
    EXPECT_FALSE(WriteInvoiceLine(Ref(&xp))); // partly written
    EXPECT_FALSE(WriteInvoiceLine(0));
    // A variable holding reference 0 makes SetInvoiceVars fail and log the reason.
    EXPECT_FALSE(SetInvoiceVars(FHeap.NewVariable(0), 0));
    ASSERT_TRUE(CloseInvoiceFile(0));
    EXPECT_EQ(Out("out/DB051114.DAT"), std::string(Base) + "\",\"tail\",\"99\"\r\n" + Base);
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{
                  "Error \t Cannot write Navision Invoice Line. - Text reference with a negative "
                  "length",
                  "Error \t Cannot write Navision Invoice Line. - No export object (reference 0)",
                  "Error \t Cannot set InvoiceVars for Navision. - No export object (reference "
                  "0)"}));
}

TEST_F(InvoiceLineTest, BothFamiliesOpenAtOnce) {
    auto& inv = Invoice();
    auto& bk = NewBookKeeping();
    // SetAccount fills the values that appear in the journal line: code, account, text and the two
    // amounts.
    SetAccount(bk, u"100", u"1010", u"Room", "10", "2");
    ASSERT_TRUE(SetBookKeepingVars(RefVariable(&bk), 0));
    ASSERT_TRUE(SetInvoiceVars(RefVariable(&inv), 0));
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&bk)));
    ASSERT_TRUE(OpenInvoiceFile(Ref(&inv)));
    // Lines of the two kinds are interleaved, and closing the invoice file between them leaves the
    // bookkeeping writer open for its second line.
    ASSERT_TRUE(WriteInvoiceLine(Ref(&inv)));
    ASSERT_TRUE(WriteBookKeepingLine(Ref(&bk)));
    ASSERT_TRUE(WriteInvoiceLine(Ref(&inv)));
    ASSERT_TRUE(CloseInvoiceFile(0));
    ASSERT_TRUE(WriteBookKeepingLine(Ref(&bk)));
    ASSERT_TRUE(CloseBookKeepingFile(0));
    const std::string debtor = std::string(Base) + "\",\"tail\",\"99\"\r\n";
    EXPECT_EQ(Out("out/DB051114.DAT"), debtor + debtor);
    // Here the journal line has six columns, without the hotel column that the tests with
    // FSumPerHotel show.
    const std::string journal = "\"05.11.14\",\"100\",\"1010\",\"Room\",\"10.00\",\"2.00\"\r\n";
    EXPECT_EQ(Out("out/BR051114.DAT"), journal + journal);
}

TEST_F(InvoiceLineTest, SplitModeUsesTheInvoiceHotelNumber) {
    auto& xp = Invoice();
    xp.FDominoFileSplitter = xp.FSumPerHotel = 1;
    ASSERT_TRUE(SetInvoiceVars(RefVariable(&xp), 0));
    ASSERT_TRUE(OpenInvoiceFile(Ref(&xp)));
    // In split mode the invoice is routed by its FHotelNumber at each write, so changing the
    // number between lines gives two files.
    xp.FHotelNumber = 4;
    ASSERT_TRUE(WriteInvoiceLine(Ref(&xp)));
    xp.FHotelNumber = 6;
    ASSERT_TRUE(WriteInvoiceLine(Ref(&xp)));
    ASSERT_TRUE(CloseInvoiceFile(0));
    const std::string debtor = std::string(Base) + "\",\"tail\",\"99\"\r\n";
    EXPECT_EQ(Out("out/4/DB051114.DAT"), debtor);
    EXPECT_EQ(Out("out/6/DB051114.DAT"), debtor);
}

} // namespace
} // namespace tesvora::testing
