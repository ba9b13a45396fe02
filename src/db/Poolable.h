// The object pool: expensive objects (database connections above all, and a
// few costly query components) are created once and handed out again.
//
// The pool is a set of collections, one per collection class. Each item of a
// collection carries a pool meta: under which name it was last requested,
// whether it is in use, when it was last released, and the parameters that
// must be equal for a match. A request is itself a meta; the collection
// compares it with its items' metas and either hands out a matching free item
// or answers none, and then the caller creates the item with that meta.
//
//   std::unique_ptr<TPoolMeta> meta = collection.Meta().Singleton(u"Name", false);
//   meta->Params().Add(u"HostName", host);
//   TPoolableItem* item = collection.Get(ItemClass<TMyItem>(u"TMyItem"), meta);
//   if (item == nullptr)
//       item = &collection.Add(std::make_unique<TMyItem>(std::move(meta)));
//   ... use ...
//   collection.Return(*item);
//
// Singletons are one named instance, reserved for one user at a time or
// shared by all; ranges are interchangeable instances (the connection kind),
// optionally recycled after a period of idleness.
//
// Threads: the pool is not locked and belongs to the main thread. A
// recycle thread never touches its collection; it hands each recycle pass to
// the main thread, which runs it in CheckSynchronize().
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "db/NameValueList.h"
#include "util/Component.h"
#include "util/Types.h"

namespace tesvora {

class TPoolMetaRange;
class TPoolableCollection;

// The base description of a pooled item; owned by the item.
class TPoolMeta : public TObject {
public:
    TPoolMeta(const TPoolMeta&) = delete;
    TPoolMeta& operator=(const TPoolMeta&) = delete;
    ~TPoolMeta() override = default;

    [[nodiscard]] bool InUse() const { return FInUse; }
    // The moment the item was last released.
    [[nodiscard]] TDateTime StateChanged() const { return FStateChanged; }
    [[nodiscard]] const String& InstanceNameOld() const { return FInstanceNameOld; }
    [[nodiscard]] const String& InstanceName() const { return FInstanceName; }
    [[nodiscard]] TNameValueList& Params() { return FParams; }
    [[nodiscard]] const TNameValueList& Params() const { return FParams; }

    // False when both carry the same instance name and only one is a range:
    // a name cannot serve a range and a singleton at once.
    [[nodiscard]] virtual bool IsCompatible(const TPoolMeta& other) const;
    // Asked of a pooled item's meta: whether it serves the request. Throws
    // ERangeError when the request is a reserved singleton whose item is in
    // use.
    [[nodiscard]] virtual bool Matches(const TPoolMeta& request) const;
    [[nodiscard]] virtual bool NeedsCreateCheck() const;
    [[nodiscard]] virtual bool IsValid() const = 0;
    virtual void SetStateChanged(TDateTime moment);
    virtual void SetInUse(bool inUse, StringView instanceName);

    [[nodiscard]] virtual bool IsRange() const { return false; }
    [[nodiscard]] virtual bool IsSingleton() const { return false; }
    [[nodiscard]] virtual bool IsSharedSingleton() const { return false; }
    [[nodiscard]] bool IsReservedSingleton() const { return IsSingleton() && !IsSharedSingleton(); }

protected:
    // Every new meta starts in use and named.
    explicit TPoolMeta(StringView instanceName);
    // The rule every kind ends with: equal parameters, and a free item or a
    // shared request.
    [[nodiscard]] bool BaseMatches(const TPoolMeta& request) const;

private:
    bool FInUse = false;
    TDateTime FStateChanged = 0;
    String FInstanceNameOld;
    String FInstanceName;
    TNameValueList FParams;
};

class TPoolMetaSingleton : public TPoolMeta {
public:
    TPoolMetaSingleton(StringView instanceName, bool shared);
    [[nodiscard]] bool Shared() const { return FShared; }
    [[nodiscard]] bool Matches(const TPoolMeta& request) const override;
    [[nodiscard]] bool IsValid() const override { return !InstanceName().empty(); }
    [[nodiscard]] bool IsSingleton() const override { return true; }
    [[nodiscard]] bool IsSharedSingleton() const override { return FShared; }

private:
    bool FShared;
};

using TNotifyEvent = std::function<void(TPoolMetaRange& sender)>;

class TPoolMetaRange : public TPoolMeta {
public:
    TPoolMetaRange(StringView rangeName, int maxCount, bool recyclable, int minPeriodKeep,
                   int maxPeriodExpire);

    [[nodiscard]] int MaxCount() const { return FMaxCount; }
    [[nodiscard]] bool Recyclable() const { return FRecyclable; }
    // Minutes.
    [[nodiscard]] int MinPeriodKeep() const { return FMinPeriodKeep; }
    [[nodiscard]] int MaxPeriodExpire() const { return FMaxPeriodExpire; }

    TNotifyEvent OnRangeMaxCountEvent;
    TNotifyEvent OnRangeMaxPeriodExpireEvent;
    // Fired on every release of a recyclable range.
    TNotifyEvent OnRangeMinPeriodKeepEvent;

