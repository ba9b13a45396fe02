/*
 * Tests for the process-wide pool: only one instance may exist, each collection class has one
 * collection, returned items find their own collection, shutdown runs in a fixed order and the
 * component pool accepts only certain classes. Destructors append to one static trace string, so a
 * test can read the order in which objects died. The fixture rebuilds the pool and clears the
 * trace before each test, and rebuilds the pool again after it, so no collection or owned
 * component outlives its test.
 */
#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "db/Pool.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

// Destruction order, as one string.
String& Trace() {
    // A function-local static, so the trace lives across all objects and tests. SetUp clears it,
    // so each test reads only its own destruction order.
    static String trace;
    return trace;
}

class TFirstCollection : public TPoolableCollection {
public:
    // Capacity 5, enough for the few items any test adds.
    TFirstCollection() : TPoolableCollection(5) {}
    ~TFirstCollection() override { Trace() += u"first;"; }
};

class TSecondCollection : public TPoolableCollection {
public:
    TSecondCollection() : TPoolableCollection(5) {}
    ~TSecondCollection() override {
        // Records whether Pool() still returns the pool while this destructor runs. The shutdown
        // tests expect "no pool", so the pool pointer is cleared before the collections are
        // destroyed.
        Trace() += Pool() == nullptr ? u"second(no pool);" : u"second(pool!);";
    }
    // The hook throws only when the test sets the flag. It lets a test check that a failure here
    // does not stop the rest of the shutdown.
    void BeforeDestruction() override {
        if (FailOnDestruction)
            throw ETesvoraException(u"TSecondCollection", u"Destroy", u"observer failed");
    }
    bool FailOnDestruction = false;
};

class TTracedComponent : public TComponent {
public:
    ~TTracedComponent() override { Trace() += u"component;"; }
};

class TPlainItem : public TPoolableItem {
public:
    using TPoolableItem::TPoolableItem;
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with a new pool that has no collections or owned components.
        testing::FreshPool();
        Trace().clear();
    }
    void TearDown() override { testing::FreshPool(); }
};

TEST_F(PoolTest, OnePoolPerProcess) {
    TPool* pool = Pool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(Pool(), pool);
    // A second TPool must throw the general Exception. The first catch fails the test if the
    // derived ETesvoraException arrives instead, so the order of the two handlers matters.
    try {
        TPool second;
        FAIL() << "a second pool was made";
    } catch (const ETesvoraException&) {
        FAIL() << "the general error is expected";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"TPool implementation is singleton. Only one instance permited.");
    }
    // The failed construction leaves the first pool in place.
    EXPECT_EQ(Pool(), pool);
}

TEST_F(PoolTest, OneCollectionPerClass) {
    TPool& pool = *Pool();
    // The first call makes the collection and later calls return that same one. Two classes give
    // two collections in List.
    TFirstCollection& first = pool.GetCollection<TFirstCollection>();
    EXPECT_EQ(&pool.GetCollection<TFirstCollection>(), &first);
    EXPECT_NE(static_cast<void*>(&pool.GetCollection<TSecondCollection>()),
              static_cast<void*>(&first));
    EXPECT_EQ(pool.List().size(), 2u);
}

TEST_F(PoolTest, ReturnFindsTheItemsCollection) {
    TSecondCollection& collection = Pool()->GetCollection<TSecondCollection>();
    (void)Pool()->GetCollection<TFirstCollection>();
    // The item is added directly with a reserved singleton meta, so it is in use from the start.
    // Pool()->Return must find this item's own collection even though another collection exists.
    TPoolableItem& item = collection.Add(
        std::make_unique<TPlainItem>(collection.Meta().Singleton(u"Reserved", false)));
    Pool()->Return(item);
    EXPECT_FALSE(item.PoolMeta().InUse());
}

