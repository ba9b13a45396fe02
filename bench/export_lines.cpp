// Journal and debtor lines written through the exported functions, against
// writing the same bytes with plain buffered fwrite, in the same run.
//
// The host's records are filled before the timed loop: a ring of pre-filled
// objects, one per distinct line, so that the timed work is the exported
// call alone against fwrite of the same bytes alone. The figures that
// include filling the record before each call (what the host pays in all)
// are kept beside them. The ratios are printed at the end, one per line,
// from processor time (wall time on a shared machine says more about the
// neighbours). Processor time includes the system's time for the writes:
// fwrite hands its bytes to the system in blocks of the C library's buffer
// (the file system's block size, 4 KiB on ext4), the export in blocks of its
// own 64 KiB buffer, so with little work per line left the export can come
// out below fwrite.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "RatioReporter.h"
#include "export/Exports.h"
#include "export/HostHeap.h"
#include "platform/Folders.h"
#include "util/DateTime.h"

namespace {

namespace fs = std::filesystem;
using namespace tesvora;

struct TAccountLine {
    const char16_t* Code;
    const char16_t* Account;
    const char16_t* Text;
    int64_t Amount, Vat;
};

constexpr TAccountLine AccountLines[] = {
    {u"100", u"3010", u"Room revenue", 12500000, 1500000},
    {u"110", u"3020", u"Restaurant food", 4121250, 494550},
    {u"120", u"3030", u"Minibar and bar", 371250, 44550},
    {u"900", u"1910", u"Cash and cards", -16992500, 0},
};

struct TDebtor {
    int32_t Bill;
    int64_t Amount;
    const char16_t *First, *Last, *Street, *City;
};

constexpr TDebtor Debtors[] = {
    {10231, 12500000, u"Anna", u"Berg", u"Storgatan 12", u"Lund"},
    {10232, 4121250, u"Per", u"Holmqvist", u"Kungsgatan 3", u"Malmo"},
    {10233, 371250, u"Lena", u"Sandberg-Lindqvist", u"Vasavagen 144", u"Stockholm"},
    {10234, -16992500, u"Ola", u"Nyman", u"Hamngatan 7", u"Goteborg"},
};

fs::path Folder() {
    return fs::temp_directory_path() / "bench_export_lines";
}

// The bytes of each line of a file, read back.
std::vector<std::string> FileLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string text;
    while (std::getline(in, text))
        lines.push_back(text + "\n");
    return lines;
}

class TJournal {
public:
    explicit TJournal(size_t objects) {
        for (size_t i = 0; i < objects; ++i) {
            auto& xp = FHeap.New<TBookKeepingExport>(BookKeepingExportClass);
            SetText(xp.FXFilePath, platform::FrameworkPath(Folder()));
            xp.FSysDate = EncodeDate(2014, 11, 5);
            xp.FDecSep = u'.';
            xp.FSumPerDepartment = 1;
            xp.FSumPerHotel = 1;
            xp.Acc.DateStamp = xp.FSysDate;
            xp.Acc.ActiveHotelNumber = 1;
            SetText(xp.Acc.ActiveDepartment, u"12");
            (void)SetBookKeepingVars(FHeap.NewVariable(HostRefOf(&xp)), 0);
            FObjects.push_back(&xp);
        }
    }
    static void Fill(TBookKeepingExport& xp, const TAccountLine& line) {
        SetText(xp.Acc.Code, line.Code);
        SetText(xp.Acc.AccountNumber, line.Account);
        SetText(xp.Acc.AccountText, line.Text);
        xp.Acc.SumAmount = line.Amount;
        xp.Acc.SumVAT = line.Vat;
    }
    TBookKeepingExport& Object(size_t i) { return *FObjects[i]; }
    HostRef Ref(size_t i) const { return HostRefOf(FObjects[i]); }

private:
    THostHeap FHeap;
    std::vector<TBookKeepingExport*> FObjects;
};

class TDebtorFile {
public:
    explicit TDebtorFile(size_t objects) {
        for (size_t i = 0; i < objects; ++i) {
            auto& xp = FHeap.New<TInvoiceAndCustomerExport>(InvoiceExportClass);
            SetText(xp.FXFilePath, platform::FrameworkPath(Folder()));
            xp.FSysDate = EncodeDate(2014, 11, 5);
            xp.FDecSep = u'.';
            xp.FLineDate = xp.FSysDate;
            xp.FExportHotelNumber = 1;
            xp.FExportOffsetDate = 1;
            xp.FOffsetDays = 30;
            xp.FHotelNumber = 1;
            xp.FTailNumber = 4;
            (void)SetInvoiceVars(FHeap.NewVariable(HostRefOf(&xp)), 0);
            FObjects.push_back(&xp);
        }
    }
    static void Fill(TInvoiceAndCustomerExport& xp, const TDebtor& d) {
        xp.FBillNumber = d.Bill;
        xp.FAmount = d.Amount;
        SetText(xp.FFirstName, d.First);
        SetText(xp.FLastName, d.Last);
        SetText(xp.FDebtorText1, d.Street);
        SetText(xp.FDebtorText2, d.City);
        SetText(xp.FDebtorText3, u"SE");
        SetText(xp.FTailText, u"Room 214");
    }
    TInvoiceAndCustomerExport& Object(size_t i) { return *FObjects[i]; }
    HostRef Ref(size_t i) const { return HostRefOf(FObjects[i]); }

private:
    THostHeap FHeap;
    std::vector<TInvoiceAndCustomerExport*> FObjects;
};

constexpr size_t Distinct = std::size(AccountLines);
static_assert(std::size(Debtors) == Distinct);

