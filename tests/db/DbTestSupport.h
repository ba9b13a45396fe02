// Helpers shared by the database framework's tests: a private temporary
// folder, environment variables set for one scope, and a fresh pool.
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "TestEnv.h"
#include "db/Pool.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "util/DateTime.h"
#include "util/Types.h"

namespace tesvora::testing {

class TTempFolder {
public:
    TTempFolder() {
        static std::atomic<int> counter{0};
        FPath = std::filesystem::temp_directory_path() /
                ("tesvora_db_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(FPath);
        std::filesystem::create_directories(FPath);
    }
    ~TTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return FPath; }
    // The folder as a framework path (backslashes).
    [[nodiscard]] String Folder() const { return platform::FrameworkPath(FPath); }
    // Writes a file (UTF-8 text) below the folder; returns its framework path.
    String Write(const std::string& relative, const std::string& text) const {
        const auto file = FPath / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return platform::FrameworkPath(file);
    }

private:
    std::filesystem::path FPath;
};

class TScopedEnv {
public:
    TScopedEnv(const char* name, std::optional<std::string> value) : FName(name) {
        if (const char* old = std::getenv(name))
            FOld = old;
        Apply(value);
    }
    ~TScopedEnv() { Apply(FOld); }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        if (value)
            SetEnv(FName, *value);
        else
            UnsetEnv(FName);
    }
    std::string FName;
    std::optional<std::string> FOld;
};

// A wall clock that moves only when told, in whole milliseconds.
class TTestClock {
public:
    explicit TTestClock(int year = 2024, int month = 3, int day = 1, int hour = 8)
        : FDate(EncodeDate(year, month, day)), FMs(static_cast<int64_t>(hour) * 3600000) {
        platform::SetClockOverride([this] { return LocalNow(); });
    }
    ~TTestClock() { platform::SetClockOverride({}); }
    TTestClock(const TTestClock&) = delete;
    TTestClock& operator=(const TTestClock&) = delete;

    void AdvanceMilliseconds(int64_t ms) { FMs += ms; }
    void AdvanceMinutes(int64_t minutes) { FMs += minutes * 60000; }
    void AdvanceSeconds(int64_t seconds) { FMs += seconds * 1000; }

private:
    [[nodiscard]] platform::LocalTime LocalNow() const {
        const int64_t day = FMs / 86400000;
        const int64_t ms = FMs % 86400000;
        const TDateParts d = DecodeDate(FDate + static_cast<double>(day));
        return {d.Year,
                d.Month,
                d.Day,
                static_cast<int>(ms / 3600000),
                static_cast<int>(ms / 60000 % 60),
                static_cast<int>(ms / 1000 % 60),
                static_cast<int>(ms % 1000)};
    }
    TDateTime FDate;
    int64_t FMs;
};

// The pool as at start-up: the old one (and every state) is gone.
inline void FreshPool() {
    FinalizePool();
    InitializePool();
}

} // namespace tesvora::testing
