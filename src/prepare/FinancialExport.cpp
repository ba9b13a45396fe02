/*
 * Initialises a financial export object from the hotel settings and provides the VAT table,
 * currency lookup, folder and text helpers. InitValues reads every setting through ReadSettings
 * and logs any failure. It always leaves the balances and VAT sums at zero. In the VAT table,
 * entry 0 is fixed at zero and the next five come from the rate settings. Each VAT getter checks
 * the index against VatEntryCount and answers zero or empty outside it.
 */
#include "prepare/FinancialExport.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "db/BaseQuery.h"
#include "log/FileLog.h"
#include "platform/Folders.h"
#include "prepare/ExportSettings.h"
#include "prepare/HostReferences.h"
#include "settings/HotelSetupKL.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"
#include "util/Variant.h"

namespace tesvora {

namespace {

bool ValidIndex(int Idx) {
    return Idx >= 0 && Idx < VatEntryCount;
}

// The text as a number in the system's locale: digits, an optional sign, the
// system's decimal separator and an exponent; blanks around it are allowed.
double StrToFloat(StringView text) {
    // Blanks are trimmed first, so " 1,5 " parses like "1,5".
    const String trimmed = TrimBlanks(text);
    const Char separator = FormatSettings().DecimalSeparator;
    std::string narrow;
    bool valid = !trimmed.empty();
    // Each character is mapped to ASCII for strtod. The system separator becomes '.', so with ','
    // as separator "1,5" becomes "1.5". Any other character, including '.' in that case, marks the
    // text invalid.
    for (Char c : trimmed) {
        if (c == separator)
            narrow.push_back('.');
        else if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'e' || c == u'E')
            narrow.push_back(static_cast<char>(c));
        else
            valid = false;
    }
    char* end = nullptr;
    const double value = valid ? std::strtod(narrow.c_str(), &end) : 0;
    // strtod must consume the whole text and give a finite value. "1-2" stops early and "1e999"
    // overflows, so both raise EConvertError.
    if (!valid || end != narrow.c_str() + narrow.size() || !std::isfinite(value))
        throw EConvertError(u"'" + String(text) + u"' is not a valid floating point value");
    return value;
}

// A VAT rate as the setup stores it, read with either decimal separator.
double VatRate(StringView stored) {
    const Char system = FormatSettings().DecimalSeparator;
    String text(stored);
    // The other separator is turned into the system's, so "25.0" and "25,0" both read as 25
    // whichever separator the locale uses.
    const Char other = InvertDecSep(system);
    for (Char& c : text)
        if (c == other)
            c = system;
    return StrToFloat(text);
}

Char ExportDecimalSeparator(int32_t setting) {
    // Setting 2 forces '.', setting 3 forces ',', and any other value keeps the system's
    // separator.
    switch (setting) {
    case 2:
        return u'.';
    case 3:
        return u',';
    default:
        return FormatSettings().DecimalSeparator;
    }
}

// Steps that may fail; each field is stored as soon as it is read, so that a
// failure leaves the fields before it set.
void ReadSettings(TFinancialExport& XP, TXState* State, TDateTime ForDate) {
    TExportSettings& settings = ExportSettings();
    auto filtered = [&](TSetting s, TShortString255& field) {
        FilterCommas(settings.Text(s), field);
    };
    XP.FHotID = settings.Int(hsHotelID);
    XP.FEconomySystem =
        static_cast<TEconomySystem>(static_cast<uint8_t>(settings.Int(hsEconomySystem)));
    XP.FInvoiceCounterPostAccNo = settings.Int(hsFEIInvoiceCounterPostAccNo);
    XP.FIncVAT = settings.Bool(hsAccountExportFileIncludeVAT);
    filtered(hsHotelName, XP.FHotelName);
    filtered(hsSENumber, XP.FHotOrgNr);
    filtered(hsManager, XP.FHotContactPerson);
    filtered(hsAddress, XP.FHotAddress);
    filtered(hsZipCode, XP.FHotZip);
    filtered(hsCityName, XP.FHotCity);
    // The export's country is fixed, whatever the setup says.
    SetText(XP.FHotCountry, u"Sweden");
    SetText(XP.FHotCountryCode, u"SE");
    filtered(hsTelephone, XP.FHotPhone);
    filtered(hsTelefax, XP.FHotFax);
    filtered(hsEMail, XP.FHotEMail);
    filtered(hsWWWAddress, XP.FHotWWWadr);
    XP.FDecSep = ExportDecimalSeparator(settings.Int(hsExportDecimalSeparator));
    SetText(XP.FHogVerSerie, settings.Text(hsHogiaVertificationsSerie));
    XP.FSysDate = ForDate;
    // Entry 0 is the zero rate; entries 1 to 5 come from the five rate settings.
    XP.FVAT[0] = 0;
    const TSetting rates[] = {hsVATValue1, hsVATValue2, hsVATValue3, hsVATValue4, hsVATValue5};
    for (int i = 0; i < 5; ++i)
        XP.FVAT[i + 1] = VatRate(settings.Text(rates[i]));
    const TSetting codes[] = {hsVATValueCode0, hsVATValueCode1, hsVATValueCode2,
                              hsVATValueCode3, hsVATValueCode4, hsVATValueCode5};
    for (int i = 0; i < VatEntryCount; ++i)
        XP.FVatCode[i] = HostText(settings.Text(codes[i]));
    XP.FSumPerDepartment = settings.Bool(hsUseBookkeepingPerDepartment);
    XP.FSumPerHotel = settings.Bool(hsExportOnDomino);
    XP.FDominoFileSplitter = settings.Bool(hsDominoEconomyExportFileSplitter);
    XP.FProjectSystemEnabled = settings.Bool(hsProjectSystemEnabled);
    XP.FUseExportDepartmentInNavisionBookkeepingExport =
        settings.Bool(hsUseDepartmentNumberInNavisionBookkeepingExport);
    XP.FNavisionForceExportVATAccount = settings.Bool(hsNavisionForceExportVATAccount);
    XP.FSysCountryCode = settings.Int(hsCountryCode);
    // This needs FSysCountryCode, read just before. The database query can also raise, which stops
    // ReadSettings here.
    SetText(XP.FSysCurrencyCode, GetCurrencyCode(State, XP.FSysCountryCode));
    XP.FAllowCommasInExport = settings.Bool(hsAllowCommaInDebtorExport);
    XP.FUseInvoiceNumber = settings.Bool(hsUseInvoiceNumber);
    XP.FExportCPRNumber = settings.Bool(hsExportCPRNumber);
    XP.FMapMemberCardToAltResNo = settings.Bool(hsMapMemberCardToAltResNo);
    XP.FExportFlags = settings.Bool(hsExportFlags);
    XP.FExportUseRegionalSettings = settings.Bool(hsExportUseRegionalSettings);
    XP.FExportCompanyForm = settings.Bool(hsExportCompanyForm);
}

} // namespace

