/*
 * Tests TExportFile and the exported bookkeeping calls through the ExportTest fixture. It covers
 * which hotel's file a line goes to, when a file is opened, header and footer callbacks and their
 * written flags, a blocked output folder, append versus replace, and the rounding-difference line
 * the footer posts. The bookkeeping tests call SetBookKeepingVars, OpenBookKeepingFile,
 * WriteBookKeepingLine, WriteBookKeepingFooter and CloseBookKeepingFile in that order and read the
 * shared writer through exports::BookKeepingExportFile. The other tests build a TExportFile
 * directly.
 */
#include "ExportFixture.h"

#include "export/FinancialExportCompDBX.h"
#include "util/Exceptions.h"

namespace tesvora::testing {
namespace {

class ExportFileTest : public ExportTest {
protected:
    // A stand-in for the hotel database: the difference account 7999 with
    // code D and text "Rounding", department "1".
    static bool FakeDiffAccount(TBookKeepingExport& XP, Currency diff) {
        // SumAmount takes the negated difference, so the posted line cancels it: a difference of
        // −0.01 gives a line of 0.01.
        XP.Acc.SumVAT = 0;
        XP.Acc.SumAmount = -diff.Raw();
        SetText(XP.Acc.ActiveAccNo, u"7999");
        SetText(XP.Acc.AccountText, u"Rounding");
        SetText(XP.Acc.Code, u"D");
        SetText(XP.Acc.AccountNumber, u"7999");
        SetText(XP.Acc.ExportDepartmentNumber, u"1");
        // Answering true tells the writer that an account was found; a false answer makes it skip
        // the posting, as WriteDiffsSkipsFilesWhoseLookupFails shows.
        return true;
    }

    std::string Summary(const TExportFile& writer) const {
        std::string out;
        const std::string root = ToUtf8(platform::FrameworkPath(FRoot));
        // FileList gives one entry per open file as hotel, colon and path, in opening order; the
        // root is replaced by ~ so the expectations do not depend on where the test runs.
        for (const String& entry : writer.FileList()) {
            std::string text = ToUtf8(entry);
            if (auto at = text.find(root); at != std::string::npos)
                text.replace(at, root.size(), "~");
            out += text + "\n";
        }
        return out;
    }

