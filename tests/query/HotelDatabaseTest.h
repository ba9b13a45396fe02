// A fixture on a fresh embedded hotel database (the whole schema, no rows)
// whose user file the framework finds through TESVORA_HOME, with one named
// connection state on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "EmbeddedEngine.h"
#include "db/DbTestSupport.h"
#include "db/DbUserSys.h"
#include "db/XState.h"
#include "tools/hoteldb/HotelDatabase.h"

namespace tesvora::testing {

class THotelDatabaseTest : public ::testing::Test {
protected:
    // Makes the database and takes the state `stateName` on it; SetUp calls
    // it after skipping where the embedded engine is not built.
    void OpenHotelDatabase(StringView stateName) {
        const auto database = FFolder.Path() / "hotel.db";
        hoteldb::CreateHotelDatabase(database, hoteldb::ReadTextFile(TESVORA_HOTEL_SCHEMA_SQL), "");
        hoteldb::WriteUserFile(FFolder.Path() / "home", database);
        FHome = std::make_unique<TScopedEnv>("TESVORA_HOME", (FFolder.Path() / "home").string());
        SetDefaultDbLogin(u"tester", u"secret");
        FreshPool();
        State = TXState::Get(stateName);
    }
    void TearDown() override {
        if (State != nullptr)
            TXState::Drop(State, true);
        FreshPool();
        ResetDefaultDbLogin();
    }

    TTempFolder FFolder;
    std::unique_ptr<TScopedEnv> FHome;
    TXState* State = nullptr;
};

} // namespace tesvora::testing
