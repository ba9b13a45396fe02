#include "notify/Observer.h"

#include <algorithm>
#include <exception>

#include "util/Exceptions.h"

namespace tesvora {

// ------------------------------------------------------------ TakObserver

TakObserver::~TakObserver() {
    SetSubject(nullptr);
}

void TakObserver::Update(int msg, void* data) {
    if (FOnUpdate && !IsUpdating())
        FOnUpdate(*this, msg, data);
}

void TakObserver::Call(int msg, TObject* caller, std::span<const TVarRec> data) {
    if (FOnCall)
        FOnCall(*this, msg, caller, data);
}

void TakObserver::SetSubject(TakSubject* subject) {
    if (FSubject != nullptr)
        FSubject->Detach(this);
    if (subject != nullptr)
        subject->Attach(this);
}

// ------------------------------------------------------------- TakSubject

TakSubject::~TakSubject() {
    Clear();
}

void TakSubject::Attach(TakObserver* observer) {
    if (observer == nullptr || HasObserver(observer))
        return;
    // An observer lives in one list only: leave the old one first, so that
    // no subject keeps an observer that no longer names it.
    if (observer->FSubject != nullptr && observer->FSubject != this)
        observer->FSubject->Detach(observer);
    FList.push_back(observer);
    observer->FSubject = this;
}

void TakSubject::Detach(TakObserver* observer) {
    if (observer == nullptr)
        return;
    auto it = std::find(FList.begin(), FList.end(), observer);
    if (it != FList.end())
        FList.erase(it);
    if (observer->FSubject == this)
        observer->FSubject = nullptr;
}

bool TakSubject::HasObserver(const TakObserver* observer) const {
    return std::find(FList.begin(), FList.end(), observer) != FList.end();
}

std::unique_ptr<TakObserver> TakSubject::CreateAttached(TakUpdateNotifyEvent onUpdate) {
    auto observer = std::make_unique<TakObserver>();
    observer->SetOnUpdate(std::move(onUpdate));
    Attach(observer.get());
    return observer;
}

void TakSubject::Clear() {
    while (!FList.empty()) {
        TakObserver* last = FList.back();
        size_t before = FList.size();
        if (last->FSubject == this)
            last->SetSubject(nullptr);
        // An entry that did not go (a reordering left it twice) is dropped
        // here so that the loop always ends.
        if (FList.size() == before)
            FList.pop_back();
    }
}

void TakSubject::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw ERangeError(u"List index out of bounds (" + Ascii(std::to_string(index)) + u")");
}

TakObserver* TakSubject::Items(int index) const {
    CheckIndex(index);
    return FList[static_cast<size_t>(index)];
}

void TakSubject::SetItems(int index, TakObserver* observer) {
    CheckIndex(index);
    // Only this subject's own observers may be written: a foreign or null
    // entry would stay in the list after its observer is gone (a dangling
    // entry that the next Notify calls).
    if (observer == nullptr || observer->FSubject != this)
        throw ETesvoraException(ClassName(), u"SetItems",
                                u"the observer is not attached to this subject");
    // The observer changes places with the entry it replaces, so that a
    // reorder never leaves an observer twice in the list (its destruction
    // would remove one entry and leave the other dangling) and none out of
    // it; writing the entries of a new order one by one gives that order.
    const auto from = std::find(FList.begin(), FList.end(), observer);
    std::iter_swap(FList.begin() + index, from);
}

void TakSubject::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
}

void TakSubject::Notify(int msg, void* data) {
    if (!FEnabled)
        return;
    const size_t count = FList.size();
    // The data as one class-reference value, or an empty value for none.
    const TVarRec value = data != nullptr ? TVarRec::Class(data) : TVarRec(Variant());
    for (size_t i = 0; i < count && i < FList.size(); ++i) {
        TakObserver* observer = FList[i];
        try {
            observer->Update(msg, data);
            observer->Call(msg, nullptr, std::span<const TVarRec>(&value, 1));
        } catch (Exception& e) {
            e.SetMessage(Format(u"%s.Notify: %d", {ClassName(), static_cast<int>(i)}));
            throw;
        } catch (...) {
            throw Exception(Format(u"%s.Notify: %d", {ClassName(), static_cast<int>(i)}));
        }
    }
}

void TakSubject::Notify(int msg, TObject* caller, std::span<const TVarRec> data) {
    if (!FEnabled)
        return;
    const size_t count = FList.size();
    for (size_t i = 0; i < count && i < FList.size(); ++i)
        FList[i]->Call(msg, caller, data);
}

} // namespace tesvora
