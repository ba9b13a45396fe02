/*
 * Tests the hotel setup query. The look-up tests resolve a search key to its tab page and
 * per-hotel flag and need no database. The table tests seed three HotelSetup rows in SetUp and
 * work through the one pooled instance returned by Shared. They read and write settings by key,
 * take and release the row lock with its trace query, and add the page caption column to report
 * rows.
 */
#include "settings/HotelSetupFX.h"

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "db/DbProcess.h"
#include "db/XState.h"
#include "query/BasicClient.h"
#include "settings/HotelSetupKL.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

// One look-up case: the key given, and the page and per-hotel flag expected back.
struct LookupCase {
    const char* Label;
    const char16_t* SearchKey;
    TTabPageName Page;
    bool PerHotel;
};

class HotelSetupFXLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(HotelSetupFXLookupTest, ResolvesTheMemberByName) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(THotelSetupFX::GetPageName(c.SearchKey), c.Page);
    EXPECT_EQ(THotelSetupFX::GetPerHotel(c.SearchKey), c.PerHotel);
}

// Each case is named by its Label, which gtest uses as the test name.
INSTANTIATE_TEST_SUITE_P(
    Lookups, HotelSetupFXLookupTest,
    ::testing::Values(
        LookupCase{"DerivedKey", u"ArrDisabling", tpnArrangement, false},
        LookupCase{"PerHotelMember", u"CCITransactionTextSetup", tpnInterface, true},
        LookupCase{"CaseIgnored", u"ccitransactiontextsetup", tpnInterface, true},
        LookupCase{"NoSuchMember", u"NoSuchSettingAnywhere", tpnNotShown, false},
        LookupCase{"Empty", u"", tpnNotShown, false},
        LookupCase{"BlanksAreNotTrimmed", u" ArrDisabling", tpnNotShown, false},
        // Stored under "CashierDisabling", but the look-up goes by the name hsCashierDisabled.
        LookupCase{"ExplicitKeyIsNotAName", u"CashierDisabling", tpnNotShown, false},
        LookupCase{"NameOfExplicitKeyMember", u"CashierDisabled", tpnCashier, false},
        // Only "hs" names are found: this is hsRealDeleteTransactionUserID, not the "ha" one.
        LookupCase{"HsMemberOnly", u"RealDeleteTransactionUserID", tpnCashier, false},
        LookupCase{"PrefixNotRepeated", u"hsArrDisabling", tpnNotShown, false},
        LookupCase{"LastMember", u"BrandorDefaultResStatus", tpnResStatus, false},
        LookupCase{"PerHotelOnRatesPage", u"RatesOnSingleRes", tpnRates, true},
        LookupCase{"ModuleSwitch", u"ProjectSystemEnabled", tpnModules, false}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.Label; });

// Walks every hs member and looks it up by its name without the first two characters. The result
// must match the catalogue's own Tab and PH. Members with other prefixes are skipped because only
// hs names are found.
TEST(HotelSetupFXTest, EveryMemberIsFoundUnderItsDerivedName) {
    for (std::size_t i = 0; i < SettingCount; ++i) {
        const auto s = static_cast<TSetting>(i);
        const StringView name = SettingName(s);
        if (name.substr(0, 2) != u"hs")
            continue;
        EXPECT_EQ(THotelSetupFX::GetPageName(name.substr(2)), Setting[s].Tab) << ToUtf8(name);
        EXPECT_EQ(THotelSetupFX::GetPerHotel(name.substr(2)), Setting[s].PH) << ToUtf8(name);
    }
}

// --- the shared table on the embedded database ------------------------------------

using testing::SettingsDatabaseTest;
using testing::SetupRow;

class HotelSetupFXTableTest : public SettingsDatabaseTest {
protected:
    void SetUp() override {
        SettingsDatabaseTest::SetUp();
        // Seeds three rows. VATValue1 is stored with an empty value.
        Database(SetupRow("HotelID", "12") + SetupRow("VATValue1", "") +
                 SetupRow("Address", "Storgatan 1", "Street"));
    }
};

TEST_F(HotelSetupFXTableTest, SharedQueryIsPooledAndHoldsTheWholeTable) {
    THotelSetupFX& shared = THotelSetupFX::Shared();
    EXPECT_EQ(&THotelSetupFX::Shared(), &shared);
    EXPECT_EQ(shared.GetState(), TXState::GetDefaultState());
    EXPECT_EQ(ComponentPool()->Get<THotelSetupFX>(u"HotelSetup", TXState::GetDefaultState()),
              &shared);
    // The shared copy holds all three seeded rows.
    EXPECT_EQ(shared.Client().RecordCount(), 3);
}

TEST_F(HotelSetupFXTableTest, SettingByKey) {
    THotelSetupFX& shared = THotelSetupFX::Shared();
    const struct {
        const char16_t* Key;
        const char16_t* Default;
        const char16_t* Expected;
    } cases[] = {
        {u"HotelID", u"0", u"12"},          {u"hotelid", u"0", u"12"},
        {u"VATValue1", u"25,00", u"25,00"}, {u"VATValue1", u"", u""},
        {u"Nowhere", u"dflt", u"dflt"},     {u"ADDRESS", u"", u"Storgatan 1"},
    };
    // Keys match in any case. A stored empty value yields the default passed in, so VATValue1
    // gives back 25,00 or an empty string depending on the caller. An absent key such as Nowhere
    // yields its default too.
    for (const auto& c : cases)
        EXPECT_EQ(shared.Setting(c.Key, c.Default), c.Expected) << ToUtf8(c.Key);
    // Located through an index on the key, made on first use.
    EXPECT_EQ(shared.Client().IndexName(), u"bySEARCHKEY");
}

