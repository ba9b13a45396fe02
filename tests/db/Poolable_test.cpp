/*
 * Tests for pool metadata and poolable collections. They cover the factory's validation of range
 * and singleton metas, how Get matches a request to a pooled item, capacity and validation errors,
 * range release events, and the recycle thread whose passes run on the main thread. Obtain shows
 * the usual order of calls: Get first, and Add only when Get returned nothing. Get takes the meta
 * by reference to a unique_ptr. It consumes the meta when it hands out an item or throws, and
 * leaves it with the caller when nothing matched.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DbTestSupport.h"
#include "db/Poolable.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

class TTestItem : public TPoolableItem {
public:
    using TPoolableItem::TPoolableItem;
};

class TOtherItem : public TPoolableItem {
public:
    using TPoolableItem::TPoolableItem;
};

class TTestCollection : public TPoolableCollection {
public:
    explicit TTestCollection(int capacity = 10) : TPoolableCollection(capacity) {}
    // Counts recycle passes instead of recycling anything. It is atomic because the thread test
    // polls it while the thread runs.
    void Recycle() override { ++Recycled; }
    std::atomic<int> Recycled{0};
};

// Asks the collection; creates the item when none came back.
TPoolableItem& Obtain(TPoolableCollection& collection, std::unique_ptr<TPoolMeta> meta) {
    // On a match, Get has taken the meta. On null the meta is still owned here and is moved into
    // the new item.
    if (TPoolableItem* item = collection.Get(ItemClass<TTestItem>(u"TTestItem"), meta))
        return *item;
    return collection.Add(std::make_unique<TTestItem>(std::move(meta)));
}

std::unique_ptr<TPoolMeta> Login(std::unique_ptr<TPoolMeta> meta) {
    // The added params take part in matching; a request without them does not match an item that
    // has them. Error texts show Password as "***".
    meta->Params().Add(u"HostName", u"srv");
    meta->Params().Add(u"Password", u"topsecret");
    return meta;
}

TEST(PoolMetaFactory, RangeAndSingletonChecks) {
    const TPoolMetaFactory factory;
    struct Case {
        const char* Label;
        int MaxCount;
        bool Recyclable;
        int Keep, Expire;
        const char16_t* Error; // nullptr: valid
    };
    // MaxCount must be 0 or more than 1, so 1 and negatives are refused. Periods need Recyclable.
    // An expiry equal to the keep period is refused, while keep 30 with expiry 0 is accepted.
    const Case cases[] = {
        {"count 1", 1, false, 0, 0,
         u"TPoolMetaFactory.Range: Range can be 0 or >1. For one instance use Singleton."},
        {"negative count", -2, false, 0, 0,
         u"TPoolMetaFactory.Range: Range can be 0 or >1. For one instance use Singleton."},
        {"keep period, not recyclable", 0, false, 5, 0,
         u"TPoolMetaFactory.Range: Periods can only be used with Recyclable."},
        {"expiry period, not recyclable", 0, false, 0, 5,
         u"TPoolMetaFactory.Range: Periods can only be used with Recyclable."},
        {"expiry equals keep", 0, true, 30, 30,
         u"TPoolMetaFactory.Range: Expired items can not be defined with value less then minimum "
         u"period to keep value."},
        {"count 0", 0, false, 0, 0, nullptr},
        {"count 2, periods", 2, true, 30, 60, nullptr},
        {"keep without expiry", 0, true, 30, 0, nullptr},
    };
    for (const Case& c : cases) {
        if (c.Error == nullptr) {
            auto range = factory.Range(u"R", c.MaxCount, c.Recyclable, c.Keep, c.Expire);
            EXPECT_EQ(range->MaxCount(), c.MaxCount) << c.Label;
            continue;
        }
        try {
            (void)factory.Range(u"R", c.MaxCount, c.Recyclable, c.Keep, c.Expire);
            ADD_FAILURE() << c.Label << ": no error";
        } catch (const ETesvoraException& e) {
            EXPECT_EQ(e.Message(), c.Error) << c.Label;
        }
    }
    try {
        (void)factory.Singleton(u"", true);
        ADD_FAILURE() << "empty singleton name accepted";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"TPoolMetaFactory.Singleton: Singleton items have to be marked "
                               u"with a unique identifier name.");
    }
}

TEST(PoolMeta, NewMetasStartInUseAndNamed) {
    const TPoolMetaFactory factory;
    const auto range = factory.Range(u"Writer", 0, false, 0, 0);
    // A new meta starts in use with an empty old name, and ClassName gives the concrete meta
    // class.
    EXPECT_TRUE(range->InUse());
    EXPECT_EQ(range->InstanceName(), u"Writer");
    EXPECT_EQ(range->InstanceNameOld(), u"");
    EXPECT_EQ(range->ClassName(), u"TPoolMetaRange");
    EXPECT_EQ(factory.Singleton(u"S", false)->ClassName(), u"TPoolMetaSingleton");
}

TEST(PoolableCollection, SharedSingletonServesEveryoneAndStaysInUse) {
    TTestCollection collection;
    // A shared singleton (second argument true) gives every caller the same item. Return leaves it
    // in use, and only one item exists.
    TPoolableItem& first = Obtain(collection, collection.Meta().Singleton(u"ReadOnlyState", true));
    TPoolableItem& second = Obtain(collection, collection.Meta().Singleton(u"ReadOnlyState", true));
    EXPECT_EQ(&first, &second);
    collection.Return(first);
    EXPECT_TRUE(first.PoolMeta().InUse());
    EXPECT_EQ(collection.Count(), 1);
}

TEST(PoolableCollection, ReservedSingletonServesOneAtATime) {
    // The test clock fixes Now(), so the StateChanged stamp can be compared exactly after time is
    // advanced.
    testing::TTestClock clock;
    TTestCollection collection;
    TPoolableItem& item =
        Obtain(collection, Login(collection.Meta().Singleton(u"NightAuditConnection", false)));
    std::unique_ptr<TPoolMeta> second =
        Login(collection.Meta().Singleton(u"NightAuditConnection", false));
    // A reserved singleton that is in use cannot be had a second time. The error lists both metas
    // with the password masked, and the request meta is released.
    try {
        (void)collection.Get(ItemClass<TTestItem>(u"TTestItem"), second);
        FAIL() << "reserved item handed out twice";
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(),
                  u"TPoolableCollection.Get: TPoolMetaSingleton.IndexOf Reserved item in use: "
                  u"PoolItemMetaClass = TPoolMetaSingleton\r"
                  u"New Item: InstanceName=NightAuditConnection; InUse=1; Params:\r"
                  u"HostName=srv\r\nPassword=***\r\n\r"
                  u"Pool Item: InstanceName=NightAuditConnection; InUse=1; Params:\r"
                  u"HostName=srv\r\nPassword=***\r\n");
    }
    EXPECT_EQ(second, nullptr) << "the request is released on error";
    EXPECT_EQ(collection.Count(), 1);

    clock.AdvanceMinutes(5);
    // Return clears InUse and stamps StateChanged with the current time. The next request with the
    // same name and params then gets this item back.
    collection.Return(item);
    EXPECT_FALSE(item.PoolMeta().InUse());
    EXPECT_EQ(item.PoolMeta().StateChanged(), Now());
    EXPECT_EQ(
        &Obtain(collection, Login(collection.Meta().Singleton(u"NightAuditConnection", false))),
        &item);
    EXPECT_TRUE(item.PoolMeta().InUse());
}

TEST(PoolableCollection, FreeRangeIsReusedUnderANewName) {
    TTestCollection collection;
    TPoolableItem& item = Obtain(collection, collection.Meta().Range(u"First", 0, false, 0, 0));
    std::unique_ptr<TPoolMeta> busy = collection.Meta().Range(u"Busy", 0, false, 0, 0);
    // A range request is served only by a free item, so the item in use is passed over and the
    // caller keeps the meta.
    EXPECT_EQ(collection.Get(ItemClass<TTestItem>(u"TTestItem"), busy), nullptr)
        << "an item in use does not serve a range request";
    collection.Return(item);
    std::unique_ptr<TPoolMeta> meta = collection.Meta().Range(u"Second", 0, false, 0, 0);
    // The freed range item is reused under the new name, its former name moves to InstanceNameOld,
    // and the request meta is consumed.
    EXPECT_EQ(collection.Get(ItemClass<TTestItem>(u"TTestItem"), meta), &item);
    EXPECT_EQ(meta, nullptr);
    EXPECT_EQ(item.PoolMeta().InstanceName(), u"Second");
    EXPECT_EQ(item.PoolMeta().InstanceNameOld(), u"First");

    // Different range parameters or connection parameters do not match.
    collection.Return(item);
    // A different Recyclable flag, or connection params the pooled item lacks, is enough to make
    // the item fail to match.
    std::unique_ptr<TPoolMeta> recyclable = collection.Meta().Range(u"X", 0, true, 0, 0);
    EXPECT_EQ(collection.Get(ItemClass<TTestItem>(u"TTestItem"), recyclable), nullptr);
    std::unique_ptr<TPoolMeta> otherServer = Login(collection.Meta().Range(u"X", 0, false, 0, 0));
    EXPECT_EQ(collection.Get(ItemClass<TTestItem>(u"TTestItem"), otherServer), nullptr);
    EXPECT_NE(recyclable, nullptr) << "the caller keeps the request when none is found";
}

TEST(PoolableCollection, IndexOfPrefersTheLastMatch) {
    TTestCollection collection;
    TPoolableItem& a = Obtain(collection, collection.Meta().Range(u"A", 0, false, 0, 0));
    std::unique_ptr<TPoolMeta> bMeta = collection.Meta().Range(u"B", 0, false, 0, 0);
    TPoolableItem& b = collection.Add(std::make_unique<TTestItem>(std::move(bMeta)));
    collection.Return(a);
    collection.Return(b);
    // Both free range items match, and IndexOf returns the higher index, 1. IDs follow the order
    // in which items were added.
    EXPECT_EQ(collection.IndexOf(*collection.Meta().Range(u"C", 0, false, 0, 0)), 1);
    EXPECT_EQ(a.ID(), 0);
    EXPECT_EQ(b.ID(), 1);
}

TEST(PoolableCollection, ANameServesARangeOrASingletonNotBoth) {
    struct Case {
        const char* Label;
        bool PooledIsRange;
        bool RequestIsRange;
        bool Refused;
    };
    const Case cases[] = {
        {"singleton after range", true, false, true},
        {"range after singleton", false, true, true},
        {"range after range", true, true, false},
    };
    // Each case gets its own collection. A name already held by the other kind of meta is refused
    // by BeforeCreateCheck, and Add then throws a message naming the request's meta class. A range
    // after a range passes.
    for (const Case& c : cases) {
        TTestCollection collection;
        auto make = [&](bool range) -> std::unique_ptr<TPoolMeta> {
            if (range)
                return collection.Meta().Range(u"Name", 0, false, 0, 0);
            return collection.Meta().Singleton(u"Name", false);
        };
        (void)collection.Add(std::make_unique<TTestItem>(make(c.PooledIsRange)));
        auto request = make(c.RequestIsRange);
        EXPECT_EQ(collection.BeforeCreateCheck(*request), !c.Refused) << c.Label;
        if (!c.Refused)
            continue;
        try {
            (void)collection.Add(std::make_unique<TTestItem>(std::move(request)));
            ADD_FAILURE() << c.Label << ": no error";
        } catch (const ERangeError& e) {
            EXPECT_EQ(e.Message(),
                      String(u"TTestItem.Get.BeforeCreateCheck Reserved item in use: "
                             u"PoolItemMetaClass = '") +
                          (c.RequestIsRange ? u"TPoolMetaRange" : u"TPoolMetaSingleton") + u"'")
                << c.Label;
        }
        EXPECT_EQ(collection.Count(), 1) << c.Label;
    }
    // A shared singleton needs no check.
    TTestCollection collection;
    (void)collection.Add(
        std::make_unique<TTestItem>(collection.Meta().Range(u"Name", 0, false, 0, 0)));
    // A shared singleton is let through even though a range holds the name.
    EXPECT_TRUE(collection.BeforeCreateCheck(*collection.Meta().Singleton(u"Name", true)));
}

TEST(PoolableCollection, CapacityIsAHardLimit) {
    // Capacity 0 refuses even the first item. The message lists the names in the pool, none here,
    // and the request meta is released.
    TTestCollection empty(0);
    std::unique_ptr<TPoolMeta> meta = empty.Meta().Singleton(u"X", false);
    try {
        (void)empty.Get(ItemClass<TTestItem>(u"TTestItem"), meta);
        FAIL() << "capacity 0 accepted an item";
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), u"TPoolableCollection.Get: TTestCollection.Get: Capacity range "
                               u"overflow: Capacity = 0. by PoolMetaClass = 'TPoolMetaSingleton' "
                               u"and item 'X'.\rItems in pool collection: .");
    }
    EXPECT_EQ(meta, nullptr);

    // Items of every class count toward the capacity of 3, so a TOtherItem fills a place. Yet the
    // message names only "one" and "two".
    TTestCollection full(3);
    (void)Obtain(full, full.Meta().Range(u"one", 0, false, 0, 0));
    (void)full.Add(std::make_unique<TOtherItem>(full.Meta().Range(u"other", 0, false, 0, 0)));
    (void)Obtain(full, full.Meta().Range(u"two", 0, false, 0, 0));
    std::unique_ptr<TPoolMeta> fourth = full.Meta().Range(u"three", 0, false, 0, 0);
    try {
        (void)full.Get(ItemClass<TTestItem>(u"TTestItem"), fourth);
        FAIL() << "capacity 3 accepted a fourth item";
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), u"TPoolableCollection.Get: TTestCollection.Get: Capacity range "
                               u"overflow: Capacity = 3. by PoolMetaClass = 'TPoolMetaRange' and "
                               u"item 'three'.\rItems in pool collection: one, two.");
    }
    EXPECT_EQ(full.Count(), 3);
}

TEST(PoolableCollection, InvalidMetaIsRefused) {
    TTestCollection collection;
    // Built directly instead of through the factory, so the empty name reaches Get's validation,
    // which throws and releases the meta.
    std::unique_ptr<TPoolMeta> meta = std::make_unique<TPoolMetaSingleton>(u"", false);
    try {
        (void)collection.Get(ItemClass<TTestItem>(u"TTestItem"), meta);
        FAIL() << "invalid meta accepted";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"TPoolableCollection.Get: TTestCollection.Get: Invalid Pool Meta "
                               u"Data! Validation failed");
    }
    EXPECT_EQ(meta, nullptr);
}

TEST(PoolableCollection, RecyclableRangeFiresItsKeepEventOnRelease) {
    TTestCollection collection;
    int fired = 0;
    auto range = collection.Meta().Range(u"R", 0, true, 30, 60);
    // The keep handler runs when the range is released, not when it is made. The sender is already
    // no longer in use when it is called.
    range->OnRangeMinPeriodKeepEvent = [&](TPoolMetaRange& sender) {
        ++fired;
        EXPECT_FALSE(sender.InUse());
    };
    TPoolableItem& item = Obtain(collection, std::move(range));
    EXPECT_EQ(fired, 0);
    collection.Return(item);
    EXPECT_EQ(fired, 1);

    // Defaults reach ranges that were not given a handler.
    int defaults = 0;
    // Handlers set as defaults are taken by ranges created while the defaults are set. Clearing
    // the defaults afterwards does not take the handler away from "plain", whose release still
    // fires it once.
    SetDefaultRangeEvents({}, {}, [&](TPoolMetaRange&) { ++defaults; });
    auto plain = collection.Meta().Range(u"P", 0, true, 0, 0);
    SetDefaultRangeEvents({}, {}, {});
    plain->SetInUse(false, u"");
    EXPECT_EQ(defaults, 1);
}

TEST(RecyclableThread, PassesRunOnTheMainThread) {
    TTestCollection collection;
    // The thread starts suspended. Its passes run only inside CheckSynchronize on this thread, so
    // the loop keeps calling it until two passes ran, or until the deadline passes.
    TRecyclableThread thread(collection, 1, 3);
    EXPECT_FALSE(thread.Running()) << "created suspended";
    thread.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (collection.Recycled < 2 && std::chrono::steady_clock::now() < deadline) {
        (void)CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread.Stop();
    EXPECT_GE(collection.Recycled.load(), 2);
    EXPECT_FALSE(thread.Running());
}

TEST(RecyclableThread, StopsWhileItsPassWaitsForTheMainThread) {
    TTestCollection collection;
    {
        // The thread is destroyed while its pass waits for a CheckSynchronize that never comes.
        // Stopping drops that queued pass, so a later CheckSynchronize finds nothing to run.
        TRecyclableThread thread(collection, 1, 1);
        thread.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    } // nobody ran CheckSynchronize: the destructor must still return
    EXPECT_FALSE(CheckSynchronize()) << "the abandoned pass is not left queued";
    EXPECT_EQ(collection.Recycled.load(), 0);
}

} // namespace
} // namespace tesvora
