/*
 * Keeps pooled items and the metadata that decides which item satisfies a request. A TPoolMeta is
 * plain, a singleton (named, shared or reserved) or a range with count and period limits, and
 * Matches compares a pooled item's meta against a requested one. TPoolableCollection owns its
 * items. Get either hands out a matching item, marking it in use, or returns null so the caller
 * can create one and Add it, and Return only marks an item free again. A small queue lets worker
 * threads have work run on the main thread, which TRecyclableThread uses to run the collection's
 * recycling pass periodically.
 */
#include "db/Poolable.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include "util/DateTime.h"
#include "util/Exceptions.h"

namespace tesvora {

namespace {

// Handlers copied into each range meta when it is built, so SetDefaultRangeEvents affects only
// ranges created afterwards.
struct TDefaultRangeEvents {
    TNotifyEvent MaxCount, MaxPeriodExpire, MinPeriodKeep;
};

TDefaultRangeEvents& DefaultRangeEvents() {
    static TDefaultRangeEvents events;
    return events;
}

} // namespace

// --- TPoolMeta -----------------------------------------------------------------

TPoolMeta::TPoolMeta(StringView instanceName) {
    // The construction-time SetInUse(true, name): in use, and named unless
    // the name is empty.
    FInUse = true;
    // An empty name stays empty here; SetInUse may supply one later because it renames an unnamed
    // meta.
    FInstanceName = String(instanceName);
}

bool TPoolMeta::IsCompatible(const TPoolMeta& other) const {
    // Metas with different names never conflict; with the same name they conflict only when one is
    // a range and the other is not, e.g. range "R" against singleton "R".
    return FInstanceName != other.FInstanceName || IsRange() == other.IsRange();
}

bool TPoolMeta::NeedsCreateCheck() const {
    return !IsSharedSingleton();
}

void TPoolMeta::SetStateChanged(TDateTime moment) {
    FStateChanged = moment;
}

void TPoolMeta::SetInUse(bool inUse, StringView instanceName) {
    // A shared singleton's in-use flag is never changed, so it keeps the value set at
    // construction.
    if (!IsSharedSingleton())
        FInUse = inUse;
    // A given name replaces the current one when there is none yet, or when a non-singleton is
    // taken into use; a range item named "A" taken as "B" becomes "B" with "A" kept as the old
    // name.
    const bool rename =
        !instanceName.empty() && (FInstanceName.empty() || (!IsSingleton() && inUse));
    if (rename) {
        FInstanceNameOld = FInstanceName;
        FInstanceName = String(instanceName);
    }
    // Each release stamps the moment; the range override also fires its keep event.
    if (!FInUse)
        SetStateChanged(Now());
}

bool TPoolMeta::Matches(const TPoolMeta& request) const {
    return BaseMatches(request);
}

bool TPoolMeta::BaseMatches(const TPoolMeta& request) const {
    // Parameters must be equal first; then a shared request or a free item matches, while a busy
    // item fails, except that a reserved singleton request raises, since a reserved item cannot be
    // handed out twice.
    if (!(FParams == request.FParams))
        return false;
    if (request.IsSharedSingleton() || !FInUse)
        return true;
    if (request.IsReservedSingleton())
        throw ERangeError(ClassName() + u".IndexOf Reserved item in use: PoolItemMetaClass = " +
                          request.ClassName() + u"\rNew Item: InstanceName=" +
                          request.FInstanceName + u"; InUse=" + IntText(request.FInUse ? 1 : 0) +
                          u"; Params:\r" + request.FParams.MaskedText() +
                          u"\rPool Item: InstanceName=" + FInstanceName + u"; InUse=" +
                          IntText(FInUse ? 1 : 0) + u"; Params:\r" + FParams.MaskedText());
    return false;
}

// --- TPoolMetaSingleton --------------------------------------------------------

TPoolMetaSingleton::TPoolMetaSingleton(StringView instanceName, bool shared)
    : TPoolMeta(instanceName), FShared(shared) {}

bool TPoolMetaSingleton::Matches(const TPoolMeta& request) const {
    // A singleton item answers only singleton requests of the same name.
    if (!request.IsSingleton() || request.InstanceName() != InstanceName())
        return false;
    return BaseMatches(request);
}

// --- TPoolMetaRange ------------------------------------------------------------

TPoolMetaRange::TPoolMetaRange(StringView rangeName, int maxCount, bool recyclable,
                               int minPeriodKeep, int maxPeriodExpire)
    : TPoolMeta(rangeName), FMaxCount(maxCount), FRecyclable(recyclable),
      FMinPeriodKeep(minPeriodKeep), FMaxPeriodExpire(maxPeriodExpire) {
    const TDefaultRangeEvents& defaults = DefaultRangeEvents();
    OnRangeMaxCountEvent = defaults.MaxCount;
    OnRangeMaxPeriodExpireEvent = defaults.MaxPeriodExpire;
    OnRangeMinPeriodKeepEvent = defaults.MinPeriodKeep;
}

bool TPoolMetaRange::Matches(const TPoolMeta& request) const {
    const auto* range = dynamic_cast<const TPoolMetaRange*>(&request);
    // A range item answers only a range request with identical limits; all four settings must
    // agree.
    if (range == nullptr || range->FMaxCount != FMaxCount || range->FRecyclable != FRecyclable ||
        range->FMinPeriodKeep != FMinPeriodKeep || range->FMaxPeriodExpire != FMaxPeriodExpire)
        return false;
    return BaseMatches(request);
}

void TPoolMetaRange::SetStateChanged(TDateTime moment) {
    TPoolMeta::SetStateChanged(moment);
    if (FRecyclable && OnRangeMinPeriodKeepEvent)
        OnRangeMinPeriodKeepEvent(*this);
}

void SetDefaultRangeEvents(TNotifyEvent maxCount, TNotifyEvent maxPeriodExpire,
                           TNotifyEvent minPeriodKeep) {
    DefaultRangeEvents() = {std::move(maxCount), std::move(maxPeriodExpire),
                            std::move(minPeriodKeep)};
}

// --- TPoolMetaFactory ----------------------------------------------------------

std::unique_ptr<TPoolMetaRange> TPoolMetaFactory::Range(StringView rangeName, int maxCount,
                                                        bool recyclable, int minPeriodKeep,
                                                        int maxPeriodExpire) const {
    // Rejects maxCount 1 and negatives (0 is allowed); periods need recyclable; an expiry must
    // exceed the keep period, so keep 10 with expiry 10 fails, while expiry 0 skips that check.
    if (maxCount == 1 || maxCount < 0)
        throw ETesvoraException(u"TPoolMetaFactory", u"Range",
                                u"Range can be 0 or >1. For one instance use Singleton.");
    if ((minPeriodKeep > 0 || maxPeriodExpire > 0) && !recyclable)
        throw ETesvoraException(u"TPoolMetaFactory", u"Range",
                                u"Periods can only be used with Recyclable.");
    if (maxPeriodExpire > 0 && maxPeriodExpire <= minPeriodKeep)
        throw ETesvoraException(u"TPoolMetaFactory", u"Range",
                                u"Expired items can not be defined with value less then minimum "
                                u"period to keep value.");
    return std::make_unique<TPoolMetaRange>(rangeName, maxCount, recyclable, minPeriodKeep,
                                            maxPeriodExpire);
}

std::unique_ptr<TPoolMetaSingleton> TPoolMetaFactory::Singleton(StringView instanceName,
                                                                bool shared) const {
    // Singletons are found by name, so an unnamed one could never be matched.
    if (instanceName.empty())
        throw ETesvoraException(
            u"TPoolMetaFactory", u"Singleton",
            u"Singleton items have to be marked with a unique identifier name.");
    return std::make_unique<TPoolMetaSingleton>(instanceName, shared);
}

// --- TPoolableItem -------------------------------------------------------------

TPoolableItem::TPoolableItem(std::unique_ptr<TPoolMeta> meta) : FPoolMeta(std::move(meta)) {
    if (!FPoolMeta)
        throw ETesvoraException(u"TPoolableItem", u"Create", u"An item needs a pool meta.");
}

// --- TPoolableCollection -------------------------------------------------------

TPoolableCollection::TPoolableCollection(int capacity) : FCapacity(capacity) {}

TPoolableCollection::~TPoolableCollection() {
    ClearItems();
}

void TPoolableCollection::ClearItems() {
    // Items are destroyed newest first.
    while (!FItems.empty())
        FItems.pop_back();
}

TPoolableItem& TPoolableCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw ERangeError(ClassName() + u".Items: index " + IntText(index) + u" out of range");
    return *FItems[static_cast<size_t>(index)];
}