bool InitValues(TFinancialExport& XP, TXState* State, bool /*PeriodPath*/, TDateTime ForDate) {
    bool result = false;
    // The state reference and the tab field separator are set before anything can fail.
    XP.FState = StateReference(State);
    SetText(XP.FFieldSep, u"\t");
    try {
        ReadSettings(XP, State, ForDate);
        result = true;
    } catch (const std::exception& e) {
        WriteLogAndShow(u"Error : Cannot Initiate Financial Export. - " + ExceptionMessage(e));
    }
    // The balances and VAT sums are reset even after a failed read.
    XP.FBalanceAMT = 0;
    XP.FBalanceVAT = 0;
    (void)ResetVatAmounts(XP);
    return result;
}

double GetVat(const TFinancialExport& XP, int Idx) {
    // An out-of-range index answers 0 instead of raising.
    return ValidIndex(Idx) ? XP.FVAT[Idx] : 0;
}

String GetVatCode(const TFinancialExport& XP, int Idx) {
    return ValidIndex(Idx) ? CountedText(XP.FVatCode[Idx], SIZE_MAX) : String();
}

int GetVatIdx(const TFinancialExport& XP, double VatValue) {
    // The doubles are compared exactly, and the first equal entry wins. No match answers 0, the
    // zero-rate index, the same as a match on entry 0.
    for (int i = 0; i < VatEntryCount; ++i)
        if (XP.FVAT[i] == VatValue)
            return i;
    return 0;
}

