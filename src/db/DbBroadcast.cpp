#include "db/DbBroadcast.h"

namespace tesvora {

// Interim: the broadcaster and the structured log are being built; until
// they exist there is nobody to tell.
bool BroadcastDbEvent(int, void*) {
    return false;
}

bool DbBroadcasterAvailable() {
    return false;
}

void LogDbInfo(StringView, StringView, const TConstArray&) {}
void LogDbError(StringView, StringView, const TConstArray&) {}

} // namespace tesvora