    [[nodiscard]] bool Matches(const TPoolMeta& request) const override;
    [[nodiscard]] bool IsValid() const override { return true; }
    void SetStateChanged(TDateTime moment) override;
    [[nodiscard]] bool IsRange() const override { return true; }

private:
    int FMaxCount;
    bool FRecyclable;
    int FMinPeriodKeep;
    int FMaxPeriodExpire;
};

// The handlers a new range takes for the events it has not been given;
// unassigned until set.
void SetDefaultRangeEvents(TNotifyEvent maxCount, TNotifyEvent maxPeriodExpire,
                           TNotifyEvent minPeriodKeep);

// Makes metas, checking their parameters (ETesvoraException on bad ones).
class TPoolMetaFactory {
public:
    // maxCount is 0 or above 1; periods (minutes) only for recyclable
    // ranges, and an expiry period above the keep period.
    [[nodiscard]] std::unique_ptr<TPoolMetaRange> Range(StringView rangeName, int maxCount,
                                                        bool recyclable, int minPeriodKeep,
                                                        int maxPeriodExpire) const;
    // A non-empty name.
    [[nodiscard]] std::unique_ptr<TPoolMetaSingleton> Singleton(StringView instanceName,
                                                                bool shared) const;
};

// An item of a collection; owns its meta. Created through
// TPoolableCollection::Add, destroyed by its collection.
class TPoolableItem : public TObject {
public:
    explicit TPoolableItem(std::unique_ptr<TPoolMeta> meta);
    TPoolableItem(const TPoolableItem&) = delete;
    TPoolableItem& operator=(const TPoolableItem&) = delete;
    ~TPoolableItem() override = default;

    [[nodiscard]] TPoolMeta& PoolMeta() const { return *FPoolMeta; }
    [[nodiscard]] TPoolableCollection* Collection() const { return FCollection; }
    // Unique within the collection for its lifetime, counted from 0.
    [[nodiscard]] int ID() const { return FID; }

private:
    friend class TPoolableCollection;
    std::unique_ptr<TPoolMeta> FPoolMeta;
    TPoolableCollection* FCollection = nullptr;
    int FID = -1;
};

// An item class for Get: its name and a test for "is or derives from".
struct TItemClass {
    String Name;
    bool (*IsA)(const TPoolableItem&);
};
template <class T> TItemClass ItemClass(String name) {
    return {std::move(name),
            [](const TPoolableItem& i) -> bool { return dynamic_cast<const T*>(&i) != nullptr; }};
}

class TRecyclableThread;

class TPoolableCollection : public TObject {
public:
    explicit TPoolableCollection(int capacity);
    TPoolableCollection(const TPoolableCollection&) = delete;
    TPoolableCollection& operator=(const TPoolableCollection&) = delete;
    ~TPoolableCollection() override;

    [[nodiscard]] int Capacity() const { return FCapacity; }
    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    [[nodiscard]] TPoolableItem& Items(int index) const;
    [[nodiscard]] bool Contains(const TPoolableItem& item) const;
    [[nodiscard]] const TPoolMetaFactory& Meta() const { return FPoolMetaFactory; }
    bool Recyclable = false;

    virtual void Recycle() {}
    void DoRecycle() { Recycle(); }
    // Work that must run before the collection is destroyed and may fail
    // (the pool runs it first, so that the failure can be reported); the
    // destructor runs it too, ignoring failures, when nobody did.
    virtual void BeforeDestruction() {}

    // Index of the last item whose meta matches the request, -1 if none.
    [[nodiscard]] virtual int IndexOf(const TPoolMeta& meta) const;
    [[nodiscard]] virtual bool BeforeCreateCheck(const TPoolMeta& meta) const;

    // A matching item, now in use under the request's name (the request is
    // released), or none (the caller keeps the request and creates the
    // item with it). On error the request is released and nothing changes;
    // errors are ETesvoraException (invalid meta) or ERangeError (reserved
    // item in use, capacity reached), their message prefixed with
    // "TPoolableCollection.Get: ".
    [[nodiscard]] TPoolableItem* Get(const TItemClass& itemClass, std::unique_ptr<TPoolMeta>& meta);
    // Joins a new item, after BeforeCreateCheck (ERangeError when refused;
    // the item and its meta are then released and nothing is added).
    TPoolableItem& Add(std::unique_ptr<TPoolableItem> item);
    // Marks the item free and records the release moment.
    virtual void Return(TPoolableItem& item);
    // Destroys an item.
    void Delete(int index);
    void Remove(const TPoolableItem& item);

protected:
    // Destroys the items (last first), each with its meta.
    void ClearItems();

private:
    int FCapacity;
    int FNextID = 0;
    TPoolMetaFactory FPoolMetaFactory;
    std::vector<std::unique_ptr<TPoolableItem>> FItems;
};

// Runs a collection's recycle pass about every five minutes (300 steps of a
// second) on the main thread. Created suspended; Start begins it, the
// destructor (or Stop) ends it and waits for it.
class TRecyclableThread {
public:
    explicit TRecyclableThread(TPoolableCollection& collection, unsigned stepMilliseconds = 1000,
                               unsigned stepsPerPass = 300);
    TRecyclableThread(const TRecyclableThread&) = delete;
    TRecyclableThread& operator=(const TRecyclableThread&) = delete;
    ~TRecyclableThread();

    void Start();
    void Stop();
    [[nodiscard]] bool Running() const { return FThread.joinable(); }

private:
    void Execute();

    TPoolableCollection& FPoolCollection;
    unsigned FStepMilliseconds;
    unsigned FStepsPerPass;
    std::atomic<bool> FTerminated{false};
    std::mutex FWakeLock;
    std::condition_variable FWake;
    std::thread FThread;
};

// Runs, on the calling (main) thread, the work that other threads have
// handed over with Synchronize; the host's message loop calls it. Returns
// whether anything ran.
bool CheckSynchronize();
// Hands work to the main thread and waits until it has run there; false
// when cancelled (cancel() turned true) before it ran. Called on the main
// thread itself it runs the work at once.
bool Synchronize(const std::function<void()>& work, const std::function<bool()>& cancel);

} // namespace tesvora
