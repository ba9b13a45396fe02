// The notification hub: front-end events (log-in and log-out, a failed
// log-in, a new language, the night audit starting, card reads, project
// changes) offered to registered subscribers, the newest registration first,
// until one of them declares the event handled.
//
// A subscriber is any TObject that also implements INotificationSubscriber.
// The hub keeps a list of them in order of registration and owns none of
// them: a subscriber leaves the hub (Remove) before it is destroyed.
//
// Exactly one hub exists per process (NotificationHub, created on first
// use). Freeing it by hand is refused; the library releases it at shut-down
// (its unit controller), leaving the subscribers alone. A use after shut-down
// gets a fresh, empty hub, so a late Remove is harmless.
//
// Failure: Add answers -1 for an object without the interface and for any
// error during registration; an error raised by a subscriber while it is
// notified is swallowed and the next subscriber is offered the event.
//
// Thread use: the main thread only; no lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "util/Component.h"

namespace tesvora {

enum class TNotificationType : uint8_t {
    ntLogin,
    ntLogout,
    ntUserChange,
    ntLoginFailed,
    ntLanguageChanged,
    ntNightAuditStarted,
    ntCardReadStart,
    ntCardReadCancel,
    ntCardReadDone,
    ntCardReadError,
    ntProjectChange,
    ntProjectChangeFolioOnly,
    ntProjectChangeEntireApplication,
    ntProjectChangeCancel,
};
inline constexpr int NotificationTypeCount = 14;

// A set of events in 16 bits: bit n for the member of ordinal n.
class TNotificationSet {
public:
    constexpr TNotificationSet() = default;
    constexpr TNotificationSet(std::initializer_list<TNotificationType> members) {
        for (TNotificationType m : members)
            FBits = static_cast<uint16_t>(FBits | Bit(m));
    }
    // Bits above the last member are dropped.
    [[nodiscard]] static constexpr TNotificationSet FromBits(uint16_t bits) {
        TNotificationSet s;
        s.FBits = static_cast<uint16_t>(bits & ((1u << NotificationTypeCount) - 1));
        return s;
    }
    [[nodiscard]] constexpr uint16_t Bits() const { return FBits; }
    [[nodiscard]] constexpr bool Contains(TNotificationType m) const {
        return (FBits & Bit(m)) != 0;
    }
    constexpr void Include(TNotificationType m) { FBits = static_cast<uint16_t>(FBits | Bit(m)); }
    constexpr void Exclude(TNotificationType m) { FBits = static_cast<uint16_t>(FBits & ~Bit(m)); }
    friend constexpr bool operator==(TNotificationSet, TNotificationSet) = default;

private:
    static constexpr uint16_t Bit(TNotificationType m) {
        return static_cast<uint16_t>(1u << static_cast<unsigned>(m));
    }
    uint16_t FBits = 0;
};

// Implemented by subscriber objects; interface identifier
// {0978657B-C6A2-487E-8F1A-A5CB489617AC}.
class INotificationSubscriber {
public:
    static constexpr const char16_t* IID = u"{0978657B-C6A2-487E-8F1A-A5CB489617AC}";
    virtual ~INotificationSubscriber() = default;
    [[nodiscard]] virtual TNotificationSet GetNotifications() = 0;
    virtual void SetNotifications(TNotificationSet Notifications) = 0;
    // Handled arrives false; leaving it true withholds the event from older
    // subscribers.
    virtual void Notify(TObject* Sender, TNotificationType NotifyEvent, void* CustomData,
                        bool& Handled) = 0;
};

class TNotificationSMX : public TObject {
public:
    // The one instance ("creating" the class again yields it).
    static TNotificationSMX& Create();

    // Registers (or re-registers, moving it to the end with the new event
    // set) a subscriber; its index, or -1 when it was not registered.
    int Add(TObject* ASubscriber, TNotificationSet Notifications);
    // Offers the event to every subscriber that wants it, the newest first,
    // until one sets Handled.
    void DoNotify(TObject* Sender, TNotificationType NotifyEvent, void* CustomData);

    // The list's own operations.
    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    // ERangeError outside 0..Count-1.
    [[nodiscard]] TObject* Items(int index) const;
    [[nodiscard]] int IndexOf(const TObject* item) const;
    // Removes the first occurrence; its former index, or -1.
    int Remove(const TObject* item);
    // ERangeError outside 0..Count-1.
    void Delete(int index);
    void Clear() { FItems.clear(); }

    // Freeing the hub by hand is refused with Exception "TNotificationSMX:
    // Don't Free the TNotificationSMX Singleton. It'll be Freed
    // automatically!"; the library frees it at shut-down.
    void Free();

    // Only the library's holder makes the instance.
    class TKey {
        friend struct THubHolder;
        TKey() = default;
    };
    explicit TNotificationSMX(TKey) {}
    ~TNotificationSMX() override;
    TNotificationSMX(const TNotificationSMX&) = delete;
    TNotificationSMX& operator=(const TNotificationSMX&) = delete;

private:
    std::vector<TObject*> FItems;
};

// The process-wide hub, created on first use.
[[nodiscard]] TNotificationSMX& NotificationHub();

} // namespace tesvora
