// TObject, the root of framework classes that know their class name, and
// TComponent, the owner rule of the framework's components.
//
// Owner rule: a component inserted into an owner belongs to it. The owner
// frees what it owns when it is destroyed (last inserted first) or when asked
// to (FreeComponent); RemoveComponent hands ownership back. Names are unique
// among an owner's components (compared without regard to case; empty names
// do not count) and must be identifiers: a letter or underscore, then
// letters, digits or underscores.
//
// Failure: EComponentError for an invalid or duplicate name, for inserting a
// component that already has an owner and for removing one that is not
// owned; the component stays where it was.
//
// Lifetime note: TComponent's destructor runs after a derived class's
// members are gone. An owner whose components use its own members during
// their destruction calls DestroyComponents() in its destructor.
//
// Thread use: none of its own; an owner and its components belong to one
// thread.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/Exceptions.h"
#include "util/Types.h"

namespace tesvora {

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;

    // The name of the object's dynamic class without namespaces
    // ("TTesvoraBroadcaster").
    [[nodiscard]] String ClassName() const;
};

class EComponentError : public Exception {
public:
    using Exception::Exception;
};

class TComponent : public TObject {
public:
    TComponent() = default;
    // A component with a name; the name is checked as SetName does.
    explicit TComponent(StringView name);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    [[nodiscard]] TComponent* Owner() const { return FOwner; }
    [[nodiscard]] const String& Name() const { return FName; }
    // Raises EComponentError "'<name>' is not a valid component name" or "A
    // component named <name> already exists" (another component of the same
    // owner has it).
    void SetName(StringView name);

    [[nodiscard]] int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    // ERangeError "List index out of bounds (<index>)" outside 0..Count-1.
    [[nodiscard]] TComponent& Components(int index) const;
    // Position in the owner's list; -1 without owner.
    [[nodiscard]] int ComponentIndex() const;
    // The owned component of that name (without regard to case); nullptr
    // when there is none or the name is empty.
    [[nodiscard]] TComponent* FindComponent(StringView name) const;

    // Takes ownership. On failure the caller keeps the component.
    template <class T>
    requires std::is_base_of_v<TComponent, T> T& InsertComponent(std::unique_ptr<T>&& component) {
        T* raw = component.get();
        AcceptComponent(raw);
        FComponents.push_back(std::unique_ptr<TComponent>(component.release()));
        raw->FOwner = this;
        return *raw;
    }
    // Creates a component owned by this one: owner.CreateOwned<TQuery>(...).
    template <class T, class... Args>
    requires std::is_base_of_v<TComponent, T> T& CreateOwned(Args&&... args) {
        return InsertComponent(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Hands an owned component back to the caller.
    [[nodiscard]] std::unique_ptr<TComponent> RemoveComponent(TComponent& component);
    // Frees an owned component now.
    void FreeComponent(TComponent& component);
    // Frees every owned component, the last inserted first.
    void DestroyComponents();

private:
    void AcceptComponent(const TComponent* component) const;
    void CheckUniqueName(StringView name, const TComponent* except) const;
    size_t IndexOf(const TComponent& component) const;

    TComponent* FOwner = nullptr;
    String FName;
    std::vector<std::unique_ptr<TComponent>> FComponents;
};

} // namespace tesvora
