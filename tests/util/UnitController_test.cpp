/*
 * Tests TUnitControllers, which runs the init routines of registered units once, in the order of
 * their place, and their done routines in reverse. Shutdown collects the failures of done routines
 * instead of stopping at the first one. The routines are free functions that append to the shared
 * Journal, so each test reads the call order from that string. FailInit makes a routine throw, and
 * Current lets a routine call back into the controller. SetUp gives every test the same four
 * registrations, including one with no routines.
 */
#include <gtest/gtest.h>

#include <thread>

#include "util/Exceptions.h"
#include "util/UnitController.h"

namespace tesvora {
namespace {

// The routines are plain functions, so the journal is a global of the test.
String Journal;
// Makes InitB throw, so that a start-up failing partway through can be tested.
bool FailInit = false;
// Points at the controller under test, so that InitC can call back into it.
TUnitControllers* Current = nullptr;

void InitA() {
    Journal += u"+A";
}
void DoneA() {
    Journal += u"-A";
}
void InitB() {
    Journal += u"+B";
    if (FailInit)
        throw Exception(u"no database definition");
}
void DoneB() {
    Journal += u"-B";
}
void InitC() {
    Journal += u"+C";
    // This nested call must not start anything twice, as the single +C in each journal shows.
    Current->Startup(); // a unit touching an accessor while the start-up runs
}
void DoneC() {
    Journal += u"-C";
    // Throws after recording its call, so Shutdown must still finalise B and A and report this
    // failure as "C: close failed".
    throw Exception(u"close failed");
}
void InitLate() {
    Journal += u"+Late";
}
void DoneLate() {
    Journal += u"-Late";
}

class UnitControllers : public ::testing::Test {
protected:
    void SetUp() override {
        Journal.clear();
        FailInit = false;
        Current = &FUnits;
        // Registered out of order: the place decides.
        FUnits.Register({u"C", UnitPlace::TesvoraBroadcaster, &InitC, &DoneC, InitAttribute(-6),
                         DoneAttribute(9)});
        FUnits.Register(
            {u"A", UnitPlace::FileLog, &InitA, &DoneA, InitAttribute(0), DoneAttribute(0)});
        FUnits.Register({u"B", UnitPlace::Poolable, &InitB, &DoneB, std::nullopt, std::nullopt});
        // A unit with no routines must be accepted, and each test's journal shows it adds nothing
        // in either direction.
        FUnits.Register({u"NoWork", UnitPlace::Poolable, nullptr, nullptr, {}, {}});
    }
    TUnitControllers FUnits;
};

TEST_F(UnitControllers, StartOnceInPlaceOrderAndStopInReverse) {
    FUnits.Startup();
    // Once the units are started, a second call does nothing.
    FUnits.Startup();
    EXPECT_TRUE(FUnits.Started());
    EXPECT_EQ(Journal, u"+A+B+C");
    std::vector<String> failures = FUnits.Shutdown();
    EXPECT_EQ(Journal, u"+A+B+C-C-B-A");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], u"C: close failed");
    EXPECT_TRUE(FUnits.ShutDown());
}

// After Shutdown the controller stays down: Startup does nothing, and a late registration runs
// neither of its routines.
TEST_F(UnitControllers, NothingStartsAgainAfterShutdown) {
    FUnits.Startup();
    (void)FUnits.Shutdown();
    Journal.clear();
    FUnits.Startup();
    FUnits.Register({u"Late", UnitPlace::BusinessModules, &InitLate, &DoneLate, {}, {}});
    EXPECT_TRUE(FUnits.Shutdown().empty());
    EXPECT_EQ(Journal, u"");
}

// The error names the method and the failing unit. Only units whose init finished count as
// started, so the retry resumes at B without repeating A.
TEST_F(UnitControllers, FailedStartStopsAndIsRetried) {
    FailInit = true;
    try {
        FUnits.Startup();
        FAIL() << "start-up succeeded";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"TUnitControllers.Startup: B: no database definition");
    }
    EXPECT_FALSE(FUnits.Started());
    EXPECT_EQ(FUnits.StartedUnits(), std::vector<String>{u"A"});

    FailInit = false;
    FUnits.Startup();
    EXPECT_EQ(Journal, u"+A+B+B+C");
    (void)FUnits.Shutdown();
    EXPECT_EQ(Journal, u"+A+B+B+C-C-B-A");
}

// B threw before it finished, so only A is finalised and B's done routine never runs.
TEST_F(UnitControllers, ShutdownAfterFailedStartFinalisesOnlyStartedUnits) {
    FailInit = true;
    EXPECT_THROW(FUnits.Startup(), ETesvoraException);
    EXPECT_TRUE(FUnits.Shutdown().empty());
    EXPECT_EQ(Journal, u"+A+B-A");
}

// Registering after start-up initialises the unit at once, and Shutdown finalises it first even
// though its place is the same as A's.
TEST_F(UnitControllers, LateRegistrationStartsAtOnceAndStopsFirst) {
    FUnits.Startup();
    FUnits.Register({u"Late", UnitPlace::FileLog, &InitLate, &DoneLate, {}, {}});
    EXPECT_EQ(Journal, u"+A+B+C+Late");
    (void)FUnits.Shutdown();
    EXPECT_EQ(Journal, u"+A+B+C+Late-Late-C-B-A");
}

// Both threads race to be the first to call Startup, and the journal shows each init routine ran
// once.
TEST_F(UnitControllers, ConcurrentFirstUseStartsOnce) {
    std::thread t1([&] { FUnits.Startup(); });
    std::thread t2([&] { FUnits.Startup(); });
    t1.join();
    t2.join();
    EXPECT_EQ(Journal, u"+A+B+C");
    (void)FUnits.Shutdown();
}

// The same recursive mutex comes back on each call, and one thread can lock it twice without
// deadlock.
TEST(UnitCriticalSection, IsOneRecursiveLock) {
    std::recursive_mutex& section = UnitCriticalSection();
    EXPECT_EQ(&section, &UnitCriticalSection());
    std::lock_guard outer(section);
    std::lock_guard inner(section);
}

} // namespace
} // namespace tesvora