bool TPoolableCollection::Contains(const TPoolableItem& item) const {
    return std::any_of(FItems.begin(), FItems.end(),
                       [&](const auto& own) { return own.get() == &item; });
}

int TPoolableCollection::IndexOf(const TPoolMeta& meta) const {
    // Searching from the end makes the most recently added matching item win.
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[static_cast<size_t>(i)]->PoolMeta().Matches(meta))
            return i;
    return -1;
}

bool TPoolableCollection::BeforeCreateCheck(const TPoolMeta& meta) const {
    // Shared singletons skip the check; otherwise every existing item must be compatible with the
    // new meta.
    if (!meta.NeedsCreateCheck())
        return true;
    return std::all_of(FItems.begin(), FItems.end(),
                       [&](const auto& item) { return meta.IsCompatible(item->PoolMeta()); });
}

TPoolableItem* TPoolableCollection::Get(const TItemClass& itemClass,
                                        std::unique_ptr<TPoolMeta>& meta) {
    // The meta is consumed on a hit and on any failure, but left with the caller on a null return
    // so it can build the new item from it; failures of type Exception get a
    // "TPoolableCollection.Get: " prefix.
    try {
        if (!meta || !meta->IsValid())
            throw ETesvoraException(ClassName(), u"Get",
                                    u"Invalid Pool Meta Data! Validation failed");
        const int index = IndexOf(*meta);
        if (index >= 0) {
            TPoolableItem& item = *FItems[static_cast<size_t>(index)];
            item.PoolMeta().SetInUse(true, meta->InstanceName());
            meta.reset();
            return &item;
        }
        // The capacity is checked only when nothing matched, so a full collection still hands out
        // existing matching items.
        if (Count() >= FCapacity) {
            String names;
            for (const auto& item : FItems) {
                // The message lists only items the class test accepts; with no test it lists none.
                if (itemClass.IsA == nullptr || !itemClass.IsA(*item))
                    continue;
                if (!names.empty())
                    names += u", ";
                names += item->PoolMeta().InstanceName();
            }
            throw ERangeError(ClassName() + u".Get: Capacity range overflow: Capacity = " +
                              IntText(FCapacity) + u". by PoolMetaClass = '" + meta->ClassName() +
                              u"' and item '" + meta->InstanceName() +
                              u"'.\rItems in pool collection: " + names + u".");
        }
        // Null tells the caller to create the item and Add it.
        return nullptr;
    } catch (Exception& e) {
        meta.reset();
        e.SetMessage(u"TPoolableCollection.Get: " + e.Message());
        throw;
    } catch (...) {
        meta.reset();
        throw;
    }
}

