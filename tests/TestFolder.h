// A folder of the running test's own, and reading a file back whole.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tesvora::testing {

// An empty folder below the system's temporary folder, named after the
// prefix, the run's seed and the test, so that suites running at the same
// time never share one. The caller removes it.
inline std::filesystem::path FreshTestFolder(const std::string& prefix) {
    const auto* unit = ::testing::UnitTest::GetInstance();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         (prefix + "_" + std::to_string(unit->random_seed()) + "_" +
                                          unit->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace tesvora::testing
