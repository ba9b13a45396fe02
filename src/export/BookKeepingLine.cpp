#include "export/BookKeepingLine.h"

#include <cmath>

#include "export/ExtendedRound.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"

namespace tesvora {

namespace {
constexpr double FirstValidDay = -693593.0;
constexpr double LastValidDayEnd = 2958466.0;
constexpr size_t FieldWidth = 30;
} // namespace

String ReplaceChar(StringView text, Char oldChar, Char newChar) {
    String out(text);
    for (Char& c : out)
        if (c == oldChar)
            c = newChar;
    return out;
}

String AmountText(Currency amount, int decimals, Char decSep) {
    const Char system = FormatSettings().DecimalSeparator;
    String text = amount.ToFixed(decimals > 4 ? 4 : decimals, system);
    if (decimals > 4)
        text.append(static_cast<size_t>(decimals - 4), u'0');
    return ReplaceChar(text, system, decSep);
}

String AmountText(Currency amount, Char decSep) {
    return AmountText(amount, 2, decSep);
}

String ExportDateText(TDateTime value, bool regional, StringView fixedFormat) {
    if (!std::isfinite(value) || value < FirstValidDay || value >= LastValidDayEnd)
        throw EConvertError(u"Invalid date value");
    return FormatDateTime(regional ? StringView(FormatSettings().ShortDateFormat) : fixedFormat,
                          value);
}

String First30(StringView text) {
    return String(text.substr(0, FieldWidth));
}

Currency PostedAmount(const TBookKeepingExport& XP) {
    Currency v = Currency::FromRaw(XP.Acc.SumAmount);
    if (XP.FIncVAT != 0)
        v = AddCurrency(v, Currency::FromRaw(XP.Acc.SumVAT));
    return RoundToHundredths(v);
}

void WriteJournalLine(TExportFile& W, const TBookKeepingExport& XP) {
    const TAccountInfo& acc = XP.Acc;
    const String S = Text(XP.FFieldSep);
    const StringView Q = u"\"";
    W.Write(String(Q) +
                ExportDateText(acc.DateStamp, XP.FExportUseRegionalSettings != 0, u"dd.mm.yy") + S,
            XP);
    W.Write(First30(Text(acc.Code)) + S, XP);
    W.Write(First30(Text(acc.AccountNumber)) + S, XP);
    W.Write(First30(Text(acc.AccountText)) + S, XP);
    const Currency amount = PostedAmount(XP);
    W.AddDiff(amount, XP);
    W.Write(AmountText(amount, XP.FDecSep) + S, XP);
    W.Write(AmountText(Currency::FromRaw(acc.SumVAT), XP.FDecSep) + String(Q), XP);
    if (XP.FUseExportDepartmentInNavisionBookkeepingExport != 0)
        W.Write(u",\"" + First30(Text(acc.ExportDepartmentNumber)) + String(Q), XP);
    else if (XP.FSumPerDepartment != 0)
        W.Write(u",\"" + First30(Text(acc.ActiveDepartment)) + String(Q), XP);
    if (XP.FSumPerHotel != 0)
        W.Write(u",\"" + Ascii(std::to_string(acc.ActiveHotelNumber)) + String(Q), XP);
    W.WriteLn(u"", XP);
}

} // namespace tesvora
