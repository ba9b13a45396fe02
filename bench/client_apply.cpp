// One apply step of 10,000 changed rows of a query's client dataset on the
// embedded database, against a plain SQLite loop doing the same updates
// (one transaction, one prepared statement) in the same run. The result
// that matters is the ratio printed at the end (goal: at most 1.5).
//
// One apply takes a few milliseconds, and on a shared machine the processor
// time of the same few milliseconds of work swings by half between one
// moment and the next. So each side runs in repetitions, the two sides'
// repetitions shuffled into one order, and the ratio is taken between the
// medians: both sides see the same moments of the machine.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "db/Pool.h"
#include "db/XState.h"
#include "platform/Environment.h"
#include "platform/Folders.h"
#include "query/BasicClient.h"
#include "query/ExtQuery.h"
#include "tools/hoteldb/HotelDatabase.h"

namespace {

namespace fs = std::filesystem;
using namespace tesvora;

constexpr int kRows = 10000;

fs::path Folder() {
    return fs::temp_directory_path() / "bench_client_apply";
}

fs::path Database() {
    return Folder() / "hotel.db";
}

// A fresh database with kRows rows and the user file that points the
// framework at it.
void MakeDatabase() {
    fs::remove_all(Folder());
    std::string seed =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kRows) +
        ") INSERT INTO dbo.Bench (Id, Name, Amount) SELECT i, 'Row ' || i, 0 FROM n;";
    hoteldb::CreateHotelDatabase(
        Database(),
        "CREATE TABLE Bench (Id INTEGER PRIMARY KEY, Name VARCHAR(40), Amount INTEGER);", seed);
    hoteldb::WriteUserFile(Folder() / "home", Database());
    platform::SetProcessEnvironmentVariable(u"TESVORA_HOME",
                                            platform::FrameworkPath(Folder() / "home"));
}

std::unique_ptr<TTableDef> BenchDef() {
    auto def = std::make_unique<TTableDef>(u"Bench");
    def->Add(u"Id", ftAutoInc, 4, false, true, true, 1, 0, u"", u"", u"", u"");
    def->Add(u"Name", ftString, 40, false, true, false, 0, 0, u"", u"", u"", u"");
    def->Add(u"Amount", ftInteger, 4, false, true, false, 0, 0, u"", u"", u"", u"");
    return def;
}

void BM_ClientApply(benchmark::State& state) {
    MakeDatabase();
    InitializePool();
    TXState* xstate = TXState::Get(u"BenchClientApply");
    {
        TExtQuery query(xstate);
        auto def = BenchDef();
        query.SetTableDef(def.get());
        TBasicClient& client = query.Client();
        query.Open();
        TField& amount = client.FieldByName(u"Amount");
        int32_t value = 0;
        for (auto _ : state) {
            state.PauseTiming();
            ++value;
            for (client.First(); !client.Eof(); client.Next()) {
                client.Edit();
                amount.SetAsInteger(value);
                client.Post();
            }
            state.ResumeTiming();
            if (client.ApplyUpdates(0) != 0)
                state.SkipWithError("the apply failed");
        }
    }
    TXState::Drop(xstate, true);
    FinalizePool();
    state.SetItemsProcessed(state.iterations() * kRows);
}
constexpr int kRepetitions = 9;
BENCHMARK(BM_ClientApply)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(kRepetitions);

void BM_SqliteBaseline(benchmark::State& state) {
    MakeDatabase();
    sqlite3* db = nullptr;
    if (sqlite3_open(Database().c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("cannot open the database");
        return;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Bench SET Amount = ?1 WHERE Id = ?2", -1, &update, nullptr);
    int value = 0;
    for (auto _ : state) {
        ++value;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int id = 1; id <= kRows; ++id) {
            sqlite3_bind_int(update, 1, value);
            sqlite3_bind_int(update, 2, id);
            if (sqlite3_step(update) != SQLITE_DONE)
                state.SkipWithError("the update failed");
            sqlite3_reset(update);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteBaseline)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    // The repetitions of the two sides shuffled into one order (see above),
    // unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    tesvora::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("apply of 10,000 changed rows / plain SQLite loop",
                        "BM_ClientApply/iterations:8/repeats:9",
                        "BM_SqliteBaseline/iterations:8/repeats:9", "1.5x");
    fs::remove_all(Folder());
    return 0;
}
