/*
 * Implements the connection-independent parts of a state: names and service parameters come from
 * its pool item and database user. In the base, reconnecting only announces itself on the
 * broadcaster.
 */
#include "db/DbState.h"

#include "db/DbBroadcast.h"
#include "db/DbUserSys.h"
#include "db/Poolable.h"
#include "notify/TesvoraBroadcaster.h"

namespace tesvora {

String TDbState::Title() const {
    return FPoolStateItem != nullptr ? FPoolStateItem->PoolMeta().InstanceName() : String();
}

String TDbState::GetDatabaseName() const {
    return FDbUser != nullptr ? FDbUser->DatabaseName() : String();
}

String TDbState::GetServerName() const {
    return FDbUser != nullptr ? FDbUser->ServerName() : String();
}

String TDbState::GetServiceParam(StringView sectionName, StringView keyName,
                                 StringView defaultValue) const {
    // A missing user or user file gives empty text, not defaultValue.
    if (FDbUser == nullptr || FDbUser->Sections() == nullptr)
        return String();
    return FDbUser->Sections()->ReadString(sectionName, keyName, defaultValue);
}

void TDbState::Reconnect() {
    BroadcastReconnect();
}

void TDbState::BroadcastReconnect() {
    // Observers receive the TDbState address as void* and must cast it back to TDbState*, not to
    // the IDbConnection base, whose address can differ.
    BroadcastDbEvent(BroadcastMsg::StateReconnected, static_cast<TDbState*>(this));
}

bool TDbState::IsAlive() {
    return TransactionCount() != -1;
}

} // namespace tesvora
