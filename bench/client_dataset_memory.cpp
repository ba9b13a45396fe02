// Locate and filter on a client dataset of 100,000 rows, each against a
// hand-written loop over the same rows held as plain structs, in the same
// run. The results that matter are the ratios printed at the end (goal: at
// most 2x for each).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "RatioReporter.h"
#include "dataset/ClientDataSet.h"

namespace {

using namespace tesvora;

constexpr int RowCount = 100000;
constexpr int Hotels = 50;

struct TGuest {
    int32_t Id;
    String Name;
    int32_t Hotel;
    Currency Amount;
};

String NameOf(int i) {
    std::string digits = std::to_string(i);
    return Ascii("Guest " + std::string(6 - digits.size(), '0') + digits);
}

const std::vector<TGuest>& Guests() {
    static const std::vector<TGuest> guests = [] {
        std::vector<TGuest> rows;
        rows.reserve(RowCount);
        // Ids and names in a scrambled order, so that neither is sorted.
        for (int i = 0; i < RowCount; ++i) {
            const int key = static_cast<int>((int64_t{i} * 7919) % RowCount);
            rows.push_back({key, NameOf(key), i % Hotels, Currency::FromUnits(i % 1000, i % 7)});
        }
        return rows;
    }();
    return guests;
}

std::unique_ptr<TClientDataSet> GuestDataSet() {
    auto cds = std::make_unique<TClientDataSet>();
    cds->FieldDefs().Add(u"Id", ftInteger);
    cds->FieldDefs().Add(u"Name", ftString, 20);
    cds->FieldDefs().Add(u"Hotel", ftInteger);
    cds->FieldDefs().Add(u"Amount", ftCurrency);
    cds->SetRowSource([](TFieldDefs&, const std::function<void(std::vector<Variant>)>& add) {
        for (const TGuest& g : Guests())
            add({Variant(g.Id), Variant(g.Name), Variant(g.Hotel), Variant(g.Amount)});
    });
    cds->Open();
    return cds;
}

// The keys searched: spread over the whole id range.
std::vector<int32_t> Targets() {
    std::vector<int32_t> keys;
    for (int i = 0; i < 64; ++i)
        keys.push_back(static_cast<int32_t>((int64_t{i} * 1553 + 17) % RowCount));
    return keys;
}

// --- locate --------------------------------------------------------------------

// The hand loop: the first row whose member equals the wanted value (the
// number of rows when none does).
template <class T, class Member>
size_t FirstMatch(const std::vector<TGuest>& rows, Member member, const T& want) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].*member == want)
            return i;
    return rows.size();
}

template <class T, class Member>
void HandLocate(benchmark::State& state, const std::vector<T>& wanted, Member member) {
    const std::vector<TGuest>& rows = Guests();
    size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FirstMatch(rows, member, wanted[k++ % wanted.size()]));
}

// Locate on the dataset, by scan or over the index `index`.
template <class T>
void DataSetLocate(benchmark::State& state, const std::vector<T>& wanted, StringView field,
                   StringView index) {
    auto cds = GuestDataSet();
    cds->SetIndexFieldNames(String(index));
    std::vector<std::vector<Variant>> keys;
    for (const T& value : wanted)
        keys.push_back({Variant(value)});
    size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cds->Locate(field, keys[k++ % keys.size()]));
}

std::vector<String> TargetNames() {
    std::vector<String> names;
    for (int32_t key : Targets())
        names.push_back(NameOf(key));
    return names;
}

void BM_LocateByName_HandLoop(benchmark::State& state) {
    HandLocate(state, TargetNames(), &TGuest::Name);
}
BENCHMARK(BM_LocateByName_HandLoop);

void BM_LocateByName_Scan(benchmark::State& state) {
    DataSetLocate(state, TargetNames(), u"Name", u"");
}
BENCHMARK(BM_LocateByName_Scan);

void BM_LocateById_HandLoop(benchmark::State& state) {
    HandLocate(state, Targets(), &TGuest::Id);
}
BENCHMARK(BM_LocateById_HandLoop);

void BM_LocateById_Scan(benchmark::State& state) {
    DataSetLocate(state, Targets(), u"Id", u"");
}
BENCHMARK(BM_LocateById_Scan);

void BM_LocateById_Index(benchmark::State& state) {
    DataSetLocate(state, Targets(), u"Id", u"Id");
}
BENCHMARK(BM_LocateById_Index);

// --- locate right after an edit -------------------------------------------------

// Each search follows an edit of the amount of the row found before, as a
// form does that changes a row and then looks up the next. The edit itself
// is not timed on either side; what counts is that the search after a
// change does not fall back to reading every row's values.
template <class T, class Member>
void HandLocateAfterEdit(benchmark::State& state, const std::vector<T>& wanted, Member member) {
    std::vector<TGuest> rows = Guests();
    size_t k = 0, found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rows[found].Amount = Currency::FromUnits(static_cast<int64_t>(k % 1000), 0);
        state.ResumeTiming();
        found = FirstMatch(rows, member, wanted[k++ % wanted.size()]) % rows.size();
        benchmark::DoNotOptimize(found);
    }
}

