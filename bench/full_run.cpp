// The export of a day of 100,000 postings from the embedded hotel database
// (settings, the postings query, InitAccountInfo per row, the exported line
// writer, the footer's difference posting), against the replay of the same
// 100,000 lines from an export-run object in the same run. The result that
// matters is the ratio printed at the end (goal: at most 3).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "DayExport.h"
#include "ExportRun.h"
#include "RatioReporter.h"
#include "db/Pool.h"
#include "platform/Environment.h"
#include "platform/Folders.h"
#include "tools/hoteldb/HotelDatabase.h"
#include "util/DateTime.h"
#include "util/UnitController.h"

namespace {

namespace fs = std::filesystem;
using namespace tesvora;
using nlohmann::json;

// Both benchmarks use this count, so it must match the rows written to the database and the lines
// built for the replay; the per-line counters multiply by it too.
constexpr int Postings = 100000;

fs::path Folder() {
    return fs::temp_directory_path() / "bench_full_run";
}

struct TAccount {
    int Number;
    const char* Code;
    const char* Text;
};
// The demo hotel's accounts (data/demo/hotel/seed.sql).
constexpr TAccount Accounts[] = {{3010, "100", "Room revenue"},
                                 {3020, "110", "Restaurant food"},
                                 {3030, "120", "Minibar  bar and café"},
                                 {1910, "900", "Cash and cards"}};

// Posting i: account, department and amount in ten-thousandths; every
// fourth posting pays the three charges before it.
struct TPosting {
    const TAccount* Account;
    int Department;
    int64_t Amount;
    int64_t Vat;
};

// Charges cycle through the first three accounts; i % 997 varies the amount in steps of 1250
// (0.125). VAT is an eighth of the charge, and integer division truncates it.
TPosting PostingOf(int i) {
    const int64_t charge = 1000000 + (i % 997) * 1250; // 100.00 .. 224.50, eighths
    switch (i % 4) {
    case 0:
        return {&Accounts[0], 12, charge, charge / 8};
    case 1:
        return {&Accounts[1], 20, charge + 1250, (charge + 1250) / 8};
    case 2:
        return {&Accounts[2], 20, charge + 2500, (charge + 2500) / 8};
    // This case rebuilds the three charges before i. For i = 3 they are 1000000 + 1002500 +
    // 1005000 = 3007500, so the payment is -3007500 with no VAT, and each group of four sums to
    // zero.
    default: {
        int64_t sum = 0;
        for (int k = i - 3; k < i; ++k) {
            const int64_t c = 1000000 + (k % 997) * 1250;
            sum += c + (k % 4) * 1250;
        }
        return {&Accounts[3], 10, -sum, 0};
    }
    }
}

// Both sides get their amount text from here, four decimals with a point, so the SQL rows and the
// replay lines carry the same amounts.
std::string Money(int64_t raw) {
    return ToUtf8(Currency::FromRaw(raw).ToFixed(4, u'.'));
}

// The demo accounts, a guest of hotel 1 and the postings of 5 November 2014.
void MakeDatabase(const fs::path& database) {
    const fs::path seed = fs::path(TESVORA_SOURCE_DIR) / "data" / "demo" / "hotel" / "seed.sql";
    hoteldb::CreateHotelDatabase(database, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()),
                                 hoteldb::ReadTextFile(seed));
    auto connection =
        OpenDbClient({{u"Driver", u"sqlite"}, {u"Database", platform::FrameworkPath(database)}});
    // All 100,000 rows go in one transaction, committed below, instead of one commit per
    // statement.
    connection->BeginTransaction();
    (void)connection->Execute(
        u"INSERT INTO dbo.Customer (CustomerNumber, CustomerTypeNumber, OnlineBookingAllowed, "
        u"PaymentAtCheckin, PDFConversion, ProvisionPostOnGuest, HotelNumber) "
        u"VALUES (501, 1, 0, 0, 0, 0, 1)");
    // Only the first row of each batch carries this prefix; the rows after it are joined with
    // commas.
    const std::string head =
        "INSERT INTO dbo.Transactions (AccountNumber, ChargedWithCard, CurrencyNumber, "
        "DateStamp, Debit, FK_DepartmentNumber, FolioNumber, GlobalTransactionNumber, "
        "HotelCustomerNumber, MovedDeleted, OriginalGlobalTransactionNumber, Payment, Pieces, "
        "PriceOverwrite, RealDateTimeforTransaction, ShowOnBillFlag, TextOverwrite, "
        "UserIDNumber, VATValue, WareNumber) VALUES ";
    std::string sql;
    for (int i = 0; i < Postings; ++i) {
        const TPosting p = PostingOf(i);
        // Both transaction numbers are i. Customer 501, inserted above, is the guest of hotel 1,
        // and every posting is dated 5 November at noon.
        sql += (sql.empty() ? head : std::string(",")) + "(" + std::to_string(p.Account->Number) +
               ", 0, 46, '2014-11-05 12:00:00', 1, " + std::to_string(p.Department) + ", 1, " +
               std::to_string(i) + ", 501, 0, " + std::to_string(i) + ", 0, 1, " + Money(p.Amount) +
               ", '2014-11-05 12:00:00', 1, 'x', 1, " + Money(p.Vat) + ", 1)";
        // The rows are sent in batches of 500: rows 0 to 499 form the first statement. The i ==
        // Postings - 1 test sends a last, shorter batch when the count is not a multiple of 500.
        if (i % 500 == 499 || i == Postings - 1) {
            (void)connection->Execute(FromUtf8(sql));
            sql.clear();
        }
    }
    connection->Commit();
    connection->Close();
}