Currency GetVatAmount(const TFinancialExport& XP, int Idx) {
    if (!ValidIndex(Idx))
        return {};
    // The double sum is scaled to the currency's raw integer and rounded to nearest.
    const double scaled = std::nearbyint(XP.FVATAmount[Idx] * Currency::Scale);
    // 2^63 is exactly representable; everything below it fits.
    if (!(std::fabs(scaled) < 9223372036854775808.0))
        throw ERangeError(u"VAT sum outside the currency range");
    return Currency::FromRaw(static_cast<int64_t>(scaled));
}

bool AddVatAmount(TFinancialExport& XP, int Idx, Currency Amount) {
    if (!ValidIndex(Idx))
        return false;
    // Sums are kept as doubles and only turned back into Currency by GetVatAmount.
    XP.FVATAmount[Idx] += Amount.ToDouble();
    return true;
}

bool ResetVatAmounts(TFinancialExport& XP) {
    for (double& amount : XP.FVATAmount)
        amount = 0;
    return true;
}

Char InvertDecSep(Char DS) {
    // Anything other than ',' maps to ',', so '.' and any other character give ','.
    return DS == u',' ? u'.' : u',';
}

String GetCurrencyCode(TXState* State, int32_t CCode) {
    TBaseQuery query(State);
    // NOLOCK stands as the table's alias here; the statement carries no hint.
    query.SQL().Add(u"SELECT  CurrencyCode FROM COUNTRIES NOLOCK WHERE (CountryNumber = " +
                    Ascii(std::to_string(CCode)) + u") ");
    query.Open();
    // When no country matches, or the column is null, the answer is an empty code.
    String code = query.Eof() ? String() : NullToEmpty(query.FieldByName(u"CurrencyCode").Value());
    query.Close();
    return code;
}

bool SetPeriodPath(TFinancialExport& XP) {
    // A blank period path is refused, so the caller falls back to the day path.
    if (TrimBlanks(Text(XP.FXPeriodPath)).empty())
        return false;
    XP.FXFilePath = XP.FXPeriodPath;
    return true;
}

bool SetDayPath(TFinancialExport& XP) {
    // A blank day path becomes the current folder followed by "\EcoExport", so this step always
    // answers true.
    if (!TrimBlanks(Text(XP.FxDayPath)).empty())
        XP.FXFilePath = XP.FxDayPath;
    else
        SetText(XP.FXFilePath, platform::CurrentFolder() + u"\\EcoExport");
    return true;
}

bool CommaFilterOn() {
    // The setting is read on every call, through whatever source is in place.
    return ExportSettings().Bool(hsAllowCommaInDebtorExport);
}

void BlankCommas(uint8_t* field, size_t capacity) {
    // field[0] holds the length of a length-prefixed byte string. Capping it at capacity keeps the
    // loop within field[1..capacity].
    const size_t length = field[0] < capacity ? field[0] : capacity;
    for (size_t i = 1; i <= length; ++i)
        if (field[i] == ',')
            field[i] = ' ';
}

String TrimBlanks(StringView text) {
    size_t first = 0, last = text.size();
    // Every code unit up to and including the space counts as a blank, control characters too. An
    // all-blank text gives an empty string.
    while (first < last && text[first] <= u' ')
        ++first;
    while (last > first && text[last - 1] <= u' ')
        --last;
    return String(text.substr(first, last - first));
}

} // namespace tesvora
