#include "settings/HotelSetupFX.h"

#include <gtest/gtest.h>

#include "settings/HotelSetupKL.h"

namespace tesvora {
namespace {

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

} // namespace
} // namespace tesvora