template <class T>
void DataSetLocateAfterEdit(benchmark::State& state, const std::vector<T>& wanted,
                            StringView field) {
    auto cds = GuestDataSet();
    TField& amount = cds->FieldByName(u"Amount");
    std::vector<std::vector<Variant>> keys;
    for (const T& value : wanted)
        keys.push_back({Variant(value)});
    size_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cds->Edit();
        amount.SetAsCurrency(Currency::FromUnits(static_cast<int64_t>(k % 1000), 0));
        cds->Post();
        state.ResumeTiming();
        benchmark::DoNotOptimize(cds->Locate(field, keys[k++ % keys.size()]));
    }
}

void BM_LocateByNameAfterEdit_HandLoop(benchmark::State& state) {
    HandLocateAfterEdit(state, TargetNames(), &TGuest::Name);
}
BENCHMARK(BM_LocateByNameAfterEdit_HandLoop);

void BM_LocateByNameAfterEdit_Scan(benchmark::State& state) {
    DataSetLocateAfterEdit(state, TargetNames(), u"Name");
}
BENCHMARK(BM_LocateByNameAfterEdit_Scan);

void BM_LocateByIdAfterEdit_HandLoop(benchmark::State& state) {
    HandLocateAfterEdit(state, Targets(), &TGuest::Id);
}
BENCHMARK(BM_LocateByIdAfterEdit_HandLoop);

void BM_LocateByIdAfterEdit_Scan(benchmark::State& state) {
    DataSetLocateAfterEdit(state, Targets(), u"Id");
}
BENCHMARK(BM_LocateByIdAfterEdit_Scan);

// --- filter --------------------------------------------------------------------

// Each pass selects the rows of another hotel and counts them.
void BM_FilterHotel_HandLoop(benchmark::State& state) {
    const std::vector<TGuest>& rows = Guests();
    int32_t hotel = 0;
    for (auto _ : state) {
        const int32_t want = hotel++ % Hotels;
        std::vector<const TGuest*> visible;
        for (const TGuest& row : rows)
            if (row.Hotel == want)
                visible.push_back(&row);
        benchmark::DoNotOptimize(visible.size());
    }
}
BENCHMARK(BM_FilterHotel_HandLoop);

void BM_FilterHotel_DataSet(benchmark::State& state) {
    auto cds = GuestDataSet();
    std::vector<String> filters;
    for (int h = 0; h < Hotels; ++h)
        filters.push_back(u"Hotel=" + Ascii(std::to_string(h)));
    cds->SetFiltered(true);
    size_t k = 0;
    for (auto _ : state) {
        cds->SetFilter(filters[k++ % filters.size()]);
        benchmark::DoNotOptimize(cds->RecordCount());
    }
}
BENCHMARK(BM_FilterHotel_DataSet);

// Two conditions, one on text.
void BM_FilterCompound_HandLoop(benchmark::State& state) {
    const std::vector<TGuest>& rows = Guests();
    const String from = u"Guest 05";
    int32_t hotel = 0;
    for (auto _ : state) {
        const int32_t want = hotel++ % Hotels;
        std::vector<const TGuest*> visible;
        for (const TGuest& row : rows)
            if (row.Hotel == want || row.Name >= from)
                visible.push_back(&row);
        benchmark::DoNotOptimize(visible.size());
    }
}
BENCHMARK(BM_FilterCompound_HandLoop);

void BM_FilterCompound_DataSet(benchmark::State& state) {
    auto cds = GuestDataSet();
    std::vector<String> filters;
    for (int h = 0; h < Hotels; ++h)
        filters.push_back(u"Hotel=" + Ascii(std::to_string(h)) + u" OR Name >= 'Guest 05'");
    cds->SetFiltered(true);
    size_t k = 0;
    for (auto _ : state) {
        cds->SetFilter(filters[k++ % filters.size()]);
        benchmark::DoNotOptimize(cds->RecordCount());
    }
}
BENCHMARK(BM_FilterCompound_DataSet);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tesvora::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> ratios[] = {
        {"BM_LocateByName_Scan", "BM_LocateByName_HandLoop"},
        {"BM_LocateById_Scan", "BM_LocateById_HandLoop"},
        {"BM_LocateById_Index", "BM_LocateById_HandLoop"},
        {"BM_LocateByNameAfterEdit_Scan", "BM_LocateByNameAfterEdit_HandLoop"},
        {"BM_LocateByIdAfterEdit_Scan", "BM_LocateByIdAfterEdit_HandLoop"},
        {"BM_FilterHotel_DataSet", "BM_FilterHotel_HandLoop"},
        {"BM_FilterCompound_DataSet", "BM_FilterCompound_HandLoop"},
    };
    for (const auto& [measured, baseline] : ratios)
        reporter.PrintRatio(std::string(measured) + " / " + baseline, measured, baseline,
                            "at most 2x");
    return 0;
}
