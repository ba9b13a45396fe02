#include "settings/HotelSetupFX.h"

#include <optional>

#include "settings/HotelSetupKL.h"

namespace tesvora {

namespace {
std::optional<TSetting> MemberOfSearchKey(StringView searchKey) {
    String name = u"hs";
    name += searchKey;
    return FindSetting(name);
}
} // namespace

TTabPageName THotelSetupFX::GetPageName(StringView ASearchkey) {
    const std::optional<TSetting> member = MemberOfSearchKey(ASearchkey);
    return member ? Setting[*member].Tab : tpnNotShown;
}

bool THotelSetupFX::GetPerHotel(StringView ASearchkey) {
    const std::optional<TSetting> member = MemberOfSearchKey(ASearchkey);
    return member && Setting[*member].PH;
}

} // namespace tesvora
