// The process-wide broadcaster: one subject that carries framework events
// about connection states (messages 40 to 42) to observers that modules
// create when they start.
//
// Broadcaster() creates it on first use (the framework's units start then,
// see util/UnitController.h) and answers nullptr once the notification unit
// has shut down; it is never created again after that. Releasing it detaches
// every observer still attached (they are not destroyed). Senders that may
// run during shut-down test BroadcasterAvailable() first.
//
// Thread use: the host's main thread, like every subject; only the creation
// and release of the instance are guarded.
#pragma once

#include "notify/Observer.h"

namespace tesvora {

// Messages on the broadcaster.
namespace BroadcastMsg {
// A connection state has just reopened its connection; data: the state.
inline constexpr int StateReconnected = 40;
// A new named connection state has been connected; data: the state.
inline constexpr int StateConnected = 41;
// The state collection is being destroyed with states still open; data: the
// collection.
inline constexpr int StatesClosing = 42;
} // namespace BroadcastMsg

class TTesvoraBroadcaster : public TakSubject {};

// An observer that attaches itself to the broadcaster when constructed (to
// nothing once the broadcaster has been released).
class TTesvoraObserver : public TakObserver {
public:
    TTesvoraObserver();
};

[[nodiscard]] TTesvoraBroadcaster* Broadcaster();
[[nodiscard]] bool BroadcasterAvailable();

} // namespace tesvora
