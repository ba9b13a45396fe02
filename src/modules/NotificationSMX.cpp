/*
 * Keeps the single notification hub in a function-local holder, builds it on first access through
 * NotificationHub and destroys it when the unit's Finalization runs. A Finalizing flag lets Free
 * return quietly only during that teardown and throw at any other time. The hub is a plain vector
 * of subscriber pointers that it does not own. Add, Remove and Delete edit that vector, and
 * DoNotify walks it from the last entry to the first.
 */
#include "modules/NotificationSMX.h"

#include <algorithm>

#include "util/Exceptions.h"
#include "util/UnitController.h"

namespace tesvora {

struct THubHolder {
    std::unique_ptr<TNotificationSMX> Instance;
    bool Finalizing = false;

    // Instance is null before first use and again after Finalization resets it, so a call then
    // builds a new, empty hub.
    TNotificationSMX& Get() {
        if (!Instance)
            Instance = std::make_unique<TNotificationSMX>(TNotificationSMX::TKey{});
        return *Instance;
    }
};

namespace {

THubHolder& Holder() {
    static THubHolder holder;
    return holder;
}

class TUnitController {
public:
    static void Initialization() {}
    static void Finalization() {
        THubHolder& holder = Holder();
        // The flag is raised only around the reset, so a Free reached while the instance is being
        // destroyed returns instead of throwing.
        holder.Finalizing = true;
        holder.Instance.reset();
        holder.Finalizing = false;
    }
};

const TUnitRegistration Registration{{u"NotificationSMX", UnitPlace::BusinessModules,
                                      &TUnitController::Initialization,
                                      &TUnitController::Finalization, std::nullopt, std::nullopt}};

} // namespace

TNotificationSMX& NotificationHub() {
    EnsureUnitsStarted();
    return Holder().Get();
}

TNotificationSMX& TNotificationSMX::Create() {
    return NotificationHub();
}

TNotificationSMX::~TNotificationSMX() = default;

void TNotificationSMX::Free() {
    if (Holder().Finalizing)
        return; // the unit's shut-down releases it
    // Reached whenever no teardown is running, so any call from outside throws.
    throw Exception(u"TNotificationSMX: Don't Free the TNotificationSMX Singleton. It'll be Freed "
                    u"automatically!");
}

int TNotificationSMX::Add(TObject* ASubscriber, TNotificationSet Notifications) {
    try {
        auto* subscriber = dynamic_cast<INotificationSubscriber*>(ASubscriber);
        if (subscriber == nullptr)
            return -1;
        // Dropping any earlier entry before appending keeps each subscriber in the list once. For
        // example, [A,B,C] with Add(A) becomes [B,C,A] and returns 2.
        subscriber->SetNotifications(Notifications);
        Remove(ASubscriber);
        FItems.push_back(ASubscriber);
        return Count() - 1;
    } catch (...) {
        return -1;
    }
}

void TNotificationSMX::DoNotify(TObject* Sender, TNotificationType NotifyEvent, void* CustomData) {
    // `i-- > 0` visits size-1 down to 0, so the newest registration is offered the event first.
    for (size_t i = FItems.size(); i-- > 0;) {
        // A subscriber may remove entries inside Notify, which can leave i past the shrunken end.
        if (i >= FItems.size())
            continue; // a subscriber left during the delivery
        try {
            auto* subscriber = dynamic_cast<INotificationSubscriber*>(FItems[i]);
            if (subscriber == nullptr || !subscriber->GetNotifications().Contains(NotifyEvent))
                continue;
            bool handled = false;
            subscriber->Notify(Sender, NotifyEvent, CustomData, handled);
            // A subscriber that sets handled ends the walk, so older entries never see this event.
            if (handled)
                return;
        } catch (...) {
            // One failing subscriber must not cost the others the event.
        }
    }
}

TObject* TNotificationSMX::Items(int index) const {
    if (index < 0 || index >= Count())
        throw ERangeError(u"List index out of bounds (" + Ascii(std::to_string(index)) + u")");
    return FItems[static_cast<size_t>(index)];
}

int TNotificationSMX::IndexOf(const TObject* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    // Gives the position of the first match, or -1 when the pointer is absent.
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TNotificationSMX::Remove(const TObject* item) {
    int index = IndexOf(item);
    if (index >= 0)
        FItems.erase(FItems.begin() + index);
    return index;
}

void TNotificationSMX::Delete(int index) {
    (void)Items(index);
    FItems.erase(FItems.begin() + index);
}

} // namespace tesvora