TEST_F(PoolTest, ShutdownDestroysCollectionsLastFirstThenComponents) {
    TPool& pool = *Pool();
    (void)pool.GetCollection<TFirstCollection>();
    (void)pool.GetCollection<TSecondCollection>();
    (void)pool.CreateOwned<TTracedComponent>();
    // FinalizePool destroys the collections in reverse order of creation, then the owned
    // components. After it, Pool() and ComponentPool() stay null until InitializePool runs.
    FinalizePool();
    EXPECT_EQ(Trace(), u"second(no pool);first;component;");
    EXPECT_EQ(Pool(), nullptr) << "no pool is made again after shutdown";
    EXPECT_EQ(ComponentPool(), nullptr);
    InitializePool();
    EXPECT_NE(Pool(), nullptr);
}

TEST_F(PoolTest, AFailingCollectionDoesNotStopTheShutdown) {
    TPool& pool = *Pool();
    (void)pool.GetCollection<TFirstCollection>();
    pool.GetCollection<TSecondCollection>().FailOnDestruction = true;
    try {
        // The failure from BeforeDestruction is rethrown only after the shutdown finishes, with
        // "TPool.Destroy1: " put in front. The trace shows that the first collection was destroyed
        // all the same.
        FinalizePool();
        FAIL() << "the failure was lost";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"TPool.Destroy1: TSecondCollection.Destroy: observer failed");
    }
    EXPECT_EQ(Trace(), u"second(no pool);first;");
    EXPECT_EQ(Pool(), nullptr);
}

// Implements IState, which the component pool requires. TNotAQuery lacks it and is refused.
class TPooledQuery : public TComponent, public IState {
public:
    [[nodiscard]] TXState* GetState() const override { return FState; }
    void SetState(TXState* state) override { FState = state; }

private:
    TXState* FState = nullptr;
};

class TNotAQuery : public TComponent {};

TEST_F(PoolTest, ComponentPoolKeepsQueriesByNameAndClass) {
    TComponentCollection& components = *ComponentPool();
    EXPECT_EQ(components.Capacity(), 50);
    TPooledQuery& query = Pool()->CreateOwned<TPooledQuery>();
    EXPECT_EQ(components.Get<TPooledQuery>(u"HotelSetup", nullptr), nullptr);
    // Put files the component under its instance name. Its meta params record the instance name,
    // the class, an empty HostName and ConnectionId 0.
    components.Put(u"HotelSetup", &query, false);
    EXPECT_EQ(components.Items(0).PoolMeta().Params().Text(),
              u"InstanceName=HotelSetup\r\nClassName=TPooledQuery\r\nHostName=\r\n"
              u"ConnectionId=0\r\n");
    // Reserved, yet handed out again: a found component is free at once.
    EXPECT_EQ(components.Get<TPooledQuery>(u"HotelSetup", nullptr), &query);
    EXPECT_EQ(components.Get<TPooledQuery>(u"HotelSetup", nullptr), &query);
    // An unknown name finds nothing and adds nothing, so the count stays 1.
    EXPECT_EQ(components.Get<TPooledQuery>(u"Other", nullptr), nullptr);
    EXPECT_EQ(components.Count(), 1);
}

TEST_F(PoolTest, ComponentPoolRefusesOtherClasses) {
    TComponentCollection& components = *ComponentPool();
    TNotAQuery& plain = Pool()->CreateOwned<TNotAQuery>();
    struct Case {
        const char* Label;
        std::function<void()> Call;
        String Message;
    };
    // A class without IState is refused by both Get and Put, and a null component gets its own
    // message. None of the cases leaves an item behind.
    const Case cases[] = {
        {"Get", [&] { (void)components.Get<TNotAQuery>(u"X", nullptr); },
         u"TComponentCollection.Get: Currently only TBaseMX and TBaseQuery or any derived classes "
         u"supported!"},
        {"Put", [&] { components.Put(u"X", &plain, false); },
         u"TComponentCollection.Put: Currently only TBaseMX and TBaseQuery or any derived classes "
         u"supported!"},
        {"Put nothing", [&] { components.Put(u"X", nullptr, false); },
         u"TXE5Fix.GetObject - expecting object"},
    };
    for (const Case& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.Label << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Label;
        }
    }
    EXPECT_EQ(components.Count(), 0);
}

} // namespace
} // namespace tesvora
