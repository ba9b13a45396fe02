// The connection events that the database framework publishes through the
// process-wide broadcaster, and the entries it writes to the structured log
// when a host has installed one.
#pragma once

#include "util/Format.h"
#include "util/Types.h"

namespace tesvora {

// A state has just reopened its connection (data: the TDbState).
inline constexpr int kStateReconnectedMessage = 40;
// A new named state has been connected (data: the TDbState).
inline constexpr int kStateConnectedMessage = 41;
// The state collection is being destroyed, its states still open (data: the
// TStateCollection).
inline constexpr int kStateCollectionClosingMessage = 42;

// Notifies the broadcaster while it exists; false when it is gone.
bool BroadcastDbEvent(int message, void* data);
[[nodiscard]] bool DbBroadcasterAvailable();

// An Info or Error entry with named values ("Name1;Name2"), when a
// structured log target is installed.
void LogDbInfo(StringView text, StringView names, const TConstArray& values);
void LogDbError(StringView text, StringView names, const TConstArray& values);

} // namespace tesvora
