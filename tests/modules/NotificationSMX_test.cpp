/*
 * Checks the process-wide notification hub returned by NotificationHub(). Subscribers register
 * with a set of event types, and DoNotify offers an event to each interested subscriber from the
 * newest registration back to the oldest, stopping once one sets Handled. TSubscriber records
 * every offer as name(number) in a journal string shared by the fixture, so one string comparison
 * shows both the order and how far delivery reached. The hub is a singleton, so the fixture clears
 * it before and after every case. Its release at shutdown cannot be undone, so that case runs in a
 * child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "modules/NotificationSMX.h"
#include "util/Exceptions.h"
#include "util/UnitController.h"

namespace tesvora {
namespace {

using enum TNotificationType;

// A subscriber that writes what it is offered into a shared journal.
class TSubscriber : public TObject, public INotificationSubscriber {
public:
    // Keeps a reference to the journal, so the journal must outlive the subscriber; in the fixture
    // FJournal is declared before A, B and C, so it is built before them and destroyed after them.
    TSubscriber(String name, String& journal) : FName(std::move(name)), FJournal(journal) {}
    TNotificationSet GetNotifications() override { return FSet; }
    void SetNotifications(TNotificationSet s) override {
        // Throwing before the assignment lets a case check what the hub does when accepting a new
        // set fails; FSet then keeps its earlier value.
        if (FailRegistration)
            throw std::runtime_error("cannot register");
        FSet = s;
    }
    void Notify(TObject* Sender, TNotificationType NotifyEvent, void* CustomData,
                bool& Handled) override {
        // Appends the event's numeric value, so ntLogin from A gives A(0), and the journal shows
        // the order of delivery.
        FJournal += FName + u"(" + Ascii(std::to_string(static_cast<int>(NotifyEvent))) + u")";
        LastSender = Sender;
        LastData = CustomData;
        // Every offer should arrive with Handled still false, because delivery stops once a
        // subscriber sets it.
        EXPECT_FALSE(Handled);
        // The raise comes before Handled is assigned, so a raising subscriber never handles the
        // event.
        if (Raise)
            throw Exception(u"subscriber failed");
        Handled = Handles;
    }

    bool Handles = false;
    bool Raise = false;
    bool FailRegistration = false;
    TObject* LastSender = nullptr;
    void* LastData = nullptr;

private:
    String FName;
    String& FJournal;
    TNotificationSet FSet;
};

class NotificationHubTest : public ::testing::Test {
protected:
    // The hub outlives each case, so without clearing, registrations from one case would carry
    // into the next while still pointing at destroyed fixture members.
    void SetUp() override { NotificationHub().Clear(); }
    void TearDown() override { NotificationHub().Clear(); }
    String FJournal;
    TSubscriber A{u"A", FJournal}, B{u"B", FJournal}, C{u"C", FJournal};
    const TNotificationSet FLogins{ntLogin, ntLogout};
};

TEST_F(NotificationHubTest, NewestFirstUntilHandled) {
    // Add returns the subscriber's position in the hub's list, starting at 0 for the first
    // registration.
    EXPECT_EQ(NotificationHub().Add(&A, FLogins), 0);
    EXPECT_EQ(NotificationHub().Add(&B, FLogins), 1);
    EXPECT_EQ(NotificationHub().Add(&C, FLogins), 2);
    TObject sender;
    int data = 0;
    NotificationHub().DoNotify(&sender, ntLogin, &data);
    // C was added last, so it hears the event first and A, the oldest, hears it last.
    EXPECT_EQ(FJournal, u"C(0)B(0)A(0)");
    EXPECT_EQ(A.LastSender, &sender);
    EXPECT_EQ(A.LastData, &data);

    FJournal.clear();
    B.Handles = true;
    // B handles ntLogout, so A, which comes after B, is never offered it.
    NotificationHub().DoNotify(nullptr, ntLogout, nullptr);
    EXPECT_EQ(FJournal, u"C(1)B(1)");
}

TEST_F(NotificationHubTest, RegisteringAgainMovesToTheEndWithTheNewSet) {
    NotificationHub().Add(&A, FLogins);
    NotificationHub().Add(&B, FLogins);
    NotificationHub().Add(&C, FLogins);
    // A second Add of A moves it to the last index, 2, without making a duplicate, and the set
    // passed here replaces its old one.
    EXPECT_EQ(NotificationHub().Add(&A, {ntLogin, ntNightAuditStarted}), 2);
    EXPECT_EQ(NotificationHub().Count(), 3);
    NotificationHub().DoNotify(nullptr, ntLogin, nullptr);
    // A now comes first because the newest registration is offered first.
    EXPECT_EQ(FJournal, u"A(0)C(0)B(0)");
    FJournal.clear();
    NotificationHub().DoNotify(nullptr, ntLogout, nullptr);
    EXPECT_EQ(FJournal, u"C(1)B(1)") << "A's set was replaced";
}

TEST_F(NotificationHubTest, SkipsSubscribersThatDoNotWantTheEvent) {
    // Only B's set holds ntProjectChangeCancel, so A is skipped, and the journal shows the event's
    // value 13.
    NotificationHub().Add(&A, {ntCardReadDone});
    NotificationHub().Add(&B, {ntProjectChangeCancel});
    NotificationHub().DoNotify(nullptr, ntProjectChangeCancel, nullptr);
    EXPECT_EQ(FJournal, u"B(13)");
}

TEST_F(NotificationHubTest, RefusesObjectsWithoutTheInterface) {
    TObject plain;
    // -1 means the hub refused the object: a plain object that is not an INotificationSubscriber,
    // or null, never gets listed.
    EXPECT_EQ(NotificationHub().Add(&plain, FLogins), -1);
    EXPECT_EQ(NotificationHub().Add(nullptr, FLogins), -1);
    EXPECT_EQ(NotificationHub().Count(), 0);
}

TEST_F(NotificationHubTest, ErrorsDuringRegistrationGiveMinusOne) {
    NotificationHub().Add(&A, FLogins);
    A.FailRegistration = true;
    // The failed re-registration returns -1 and leaves A at its old index 0 with its old set.
    EXPECT_EQ(NotificationHub().Add(&A, {ntLogout}), -1);
    EXPECT_EQ(NotificationHub().IndexOf(&A), 0) << "the earlier registration stays";
}

TEST_F(NotificationHubTest, ARaisingSubscriberDoesNotStopTheOthers) {
    NotificationHub().Add(&A, FLogins);
    NotificationHub().Add(&B, FLogins);
    NotificationHub().Add(&C, FLogins);
    B.Raise = true;
    NotificationHub().DoNotify(nullptr, ntLogin, nullptr);
    // B raises, yet A is still offered the event after it, so one subscriber's error does not end
    // delivery.
    EXPECT_EQ(FJournal, u"C(0)B(0)A(0)");
}

TEST_F(NotificationHubTest, SubscribersLeaveThroughTheListOperations) {
    NotificationHub().Add(&A, FLogins);
    NotificationHub().Add(&B, FLogins);
    // Remove returns the index the subscriber had, 0 for A, and -1 once it is no longer listed.
    EXPECT_EQ(NotificationHub().Remove(&A), 0);
    EXPECT_EQ(NotificationHub().Remove(&A), -1);
    EXPECT_EQ(NotificationHub().Items(0), &B);
    // Only index 0 exists after the removal, so reading index 1 raises ERangeError, and Delete on
    // an empty hub does the same.
    EXPECT_THROW((void)NotificationHub().Items(1), ERangeError);
    NotificationHub().Delete(0);
    EXPECT_EQ(NotificationHub().Count(), 0);
    EXPECT_THROW(NotificationHub().Delete(0), ERangeError);
}

TEST_F(NotificationHubTest, OneInstanceThatCannotBeFreedByHand) {
    // Create returns the same instance as NotificationHub() and never a second hub.
    EXPECT_EQ(&TNotificationSMX::Create(), &NotificationHub());
    try {
        // Free must raise instead of destroying the one instance the whole process shares.
        NotificationHub().Free();
        FAIL() << "freed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"TNotificationSMX: Don't Free the TNotificationSMX Singleton. "
                               u"It'll be Freed automatically!");
    }
    EXPECT_EQ(NotificationHub().ClassName(), u"TNotificationSMX");
}

TEST(NotificationSet, SixteenBits) {
    TNotificationSet s{ntLogin, ntProjectChangeCancel};
    EXPECT_EQ(s.Bits(), (1u << 0) | (1u << 13));
    s.Exclude(ntLogin);
    s.Include(ntCardReadStart);
    EXPECT_TRUE(s.Contains(ntCardReadStart));
    EXPECT_FALSE(s.Contains(ntLogin));
    // Only the low fourteen bits name event types: FromBits(0xFFFF) keeps 0x3FFF, and the whole
    // set fits in two bytes.
    EXPECT_EQ(TNotificationSet::FromBits(0xFFFF).Bits(), 0x3FFF);
    static_assert(sizeof(TNotificationSet) == 2);
}

// Shut-down is one-way for the process, so it runs in a child process.
TEST(NotificationHubDeathTest, ReleasedAtShutdownWithoutTheSubscribers) {
    // ShutdownUnits returns the failures, so empty means a clean shutdown. Afterwards the hub is
    // empty but still answers, and the subscriber, which the hub never owned, still accepts a new
    // set.
    EXPECT_EXIT(
        {
            String journal;
            TSubscriber a(u"A", journal);
            NotificationHub().Add(&a, {ntLogin});
            bool ok = ShutdownUnits().empty();
            // A late user gets an empty hub; the subscriber itself is alive.
            ok = ok && NotificationHub().Count() == 0;
            a.SetNotifications({ntLogout});
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tesvora
