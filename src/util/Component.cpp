/*
 * Gives TObject its runtime class name and keeps TComponent's owner tree. Each component holds a
 * raw pointer to its owner, and the owner holds its children as unique_ptr, so every path that
 * unlinks a child (RemoveComponent, DestroyComponents, a child's own destructor) must update both
 * sides to avoid a double free.
 */
#include "util/Component.h"

#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cstdlib>
#include <cxxabi.h>
#define TESVORA_HAS_CXXABI 1
#endif

#include "util/TextCompare.h"

namespace tesvora {

namespace {

std::string Demangled(const std::type_info& type) {
#ifdef TESVORA_HAS_CXXABI
    int status = 0;
    // __cxa_demangle returns malloc'ed memory, hence std::free as the deleter; on failure the
    // mangled type_info name is used.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && name)
        return name.get();
#endif
    return type.name();
}

// "tesvora::(anonymous namespace)::TFoo" -> "TFoo"; template arguments are
// kept as they stand.
std::string WithoutNamespaces(const std::string& name) {
    // Searching for "::" only before the first '<' keeps namespaces inside template arguments:
    // "tesvora::TList<tesvora::TFoo>" gives "TList<tesvora::TFoo>".
    size_t end = name.find('<');
    size_t cut = name.rfind("::", end);
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

bool IsIdentifier(StringView name) {
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        Char c = name[i];
        bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        bool digit = c >= u'0' && c <= u'9';
        // Only ASCII letters, underscore and non-leading digits pass, so "_a1" is accepted but
        // "1a" is not.
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

} // namespace

String TObject::ClassName() const {
    return FromUtf8(WithoutNamespaces(Demangled(typeid(*this))));
}

TComponent::TComponent(StringView name) {
    SetName(name);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner != nullptr) {
        // Destroyed other than through the owner: leave its list without a
        // second destruction.
        auto& list = FOwner->FComponents;
        // The component is being deleted directly while still owned: the owner's unique_ptr is
        // released, not reset, and then erased, so the owner never frees it again.
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->get() == this) {
                (void)it->release();
                list.erase(it);
                break;
            }
    }
}

void TComponent::SetName(StringView name) {
    // Only an exact match returns early; a case-only rename such as Foo to foo is still checked,
    // and it passes because CheckUniqueName skips this component.
    if (name == FName)
        return;
    if (!name.empty() && !IsIdentifier(name))
        throw EComponentError(u"'" + String(name) + u"' is not a valid component name");
    if (FOwner != nullptr)
        FOwner->CheckUniqueName(name, this);
    FName = String(name);
}

TComponent& TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw ERangeError(u"List index out of bounds (" + Ascii(std::to_string(index)) + u")");
    return *FComponents[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
    return FOwner == nullptr ? -1 : static_cast<int>(FOwner->IndexOf(*this));
}

TComponent* TComponent::FindComponent(StringView name) const {
    if (name.empty())
        return nullptr;
    for (const auto& c : FComponents)
        if (SameText(c->FName, name, TCaseFold::Ascii))
            return c.get();
    return nullptr;
}

void TComponent::AcceptComponent(const TComponent* component) const {
    if (component == nullptr)
        throw EComponentError(u"Cannot insert an empty component reference");
    if (component->FOwner != nullptr)
        throw EComponentError(u"Component " + component->FName + u" already has an owner");
    // Walks from this component up through its owners; refusing when the newcomer is on that chain
    // prevents ownership cycles.
    for (const TComponent* o = this; o != nullptr; o = o->FOwner)
        if (o == component)
            throw EComponentError(u"A component cannot own itself or its owner");
    // With nullptr as the exception, the newcomer's name must differ from every current child's.
    CheckUniqueName(component->FName, nullptr);
}

void TComponent::CheckUniqueName(StringView name, const TComponent* except) const {
    if (name.empty())
        return;
    for (const auto& c : FComponents)
        if (c.get() != except && SameText(c->FName, name, TCaseFold::Ascii))
            throw EComponentError(u"A component named " + String(name) + u" already exists");
}

size_t TComponent::IndexOf(const TComponent& component) const {
    for (size_t i = 0; i < FComponents.size(); ++i)
        if (FComponents[i].get() == &component)
            return i;
    return FComponents.size();
}

std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent& component) {
    size_t i = IndexOf(component);
    if (i == FComponents.size())
        throw EComponentError(u"Component " + component.FName + u" is not owned by " +
                              (FName.empty() ? ClassName() : FName));
    std::unique_ptr<TComponent> owned = std::move(FComponents[i]);
    FComponents.erase(FComponents.begin() + static_cast<std::ptrdiff_t>(i));
    // Cleared so that the returned component's destructor does not search this list.
    owned->FOwner = nullptr;
    return owned;
}

void TComponent::FreeComponent(TComponent& component) {
    std::unique_ptr<TComponent> owned = RemoveComponent(component);
    owned.reset();
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        // Taken off the list and unlinked before destruction, so its destructor skips the owner
        // branch; popping from the back frees the last inserted first.
        std::unique_ptr<TComponent> last = std::move(FComponents.back());
        FComponents.pop_back();
        last->FOwner = nullptr;
        last.reset();
    }
}

} // namespace tesvora
