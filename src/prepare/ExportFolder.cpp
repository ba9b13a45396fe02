/*
 * Fills an export object's day and period folders from settings, chooses one as the output folder
 * and makes sure it exists. When the chosen folder cannot be created, it falls back to the
 * process's current folder.
 */
#include "prepare/ExportFolder.h"

#include <filesystem>
#include <system_error>

#include "log/FileLog.h"
#include "platform/Folders.h"
#include "prepare/ExportSettings.h"
#include "prepare/FinancialExport.h"
#include "util/TextHelpers.h"

namespace tesvora {

namespace {

bool CreateFolder(StringView folder) {
    // A blank folder counts as not created, so it goes to the fallback.
    if (TrimBlanks(folder).empty())
        return false;
    std::error_code ec;
    const std::filesystem::path path = platform::NativePath(folder);
    std::filesystem::create_directories(path, ec);
    // create_directories reports no error for a folder that already exists. The is_directory check
    // also rejects a path that exists as a file.
    return !ec && std::filesystem::is_directory(path, ec);
}

} // namespace

void PrepareExportFolder(TFinancialExport& XP, TSetting daySetting, TSetting periodSetting,
                         bool PeriodPath) {
    SetText(XP.FxDayPath, ExportSettings().Text(daySetting));
    SetText(XP.FXPeriodPath, ExportSettings().Text(periodSetting));
    // The day folder is used when the period folder is not asked for or is blank.
    if (!PeriodPath || !SetPeriodPath(XP))
        (void)SetDayPath(XP);
    const String folder = Text(XP.FXFilePath);
    if (CreateFolder(folder)) {
        WriteLog(u"Info : Using " + folder + u" as output directory.");
        return;
    }
    const String current = platform::CurrentFolder();
    WriteLogAndShow(BreakAfterFullStops(
        u"Error : Could not create the '" + folder + u"' directory." +
        u"Please ask your administrator to check the paths on the Economy tab in the HotelSetup "
        u"program module." +
        u"Using " + current + u" as temporary output directory tonight"));
    // Only FXFilePath changes; the day and period fields keep their configured values.
    SetText(XP.FXFilePath, current);
}

} // namespace tesvora