// The same lines as an export-run object.
json ReplayRun() {
    json lines = json::array();
    for (int i = 0; i < Postings; ++i) {
        const TPosting p = PostingOf(i);
        // The accounts, departments and amounts are the ones written to the database.
        // ActiveHotelNumber 1 matches the hotel of customer 501.
        lines.push_back({{"Code", p.Account->Code},
                         {"AccountNumber", std::to_string(p.Account->Number)},
                         {"AccountText", p.Account->Text},
                         {"SumAmount", Money(p.Amount)},
                         {"SumVAT", Money(p.Vat)},
                         {"ActiveDepartment", std::to_string(p.Department)},
                         {"ActiveHotelNumber", 1}});
    }
    // FSysDate is the postings' day, and FDecSep matches the separator Money writes.
    return {{"export", {{"FSysDate", "2014-11-05"}, {"FDecSep", "."}}},
            {"bookkeeping", {{"lines", lines}}}};
}

void Prepare() {
    // Both benchmarks call this, and the flag builds the database only once, so the second
    // benchmark uses the folder the first one made.
    static bool done = false;
    if (done)
        return;
    done = true;
    fs::remove_all(Folder());
    const fs::path database = Folder() / "hotel.db";
    // TESVORA_HOME is set only after the database and user file exist.
    MakeDatabase(database);
    (void)hoteldb::WriteUserFile(Folder(), database);
    (void)platform::SetProcessEnvironmentVariable(u"TESVORA_HOME", FromUtf8(Folder().string()));
}

// Lines per second and the processor time per line.
void SetLineCounters(benchmark::State& state) {
    // With three iterations this is 300,000 lines.
    const double lines = static_cast<double>(state.iterations()) * Postings;
    state.SetItemsProcessed(static_cast<int64_t>(lines));
    // kIsRate combined with kInvert turns the line count into seconds per line.
    state.counters["per_line"] =
        benchmark::Counter(lines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DayFromDatabase(benchmark::State& state) {
    Prepare();
    tools::TDayExportOptions options;
    options.Date = EncodeDate(2014, 11, 5);
    options.OutFolder = Folder() / "day";
    options.WorkFolder = Folder();
    for (auto _ : state) {
        const tools::TRunReport report = tools::RunDayExport(options);
        // Lines is compared with < rather than !=, so a first journal that also holds the footer's
        // difference posting still passes.
        if (!report.Succeeded() || report.Journals.empty() ||
            report.Journals[0].Lines < static_cast<size_t>(Postings)) {
            state.SkipWithError("the day's export did not write every line");
            return;
        }
    }
    SetLineCounters(state);
}
BENCHMARK(BM_DayFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplayOfTheSameLines(benchmark::State& state) {
    Prepare();
    // The run object is built outside the timed loop, so only RunExport is measured.
    const json run = ReplayRun();
    tools::TRunOptions options;
    options.OutFolder = Folder() / "replay";
    options.WorkFolder = Folder();
    for (auto _ : state) {
        const tools::TRunReport report = tools::RunExport(run, options);
        if (!report.Succeeded()) {
            state.SkipWithError("the replay did not write every line");
            return;
        }
    }
    SetLineCounters(state);
}
// The fixed iteration count adds the "/iterations:3" suffix to the run names, and PrintRatio looks
// the runs up by those names.
BENCHMARK(BM_ReplayOfTheSameLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tesvora::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Day from the database / replay of the same lines, per line",
                        "BM_DayFromDatabase/iterations:3", "BM_ReplayOfTheSameLines/iterations:3",
                        "at most 3x");
    (void)ShutdownUnits();
    // The whole folder goes here, with the database shared by both benchmarks.
    fs::remove_all(Folder());
    return 0;
}
