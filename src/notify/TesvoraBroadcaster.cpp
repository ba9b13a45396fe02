/*
 * Holds the process broadcaster in a mutex-guarded static state. Broadcaster() creates it on
 * demand, and the unit's Finalization moves it out and destroys it. After Released is set,
 * Broadcaster() answers nullptr, so a TTesvoraObserver built later attaches to nothing.
 */
#include "notify/TesvoraBroadcaster.h"

#include <memory>
#include <mutex>

#include "util/UnitController.h"

namespace tesvora {

namespace {

struct TBroadcasterState {
    std::mutex Lock;
    std::unique_ptr<TTesvoraBroadcaster> Instance;
    bool Released = false;
};

TBroadcasterState& State() {
    static TBroadcasterState state;
    return state;
}

class TUnitController {
public:
    static void Initialization() {}
    static void Finalization() {
        std::unique_ptr<TTesvoraBroadcaster> instance;
        {
            std::lock_guard lock(State().Lock);
            State().Released = true;
            // The instance is moved out under the lock and destroyed after the lock is released,
            // so detaching observers runs without holding the mutex.
            instance = std::move(State().Instance);
        }
        // Destroying the subject detaches the observers still attached.
        instance.reset();
    }
};

const TUnitRegistration Registration{
    {u"TesvoraBroadcaster", UnitPlace::TesvoraBroadcaster, &TUnitController::Initialization,
     &TUnitController::Finalization, InitAttribute(-6), DoneAttribute(9)}};

} // namespace

TTesvoraBroadcaster* Broadcaster() {
    EnsureUnitsStarted();
    std::lock_guard lock(State().Lock);
    // Once released, the broadcaster is never rebuilt.
    if (State().Released)
        return nullptr;
    if (!State().Instance)
        State().Instance = std::make_unique<TTesvoraBroadcaster>();
    return State().Instance.get();
}

bool BroadcasterAvailable() {
    std::lock_guard lock(State().Lock);
    return !State().Released;
}

TTesvoraObserver::TTesvoraObserver() {
    if (TTesvoraBroadcaster* broadcaster = Broadcaster())
        broadcaster->Attach(this);
}

} // namespace tesvora
