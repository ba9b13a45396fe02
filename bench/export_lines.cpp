// Journal lines written through the exported WriteBookKeepingLine, against
// the same bytes written with plain buffered fwrite in the same run. The
// result that matters is the ratio printed at the end (goal: at most 3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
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

constexpr TAccountLine Lines[] = {
    {u"100", u"3010", u"Room revenue", 12500000, 1500000},
    {u"110", u"3020", u"Restaurant food", 4121250, 494550},
    {u"120", u"3030", u"Minibar and bar", 371250, 44550},
    {u"900", u"1910", u"Cash and cards", -16992500, 0},
};

fs::path Folder() {
    return fs::temp_directory_path() / "bench_export_lines";
}

class TJournal {
public:
    TJournal() {
        fs::remove_all(Folder());
        FObject = &FHeap.New<TBookKeepingExport>(BookKeepingExportClass);
        SetText(FObject->FXFilePath, platform::FrameworkPath(Folder()));
        FObject->FSysDate = EncodeDate(2014, 11, 5);
        FObject->FDecSep = u'.';
        FObject->FSumPerDepartment = 1;
        FObject->FSumPerHotel = 1;
        FObject->Acc.DateStamp = FObject->FSysDate;
        FObject->Acc.ActiveHotelNumber = 1;
        SetText(FObject->Acc.ActiveDepartment, u"12");
        (void)SetBookKeepingVars(FHeap.NewVariable(HostRefOf(FObject)), 0);
    }
    void Fill(const TAccountLine& line) {
        SetText(FObject->Acc.Code, line.Code);
        SetText(FObject->Acc.AccountNumber, line.Account);
        SetText(FObject->Acc.AccountText, line.Text);
        FObject->Acc.SumAmount = line.Amount;
        FObject->Acc.SumVAT = line.Vat;
    }
    HostRef Ref() const { return HostRefOf(FObject); }

private:
    THostHeap FHeap;
    TBookKeepingExport* FObject = nullptr;
};

// The bytes the export writes for each of the lines, read back once.
std::vector<std::string> ExpectedBytes() {
    TJournal journal;
    (void)OpenBookKeepingFile(journal.Ref());
    for (const auto& line : Lines) {
        journal.Fill(line);
        (void)WriteBookKeepingLine(journal.Ref());
    }
    (void)CloseBookKeepingFile(0);
    std::ifstream in(Folder() / "BR051114.DAT", std::ios::binary);
    std::vector<std::string> bytes;
    std::string text;
    while (std::getline(in, text))
        bytes.push_back(text + "\n");
    return bytes;
}

void BM_ExportedLine(benchmark::State& state) {
    TJournal journal;
    (void)OpenBookKeepingFile(journal.Ref());
    size_t i = 0;
    for (auto _ : state) {
        journal.Fill(Lines[i++ % std::size(Lines)]);
        benchmark::DoNotOptimize(WriteBookKeepingLine(journal.Ref()));
    }
    (void)CloseBookKeepingFile(0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExportedLine);

void BM_FwriteBaseline(benchmark::State& state) {
    const std::vector<std::string> bytes = ExpectedBytes();
    TJournal journal; // the same host work per line: filling the record
    fs::create_directories(Folder());
    std::FILE* file = std::fopen((Folder() / "baseline.DAT").c_str(), "wb");
    if (file == nullptr) {
        state.SkipWithError("cannot create the baseline file");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ % std::size(Lines);
        journal.Fill(Lines[k]);
        benchmark::DoNotOptimize(std::fwrite(bytes[k].data(), 1, bytes[k].size(), file));
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FwriteBaseline);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tesvora::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Exported line / fwrite of the same bytes", "BM_ExportedLine",
                        "BM_FwriteBaseline", "at most 3x");
    fs::remove_all(Folder());
    return 0;
}
