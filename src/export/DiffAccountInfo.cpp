#include "export/DiffAccountInfo.h"

#include "log/FileLog.h"

namespace tesvora {

// TEMPORARY: this build has no database layer yet, so no difference account
// can be looked up. The body is replaced by the real lookup on the
// "NightAuditConnection" state once src/db provides it.
bool InitDiffAccountInfo(TBookKeepingExport& XP, Currency ADiff) {
    (void)XP;
    (void)ADiff;
    WriteLog(u"Error : Cannot initiate DiffAccountInfo. Reason - no database access in this build");
    return false;
}

} // namespace tesvora