    void Line(TBookKeepingExport& xp, int hotel, const char* amount) {
        xp.Acc.ActiveHotelNumber = hotel;
        SetAccount(xp, u"C", u"1000", u"Sales", amount, "0");
        // An ASSERT inside a void helper returns from the helper only, not from the calling test.
        ASSERT_TRUE(WriteBookKeepingLine(Ref(&xp)));
    }
};

TEST_F(ExportFileTest, SplitModeRoutesByHotel) {
    auto& xp = NewBookKeeping();
    xp.FDominoFileSplitter = 1;
    xp.FSumPerHotel = 1;
    ASSERT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    // No file is opened before the first line, so the list is still empty.
    EXPECT_EQ(Summary(*exports::BookKeepingExportFile()), ""); // opened on first use only
    Line(xp, 3, "1");
    Line(xp, 7, "2");
    Line(xp, 3, "3");
    // A negative hotel number is sent to the files of hotel 0, yet the line's last column keeps
    // −5.
    Line(xp, -5, "4");
    EXPECT_EQ(Summary(*exports::BookKeepingExportFile()),
              "3:~\\out\\3\\BR051114.DAT\n7:~\\out\\7\\BR051114.DAT\n0:~\\out\\0\\BR051114.DAT\n");
    ASSERT_TRUE(CloseBookKeepingFile(0));
    const char* head = "\"05.11.14\",\"C\",\"1000\",\"Sales\",\"";
    EXPECT_EQ(Out("out/3/BR051114.DAT"),
              std::string(head) + "1.00\",\"0.00\",\"3\"\r\n" + head + "3.00\",\"0.00\",\"3\"\r\n");
    EXPECT_EQ(Out("out/7/BR051114.DAT"), std::string(head) + "2.00\",\"0.00\",\"7\"\r\n");
    EXPECT_EQ(Out("out/0/BR051114.DAT"), std::string(head) + "4.00\",\"0.00\",\"-5\"\r\n");
    // In split mode nothing is written at the unsplit path.
    EXPECT_FALSE(fs::exists(FRoot / "out" / "BR051114.DAT"));
}

TEST_F(ExportFileTest, SplitterWithoutSumPerHotelIsOneFileOpenedOnFirstUse) {
    auto& xp = NewBookKeeping();
    xp.FDominoFileSplitter = 1;
    TExportFile writer(u"BR051114.DAT", xp, false);
    EXPECT_EQ(Summary(writer), "");
    // Without FSumPerHotel the splitter gives one file directly in out, and even a query like
    // GetDiff opens it.
    EXPECT_EQ(writer.GetDiff(xp), Currency()); // opens the file
    EXPECT_EQ(Summary(writer), "0:~\\out\\BR051114.DAT\n");
}

TEST_F(ExportFileTest, UnknownClassGoesToHotel0WithOneLogLine) {
    auto& other = FHeap.New<TBookKeepingExport>("TMysteryExport");
    SetText(other.FXFilePath, OutFolder());
    other.FDominoFileSplitter = 1;
    other.FSumPerHotel = 1;
    other.Acc.ActiveHotelNumber = 9;
    TExportFile writer(u"X.DAT", other, false);
    // Write adds no line end, so "a" and then "b" form the single line "ab".
    writer.Write(u"a", other);
    writer.WriteLn(u"b", other);
    writer.Destroy();
    EXPECT_EQ(Out("out/0/X.DAT"), "ab\r\n");
    // The unknown class is logged once, although the object was written twice.
    EXPECT_EQ(LogMessages(),
              std::vector<std::string>{"Info \t Export object of class \"TMysteryExport\" carries "
                                       "no hotel number; its text goes to the files of hotel 0."});
}

TEST_F(ExportFileTest, FinancialAndInvoiceObjectsUseTheirOwnHotelFields) {
    auto& fin = FHeap.New<TFinancialExport>(FinancialExportClass);
    SetText(fin.FXFilePath, OutFolder());
    fin.FDominoFileSplitter = fin.FSumPerHotel = 1;
    // A TFinancialExport is routed by FHotID and an invoice object by FHotelNumber; one writer
    // takes both.
    fin.FHotID = 4;
    auto& inv = NewInvoice();
    inv.FDominoFileSplitter = inv.FSumPerHotel = 1;
    inv.FHotelNumber = 5;
    TExportFile writer(u"F.DAT", fin, false);
    writer.Write(u"fin", fin);
    writer.Write(u"inv", inv);
    EXPECT_EQ(Summary(writer), "4:~\\out\\4\\F.DAT\n5:~\\out\\5\\F.DAT\n");
}

TEST_F(ExportFileTest, CallbacksFlagsAndClosingOrder) {
    auto& xp = NewBookKeeping();
    xp.FDominoFileSplitter = xp.FSumPerHotel = 1;
    TExportFile writer(u"H.DAT", xp, false);
    std::string trace;
    // The header callback runs on the first write to each hotel's file, with the object's hotel
    // number set to that hotel.
    writer.HeaderCallback = [&](const TFinancialExport& XP) {
        trace += "header " +
                 std::to_string(static_cast<const TBookKeepingExport&>(XP).Acc.ActiveHotelNumber) +
                 ";";
        return true;
    };
    writer.FooterCallback = [&](TFinancialExport*& XP) {
        trace += "footer " +
                 std::to_string(static_cast<TBookKeepingExport*>(XP)->Acc.ActiveHotelNumber) + ";";
        return true;
    };
    for (int hotel : {2, 8}) {
        xp.Acc.ActiveHotelNumber = hotel;
        writer.Write(u"x", xp);
        EXPECT_TRUE(writer.GetHeaderWritten(xp));
        EXPECT_FALSE(writer.GetFooterWritten(xp));
    }
    // Marking hotel 8's footer as written keeps CloseFiles from calling the footer callback for
    // it, so only hotel 2 gets one.
    writer.SetFooterWritten(xp); // hotel 8: its footer counts as written
    xp.Acc.ActiveHotelNumber = 99;
    // CloseFiles runs the pending footers and closes the files, leaving the list empty; the object
    // keeps hotel 2, the hotel the last footer ran for, not the 99 set before.
    writer.CloseFiles(&xp);
    EXPECT_EQ(trace, "header 2;header 8;footer 2;");
    EXPECT_EQ(Summary(writer), "");
    EXPECT_EQ(xp.Acc.ActiveHotelNumber, 2);
}

TEST_F(ExportFileTest, MissingFileFailsWritesButNotQueries) {
    // A plain file named out stands where the output folder must be, so the export file cannot be
    // created.
    std::ofstream(FRoot / "out") << "in the way";
    auto& xp = NewBookKeeping();
    TExportFile writer(u"M.DAT", xp, false);
    // The failed open in the constructor has already added one entry.
    EXPECT_EQ(FBoxes.size(), 1u);
    EXPECT_THROW(writer.Write(u"x", xp), EInOutError);
    EXPECT_THROW(writer.SetHeaderWritten(xp), EInOutError);
    // AddDiff, GetDiff and GetHeaderWritten answer without raising, but the added 1 is not kept.
    EXPECT_NO_THROW(writer.AddDiff(Currency::Parse("1"), xp));
    EXPECT_EQ(writer.GetDiff(xp), Currency());
    EXPECT_FALSE(writer.GetHeaderWritten(xp));
    // Each of the five calls after the constructor adds one entry: 1 + 5 = 6.
    EXPECT_EQ(FBoxes.size(), 6u); // every access tried the file once more
    EXPECT_EQ(Summary(writer), "");
}

TEST_F(ExportFileTest, AppendContinuesAnExistingFile) {
    fs::create_directories(FRoot / "out");
    std::ofstream(FRoot / "out" / "A.DAT", std::ios::binary) << "old\r\n";
    auto& xp = NewBookKeeping();
    {
        // With append set, the new line follows the existing "old" line; the writer is ended by
        // its block.
        TExportFile writer(u"A.DAT", xp, true);
        writer.WriteLn(u"new", xp);
    }
    EXPECT_EQ(Out("out/A.DAT"), "old\r\nnew\r\n");
    {
        // Without append, the file starts anew and the earlier two lines are gone.
        TExportFile writer(u"A.DAT", xp, false);
        writer.WriteLn(u"only", xp);
    }
    EXPECT_EQ(Out("out/A.DAT"), "only\r\n");
}

TEST_F(ExportFileTest, DestroyLeavesLargeFilesCompleteWithoutFooter) {
    auto& xp = NewBookKeeping();
    std::string expected;
    {
        TExportFile writer(u"L.DAT", xp, false);
        bool footer = false;
        writer.FooterCallback = [&](TFinancialExport*&) { return footer = true; };
        // The lines come to over 200,000 bytes; Destroy must leave every one of them in the file
        // even though it never calls the footer callback.
        for (int i = 0; i < 20000; ++i) {
            const std::string line = "line " + std::to_string(i);
            writer.WriteLn(Ascii(line), xp);
            expected += line + "\r\n";
        }
        writer.Destroy();
        EXPECT_FALSE(footer);
    }
    EXPECT_EQ(Out("out/L.DAT"), expected);
}

TEST_F(ExportFileTest, FooterPostsTheRoundingDifference) {
    exports::SetDiffAccountLookup(FakeDiffAccount);
    auto& xp = NewBookKeeping();
    xp.FSumPerHotel = 1;
    ASSERT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    Line(xp, 2, "0.125");
    Line(xp, 2, "0.125");
    Line(xp, 2, "-0.25");
    // Amounts are written rounded, 0.125 as 0.12, and GetDiff holds the sum of the written
    // amounts: 0.12 + 0.12 − 0.25 = −0.01.
    EXPECT_EQ(exports::BookKeepingExportFile()->GetDiff(xp), Currency::Parse("-0.01"));
    // The footer posts the negated sum, 0.01, on the difference account and clears the difference.
    ASSERT_TRUE(WriteBookKeepingFooter(RefVariable(&xp)));
    EXPECT_EQ(exports::BookKeepingExportFile()->GetDiff(xp), Currency());
    // With the difference at zero, the footer posts nothing, as the single D line in the output
    // shows.
    ASSERT_TRUE(WriteBookKeepingFooter(RefVariable(&xp))); // nothing more to post
    ASSERT_TRUE(CloseBookKeepingFile(0));
    const char* head = "\"05.11.14\",\"C\",\"1000\",\"Sales\",\"";
    EXPECT_EQ(Out("out/BR051114.DAT"),
              std::string(head) + "0.12\",\"0.00\",\"2\"\r\n" + head + "0.12\",\"0.00\",\"2\"\r\n" +
                  head + "-0.25\",\"0.00\",\"2\"\r\n" +
                  "\"05.11.14\",\"D\",\"7999\",\"Rounding\",\"0.01\",\"0.00\",\"0\"\r\n");
}

TEST_F(ExportFileTest, FooterPostsPerHotelFileInOpeningOrder) {
    std::vector<std::string> lookups;
    // Records each difference the footer looks up an account for, in call order.
    exports::SetDiffAccountLookup([&](TBookKeepingExport& XP, Currency diff) {
        lookups.push_back(ToUtf8(diff.ToFixed(2, u'.')));
        return FakeDiffAccount(XP, diff);
    });
    auto& xp = NewBookKeeping();
    xp.FDominoFileSplitter = xp.FSumPerHotel = 1;
    ASSERT_TRUE(SetBookKeepingVars(RefVariable(&xp), 0));
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    // Hotel 7's file opens first, so its 0.12 is looked up first; hotel 3 follows with 1.24, since
    // 1.235 is written as 1.24.
    Line(xp, 7, "0.125"); // opened first
    Line(xp, 3, "1.235");
    Line(xp, 5, "1.00");
    Line(xp, 5, "-1.00"); // sums to zero: no lookup
    ASSERT_TRUE(WriteBookKeepingFooter(RefVariable(&xp)));
    ASSERT_TRUE(CloseBookKeepingFile(0));
    EXPECT_EQ(lookups, (std::vector<std::string>{"0.12", "1.24"}));
    EXPECT_EQ(Out("out/7/BR051114.DAT").substr(Out("out/7/BR051114.DAT").find("\"D\"")),
              "\"D\",\"7999\",\"Rounding\",\"-0.12\",\"0.00\",\"7\"\r\n");
    EXPECT_EQ(Out("out/3/BR051114.DAT").substr(Out("out/3/BR051114.DAT").find("\"D\"")),
              "\"D\",\"7999\",\"Rounding\",\"-1.24\",\"0.00\",\"3\"\r\n");
    EXPECT_EQ(Out("out/5/BR051114.DAT").find("\"D\""), std::string::npos);
}

TEST_F(ExportFileTest, WriteDiffsSkipsFilesWhoseLookupFails) {
    int calls = 0;
    auto& xp = NewBookKeeping();
    // The lookup given to the constructor answers false, so WriteDiffs must not call the write
    // callback and must keep the difference.
    TExportFile writer(u"W.DAT", xp, false, [&](TBookKeepingExport&, Currency) {
        ++calls;
        return false;
    });
    writer.AddDiff(Currency::Parse("0.01"), xp);
    bool wrote = false;
    writer.WriteDiffs([&](TBookKeepingExport&) { return wrote = true; }, xp);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(writer.GetDiff(xp), Currency::Parse("0.01")); // tried again next time
}

TEST_F(ExportFileTest, FooterWithoutObjectLogsAndAnswersFalse) {
    exports::SetDiffAccountLookup(FakeDiffAccount);
    auto& xp = NewBookKeeping();
    ASSERT_TRUE(OpenBookKeepingFile(Ref(&xp)));
    // A variable holding reference 0 makes the footer answer false and log the reason.
    EXPECT_FALSE(WriteBookKeepingFooter(FHeap.NewVariable(0)));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Error \t Cannot write Navision Footer. - "
                                                      "No export object (reference 0)"});
}

} // namespace
} // namespace tesvora::testing
