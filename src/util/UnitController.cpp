/*
 * Keeps one process-wide registry. Registrations queue in FPending, and Startup moves them in
 * place order to FStarted by running each Initialization. Shutdown runs the Finalizations from the
 * back of FStarted. One recursive mutex guards all state, so a unit's start-up code may call back
 * in on the same thread. FQuiet lets Startup return without the lock.
 */
#include "util/UnitController.h"

#include <algorithm>
#include <exception>

#include "util/Exceptions.h"

namespace tesvora {

namespace {
bool RunsBefore(const TUnitControllerInfo& a, const TUnitControllerInfo& b) {
    return a.Place != b.Place ? a.Place < b.Place : a.UnitName < b.UnitName;
}

// The captured error is rethrown only to read its message; anything not derived from
// std::exception gets a fixed text.
String FailureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    } catch (...) {
        return u"unknown error";
    }
}
} // namespace

TUnitControllers& TUnitControllers::Library() {
    static TUnitControllers units;
    return units;
}

void TUnitControllers::Register(TUnitControllerInfo unit) {
    std::lock_guard lock(FLock);
    if (FShutDown)
        return;
    // While Startup runs, a unit registered from another's Initialization goes to FPending
    // instead, and the running loop picks it up.
    if (FStartupDone && !FStarting) {
        try {
            StartUnit(unit);
            return;
        } catch (...) {
            // Registration runs during static initialisation, where an error
            // cannot be raised; the next start-up tries again and reports.
        }
    }
    // Clearing FQuiet makes the next Startup take the lock and see this unit, including one whose
    // immediate start just failed.
    FQuiet = false;
    FPending.push_back(std::move(unit));
}

void TUnitControllers::StartUnit(TUnitControllerInfo& unit) {
    try {
        if (unit.Initialization != nullptr)
            unit.Initialization();
    } catch (...) {
        throw ETesvoraException(u"TUnitControllers", u"Startup",
                                unit.UnitName + u": " + FailureText(std::current_exception()));
    }
    FStarted.push_back(std::move(unit));
}

void TUnitControllers::Startup() {
    if (FQuiet.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(FLock);
    // A nested call from an Initialization on the starting thread re-enters the recursive lock and
    // returns here.
    if (FStarting || FShutDown)
        return;
    FStarting = true;
    struct TClear {
        bool& Flag;
        // Resets FStarting however the loop ends, including by the rethrow below.
        ~TClear() { Flag = false; }
    } clear{FStarting};
    // A unit may register another while starting; take them in rounds.
    while (!FPending.empty()) {
        // Re-sorted each round because a unit just started may have added one with a lower place.
        std::stable_sort(FPending.begin(), FPending.end(), RunsBefore);
        TUnitControllerInfo unit = FPending.front();
        FPending.erase(FPending.begin());
        try {
            StartUnit(unit);
        } catch (...) {
            // Put back in front so the next Startup retries it first; FQuiet stays false.
            FPending.insert(FPending.begin(), std::move(unit));
            throw;
        }
    }
    FStartupDone = true;
    FQuiet = true;
}

std::vector<String> TUnitControllers::Shutdown() {
    std::lock_guard lock(FLock);
    std::vector<String> failures;
    if (FShutDown)
        return failures;
    FShutDown = true;
    FQuiet = true;
    FPending.clear();
    while (!FStarted.empty()) {
        // Taking from the back finalises in reverse start order.
        TUnitControllerInfo unit = std::move(FStarted.back());
        FStarted.pop_back();
        if (unit.Finalization == nullptr)
            continue;
        try {
            unit.Finalization();
        } catch (...) {
            failures.push_back(unit.UnitName + u": " + FailureText(std::current_exception()));
        }
    }
    return failures;
}

bool TUnitControllers::Started() const {
    std::lock_guard lock(FLock);
    return FStartupDone;
}

bool TUnitControllers::ShutDown() const {
    std::lock_guard lock(FLock);
    return FShutDown;
}

std::vector<String> TUnitControllers::StartedUnits() const {
    std::lock_guard lock(FLock);
    std::vector<String> names;
    for (const auto& unit : FStarted)
        names.push_back(unit.UnitName);
    return names;
}

TUnitRegistration::TUnitRegistration(TUnitControllerInfo unit) {
    TUnitControllers::Library().Register(std::move(unit));
}

void EnsureUnitsStarted() {
    TUnitControllers::Library().Startup();
}

std::vector<String> ShutdownUnits() {
    return TUnitControllers::Library().Shutdown();
}

TUnitLifetime::TUnitLifetime() {
    EnsureUnitsStarted();
}

TUnitLifetime::~TUnitLifetime() {
    (void)ShutdownUnits();
}

std::recursive_mutex& UnitCriticalSection() {
    static std::recursive_mutex section;
    return section;
}

} // namespace tesvora
