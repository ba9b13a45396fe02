// The export folder of an export object: read from the family's day and
// period folder settings, chosen and created.
//
// The day and period folders are read into FxDayPath and FXPeriodPath; the
// period folder is used when asked for and set, the day folder otherwise
// (or the current folder followed by "\EcoExport" when that is blank too).
// The chosen folder is created with its missing parents and logged as
// "Info : Using <folder> as output directory."; one that cannot be created is
// replaced by the current folder, with a message that asks for the setup to
// be checked, logged and shown.
//
// Failure: a settings read that fails raises to the caller; a folder that
// cannot be created does not.
#pragma once

#include "export/ExportRecords.h"
#include "settings/HotelSetupTL.h"

namespace tesvora {

void PrepareExportFolder(TFinancialExport& XP, TSetting daySetting, TSetting periodSetting,
                         bool PeriodPath);

} // namespace tesvora
