// One daily-log line through WriteLogLine, against a bare open, append and
// close of the same bytes, in the same run. The log opens, writes and closes
// on every line on purpose (each line is on disk when the call returns), so
// the baseline pays the same three system calls. The ratio is printed at the
// end from processor time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "RatioReporter.h"
#include "log/FileLog.h"
#include "platform/Folders.h"

namespace {

namespace fs = std::filesystem;
using namespace tesvora;

constexpr StringView Message = u"Error : Cannot write Navision Line. - Invalid date value";

fs::path Folder() {
    return fs::temp_directory_path() / "bench_daily_log";
}

// The log file written by WriteLogLine and the bytes of its one line.
std::pair<fs::path, std::string> LoggedLine() {
    fs::remove_all(Folder());
    WriteLogLine(platform::FrameworkPath(Folder()), u"Bench", Message, LogDaysKept);
    for (const auto& entry : fs::directory_iterator(Folder())) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return {entry.path(), text.str()};
    }
    return {};
}

void BM_LogLine(benchmark::State& state) {
    const String folder = platform::FrameworkPath(Folder());
    for (auto _ : state)
        WriteLogLine(folder, u"Bench", Message, LogDaysKept);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogLine);

void BM_OpenAppendClose(benchmark::State& state) {
    const auto [file, bytes] = LoggedLine();
    const std::string path = (Folder() / "baseline.Txt").string();
    if (bytes.empty()) {
        state.SkipWithError("the log line could not be read back");
        return;
    }
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenAppendClose);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Daily-log line / bare open, append and close of its bytes", "BM_LogLine",
                        "BM_OpenAppendClose", "at most 1.5x");
    fs::remove_all(Folder());
    return 0;
}
