// The framework's units are shut down after the last test, as the
// command-line host does before it ends, so that the pool and its
// connections are released while everything they reach still exists.
#include <gtest/gtest.h>

#include "util/UnitController.h"

namespace {

class TUnitShutdown final : public ::testing::Environment {
public:
    void TearDown() override {
        const std::vector<tesvora::String> failures = tesvora::ShutdownUnits();
        EXPECT_TRUE(failures.empty());
    }
};

const auto* const Shutdown = ::testing::AddGlobalTestEnvironment(new TUnitShutdown);

} // namespace
