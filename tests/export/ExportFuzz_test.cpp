// Random host objects through both export families, for a bounded time
// (TESVORA_FUZZ_SECONDS, default 3; TESVORA_FUZZ_SEED to repeat a run).
//
// Every object is a valid one (texts within their buffers, counted texts
// with their true count) filled with random values in random fields: texts
// of random length and bytes, amounts at the limits, dates that are NaN,
// huge or negative, hotel numbers, separators, switches. Each run opens
// both families, writes lines, posts the footer and closes. Checked:
// - no error leaves an export;
// - every answer false has its line in the daily log, and no answer true
//   has one;
// - every line answered true is in its file after the close, in order.
// Each line carries a token ("<K17>" in the journal's code, "<D17>" in the
// debtor text 1) by which it is found in the files; random texts never
// contain "<".
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <regex>

#include "ExportFixture.h"

namespace tesvora::testing {
namespace {

class ExportFuzzTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        exports::SetDiffAccountLookup([this](TBookKeepingExport& XP, Currency diff) {
            if (FRandom() % 4 == 0)
                return false;
            XP.Acc.SumVAT = 0;
            XP.Acc.SumAmount = -diff.Raw();
            SetText(XP.Acc.Code, u"DIFF");
            SetText(XP.Acc.AccountNumber, u"7990");
            return true;
        });
    }

    template <class T> T Pick(std::initializer_list<T> values) {
        return values.begin()[FRandom() % values.size()];
    }
    bool Coin(int oneIn = 2) { return FRandom() % static_cast<unsigned>(oneIn) == 0; }

    // Random bytes without "<" and, now and then, an empty or full text.
    template <size_t N> void RandomText(TShortString<N>& s) {
        const size_t length = Pick<size_t>({0, N, FRandom() % (N + 1), FRandom() % 40});
        s.Length = static_cast<uint8_t>(length);
        for (size_t i = 0; i < N; ++i) {
            char c = static_cast<char>(FRandom() % 256);
            s.Text[i] = c == '<' ? 'x' : c;
        }
    }
    template <size_t N> void Token(TShortString<N>& s, const std::string& token) {
        const size_t length = std::max<size_t>(s.Length, token.size());
        std::memcpy(s.Text, token.data(), token.size());
        s.Length = static_cast<uint8_t>(length);
    }

