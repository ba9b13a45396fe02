/*
 * Tests TComponent ownership: an owner keeps its children in insertion order, destroys them
 * last-first (each child's own children go with it), and refuses duplicate or invalid names.
 * TProbe appends to a shared journal string in its destructor, so the order of destruction can be
 * read afterwards. The fixture holds the root in a unique_ptr, so resetting it starts the cascade
 * at a point the test chooses.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "util/Component.h"

namespace tesvora {
namespace {

// Records its destruction in a shared journal.
class TProbe : public TComponent {
public:
    // The journal is held by reference and must outlive every probe that writes to it.
    TProbe(StringView name, String& journal) : TComponent(name), FJournal(journal) {}
    ~TProbe() override { FJournal += u"~" + Name() + u";"; }

private:
    String& FJournal;
};

// Lists only direct children, each followed by a comma. An owner with A, B and C answers "A,B,C,".
String Names(const TComponent& owner) {
    String out;
    for (int i = 0; i < owner.ComponentCount(); ++i)
        out += owner.Components(i).Name() + u",";
    return out;
}

class ComponentOwnership : public ::testing::Test {
protected:
    // Declared before FOwner, so it is destroyed after FOwner and any probes still owned at
    // teardown write to a live string.
    String FJournal;
    std::unique_ptr<TComponent> FOwner = std::make_unique<TComponent>(u"Owner");
};

// "~C;~B;~B1;~A;" shows that B's own destructor body runs before B1 is freed. TProbe's destructor
// writes first, then the base destructor frees B's children.
TEST_F(ComponentOwnership, OwnerFreesWhatItOwnsLastFirst) {
    FOwner->CreateOwned<TProbe>(u"A", FJournal);
    TProbe& b = FOwner->CreateOwned<TProbe>(u"B", FJournal);
    b.CreateOwned<TProbe>(u"B1", FJournal);
    FOwner->CreateOwned<TProbe>(u"C", FJournal);
    EXPECT_EQ(Names(*FOwner), u"A,B,C,");
    EXPECT_EQ(b.Owner(), FOwner.get());
    // Indexes are zero-based in insertion order.
    EXPECT_EQ(b.ComponentIndex(), 1);
    FOwner.reset();
    EXPECT_EQ(FJournal, u"~C;~B;~B1;~A;");
}

TEST_F(ComponentOwnership, FreeingAComponentRemovesItFromItsOwner) {
    FOwner->CreateOwned<TProbe>(u"A", FJournal);
    TProbe& b = FOwner->CreateOwned<TProbe>(u"B", FJournal);
    FOwner->FreeComponent(b);
    EXPECT_EQ(FJournal, u"~B;");
    EXPECT_EQ(Names(*FOwner), u"A,");
    EXPECT_EQ(FOwner->FindComponent(u"B"), nullptr);
}

TEST_F(ComponentOwnership, RemoveHandsOwnershipBack) {
    TProbe& a = FOwner->CreateOwned<TProbe>(u"A", FJournal);
    // After removal the owner no longer destroys A. Resetting the owner writes nothing, and A dies
    // only when `mine` is reset.
    std::unique_ptr<TComponent> mine = FOwner->RemoveComponent(a);
    EXPECT_EQ(mine->Owner(), nullptr);
    EXPECT_EQ(FOwner->ComponentCount(), 0);
    FOwner.reset();
    EXPECT_EQ(FJournal, u"");
    mine.reset();
    EXPECT_EQ(FJournal, u"~A;");
}

// "QUERY" collides with "Query". The refused unique_ptr must still be non-null after the throw, so
// InsertComponent may take the pointer only once the name is accepted.
TEST_F(ComponentOwnership, NamesAreUniqueWithoutRegardToCase) {
    FOwner->CreateOwned<TProbe>(u"Query", FJournal);
    auto second = std::make_unique<TProbe>(u"QUERY", FJournal);
    try {
        FOwner->InsertComponent(std::move(second));
        FAIL() << "duplicate accepted";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), u"A component named QUERY already exists");
    }
    ASSERT_NE(second, nullptr) << "a refused component stays with the caller";
    EXPECT_EQ(FOwner->ComponentCount(), 1);

    TProbe& other = FOwner->CreateOwned<TProbe>(u"Other", FJournal);
    // A failed SetName leaves the old name in place.
    EXPECT_THROW(other.SetName(u"query"), EComponentError);
    EXPECT_EQ(other.Name(), u"Other");
    // The clash check skips the component itself. FindComponent also ignores case, so "other"
    // finds "OTHER".
    other.SetName(u"OTHER"); // its own name in another case
    EXPECT_EQ(FOwner->FindComponent(u"other"), &other);
}

// Empty names are exempt from the uniqueness rule and are never found by name.
TEST_F(ComponentOwnership, EmptyNamesMayRepeat) {
    FOwner->CreateOwned<TComponent>();
    FOwner->CreateOwned<TComponent>();
    EXPECT_EQ(FOwner->ComponentCount(), 2);
    EXPECT_EQ(FOwner->FindComponent(u""), nullptr);
}

TEST_F(ComponentOwnership, RefusesBadRequests) {
    struct TCase {
        const char* Label;
        std::function<void()> Call;
        const char16_t* Message;
    };
    TComponent stranger;
    TComponent& child = FOwner->CreateOwned<TComponent>(u"Child");
    // The "not owned" message has two spaces because the stranger's empty name sits between them.
    const TCase cases[] = {
        {"invalid name", [&] { child.SetName(u"1abc"); }, u"'1abc' is not a valid component name"},
        {"blank in name", [&] { child.SetName(u"a b"); }, u"'a b' is not a valid component name"},
        {"not owned", [&] { (void)FOwner->RemoveComponent(stranger); },
         u"Component  is not owned by Owner"},
        {"empty pointer", [&] { FOwner->InsertComponent(std::unique_ptr<TComponent>()); },
         u"Cannot insert an empty component reference"},
    };
    for (const TCase& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.Label;
        } catch (const EComponentError& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Label;
        }
    }
    // A bad index raises ERangeError, not EComponentError.
    EXPECT_THROW((void)FOwner->Components(5), ERangeError);
    EXPECT_EQ(child.Name(), u"Child");
}

// ClassName reports the dynamic type, even through a base reference, and drops the namespace.
TEST(TObjectClassName, IsTheDynamicClassWithoutNamespace) {
    std::unique_ptr<TObject> object = std::make_unique<TComponent>();
    EXPECT_EQ(object->ClassName(), u"TComponent");
    String journal;
    TProbe probe(u"", journal);
    EXPECT_EQ(static_cast<TObject&>(probe).ClassName(), u"TProbe");
}

} // namespace
} // namespace tesvora