// The bytes the export writes for each distinct line, read back once.
const std::vector<std::string>& JournalBytes() {
    static const std::vector<std::string> bytes = [] {
        TJournal journal(Distinct);
        (void)OpenBookKeepingFile(journal.Ref(0));
        for (size_t k = 0; k < Distinct; ++k) {
            TJournal::Fill(journal.Object(k), AccountLines[k]);
            (void)WriteBookKeepingLine(journal.Ref(k));
        }
        (void)CloseBookKeepingFile(0);
        return FileLines(Folder() / "BR051114.DAT");
    }();
    return bytes;
}

const std::vector<std::string>& DebtorBytes() {
    static const std::vector<std::string> bytes = [] {
        TDebtorFile debtors(Distinct);
        (void)OpenInvoiceFile(debtors.Ref(0));
        for (size_t k = 0; k < Distinct; ++k) {
            TDebtorFile::Fill(debtors.Object(k), Debtors[k]);
            (void)WriteInvoiceLine(debtors.Ref(k));
        }
        (void)CloseInvoiceFile(0);
        return FileLines(Folder() / "DB051114.DAT");
    }();
    return bytes;
}

// fwrite of the given lines in turn; `fill` runs first for each line.
template <class Fill>
void FwriteLines(benchmark::State& state, const std::vector<std::string>& bytes, Fill fill) {
    std::FILE* file = std::fopen((Folder() / "baseline.DAT").c_str(), "wb");
    if (file == nullptr || bytes.size() != Distinct) {
        state.SkipWithError("cannot create the baseline file or read the export's lines");
        if (file != nullptr)
            std::fclose(file);
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ % Distinct;
        fill(k);
        benchmark::DoNotOptimize(std::fwrite(bytes[k].data(), 1, bytes[k].size(), file));
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}

// The two families: their host objects, their lines, their exports.
struct TJournalFamily {
    using Objects = TJournal;
    static constexpr const TAccountLine* Lines = AccountLines;
    static bool Open(HostRef xp) { return OpenBookKeepingFile(xp); }
    static bool Write(HostRef xp) { return WriteBookKeepingLine(xp); }
    static bool Close() { return CloseBookKeepingFile(0); }
    static const std::vector<std::string>& Bytes() { return JournalBytes(); }
};

struct TDebtorFamily {
    using Objects = TDebtorFile;
    static constexpr const TDebtor* Lines = Debtors;
    static bool Open(HostRef xp) { return OpenInvoiceFile(xp); }
    static bool Write(HostRef xp) { return WriteInvoiceLine(xp); }
    static bool Close() { return CloseInvoiceFile(0); }
    static const std::vector<std::string>& Bytes() { return DebtorBytes(); }
};

// The exported call alone, over a ring of objects filled beforehand.
template <class Family> void ExportedCall(benchmark::State& state) {
    typename Family::Objects objects(Distinct);
    for (size_t k = 0; k < Distinct; ++k)
        Family::Objects::Fill(objects.Object(k), Family::Lines[k]);
    (void)Family::Open(objects.Ref(0));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Family::Write(objects.Ref(i++ % Distinct)));
    (void)Family::Close();
    state.SetItemsProcessed(state.iterations());
}

// The host's fill of one object before each call, then the call.
template <class Family> void ExportedCallWithFill(benchmark::State& state) {
    typename Family::Objects objects(1);
    (void)Family::Open(objects.Ref(0));
    size_t i = 0;
    for (auto _ : state) {
        Family::Objects::Fill(objects.Object(0), Family::Lines[i++ % Distinct]);
        benchmark::DoNotOptimize(Family::Write(objects.Ref(0)));
    }
    (void)Family::Close();
    state.SetItemsProcessed(state.iterations());
}

template <class Family> void Fwrite(benchmark::State& state) {
    FwriteLines(state, Family::Bytes(), [](size_t) {});
}

template <class Family> void FwriteWithFill(benchmark::State& state) {
    typename Family::Objects objects(1);
    FwriteLines(state, Family::Bytes(),
                [&](size_t k) { Family::Objects::Fill(objects.Object(0), Family::Lines[k]); });
}

BENCHMARK(ExportedCall<TJournalFamily>)->Name("BM_JournalExport");
BENCHMARK(Fwrite<TJournalFamily>)->Name("BM_JournalFwrite");
BENCHMARK(ExportedCallWithFill<TJournalFamily>)->Name("BM_JournalExportWithFill");
BENCHMARK(FwriteWithFill<TJournalFamily>)->Name("BM_JournalFwriteWithFill");
BENCHMARK(ExportedCall<TDebtorFamily>)->Name("BM_DebtorExport");
BENCHMARK(Fwrite<TDebtorFamily>)->Name("BM_DebtorFwrite");
BENCHMARK(ExportedCallWithFill<TDebtorFamily>)->Name("BM_DebtorExportWithFill");
BENCHMARK(FwriteWithFill<TDebtorFamily>)->Name("BM_DebtorFwriteWithFill");

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Journal line, exported call / fwrite of its bytes", "BM_JournalExport",
                        "BM_JournalFwrite", "at most 2x");
    reporter.PrintRatio("Debtor line, exported call / fwrite of its bytes", "BM_DebtorExport",
                        "BM_DebtorFwrite", "at most 2x");
    reporter.PrintRatio("Journal line with the host's fill, export / fwrite",
                        "BM_JournalExportWithFill", "BM_JournalFwriteWithFill",
                        "none, for comparison");
    reporter.PrintRatio("Debtor line with the host's fill, export / fwrite",
                        "BM_DebtorExportWithFill", "BM_DebtorFwriteWithFill",
                        "none, for comparison");
    fs::remove_all(Folder());
    return 0;
}
