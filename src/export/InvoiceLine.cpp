#include "export/InvoiceLine.h"

#include "export/BookKeepingLine.h"
#include "export/LineText.h"
#include "log/FileLog.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"
#include "util/StringCL.h"

namespace tesvora {

String CurrencyDecimalZeros() {
    const int decimals = FormatSettings().CurrencyDecimals;
    return String(static_cast<size_t>(decimals > 0 ? decimals : 0), u'0');
}

String DebtorName(const TInvoiceAndCustomerExport& XP) {
    if (XP.FAllowCommasInExport != 0)
        return TString::FormatFullName(u"L, F", Text(XP.FFirstName), Text(XP.FLastName), u"");
    return Text(XP.FFirstName) + u" " + Text(XP.FLastName);
}

namespace {

// The line's date moved by its offset. A date that falls outside the
// calendar does not stop the line: it is logged and -1.0 takes its place.
TDateTime OffsetLineDate(const TInvoiceAndCustomerExport& XP) {
    try {
        return AddDays(XP.FOffsetDays, XP.FLineDate);
    } catch (const EConvertError& e) {
        WriteLog(u"Error in AddDate : " + ExceptionMessage(e));
        return -1.0;
    }
}

// The debtor name's first 30 characters (DebtorName).
void AppendDebtorName(TLineBuffer& out, const TInvoiceAndCustomerExport& XP) {
    if (XP.FAllowCommasInExport != 0 || !SingleByteCodePage()) {
        AppendAnsi(out, First30(DebtorName(XP)));
        return;
    }
    const std::string_view first = AnsiBytes(XP.FFirstName);
    const std::string_view last = AnsiBytes(XP.FLastName);
    if (first.size() >= FieldWidth) {
        out += first.substr(0, FieldWidth);
        return;
    }
    out += first;
    out += ' ';
    out += last.substr(0, FieldWidth - first.size() - 1);
}

// The debtor line; raises at the first piece that cannot be formed, with
// the pieces before it in `line`.
void FormDebtorLine(TLineBuffer& line, const TInvoiceAndCustomerExport& XP, const TSeparator& S,
                    bool regional, StringView amountZeros) {
    const TShortString255& text6 =
        XP.FUseAlternateText6 != 0 ? XP.FDebtorText6Alt : XP.FDebtorText6;
    AppendDecimal(line, XP.FUseInvoiceNumber != 0 ? XP.FInvoiceNumber : XP.FBillNumber);
    line += S;
    if (XP.FOptionalNumber != 0)
        AppendDecimal(line, XP.FOptionalNumber);
    line += S;
    line += XP.FKindIsK != 0 ? 'K' : 'D';
    line += S;
    AppendAmount(line, Currency::FromRaw(XP.FAmount), static_cast<int>(amountZeros.size()),
                 XP.FDecSep);
    line += S;
    AppendDebtorName(line, XP);
    line += S;
    for (const TShortString255* text : {&XP.FDebtorText1, &XP.FDebtorText2, &XP.FDebtorText3,
                                        &XP.FDebtorText4, &XP.FDebtorText5, &text6}) {
        AppendFirst(line, *text);
        line += S;
    }
    AppendFirst(line, XP.FDebtorText7);
    if (XP.FExportExtraText != 0) {
        const String override = CountedText(XP.FExtraTextOverride, FieldWidth);
        line += S;
        if (override.empty())
            AppendFirst(line, XP.FExtraText);
        else
            AppendAnsi(line, override);
    }
    if (XP.FExportHotelNumber != 0) {
        line += S;
        AppendDecimal(line, XP.FHotelNumber); // at most 11 characters
    }
    if (XP.FExportOffsetDate != 0) {
        const TDateTime offsetDate = OffsetLineDate(XP);
        CheckExportDate(offsetDate); // before the separator, which goes with the date
        line += S;
        AppendDate(line, offsetDate, regional, TFixedDateFormat::YearMonthDay8);
    }
    if (XP.FExportCPRNumber != 0) {
        line += S;
        AppendWhole(line, XP.FCPRNumber);
    }
    if (XP.FExportFlags != 0) {
        for (const TShortString255* flag :
             {&XP.FFlagText1, &XP.FFlagText2, &XP.FFlagText3, &XP.FFlagText4}) {
            line += S;
            AppendWhole(line, *flag);
        }
    }
    if (XP.FExportCompanyForm != 0) {
        line += S;
        AppendWhole(line, XP.FCompanyForm);
    }
    line += S;
    AppendWhole(line, XP.FTailText);
    line += S;
    AppendDecimal(line, XP.FTailNumber);
    if (XP.FExportTrailingText != 0) {
        line += S;
        AppendWhole(line, XP.FTrailingText);
    }
    line += "\"\r\n";
}

} // namespace

void WriteDebtorLine(TExportFile& W, const TInvoiceAndCustomerExport& XP, StringView amountZeros) {
    const bool regional = XP.FExportUseRegionalSettings != 0;
    std::string scratch;
    const TSeparator S(TextBytes(XP.FFieldSep, scratch));
    TLineBuffer line;
    line += '"';
    AppendDate(line, XP.FLineDate, regional, TFixedDateFormat::DayMonthYear2);
    line += S;
    // The line goes to the file in one piece. A failure while it is formed
    // leaves the pieces before it in the file, as if each had been written
    // on its own.
    TExportFileEntry& entry = W.RequireFile(XP);
    try {
        FormDebtorLine(line, XP, S, regional, amountZeros);
    } catch (...) {
        entry.File.Write(line.View());
        throw;
    }
    entry.File.Write(line.View());
}

} // namespace tesvora
