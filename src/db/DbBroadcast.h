// How the database framework tells others about its connections: messages on
// the process-wide broadcaster (notify/TesvoraBroadcaster.h: 40 a state
// reconnected, 41 a new named state connected, 42 the state collection
// closing) and entries in the structured log when a host has installed one.
#pragma once

#include "util/Format.h"
#include "util/Types.h"

namespace tesvora {

// Notifies the broadcaster while it exists; false when it is gone. Errors of
// observers reach the caller.
bool BroadcastDbEvent(int message, void* data);

// An Info or Error entry with named values ("Name1;Name2"); nothing without
// a structured log target.
void LogDbInfo(StringView text, StringView names, const TConstArray& values);
void LogDbError(StringView text, StringView names, const TConstArray& values);

} // namespace tesvora
