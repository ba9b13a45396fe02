#include "export/InvoiceLine.h"

#include "export/BookKeepingLine.h"
#include "log/FileLog.h"
#include "util/FormatSettings.h"
#include "util/StringCL.h"

namespace tesvora {

namespace {

String Decimal(int64_t value) {
    return Ascii(std::to_string(value));
}

} // namespace

String CurrencyDecimalZeros() {
    const int decimals = FormatSettings().CurrencyDecimals;
    return String(static_cast<size_t>(decimals > 0 ? decimals : 0), u'0');
}

String DebtorName(const TInvoiceAndCustomerExport& XP) {
    if (XP.FAllowCommasInExport != 0)
        return TString::FormatFullName(u"L, F", Text(XP.FFirstName), Text(XP.FLastName), u"");
    return Text(XP.FFirstName) + u" " + Text(XP.FLastName);
}

void WriteDebtorLine(TExportFile& W, const TInvoiceAndCustomerExport& XP, StringView amountZeros) {
    const String S = Text(XP.FFieldSep);
    const bool regional = XP.FExportUseRegionalSettings != 0;
    const TShortString255& text6 =
        XP.FUseAlternateText6 != 0 ? XP.FDebtorText6Alt : XP.FDebtorText6;

    W.Write(u"\"" + ExportDateText(XP.FLineDate, regional, u"dd.mm.yy") + S, XP);
    W.Write(Decimal(XP.FUseInvoiceNumber != 0 ? XP.FInvoiceNumber : XP.FBillNumber) + S, XP);
    W.Write(IntToStrOrEmpty(XP.FOptionalNumber) + S, XP);
    W.Write(String(XP.FKindIsK != 0 ? u"K" : u"D") + S, XP);
    W.Write(AmountText(Currency::FromRaw(XP.FAmount), static_cast<int>(amountZeros.size()),
                       XP.FDecSep) +
                S,
            XP);
    W.Write(First30(DebtorName(XP)) + S, XP);
    W.Write(First30(Text(XP.FDebtorText1)) + S, XP);
    W.Write(First30(Text(XP.FDebtorText2)) + S, XP);
    W.Write(First30(Text(XP.FDebtorText3)) + S, XP);
    W.Write(First30(Text(XP.FDebtorText4)) + S, XP);
    W.Write(First30(Text(XP.FDebtorText5)) + S, XP);
    W.Write(First30(Text(text6)) + S, XP);
    W.Write(First30(Text(XP.FDebtorText7)), XP);
    if (XP.FExportExtraText != 0) {
        const String override = CountedText(XP.FExtraTextOverride, 30);
        W.Write(S + (override.empty() ? First30(Text(XP.FExtraText)) : override), XP);
    }
    if (XP.FExportHotelNumber != 0)
        W.Write(S + First30(Decimal(XP.FHotelNumber)), XP);
    if (XP.FExportOffsetDate != 0)
        W.Write(S + ExportDateText(AddDays(XP.FOffsetDays, XP.FLineDate), regional, u"yyyymmdd"),
                XP);
    if (XP.FExportCPRNumber != 0)
        W.Write(S + Text(XP.FCPRNumber), XP);
    if (XP.FExportFlags != 0) {
        W.Write(S + Text(XP.FFlagText1), XP);
        W.Write(S + Text(XP.FFlagText2), XP);
        W.Write(S + Text(XP.FFlagText3), XP);
        W.Write(S + Text(XP.FFlagText4), XP);
    }
    if (XP.FExportCompanyForm != 0)
        W.Write(S + Text(XP.FCompanyForm), XP);
    W.Write(S + Text(XP.FTailText), XP);
    W.Write(S + Decimal(XP.FTailNumber), XP);
    if (XP.FExportTrailingText != 0)
        W.Write(S + Text(XP.FTrailingText), XP);
    W.Write(u"\"", XP);
    W.WriteLn(u"", XP);
}

} // namespace tesvora
