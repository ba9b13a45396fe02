#include "dictionary/TesvoraDef.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "dictionary/HotelSchema_gen.h"
#include "util/UnitController.h"

namespace tesvora {

namespace {
// The instance is made in the library's start-up (its place comes after the
// query units, before the pool) and freed at shut-down. A reader that comes
// before the start-up has reached it (a unit started earlier) gets it made
// on the spot; readers after that take the published pointer without a lock.
struct TGlobalDefinition {
    std::mutex Lock;
    std::unique_ptr<TTesvoraDef> Owner;
    std::atomic<const TTesvoraDef*> Current{nullptr};
};

TGlobalDefinition& Global() {
    static TGlobalDefinition global;
    return global;
}

const TTesvoraDef& Build() {
    TGlobalDefinition& g = Global();
    std::lock_guard lock(g.Lock);
    if (!g.Owner) {
        g.Owner = std::make_unique<TTesvoraDef>();
        g.Current.store(g.Owner.get(), std::memory_order_release);
    }
    return *g.Owner;
}

void Free() {
    TGlobalDefinition& g = Global();
    std::lock_guard lock(g.Lock);
    g.Current.store(nullptr, std::memory_order_release);
    g.Owner.reset();
}

class TUnitController {
public:
    static void Initialization() { (void)Build(); }
    static void Finalization() { Free(); }
};

const TUnitRegistration Registration{{u"TesvoraDef", UnitPlace::DatabaseDefinition,
                                      &TUnitController::Initialization,
                                      &TUnitController::Finalization, std::nullopt, std::nullopt}};
} // namespace

const TTesvoraDef& GlobalDatabaseDef() {
    EnsureUnitsStarted();
    if (const TTesvoraDef* def = Global().Current.load(std::memory_order_acquire))
        return *def;
    return Build();
}

} // namespace tesvora
