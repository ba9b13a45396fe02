// The process-wide pool: its collections, the components it owns, and the
// component pool for costly query components.
//
// Pool() creates the pool on first use; FinalizePool (the unit's shutdown)
// destroys it, after which Pool() answers none and creates nothing until
// InitializePool runs again. A program that never shuts the units down
// leaves its pool (and connections) to the operating system at exit. Main
// thread only.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "db/IState.h"
#include "db/Poolable.h"
#include "util/Component.h"

namespace tesvora {

class TXState;

// At most one per process. Components created with the pool as owner
// (pooled query components) are destroyed with it, after its collections.
class TPool : public TComponent {
public:
    // Exception "TPool implementation is singleton. Only one instance
    // permited." while another pool exists.
    TPool();
    ~TPool() override;

    [[nodiscard]] const std::vector<std::unique_ptr<TPoolableCollection>>& List() const {
        return FPoolCollectionList;
    }
    // The collection of exactly that class, created on first request.
    template <class T> T& GetCollection() {
        for (const auto& collection : FPoolCollectionList)
            if (typeid(*collection) == typeid(T))
                return static_cast<T&>(*collection);
        auto created = std::make_unique<T>();
        T& result = *created;
        FPoolCollectionList.push_back(std::move(created));
        return result;
    }
    // Hands the item back to whichever collection holds it.
    void Return(TPoolableItem& item);

    // Destroys the collections, last first; every one is destroyed even
    // when one fails, and the first failure is raised afterwards with
    // "TPool.Destroy1: " in front of its message.
    void DestroyCollections();

private:
    std::vector<std::unique_ptr<TPoolableCollection>> FPoolCollectionList;
};

// The pool, created on first use; none after FinalizePool.
[[nodiscard]] TPool* Pool();
// Unit start-up: allows the pool to come into being again on first use.
void InitializePool();
// Unit shutdown: destroys the pool (collections first, then its
// components); Pool() answers none from the start of the shutdown on.
// Raises the first failure of a collection's destruction after everything
// has been destroyed.
void FinalizePool();

// An item of the component pool; the component belongs to the pool
// component, not to the item.
class TComponentItem : public TPoolableItem {
public:
    TComponentItem(std::unique_ptr<TPoolMeta> meta, TComponent& component)
        : TPoolableItem(std::move(meta)), FComponent(&component) {}
    [[nodiscard]] TComponent& Component() const { return *FComponent; }

private:
    TComponent* FComponent;
};

// A component class for the component pool: its name and whether it works
// on a state (implements IState, as queries and data modules do). IState is
// the test rather than the two base classes because the module base lives
// above this layer, which cannot name it; the pool needs nothing of a
// component but its state.
struct TComponentClass {
    String Name;
    bool Accepted = false;
};

// The pool of costly query components, each a singleton named by the
// caller and keyed by its class and its state's server and connection.
class TComponentCollection : public TPoolableCollection {
public:
    static constexpr int kCapacity = 50;
    TComponentCollection() : TPoolableCollection(kCapacity) {}

    // The pooled component of that class and name on that state, or none.
    // The meta is shared for the default state, reserved otherwise.
    [[nodiscard]] TComponent* Get(const TComponentClass& componentClass, StringView name,
                                  TXState* state);
    template <class T> [[nodiscard]] T* Get(StringView name, TXState* state);
    // Pools a component (already owned by the pool component) under a name;
    // its state comes from the component.
    void Put(StringView name, TComponent* component, bool shared);

private:
    std::unique_ptr<TPoolMeta> ComponentMeta(StringView className, StringView name, TXState* state,
                                             bool shared) const;
};

// The class name of a type, as TObject::ClassName gives it for an object.
[[nodiscard]] String ClassNameOfType(const std::type_info& type);

template <class T> TComponentClass ComponentClassOf() {
    TComponentClass c;
    c.Accepted = std::is_base_of_v<IState, T>;
    c.Name = ClassNameOfType(typeid(T));
    return c;
}

template <class T> T* TComponentCollection::Get(StringView name, TXState* state) {
    return dynamic_cast<T*>(Get(ComponentClassOf<T>(), name, state));
}

// The component collection of the pool; none after FinalizePool.
[[nodiscard]] TComponentCollection* ComponentPool();

} // namespace tesvora
