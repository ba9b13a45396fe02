/*
 * Checks the process-wide broadcaster. Broadcaster() returns one TTesvoraBroadcaster, a subject
 * that each new TTesvoraObserver attaches to when built and leaves when destroyed. After
 * ShutdownUnits the broadcaster is released for good, so Broadcaster() gives null and later
 * observers attach to nothing. That one-way step runs in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "notify/TesvoraBroadcaster.h"
#include "util/UnitController.h"

namespace tesvora {
namespace {

TEST(TesvoraBroadcaster, OneInstanceCarriesFrameworkEvents) {
    TTesvoraBroadcaster* broadcaster = Broadcaster();
    ASSERT_NE(broadcaster, nullptr);
    EXPECT_EQ(Broadcaster(), broadcaster);
    EXPECT_TRUE(BroadcasterAvailable());
    EXPECT_EQ(broadcaster->ClassName(), u"TTesvoraBroadcaster");

    int seen = 0;
    {
        TTesvoraObserver observer;
        EXPECT_EQ(observer.Subject(), broadcaster);
        observer.SetOnUpdate([&](TakObserver&, int msg, void*) { seen = msg; });
        // StateConnected reaches OnUpdate as message 41, and the observer's destruction at the end
        // of the block empties the broadcaster's list.
        broadcaster->Notify(BroadcastMsg::StateConnected, nullptr);
    }
    EXPECT_EQ(seen, 41);
    EXPECT_EQ(broadcaster->Count(), 0);
}

TEST(TesvoraBroadcaster, NotifyErrorNamesTheBroadcaster) {
    TTesvoraObserver observer;
    observer.SetOnUpdate([](TakObserver&, int, void*) { throw Exception(u"inner"); });
    try {
        Broadcaster()->Notify(40, nullptr);
        FAIL();
    } catch (const Exception& e) {
        // The rewrapped error names the broadcaster's class and the raising observer's position,
        // 0.
        EXPECT_EQ(e.Message(), u"TTesvoraBroadcaster.Notify: 0");
    }
}

// Shut-down is one-way for the process, so it runs in a child process.
TEST(TesvoraBroadcasterDeathTest, ReleasedAtShutdownAndNeverCreatedAgain) {
    EXPECT_EXIT(
        {
            auto observer = std::make_unique<TTesvoraObserver>();
            bool attached = observer->Subject() == Broadcaster();
            bool failures = !ShutdownUnits().empty();
            bool ok = attached && !failures && !BroadcasterAvailable() &&
                      Broadcaster() == nullptr && observer->Subject() == nullptr;
            TTesvoraObserver late; // attaches to nothing
            ok = ok && late.Subject() == nullptr;
            observer.reset();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tesvora
