// The component pool (declared in db/Pool.h): it keys its components by
// their state, so it needs the connection states, which themselves live in
// the pool; the pool's own file stays free of them.
#include "db/Pool.h"
#include "db/XState.h"
#include "util/Exceptions.h"

namespace tesvora {

// --- TComponentCollection --------------------------------------------------------

namespace {

constexpr StringView kUnsupportedComponent =
    u"Currently only TBaseMX and TBaseQuery or any derived classes supported!";

// True only for a non-null state whose title is the read-only state's name; components under that
// state are asked for as shared.
bool IsDefaultState(const TXState* state) {
    return state != nullptr && state->Title() == TStateCollection::kReadOnlyStateName;
}

} // namespace

// Keys the pool entry by instance name and shared flag; a null state gives an empty host name and
// a connection id of "0".
std::unique_ptr<TPoolMeta> TComponentCollection::ComponentMeta(StringView className,
                                                               StringView name, TXState* state,
                                                               bool shared) const {
    auto meta = Meta().Singleton(name, shared);
    meta->Params().Add(u"InstanceName", name);
    meta->Params().Add(u"ClassName", className);
    TXState* own = state;
    meta->Params().Add(u"HostName", own != nullptr ? own->GetServerName() : String());
    meta->Params().Add(u"ConnectionId", Ascii(std::to_string(own != nullptr ? own->GetSPID() : 0)));
    return meta;
}

// Classes not marked Accepted are rejected before the pool is asked, and a null answer from the
// pool passes through as null.
TComponent* TComponentCollection::Get(const TComponentClass& componentClass, StringView name,
                                      TXState* state) {
    if (!componentClass.Accepted)
        throw ETesvoraException(ClassName(), u"Get", kUnsupportedComponent);
    std::unique_ptr<TPoolMeta> meta =
        ComponentMeta(componentClass.Name, name, state, IsDefaultState(state));
    TPoolableItem* item =
        TPoolableCollection::Get(ItemClass<TComponentItem>(u"TComponentItem"), meta);
    if (item == nullptr)
        return nullptr;
    // Pooled components are handed out shared: the item is free at once.
    item->PoolMeta().SetInUse(false, u"");
    return &static_cast<TComponentItem&>(*item).Component();
}

// The component must implement IState, because its state supplies the host name and connection id
// of the entry's key; the new item is marked free at once, as in Get.
void TComponentCollection::Put(StringView name, TComponent* component, bool shared) {
    if (component == nullptr)
        throw Exception(u"TXE5Fix.GetObject - expecting object");
    const auto* stateful = dynamic_cast<const IState*>(component);
    if (stateful == nullptr)
        throw ETesvoraException(ClassName(), u"Put", kUnsupportedComponent);
    auto meta = ComponentMeta(component->ClassName(), name, stateful->GetState(), shared);
    TPoolableItem& item = Add(std::make_unique<TComponentItem>(std::move(meta), *component));
    item.PoolMeta().SetInUse(false, u"");
}

// Answers null when no pool exists instead of throwing.
TComponentCollection* ComponentPool() {
    TPool* pool = Pool();
    return pool != nullptr ? &pool->GetCollection<TComponentCollection>() : nullptr;
}

} // namespace tesvora