TEST_F(HotelSetupFXTableTest, ClosedCopyIsReported) {
    THotelSetupFX& shared = THotelSetupFX::Shared();
    // With the shared client closed, both Setting and SetSetting raise an error. The message gives
    // the method and key, then a carriage return, then the inactive-component text.
    shared.Client().Close();
    try {
        (void)shared.Setting(u"HotelID", u"0");
        FAIL() << "no error";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"THotelSetupFX.Setting: Error getting setting 'HotelID'\r"
                               u"HotelSetup-component is not active!");
    }
    try {
        TScopedXState state(u"Test", true);
        shared.SetSetting(u"HotelID", u"1", u"", u"", state.Get());
        FAIL() << "no error";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"THotelSetupFX.SetSetting: Error writing setting 'HotelID'\r"
                               u"HotelSetup-component is not active!");
    }
    // The next request opens it again.
    EXPECT_EQ(THotelSetupFX::Shared().Setting(u"HotelID", u"0"), u"12");
}

TEST_F(HotelSetupFXTableTest, SettingWrittenByAnotherProgramIsFoundByTheWrite) {
    THotelSetupFX& shared = THotelSetupFX::Shared();
    // The row is inserted straight into the database and not into the copy.
    Execute(u"INSERT INTO HotelSetup (SEARCHKEY, KeyValue) VALUES ('CityName', 'Lund')");
    EXPECT_EQ(shared.Setting(u"CityName", u""), u""); // not in the copy yet
    {
        TScopedXState state(u"Test", true);
        // SetSetting finds the row the insert created and updates it, keeping number 4, rather
        // than adding a second row. Rows shows a single line holding the new value and label.
        shared.SetSetting(u"CityName", u"Malmö", u"City", u"", state.Get());
        state.Drop(true);
    }
    EXPECT_EQ(Rows(u"SELECT HotelSetUpNumber, KeyValue, LabelName FROM HotelSetup WHERE "
                   u"SEARCHKEY = 'CityName'"),
              "4|Malmö|City\n");
    // After the write, the copy returns the new value.
    EXPECT_EQ(shared.Setting(u"CityName", u""), u"Malmö");
}

TEST_F(HotelSetupFXTableTest, RowLockIsTakenAndReleased) {
    TScopedXState state(u"LockTest", true);
    EXPECT_TRUE(THotelSetupFX::Lock(state.Get(), false, hsHotelID)); // nothing to release
    EXPECT_TRUE(THotelSetupFX::Lock(state.Get(), true, hsHotelID));
    // Taking and then releasing the lock on the same state both succeed.
    EXPECT_TRUE(THotelSetupFX::Lock(state.Get(), false, hsHotelID));
    state.Drop(true);
}

TEST_F(HotelSetupFXTableTest, LockTraceBelongsToTheLockQuery) {
    // No trace exists before the first lock that takes a row.
    EXPECT_EQ(THotelSetupFX::GetSetupLockTrace(), nullptr);
    TScopedXState state(u"LockTest", true);
    EXPECT_TRUE(THotelSetupFX::Lock(state.Get(), false, hsHotelID));
    EXPECT_EQ(THotelSetupFX::GetSetupLockTrace(), nullptr) << "a release makes no lock query";
    ASSERT_TRUE(THotelSetupFX::Lock(state.Get(), true, hsHotelID));
    // The first taking lock creates the trace. Later queries for it return the same object, which
    // runs on the lock's state and reports the same server process id.
    TDbProcess* trace = THotelSetupFX::GetSetupLockTrace();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(THotelSetupFX::GetSetupLockTrace(), trace);
    EXPECT_EQ(trace->GetState(), state.Get());
    // It reaches the server process of the lock's connection.
    EXPECT_EQ(trace->GetErrorStatus(state.Get()), 0);
    EXPECT_EQ(trace->SPId(), state->GetSPID());
    // An open trace is closed when the lock query opens again.
    trace->SelectErrorStatus();
    trace->Open();
    ASSERT_TRUE(trace->Active());
    EXPECT_TRUE(THotelSetupFX::Lock(state.Get(), true, hsHotelID));
    // The next taking lock closes the trace that was left open, and keeps the same object.
    EXPECT_FALSE(trace->Active());
    EXPECT_EQ(THotelSetupFX::GetSetupLockTrace(), trace);
    EXPECT_TRUE(THotelSetupFX::Lock(state.Get(), false, hsHotelID));
    // FreeSetupLock discards the trace, so the next query for it returns null.
    THotelSetupFX::FreeSetupLock();
    EXPECT_EQ(THotelSetupFX::GetSetupLockTrace(), nullptr);
    state.Drop(true);
}

TEST_F(HotelSetupFXTableTest, PageNamesOfTheBrowserRows) {
    THotelSetupFX query;
    // Selects every row for the report and adds the PageName column. UpdatePageName then drops
    // rows whose page is in the given set and fills in the caption of each remaining row.
    query.SelectForHotelSetupReport(false);
    query.AddPageNameField();
    query.OpenClient();
    THotelSetupFX::UpdatePageName(query.Client(), TTabPageNameSet{tpnNameAddress});
    std::string shown;
    for (query.Client().First(); !query.Client().Eof(); query.Client().Next())
        shown += ToUtf8(query.Client().FieldByName(u"SEARCHKEY").AsString()) + "=" +
                 ToUtf8(query.Client().FieldByName(u"PageName").AsString()) + ";";
    // Address (Name & Address) is left out; sorted by caption.
    EXPECT_EQ(shown, "HotelID=Central Office;VATValue1=Economy;");
}

} // namespace
} // namespace tesvora
