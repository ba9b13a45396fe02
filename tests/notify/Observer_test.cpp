/*
 * Checks TakSubject and TakObserver. A subject keeps an ordered list of attached observers and
 * delivers numbered messages to them. Notify with a pointer calls each observer's OnUpdate and
 * then OnCall with one value, while Notify with a value list calls only OnCall. Each observer
 * knows its one subject, and attaching elsewhere, SetSubject, Clear and destroying either side
 * keep the subject's list and the observer's link in agreement. Make builds observers that log
 * tag.Umsg and tag.Cmsg/count into the shared journal, so one string shows the whole delivery
 * order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "notify/Observer.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

// Observers that write what they receive into one journal.
class ObserverTest : public ::testing::Test {
protected:
    // The callbacks capture this and write to the fixture's journal, so observers made here must
    // not outlive the fixture; the tag is captured by value.
    std::unique_ptr<TakObserver> Make(const char16_t* name) {
        auto o = std::make_unique<TakObserver>();
        String tag = name;
        o->SetOnUpdate([this, tag](TakObserver&, int msg, void*) {
            FJournal += tag + u".U" + Ascii(std::to_string(msg)) + u" ";
        });
        // Logs how many values arrived: the pointer form of Notify passes one, and the list form
        // passes as many as were given.
        o->SetOnCall([this, tag](TakObserver&, int msg, TObject*, std::span<const TVarRec> data) {
            FJournal += tag + u".C" + Ascii(std::to_string(msg)) + u"/" +
                        Ascii(std::to_string(data.size())) + u" ";
        });
        return o;
    }
    String FJournal;
    TakSubject FSubject;
};

TEST_F(ObserverTest, DeliversBothFormsInAttachmentOrder) {
    auto a = Make(u"A"), b = Make(u"B");
    FSubject.Attach(a.get());
    FSubject.Attach(b.get());
    FSubject.Notify(7, nullptr);
    // The list form skips OnUpdate, so message 8 with three values gives only C8/3 entries, still
    // in attachment order.
    FSubject.Notify(8, nullptr, {1, u"two", 3.0});
    EXPECT_EQ(FJournal, u"A.U7 A.C7/1 B.U7 B.C7/1 A.C8/3 B.C8/3 ");
}

TEST_F(ObserverTest, MessageFormPassesDataAsClassReference) {
    int payload = 0;
    TVarKind kind{};
    const void* carried = nullptr;
    TakObserver o;
    o.SetOnCall([&](TakObserver&, int, TObject*, std::span<const TVarRec> data) {
        kind = data[0].Kind();
        // A non-null pointer arrives as a class-reference value that holds the same address.
        carried = kind == TVarKind::vtClass ? data[0].AsClass() : nullptr;
    });
    FSubject.Attach(&o);
    FSubject.Notify(40, &payload);
    EXPECT_EQ(kind, TVarKind::vtClass);
    EXPECT_EQ(carried, &payload);

    FSubject.Notify(40, nullptr);
    // A null pointer arrives as an empty variant instead of a class reference to null.
    EXPECT_EQ(kind, TVarKind::vtVariant) << "no data gives an empty value";
}

TEST_F(ObserverTest, DisabledSubjectDeliversNothingUntilEnabled) {
    auto a = Make(u"A");
    FSubject.Attach(a.get());
    // A disabled subject drops both forms and queues nothing, so message 3 is the first to show
    // once it is enabled again.
    FSubject.SetEnabled(false);
    FSubject.Notify(1, nullptr);
    FSubject.Notify(2, nullptr, {});
    EXPECT_EQ(FJournal, u"");
    FSubject.SetEnabled(true);
    FSubject.Notify(3, nullptr);
    EXPECT_EQ(FJournal, u"A.U3 A.C3/1 ");
}

TEST_F(ObserverTest, UpdateBracketSuppressesOnlyOnUpdate) {
    auto a = Make(u"A");
    FSubject.Attach(a.get());
    // Update brackets nest: two BeginUpdate calls need two EndUpdate calls before OnUpdate runs
    // again, while OnCall keeps running inside them, as C1 and C2 show.
    a->BeginUpdate();
    a->BeginUpdate();
    FSubject.Notify(1, nullptr);
    a->EndUpdate();
    FSubject.Notify(2, nullptr);
    a->EndUpdate();
    a->EndUpdate(); // one too many: stays at 0
    EXPECT_FALSE(a->IsUpdating());
    FSubject.Notify(3, nullptr);
    a->BeginUpdate();
    EXPECT_TRUE(a->IsUpdating()) << "the extra EndUpdate must not have gone below zero";
    EXPECT_EQ(FJournal, u"A.C1/1 A.C2/1 A.U3 A.C3/1 ");
}

TEST_F(ObserverTest, RaisingObserverStopsDeliveryWithSubjectAndPosition) {
    auto a = Make(u"A"), c = Make(u"C");
    TakObserver b;
    b.SetOnUpdate([](TakObserver&, int, void*) { throw std::runtime_error("inner text"); });
    FSubject.Attach(a.get());
    FSubject.Attach(&b);
    FSubject.Attach(c.get());
    try {
        // B raises in OnUpdate, so C never hears message 5, and the error comes back rewrapped
        // with the subject's name and B's position 1.
        FSubject.Notify(5, nullptr);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"TakSubject.Notify: 1");
    }
    EXPECT_EQ(FJournal, u"A.U5 A.C5/1 ");
}

TEST_F(ObserverTest, RaisedErrorKeepsItsType) {
    TakObserver b;
    b.SetOnCall([](TakObserver&, int, TObject*, std::span<const TVarRec>) {
        throw EBrokenConnectionException(u"C", u"P", u"lost");
    });
    FSubject.Attach(&b);
    // Here the pointer form rethrows the observer's own exception type, unlike the
    // std::runtime_error case, which came back rewrapped.
    EXPECT_THROW(FSubject.Notify(1, nullptr), EBrokenConnectionException);
    // The call form passes errors unchanged.
    try {
        FSubject.Notify(1, nullptr, {});
        FAIL();
    } catch (const EBrokenConnectionException& e) {
        EXPECT_EQ(e.Message(), u"C.P: lost");
    }
}

TEST_F(ObserverTest, AttachDetachKeepTheInvariant) {
    auto a = Make(u"A");
    FSubject.Attach(nullptr);
    FSubject.Attach(a.get());
    // Attaching null is ignored, and a second attach of the same observer adds no entry, so the
    // count stays 1.
    FSubject.Attach(a.get());
    EXPECT_EQ(FSubject.Count(), 1);
    EXPECT_EQ(a->Subject(), &FSubject);

    TakSubject other;
    // Detach on a subject that does not hold the observer leaves the observer's link to FSubject
    // alone.
    other.Detach(a.get()); // not there: changes nothing
    EXPECT_EQ(a->Subject(), &FSubject);

    // SetSubject takes the observer off its old subject before putting it on the new one, so it is
    // never on two lists.
    a->SetSubject(&other);
    EXPECT_FALSE(FSubject.HasObserver(a.get()));
    EXPECT_TRUE(other.HasObserver(a.get()));
    EXPECT_EQ(a->Subject(), &other);

    FSubject.Attach(a.get()); // direct attach moves it too
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(a->Subject(), &FSubject);
}

TEST_F(ObserverTest, DestroyingEitherSideUnlinks) {
    auto a = Make(u"A");
    auto subject = std::make_unique<TakSubject>();
    subject->Attach(a.get());
    {
        // B is destroyed at the end of this block and takes itself off the subject's list.
        auto b = Make(u"B");
        subject->Attach(b.get());
    }
    EXPECT_EQ(subject->Count(), 1);
    // Destroying the subject clears each observer's link to it, so a has no subject afterwards and
    // can join another one.
    subject.reset();
    EXPECT_EQ(a->Subject(), nullptr);
    a->SetSubject(&FSubject); // still usable
    EXPECT_TRUE(FSubject.HasObserver(a.get()));
}

TEST_F(ObserverTest, ClearDetachesWithoutDestroying) {
    auto a = Make(u"A"), b = Make(u"B");
    FSubject.Attach(a.get());
    FSubject.Attach(b.get());
    FSubject.Clear();
    EXPECT_EQ(FSubject.Count(), 0);
    EXPECT_EQ(a->Subject(), nullptr);
    EXPECT_EQ(b->Subject(), nullptr);
}

TEST_F(ObserverTest, CreateAttachedReceivesTheNextMessage) {
    int seen = 0;
    // CreateAttached returns an observer that is already attached and has the given callback as
    // its OnUpdate. The caller owns it, and resetting it detaches it.
    std::unique_ptr<TakObserver> o =
        FSubject.CreateAttached([&](TakObserver&, int msg, void*) { seen = msg; });
    FSubject.Notify(21, nullptr);
    EXPECT_EQ(seen, 21);
    o.reset();
    EXPECT_EQ(FSubject.Count(), 0);
}

TEST_F(ObserverTest, ReorderingEntries) {
    auto a = Make(u"A"), b = Make(u"B");
    TakObserver stranger;
    FSubject.Attach(a.get());
    FSubject.Attach(b.get());
    // Exchange swaps two positions and leaves each observer attached exactly once.
    FSubject.Exchange(0, 1);
    EXPECT_EQ(FSubject.Items(0), b.get());
    FSubject.SetItems(1, b.get());
    FSubject.SetItems(0, a.get());
    EXPECT_EQ(FSubject.Items(0), a.get());
    // Only an observer already in the list can be written into an entry; writing a stranger
    // raises.
    EXPECT_THROW(FSubject.SetItems(0, &stranger), ETesvoraException);
    EXPECT_THROW((void)FSubject.Items(2), ERangeError);
    // Writing an entry moves the observer there: B and A change places,
    // and nobody is in the list twice or left out of it.
    FSubject.SetItems(1, a.get());
    EXPECT_EQ(FSubject.Items(0), b.get());
    EXPECT_EQ(FSubject.Items(1), a.get());
    a.reset(); // detaches its one entry
    ASSERT_EQ(FSubject.Count(), 1);
    EXPECT_EQ(FSubject.Items(0), b.get());
    FSubject.Clear(); // ends, and leaves nothing behind
    EXPECT_EQ(FSubject.Count(), 0);
    EXPECT_EQ(b->Subject(), nullptr);
}

TEST_F(ObserverTest, DetachDuringDeliveryDoesNotReadPastTheList) {
    auto a = Make(u"A");
    TakObserver leaver;
    // The callback detaches its own observer during delivery, which shrinks the list while the
    // subject is walking it. The walk must end without reading past the shortened list.
    leaver.SetOnUpdate([&](TakObserver& self, int, void*) { self.SetSubject(nullptr); });
    FSubject.Attach(&leaver);
    FSubject.Attach(a.get());
    FSubject.Notify(1, nullptr);
    EXPECT_EQ(FSubject.Count(), 1);
}

} // namespace
} // namespace tesvora
