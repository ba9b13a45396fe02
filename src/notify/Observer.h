// Subjects and observers: the framework's synchronous change notification.
//
// A TakSubject keeps an ordered list of observers (not owned) and delivers
// integer messages to them in attachment order, on the calling thread. Two
// forms:
//   - Notify(Msg, Data): each observer's Update(Msg, Data), then its
//     Call(Msg, nullptr, [Data as a class reference]). An error raised by an
//     observer reaches the sender with the message "<subject class>.Notify:
//     <position>" (the error keeps its type; the observer's own text is
//     replaced) and the remaining observers are not visited.
//   - Notify(Msg, Caller, Data): each observer's Call with the typed value
//     list; no Update, errors pass unchanged.
// A disabled subject delivers nothing.
//
// Invariant: an observer is in at most one subject's list and its Subject()
// names exactly that subject. Attach, Detach and SetSubject keep it:
// attaching an observer that belongs to another subject first detaches it
// there, and detaching never clears the Subject of an observer that belongs
// elsewhere. Destroying an observer detaches it; destroying a subject
// detaches its observers and leaves them alive.
//
// Observers that detach or attach during a delivery are not supported; the
// delivery then visits at most the observers present at its start and never
// reads past the end of the list.
//
// Thread use: a subject and its observers belong to one thread; no locks.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "util/Component.h"
#include "util/Format.h"
#include "util/Types.h"

namespace tesvora {

class TakSubject;
class TakObserver;

// Update handler: Sender, Msg, Data.
using TakUpdateNotifyEvent = std::function<void(TakObserver& sender, int msg, void* data)>;
// Call handler: Sender, Msg, Caller (may be null), Data (typed values).
using TakCallNotifyEvent = std::function<void(TakObserver& sender, int msg, TObject* caller,
                                              std::span<const TVarRec> data)>;

class TakObserver : public TObject {
public:
    TakObserver() = default;
    ~TakObserver() override;
    TakObserver(const TakObserver&) = delete;
    TakObserver& operator=(const TakObserver&) = delete;

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() {
        if (FUpdateCount > 0)
            --FUpdateCount;
    }
    [[nodiscard]] bool IsUpdating() const { return FUpdateCount > 0; }

    // OnUpdate, unless updating. Descendants call the inherited behaviour
    // first.
    virtual void Update(int msg, void* data);
    // OnCall, also while updating.
    virtual void Call(int msg, TObject* caller, std::span<const TVarRec> data);

    [[nodiscard]] TakSubject* Subject() const { return FSubject; }
    // Detaches from the current subject, then attaches to the new one (when
    // not null).
    void SetSubject(TakSubject* subject);

    [[nodiscard]] const TakUpdateNotifyEvent& OnUpdate() const { return FOnUpdate; }
    void SetOnUpdate(TakUpdateNotifyEvent handler) { FOnUpdate = std::move(handler); }
    [[nodiscard]] const TakCallNotifyEvent& OnCall() const { return FOnCall; }
    void SetOnCall(TakCallNotifyEvent handler) { FOnCall = std::move(handler); }

private:
    friend class TakSubject;
    int FUpdateCount = 0;
    TakSubject* FSubject = nullptr;
    TakUpdateNotifyEvent FOnUpdate;
    TakCallNotifyEvent FOnCall;
};

class TakSubject : public TObject {
public:
    TakSubject() = default;
    ~TakSubject() override;
    TakSubject(const TakSubject&) = delete;
    TakSubject& operator=(const TakSubject&) = delete;

    // Ignored for null and for an observer already in the list.
    void Attach(TakObserver* observer);
    // Removes the first occurrence; nothing when absent.
    void Detach(TakObserver* observer);
    [[nodiscard]] bool HasObserver(const TakObserver* observer) const;
    // A new observer with OnUpdate set, attached here; destroying it
    // detaches it.
    [[nodiscard]] std::unique_ptr<TakObserver> CreateAttached(TakUpdateNotifyEvent onUpdate);
    // Detaches every observer, the last first; they are not destroyed.
    void Clear();

    [[nodiscard]] int Count() const { return static_cast<int>(FList.size()); }
    // ERangeError outside 0..Count-1.
    [[nodiscard]] TakObserver* Items(int index) const;
    // Reorders: puts an observer of this subject at the index, where it
    // changes places with the entry there; neither observer is touched.
    // Raises ERangeError for a bad index and ETesvoraException for an
    // observer that is not attached here (it would be left dangling).
    void SetItems(int index, TakObserver* observer);
    // Swaps two entries.
    void Exchange(int index1, int index2);

    [[nodiscard]] bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled) { FEnabled = enabled; }

    void Notify(int msg, void* data);
    void Notify(int msg, TObject* caller, std::span<const TVarRec> data);
    void Notify(int msg, TObject* caller, std::initializer_list<TVarRec> data) {
        Notify(msg, caller, std::span<const TVarRec>(data.begin(), data.size()));
    }

private:
    void CheckIndex(int index) const;

    std::vector<TakObserver*> FList;
    bool FEnabled = true;
};

} // namespace tesvora
