/*
 * Passes the database framework's notices to the process-wide broadcaster and its Info and Error
 * entries to the structured log; each is skipped when its target is absent.
 */
#include "db/DbBroadcast.h"

#include "log/StructuredLog.h"
#include "notify/TesvoraBroadcaster.h"

namespace tesvora {

namespace {

void LogDbEntry(TLogEntryType type, StringView text, StringView names, const TConstArray& values) {
    // Without an installed log the entry is dropped, not kept for later.
    if (TStructuredLog* log = StructuredLog())
        Add(*log, type, text, TParamPrintStyle::ppsBasic, values, names);
}

} // namespace

bool BroadcastDbEvent(int message, void* data) {
    if (!BroadcasterAvailable())
        return false;
    TTesvoraBroadcaster* broadcaster = Broadcaster();
    // A null broadcaster also counts as gone, so the caller gets false.
    if (broadcaster == nullptr)
        return false;
    broadcaster->Notify(message, data);
    return true;
}

void LogDbInfo(StringView text, StringView names, const TConstArray& values) {
    LogDbEntry(TLogEntryType::letInfo, text, names, values);
}

void LogDbError(StringView text, StringView names, const TConstArray& values) {
    LogDbEntry(TLogEntryType::letError, text, names, values);
}

} // namespace tesvora