TPoolableItem& TPoolableCollection::Add(std::unique_ptr<TPoolableItem> item) {
    if (!BeforeCreateCheck(item->PoolMeta()))
        throw ERangeError(item->ClassName() +
                          u".Get.BeforeCreateCheck Reserved item in use: PoolItemMetaClass = '" +
                          item->PoolMeta().ClassName() + u"'");
    // The item learns its collection and gets the next sequential ID before being stored.
    item->FCollection = this;
    item->FID = FNextID++;
    FItems.push_back(std::move(item));
    return *FItems.back();
}

void TPoolableCollection::Return(TPoolableItem& item) {
    // The item stays in the collection; only its meta is marked free.
    item.PoolMeta().SetInUse(false, u"");
}

void TPoolableCollection::Delete(int index) {
    (void)Items(index);
    // Taken out of the list before it is destroyed, so that whatever its
    // destruction does sees a consistent collection.
    std::unique_ptr<TPoolableItem> doomed = std::move(FItems[static_cast<size_t>(index)]);
    FItems.erase(FItems.begin() + index);
}

void TPoolableCollection::Remove(const TPoolableItem& item) {
    // Does nothing when the item is not in this collection.
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].get() == &item) {
            Delete(i);
            return;
        }
}

// --- main-thread synchronisation ----------------------------------------------

