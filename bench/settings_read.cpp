// Setting reads through THotelSetupTX against a std::unordered_map look-up
// of the same texts, in the same run. The hotel database holds one stored
// row per catalogue member; the whole table is loaded once, on the first
// read, and every read after that stays in memory:
//   - cached: the setting's cache slot holds the value (goal: within 3x of
//     the map look-up);
//   - uncached: the slot is emptied before each read, so the value is
//     located in the in-memory copy of the table through its key index.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "RatioReporter.h"
#include "db/Pool.h"
#include "platform/Environment.h"
#include "query/BasicClient.h"
#include "settings/HotelSetupFX.h"
#include "settings/HotelSetupKL.h"
#include "settings/HotelSetupTX.h"
#include "tools/hoteldb/HotelDatabase.h"

namespace {

namespace fs = std::filesystem;
using namespace tesvora;

// The members read, spread over the catalogue.
std::vector<TSetting> ReadMembers() {
    std::vector<TSetting> members;
    for (std::size_t i = 1; i < SettingCount; i += SettingCount / 64)
        members.push_back(static_cast<TSetting>(i));
    return members;
}

String StoredValue(std::size_t i) {
    return u"value of setting " + Ascii(std::to_string(i));
}

// An embedded hotel database with a stored row for every member, and the
// framework pointed at it; removed at the end.
class THotel {
public:
    THotel() : FFolder(fs::temp_directory_path() / ("bench_settings_" + std::to_string(getpid()))) {
        fs::remove_all(FFolder);
        std::string seed;
        for (std::size_t i = 1; i < SettingCount; ++i)
            seed += "INSERT INTO dbo.HotelSetup (SEARCHKEY, KeyValue) VALUES ('" +
                    ToUtf8(Setting[static_cast<TSetting>(i)].SearchKey) + "', '" +
                    ToUtf8(StoredValue(i)) + "');\n";
        const fs::path database = FFolder / "hotel.db";
        hoteldb::CreateHotelDatabase(database, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()),
                                     seed);
        hoteldb::WriteUserFile(FFolder, database);
        (void)platform::SetProcessEnvironmentVariable(u"TESVORA_HOME",
                                                      platform::FrameworkPath(FFolder));
    }
    ~THotel() {
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }

private:
    fs::path FFolder;
};

THotel& Hotel() {
    static THotel hotel;
    return hotel;
}

void BM_UnorderedMapLookup(benchmark::State& state) {
    std::unordered_map<String, String> values;
    for (std::size_t i = 1; i < SettingCount; ++i)
        values.emplace(Setting[static_cast<TSetting>(i)].SearchKey, StoredValue(i));
    std::vector<String> keys;
    for (TSetting s : ReadMembers())
        keys.push_back(Setting[s].SearchKey);
    std::size_t i = 0;
    for (auto _ : state) {
        String value = values.find(keys[i++ % keys.size()])->second;
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapLookup);

void BM_CachedRead(benchmark::State& state) {
    (void)Hotel();
    const std::vector<TSetting> members = ReadMembers();
    for (TSetting s : members)
        (void)THotelSetupTX::Setting(s); // fills every slot
    std::size_t i = 0;
    for (auto _ : state) {
        String value = THotelSetupTX::Setting(members[i++ % members.size()]);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedRead);

void BM_UncachedRead(benchmark::State& state) {
    (void)Hotel();
    const std::vector<TSetting> members = ReadMembers();
    (void)THotelSetupTX::Setting(members.front()); // the table, loaded once
    std::size_t i = 0;
    for (auto _ : state) {
        const TSetting s = members[i++ % members.size()];
        Setting[s].Loaded = -1;
        String value = THotelSetupTX::Setting(s);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rows loaded"] =
        static_cast<double>(THotelSetupFX::Shared().Client().RecordCount());
}
BENCHMARK(BM_UncachedRead);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tesvora::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Cached read / unordered_map look-up", "BM_CachedRead",
                        "BM_UnorderedMapLookup", "at most 3x");
    reporter.PrintRatio("Uncached read from the loaded table / unordered_map look-up",
                        "BM_UncachedRead", "BM_UnorderedMapLookup", "none set");
    FinalizePool();
    return 0;
}
