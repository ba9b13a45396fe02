// What the settings access needs to know about its host: the user who is
// logged in (writes are logged under that user's id number) and the hotels
// that share the database (a read for all hotels that breaks on the first
// value differing from the default walks them).
//
// The login module and the customer module of the hotel system own these
// facts; the host (or a command-line tool) installs a provider for each. The
// hotel list (modules/HotelSMX.h) installs itself as the shared hotels when
// the units start, unless a provider is in place already. Without a provider
// nobody is logged in (id number 0, so every write fails) and no hotel
// shares the database.
//
// The scoped setters put a provider in place for their lifetime and restore
// the previous one at the end; scopes nest.
//
// Threads: the providers are process-wide and unguarded, like the rest of
// the settings access; install and use them from the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tesvora {

// The id number of the logged-in user; below 1 when nobody is logged in.
using TLoggedInUserProvider = std::function<int32_t()>;
// The customer numbers of the hotels that share the database, in the
// customer module's order.
using TSharedHotelsProvider = std::function<std::vector<int32_t>()>;

void SetLoggedInUserProvider(TLoggedInUserProvider provider);
void SetSharedHotelsProvider(TSharedHotelsProvider provider);

// What the installed providers answer (0 and no hotels without one).
[[nodiscard]] int32_t LoggedInUserIdNumber();
[[nodiscard]] std::vector<int32_t> SharedHotels();
[[nodiscard]] bool SharedHotelsProviderInstalled();

class TScopedLoggedInUser {
public:
    // A fixed user id number, or a provider.
    explicit TScopedLoggedInUser(int32_t userIdNumber);
    explicit TScopedLoggedInUser(TLoggedInUserProvider provider);
    ~TScopedLoggedInUser();
    TScopedLoggedInUser(const TScopedLoggedInUser&) = delete;
    TScopedLoggedInUser& operator=(const TScopedLoggedInUser&) = delete;

private:
    TLoggedInUserProvider FPrevious;
};

class TScopedSharedHotels {
public:
    explicit TScopedSharedHotels(std::vector<int32_t> hotels);
    explicit TScopedSharedHotels(TSharedHotelsProvider provider);
    ~TScopedSharedHotels();
    TScopedSharedHotels(const TScopedSharedHotels&) = delete;
    TScopedSharedHotels& operator=(const TScopedSharedHotels&) = delete;

private:
    TSharedHotelsProvider FPrevious;
};

} // namespace tesvora