    int64_t RandomAmount() {
        return Pick<int64_t>({0, INT64_MAX, INT64_MIN, INT64_MAX - 49, -1250, 1250,
                              static_cast<int64_t>(FRandom()),
                              static_cast<int64_t>(FRandom() % 100000000) - 50000000,
                              static_cast<int64_t>(FRandom() % 1000) * 100 + 50});
    }
    double RandomDate() {
        return Pick<double>({41948.0, 41948.75, -693593.0, 2958465.99, -1.5, 0.0,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), -1e300, 1e300,
                             static_cast<double>(FRandom() % 3000000) - 700000.0});
    }
    int32_t RandomHotel() {
        return Pick<int32_t>(
            {0, 1, 2, 7, -5, INT32_MAX, INT32_MIN, static_cast<int32_t>(FRandom() % 4)});
    }

    void RandomCommon(TFinancialExport& xp, bool split) {
        RandomText(xp.FFieldSep);
        if (!Coin(4)) // mostly the quoted comma
            xp.FFieldSep.Length = 3, std::memcpy(xp.FFieldSep.Text, "\",\"", 3);
        xp.FDecSep = Pick<Char>({u'.', u',', u'\u00e9', u'\u20ac', static_cast<Char>(FRandom())});
        xp.FIncVAT = static_cast<HostBool>(FRandom() % 3);
        xp.FSumPerDepartment = static_cast<HostBool>(FRandom() % 2);
        xp.FSumPerHotel = split ? 1 : static_cast<HostBool>(FRandom() % 2);
        xp.FUseExportDepartmentInNavisionBookkeepingExport = static_cast<HostBool>(FRandom() % 2);
        xp.FDominoFileSplitter = split ? 1 : 0;
        xp.FAllowCommasInExport = static_cast<HostBool>(FRandom() % 2);
        xp.FUseInvoiceNumber = static_cast<HostBool>(FRandom() % 2);
        xp.FExportCPRNumber = static_cast<HostBool>(FRandom() % 2);
        xp.FExportFlags = static_cast<HostBool>(FRandom() % 2);
        xp.FExportUseRegionalSettings = Coin(5) ? 1 : 0;
        xp.FExportCompanyForm = static_cast<HostBool>(FRandom() % 2);
        xp.FHotID = RandomHotel();
    }

    void RandomJournalLine(TBookKeepingExport& xp, bool split, int sequence) {
        RandomCommon(xp, split);
        TAccountInfo& a = xp.Acc;
        for (TShortString255* s : {&a.Code, &a.AccountNumber, &a.AccountText,
                                   &a.ExportDepartmentNumber, &a.ActiveAccNo, &a.Kostnadsstalle})
            RandomText(*s);
        RandomText(a.ActiveDepartment);
        Token(a.Code, "<K" + std::to_string(sequence) + ">");
        a.SumAmount = RandomAmount();
        a.SumVAT = RandomAmount();
        a.DateStamp = RandomDate();
        a.ActiveHotelNumber = RandomHotel();
    }

    void RandomDebtorLine(TInvoiceAndCustomerExport& xp, bool split, int sequence) {
        RandomCommon(xp, split);
        for (TShortString255* s :
             {&xp.FTailText, &xp.FTrailingText, &xp.FFirstName, &xp.FLastName, &xp.FDebtorText1,
              &xp.FDebtorText2, &xp.FDebtorText3, &xp.FDebtorText4, &xp.FDebtorText5,
              &xp.FDebtorText6, &xp.FDebtorText7, &xp.FExtraText, &xp.FCompanyForm,
              &xp.FDebtorText6Alt, &xp.FFlagText1, &xp.FFlagText2, &xp.FFlagText3, &xp.FFlagText4,
              &xp.FCPRNumber})
            RandomText(*s);
        Token(xp.FDebtorText1, "<D" + std::to_string(sequence) + ">");
        for (HostBool* b : {&xp.FExportOffsetDate, &xp.FExportExtraText, &xp.FExportHotelNumber,
                            &xp.FUseAlternateText6, &xp.FExportTrailingText, &xp.FKindIsK})
            *b = static_cast<HostBool>(FRandom() % 2);
        xp.FBillNumber = static_cast<int32_t>(FRandom());
        xp.FInvoiceNumber = static_cast<int32_t>(FRandom());
        xp.FOptionalNumber = Pick<int32_t>({0, 17, static_cast<int32_t>(FRandom())});
        xp.FTailNumber = static_cast<int32_t>(FRandom());
        xp.FHotelNumber = RandomHotel();
        xp.FOffsetDays = Pick<int32_t>({0, 30, -30, INT32_MAX, INT32_MIN});
        xp.FAmount = RandomAmount();
        xp.FLineDate = RandomDate();
        String text;
        for (size_t n = FRandom() % 40; n > 0; --n)
            text += static_cast<Char>(u'a' + FRandom() % 26);
        xp.FExtraTextOverride = Coin() ? 0 : FHeap->NewText(text);
    }

    // The lines added to the daily log since the last call.
    std::vector<std::string> NewLogLines() {
        std::vector<std::string> all = LogMessages();
        std::vector<std::string> fresh(
            all.begin() + static_cast<long>(std::min(FLogSeen, all.size())), all.end());
        FLogSeen = all.size();
        return fresh;
    }

    // Checks the log after an answer; the failures found are counted.
    void CheckAnswer(bool answer, const char* fixedText, const char* what) {
        size_t matching = 0;
        for (const auto& line : NewLogLines())
            matching += line.find(fixedText) != std::string::npos ? 1 : 0;
        if (answer ? matching != 0 : matching != 1) {
            ++FFaults;
            ADD_FAILURE() << what << " answered " << answer << " with " << matching
                          << " log lines \"" << fixedText << "\" (seed " << FSeed << ")";
        }
    }

    // The sequence numbers of the tokens in every file below the folder,
    // each file's in its order.
    static std::map<std::string, std::vector<int>> Tokens(const fs::path& folder, char kind) {
        std::map<std::string, std::vector<int>> found;
        if (!fs::exists(folder))
            return found;
        const std::regex token(std::string("<") + kind + "([0-9]+)>");
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            const std::string text = ReadFile(entry.path());
            auto& list = found[entry.path().string()];
            for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it)
                list.push_back(std::stoi((*it)[1]));
        }
        return found;
    }

    // Every true line's token is in the files exactly once, each file in
    // ascending order; a token of a false line may be there (its line was
    // partly written), nothing else is.
    void CheckFiles(char kind, const std::set<int>& answeredTrue,
                    const std::set<int>& answeredFalse) {
        std::multiset<int> seen;
        for (const auto& [file, list] : Tokens(FRoot / "out", kind)) {
            if (!std::is_sorted(list.begin(), list.end()))
                ADD_FAILURE() << file << ": lines out of order (seed " << FSeed << ")";
            seen.insert(list.begin(), list.end());
        }
        for (int t : answeredTrue)
            if (seen.count(t) != 1) {
                ++FFaults;
                ADD_FAILURE() << "line " << kind << t << " answered true is " << seen.count(t)
                              << " times in the files (seed " << FSeed << ")";
            }
        for (int t : seen)
            if (answeredTrue.count(t) == 0 && answeredFalse.count(t) == 0)
                ADD_FAILURE() << "line " << kind << t << " was never written (seed " << FSeed
                              << ")";
    }

    // One export run of both families.
    void Run() {
        FHeap = std::make_unique<THostHeap>(1u << 20);
        const bool split = Coin(3);
        auto& journal = FHeap->New<TBookKeepingExport>(BookKeepingExportClass);
        auto& debtors = FHeap->New<TInvoiceAndCustomerExport>(InvoiceExportClass);
        for (TFinancialExport* xp :
             {static_cast<TFinancialExport*>(&journal), static_cast<TFinancialExport*>(&debtors)}) {
            RandomCommon(*xp, split);
            SetText(xp->FXFilePath, OutFolder());
            xp->FSysDate = Coin(8) ? RandomDate() : 41948.0;
        }
        if (!Coin(5))
            (void)SetBookKeepingVars(RefVariable(&journal), 0);
        if (!Coin(5))
            (void)SetInvoiceVars(RefVariable(&debtors), 0);
        const bool journalOpen = OpenBookKeepingFile(Ref(&journal));
        CheckAnswer(journalOpen, "Cannot create Bookkeeping Export File", "OpenBookKeepingFile");
        const bool debtorsOpen = OpenInvoiceFile(Ref(&debtors));
        CheckAnswer(debtorsOpen, "Cannot create Invoice Export File", "OpenInvoiceFile");

        std::set<int> journalTrue, journalFalse, debtorTrue, debtorFalse;
        for (int n = static_cast<int>(FRandom() % 40); n > 0; --n) {
            const int sequence = ++FSequence;
            if (Coin()) {
                RandomJournalLine(journal, split, sequence);
                const bool ok = WriteBookKeepingLine(Ref(&journal));
                if (journalOpen)
                    CheckAnswer(ok, "Cannot write Navision Line", "WriteBookKeepingLine");
                (ok ? journalTrue : journalFalse).insert(sequence);
            } else {
                RandomDebtorLine(debtors, split, sequence);
                const bool ok = WriteInvoiceLine(Ref(&debtors));
                if (debtorsOpen)
                    CheckAnswer(ok, "Cannot write Navision Invoice Line", "WriteInvoiceLine");
                (ok ? debtorTrue : debtorFalse).insert(sequence);
            }
            ++FLines;
        }
        if (journalOpen) {
            // Difference lines go through WriteBookKeepingLine: each one that
            // failed has its own log line, so only the footer's is checked.
            const bool footer = WriteBookKeepingFooter(RefVariable(&journal));
            size_t footerLines = 0;
            for (const auto& line : NewLogLines())
                footerLines += line.find("Cannot write Navision Footer") != std::string::npos;
            if (footer ? footerLines != 0 : footerLines != 1)
                ADD_FAILURE() << "footer answered " << footer << " with " << footerLines
                              << " log lines (seed " << FSeed << ")";
        }
        CheckAnswer(CloseBookKeepingFile(0), "Cannot close Navision Bookkeeping",
                    "Close (journal)");
        CheckAnswer(CloseInvoiceFile(0), "Cannot close Navision Invoice", "Close (debtors)");
        CheckFiles('K', journalTrue, journalFalse);
        CheckFiles('D', debtorTrue, debtorFalse);
        fs::remove_all(FRoot / "out");
        fs::remove_all(FRoot / "Logs");
        FLogSeen = 0;
        FHeap.reset();
    }

    std::mt19937_64 FRandom;
    uint64_t FSeed = 0;
    std::unique_ptr<THostHeap> FHeap;
    size_t FLogSeen = 0;
    int FSequence = 0;
    long FLines = 0;
    int FFaults = 0;
};

TEST_F(ExportFuzzTest, RandomObjectsThroughBothFamilies) {
    const char* seconds = std::getenv("TESVORA_FUZZ_SECONDS");
    const char* seed = std::getenv("TESVORA_FUZZ_SEED");
    const double budget = seconds != nullptr ? std::atof(seconds) : 3.0;
    FSeed = seed != nullptr ? std::strtoull(seed, nullptr, 10) : 20141105;
    FRandom.seed(FSeed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(budget);
    long runs = 0;
    try {
        while (std::chrono::steady_clock::now() < end && FFaults < 20) {
            Run();
            ++runs;
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "an error left an export: " << e.what() << " (seed " << FSeed << ")";
    }
    RecordProperty("runs", std::to_string(runs));
    RecordProperty("lines", std::to_string(FLines));
    std::cout << "fuzz: " << runs << " runs, " << FLines << " lines, seed " << FSeed << "\n";
    EXPECT_GT(runs, 0);
}

} // namespace
} // namespace tesvora::testing