namespace {

struct TSyncRequest {
    // Points at the caller's function; the request itself lives on the waiting thread's stack, so
    // that thread must not return while the main thread may still use it.
    const std::function<void()>* Work = nullptr;
    bool Done = false;
    std::exception_ptr Error;
};

struct TSyncQueue {
    std::mutex Lock;
    std::condition_variable Finished;
    std::deque<TSyncRequest*> Pending;
    // Captured when the queue is first built.
    std::thread::id MainThread = std::this_thread::get_id();
};

TSyncQueue& SyncQueue() {
    static TSyncQueue queue;
    return queue;
}

// The loading thread is the main thread.
[[maybe_unused]] const bool kMainThreadKnown = (SyncQueue(), true);

} // namespace

// Runs on the main thread, taking one request at a time and releasing the lock while the work runs
// so workers can keep queueing; a failure is stored for the waiter to rethrow; returns whether any
// work ran.
bool CheckSynchronize() {
    TSyncQueue& q = SyncQueue();
    bool ran = false;
    for (;;) {
        TSyncRequest* request = nullptr;
        {
            std::lock_guard lock(q.Lock);
            if (q.Pending.empty())
                break;
            request = q.Pending.front();
            q.Pending.pop_front();
        }
        std::exception_ptr error;
        try {
            (*request->Work)();
        } catch (...) {
            error = std::current_exception();
        }
        {
            // Done and Error are set under the lock that the waiter checks them under, so the
            // waiter cannot see Done without the error.
            std::lock_guard lock(q.Lock);
            request->Error = error;
            request->Done = true;
        }
        q.Finished.notify_all();
        ran = true;
    }
    return ran;
}

bool Synchronize(const std::function<void()>& work, const std::function<bool()>& cancel) {
    TSyncQueue& q = SyncQueue();
    // On the main thread the work runs at once and cancel is never consulted.
    if (std::this_thread::get_id() == q.MainThread) {
        work();
        return true;
    }
    TSyncRequest request;
    request.Work = &work;
    std::unique_lock lock(q.Lock);
    q.Pending.push_back(&request);
    while (!request.Done) {
        // Waiting in 50 ms slices lets cancel be polled even when no notification arrives.
        q.Finished.wait_for(lock, std::chrono::milliseconds(50));
        // Cancelling works only while the request is still queued, and then the work never runs
        // and the result is false.
        if (!request.Done && cancel && cancel()) {
            auto it = std::find(q.Pending.begin(), q.Pending.end(), &request);
            if (it != q.Pending.end()) {
                q.Pending.erase(it);
                return false;
            }
            // Already taken by the main thread: wait for it to finish.
        }
    }
    if (request.Error)
        std::rethrow_exception(request.Error);
    return true;
}

// --- TRecyclableThread ---------------------------------------------------------

TRecyclableThread::TRecyclableThread(TPoolableCollection& collection, unsigned stepMilliseconds,
                                     unsigned stepsPerPass)
    : FPoolCollection(collection), FStepMilliseconds(stepMilliseconds),
      FStepsPerPass(stepsPerPass) {}

TRecyclableThread::~TRecyclableThread() {
    Stop();
}

void TRecyclableThread::Start() {
    // Starting a running thread does nothing.
    if (FThread.joinable())
        return;
    FTerminated = false;
    FThread = std::thread([this] { Execute(); });
}

void TRecyclableThread::Stop() {
    if (!FThread.joinable())
        return;
    {
        // The flag is set under the wake lock so the sleeping thread cannot check it and then miss
        // the notification.
        std::lock_guard lock(FWakeLock);
        FTerminated = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TRecyclableThread::Execute() {
    unsigned steps = 0;
    while (!FTerminated) {
        {
            std::unique_lock lock(FWakeLock);
            // Each wait is one step; Stop wakes it early through the predicate.
            FWake.wait_for(lock, std::chrono::milliseconds(FStepMilliseconds),
                           [this] { return FTerminated.load(); });
        }
        if (FTerminated)
            break;
        // A pass runs every FStepsPerPass steps, e.g. 100 ms steps and 10 steps per pass give
        // about one pass per second; with 0 or 1 every step runs a pass.
        if (++steps < FStepsPerPass)
            continue;
        steps = 0;
        try {
            // Passing FTerminated as the cancel test lets a pending pass be withdrawn once Stop
            // sets it, so Stop's join need not wait for the main thread to run it.
            Synchronize([this] { FPoolCollection.DoRecycle(); },
                        [this] { return FTerminated.load(); });
        } catch (...) {
            // A failed pass is not fatal: the next one tries again.
        }
    }
}

} // namespace tesvora
