/*
 * Builds one quoted, separator-joined journal line per account posting and writes it to the export
 * file entry that RequireFile gives for the object. The posted amount comes from PostedAmount and
 * is added to that entry's Diff and line count while the line is being formed. When forming fails,
 * the part already built is still written before the failure is passed on.
 */
#include "export/BookKeepingLine.h"

#include "export/ExtendedRound.h"
#include "export/LineText.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"

namespace tesvora {

String ExportDateText(TDateTime value, bool regional, StringView fixedFormat) {
    CheckExportDate(value);
    return FormatDateTime(regional ? StringView(FormatSettings().ShortDateFormat) : fixedFormat,
                          value);
}

String First30(StringView text) {
    return String(text.substr(0, FieldWidth));
}

Currency PostedAmount(const TBookKeepingExport& XP) {
    // SumAmount and SumVAT are added before rounding, so the rounding is applied once to their sum
    // rather than to each part.
    Currency v = Currency::FromRaw(XP.Acc.SumAmount);
    if (XP.FIncVAT != 0)
        v += Currency::FromRaw(XP.Acc.SumVAT);
    return RoundToHundredths(v);
}

void WriteJournalLine(TExportFile& W, const TBookKeepingExport& XP) {
    const TAccountInfo& acc = XP.Acc;
    const TSeparator S(AnsiBytes(XP.FFieldSep));
    TLineBuffer line;
    line += '"';
    AppendDate(line, acc.DateStamp, XP.FExportUseRegionalSettings != 0,
               TFixedDateFormat::DayMonthYear2);
    line += S;
    // The line goes to the file in one piece. A failure while it is formed
    // leaves the pieces before it in the file, as if each had been written
    // on its own.
    TExportFileEntry& entry = W.RequireFile(XP);
    try {
        for (const TShortString255* field : {&acc.Code, &acc.AccountNumber, &acc.AccountText}) {
            AppendFirst(line, *field);
            line += S;
        }
        const Currency amount = PostedAmount(XP);
        // The totals are updated before the amount text is appended, so if a later append throws,
        // the entry's Diff and Lines already include this posting while only a partial line
        // reaches the file.
        entry.Diff += amount;
        ++entry.Lines;
        AppendAmount(line, amount, 2, XP.FDecSep);
        line += S;
        AppendAmount(line, Currency::FromRaw(acc.SumVAT), 2, XP.FDecSep);
        line += '"';
        // The export-department column takes precedence: when that flag is set, the active
        // department is not written even if FSumPerDepartment is also set.
        if (XP.FUseExportDepartmentInNavisionBookkeepingExport != 0) {
            line += ",\"";
            AppendFirst(line, acc.ExportDepartmentNumber);
            line += '"';
        } else if (XP.FSumPerDepartment != 0) {
            line += ",\"";
            AppendFirst(line, acc.ActiveDepartment);
            line += '"';
        }
        if (XP.FSumPerHotel != 0) {
            line += ",\"";
            AppendDecimal(line, acc.ActiveHotelNumber);
            line += '"';
        }
        line += "\r\n";
    } catch (...) {
        entry.File.Write(line.View());
        throw;
    }
    entry.File.Write(line.View());
}

} // namespace tesvora
