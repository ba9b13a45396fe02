/*
 * Keeps the two host providers in function-local statics, so they exist on first use whatever the
 * order of static initialisation. The setters replace them; the queries call them or answer 0 or
 * an empty list when none is installed.
 */
#include "settings/HotelSetupContext.h"

#include <utility>

namespace tesvora {

namespace {

TLoggedInUserProvider& UserProvider() {
    static TLoggedInUserProvider provider;
    return provider;
}

TSharedHotelsProvider& HotelsProvider() {
    static TSharedHotelsProvider provider;
    return provider;
}

} // namespace

void SetLoggedInUserProvider(TLoggedInUserProvider provider) {
    UserProvider() = std::move(provider);
}

void SetSharedHotelsProvider(TSharedHotelsProvider provider) {
    HotelsProvider() = std::move(provider);
}

int32_t LoggedInUserIdNumber() {
    const TLoggedInUserProvider& provider = UserProvider();
    return provider ? provider() : 0;
}

bool SharedHotelsProviderInstalled() {
    return static_cast<bool>(HotelsProvider());
}

std::vector<int32_t> SharedHotels() {
    const TSharedHotelsProvider& provider = HotelsProvider();
    return provider ? provider() : std::vector<int32_t>{};
}

TScopedLoggedInUser::TScopedLoggedInUser(int32_t userIdNumber)
    : TScopedLoggedInUser([userIdNumber] { return userIdNumber; }) {}

// std::exchange installs the new provider and hands the old one to FPrevious in one step; the
// destructor moves it back, so nested scopes unwind in reverse order, and an empty previous
// provider comes back empty.
TScopedLoggedInUser::TScopedLoggedInUser(TLoggedInUserProvider provider)
    : FPrevious(std::exchange(UserProvider(), std::move(provider))) {}

TScopedLoggedInUser::~TScopedLoggedInUser() {
    UserProvider() = std::move(FPrevious);
}

TScopedSharedHotels::TScopedSharedHotels(std::vector<int32_t> hotels)
    : TScopedSharedHotels([hotels = std::move(hotels)] { return hotels; }) {}

TScopedSharedHotels::TScopedSharedHotels(TSharedHotelsProvider provider)
    : FPrevious(std::exchange(HotelsProvider(), std::move(provider))) {}

TScopedSharedHotels::~TScopedSharedHotels() {
    HotelsProvider() = std::move(FPrevious);
}

} // namespace tesvora
