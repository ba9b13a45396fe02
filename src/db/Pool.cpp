#include "db/Pool.h"

#include <cstdlib>

#include "util/Exceptions.h"
#include "util/UnitController.h"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define TESVORA_POOL_HAS_CXXABI 1
#endif

namespace tesvora {

namespace {

struct TPoolInstance {
    TPoolInstance() = default;
    TPoolInstance(const TPoolInstance&) = delete;
    TPoolInstance& operator=(const TPoolInstance&) = delete;
    // The pool is destroyed by the unit shut-down, while the units it talks
    // to (broadcaster, log, drivers) still exist. A pool still alive when
    // the process's statics are torn down is left to the operating system:
    // destroying it then would reach units that are already gone.
    ~TPoolInstance() { (void)Owned.release(); }

    std::unique_ptr<TPool> Owned;
    TPool* Instance = nullptr;
    // From the start of the shutdown until the next start-up.
    bool Finalized = false;
};

TPoolInstance& PoolInstance() {
    static TPoolInstance instance;
    return instance;
}

// The pool's place in the library's start-up and shut-down: the pool comes
// into being on first use after start-up, and shut-down destroys it (with
// the state collection, closing every connection) after the broadcaster.
class TUnitController {
public:
    static void Initialization() { InitializePool(); }
    static void Finalization() { FinalizePool(); }
};

const TUnitRegistration Registration{
    {u"Poolable", UnitPlace::Poolable, &TUnitController::Initialization,
     &TUnitController::Finalization, InitAttribute(-3), DoneAttribute(7)}};

} // namespace

String ClassNameOfType(const std::type_info& type) {
    std::string name = type.name();
#ifdef TESVORA_POOL_HAS_CXXABI
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled)
        name = demangled.get();
#endif
    const size_t cut = name.rfind("::", name.find('<'));
    return FromUtf8(cut == std::string::npos ? name : name.substr(cut + 2));
}

// --- TPool -----------------------------------------------------------------------

TPool::TPool() {
    TPoolInstance& p = PoolInstance();
    if (p.Instance != nullptr)
        throw Exception(u"TPool implementation is singleton. Only one instance permited.");
    p.Instance = this;
}

TPool::~TPool() {
    try {
        DestroyCollections();
    } catch (...) {
        // Reported by FinalizePool when it ran; a destructor cannot.
    }
    TPoolInstance& p = PoolInstance();
    if (p.Instance == this)
        p.Instance = nullptr;
    // The owned components go last, with TComponent's destructor.
}

void TPool::Return(TPoolableItem& item) {
    for (const auto& collection : FPoolCollectionList)
        if (collection->Contains(item))
            collection->Return(item);
}

void TPool::DestroyCollections() {
    std::exception_ptr first;
    while (!FPoolCollectionList.empty()) {
        std::unique_ptr<TPoolableCollection>& last = FPoolCollectionList.back();
        try {
            last->BeforeDestruction();
        } catch (Exception& e) {
            e.SetMessage(u"TPool.Destroy1: " + e.Message());
            if (!first)
                first = std::current_exception();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
        last.reset();
        FPoolCollectionList.pop_back();
    }
    if (first)
        std::rethrow_exception(first);
}

TPool* Pool() {
    EnsureUnitsStarted();
    TPoolInstance& p = PoolInstance();
    if (p.Finalized)
        return nullptr;
    if (p.Instance == nullptr)
        p.Owned = std::make_unique<TPool>();
    return p.Instance;
}

void InitializePool() {
    PoolInstance().Finalized = false;
}

void FinalizePool() {
    TPoolInstance& p = PoolInstance();
    p.Finalized = true;
    std::unique_ptr<TPool> pool = std::move(p.Owned);
    if (!pool)
        return;
    std::exception_ptr error;
    try {
        pool->DestroyCollections();
    } catch (...) {
        error = std::current_exception();
    }
    pool.reset();
    p.Instance = nullptr;
    if (error)
        std::rethrow_exception(error);
}

} // namespace tesvora
