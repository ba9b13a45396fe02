// The common part of an export object filled from the hotel setup, its VAT
// tables, the currency look-up and the export folder operations.
#include "prepare/FinancialExport.h"

#include <cstdio>

#include "PrepareFixture.h"
#include "db/XState.h"
#include "prepare/HostReferences.h"

namespace tesvora::testing {
namespace {

// %g drops trailing zeros, so a whole date prints as 41948 and a rate as 12.5.
std::string Num(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Every field that InitValues fills, one per line.
std::string Render(const TFinancialExport& xp) {
    // Builds one name=value line per field so a test compares the whole object in one string.
    std::string out;
    auto line = [&](const char* name, const std::string& value) {
        out += std::string(name) + "=" + value + "\n";
    };
    line("FHotID", std::to_string(xp.FHotID));
    line("FEconomySystem", std::to_string(static_cast<int>(xp.FEconomySystem)));
    line("FInvoiceCounterPostAccNo", std::to_string(xp.FInvoiceCounterPostAccNo));
    line("FIncVAT", std::to_string(xp.FIncVAT));
    line("FHotelName", Str(xp.FHotelName));
    line("FHotOrgNr", Str(xp.FHotOrgNr));
    line("FHotContactPerson", Str(xp.FHotContactPerson));
    line("FHotAddress", Str(xp.FHotAddress));
    line("FHotZip", Str(xp.FHotZip));
    line("FHotCity", Str(xp.FHotCity));
    line("FHotCountry", Str(xp.FHotCountry));
    line("FHotCountryCode", Str(xp.FHotCountryCode));
    line("FHotPhone", Str(xp.FHotPhone));
    line("FHotFax", Str(xp.FHotFax));
    line("FHotEMail", Str(xp.FHotEMail));
    line("FHotWWWadr", Str(xp.FHotWWWadr));
    line("FDecSep", ToUtf8(String(1, xp.FDecSep)));
    line("FHogVerSerie", Str(xp.FHogVerSerie));
    line("FSysDate", Num(xp.FSysDate));
    std::string vat, codes;
    // Rates are joined by blanks and codes by '|', so an empty code shows as two bars side by
    // side.
    for (int i = 0; i < VatEntryCount; ++i) {
        vat += (i ? " " : "") + Num(xp.FVAT[i]);
        codes += (i ? "|" : "") + ToUtf8(GetVatCode(xp, i));
    }
    line("FVAT", vat);
    line("FVatCode", codes);
    line("FSumPerDepartment", std::to_string(xp.FSumPerDepartment));
    line("FSumPerHotel", std::to_string(xp.FSumPerHotel));
    line("FDominoFileSplitter", std::to_string(xp.FDominoFileSplitter));
    line("FProjectSystemEnabled", std::to_string(xp.FProjectSystemEnabled));
    line("FUseExportDepartmentInNavisionBookkeepingExport",
         std::to_string(xp.FUseExportDepartmentInNavisionBookkeepingExport));
    line("FNavisionForceExportVATAccount", std::to_string(xp.FNavisionForceExportVATAccount));
    line("FSysCountryCode", std::to_string(xp.FSysCountryCode));
    line("FSysCurrencyCode", Str(xp.FSysCurrencyCode));
    line("FAllowCommasInExport", std::to_string(xp.FAllowCommasInExport));
    line("FUseInvoiceNumber", std::to_string(xp.FUseInvoiceNumber));
    line("FExportCPRNumber", std::to_string(xp.FExportCPRNumber));
    line("FMapMemberCardToAltResNo", std::to_string(xp.FMapMemberCardToAltResNo));
    line("FExportFlags", std::to_string(xp.FExportFlags));
    line("FExportUseRegionalSettings", std::to_string(xp.FExportUseRegionalSettings));
    line("FExportCompanyForm", std::to_string(xp.FExportCompanyForm));
    return out;
}

class FinancialExportTest : public PrepareTest {
protected:
    // One database serves the whole suite, left null when the embedded engine is not built.
    static void SetUpTestSuite() {
        if (kEmbeddedEngineBuilt)
            FDatabase = new THotelDatabase(CountriesSeed);
    }
    void SetUp() override { PrepareTest::SetUp(); }
    static void TearDownTestSuite() {
        delete FDatabase;
        FDatabase = nullptr;
    }

    // The object lives on the fixture's FHeap, with FinancialExportClass as its class.
    TFinancialExport& NewObject() { return FHeap.New<TFinancialExport>(FinancialExportClass); }

    // A hotel whose every setting differs from the catalogue default.
    void FullSetup() {
        Set(hsHotelID, u"3");
        Set(hsEconomySystem, u"4");
        Set(hsFEIInvoiceCounterPostAccNo, u"2440");
        Set(hsAccountExportFileIncludeVAT, u"1");
        Set(hsHotelName, u"Hotel Nord, Kiruna");
        Set(hsSENumber, u"556677-8899");
        Set(hsManager, u"Eva Ek");
        Set(hsAddress, u"Storgatan 1");
        Set(hsZipCode, u"981 31");
        Set(hsCityName, u"Kiruna");
        Set(hsTelephone, u"0980-100");
        Set(hsTelefax, u"0980-101");
        Set(hsEMail, u"info@nord.example");
        Set(hsWWWAddress, u"www.nord.example");
        // Setting 3 gives ',' as FDecSep whatever the regional separator is.
        Set(hsExportDecimalSeparator, u"3");
        Set(hsHogiaVertificationsSerie, u"B");
        // Rates are written with both separators on purpose; hsVATValue1 to hsVATValue5 fill
        // FVAT[1] to FVAT[5], and FVAT[0] stays 0.
        Set(hsVATValue1, u"25,00");
        Set(hsVATValue2, u"12.5");
        Set(hsVATValue3, u"6");
        Set(hsVATValue4, u"0");
        Set(hsVATValue5, u"12,5");
        Set(hsVATValueCode0, u"U0");
        Set(hsVATValueCode1, u"U1");
        Set(hsVATValueCode2, u"U2");
        Set(hsVATValueCode3, u"U3");
        // An empty code stays empty in its slot and renders between two bars.
        Set(hsVATValueCode4, u"");
        Set(hsVATValueCode5, u"U5");
        Set(hsUseBookkeepingPerDepartment, u"1");
        Set(hsExportOnDomino, u"1");
        Set(hsDominoEconomyExportFileSplitter, u"1");
        Set(hsProjectSystemEnabled, u"1");
        Set(hsUseDepartmentNumberInNavisionBookkeepingExport, u"1");
        Set(hsNavisionForceExportVATAccount, u"1");
        // Country code 2 selects the NOK currency but not the country name.
        Set(hsCountryCode, u"2");
        Set(hsAllowCommaInDebtorExport, u"1");
        Set(hsUseInvoiceNumber, u"1");
        Set(hsExportCPRNumber, u"1");
        Set(hsMapMemberCardToAltResNo, u"1");
        Set(hsExportFlags, u"1");
        Set(hsExportUseRegionalSettings, u"1");
        Set(hsExportCompanyForm, u"1");
    }

    static THotelDatabase* FDatabase;
};

THotelDatabase* FinancialExportTest::FDatabase = nullptr;

TEST_F(FinancialExportTest, InitValuesFillsEveryFieldFromItsSetting) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    FullSetup();
    TFinancialExport& xp = NewObject();
    // The date passed in becomes FSysDate, rendered as 41948.
    ASSERT_TRUE(InitValues(xp, nullptr, false, EncodeDate(2014, 11, 5)));
    // The comma in the hotel name became a blank because hsAllowCommaInDebtorExport is 1;
    // FHotCountry and FHotCountryCode stay Sweden and SE although the country code is 2, while the
    // currency follows the code; FSumPerHotel is set by hsExportOnDomino.
    EXPECT_EQ(Render(xp), "FHotID=3\n"
                          "FEconomySystem=4\n"
                          "FInvoiceCounterPostAccNo=2440\n"
                          "FIncVAT=1\n"
                          "FHotelName=Hotel Nord  Kiruna\n"
                          "FHotOrgNr=556677-8899\n"
                          "FHotContactPerson=Eva Ek\n"
                          "FHotAddress=Storgatan 1\n"
                          "FHotZip=981 31\n"
                          "FHotCity=Kiruna\n"
                          "FHotCountry=Sweden\n"
                          "FHotCountryCode=SE\n"
                          "FHotPhone=0980-100\n"
                          "FHotFax=0980-101\n"
                          "FHotEMail=info@nord.example\n"
                          "FHotWWWadr=www.nord.example\n"
                          "FDecSep=,\n"
                          "FHogVerSerie=B\n"
                          "FSysDate=41948\n"
                          "FVAT=0 25 12.5 6 0 12.5\n"
                          "FVatCode=U0|U1|U2|U3||U5\n"
                          "FSumPerDepartment=1\n"
                          "FSumPerHotel=1\n"
                          "FDominoFileSplitter=1\n"
                          "FProjectSystemEnabled=1\n"
                          "FUseExportDepartmentInNavisionBookkeepingExport=1\n"
                          "FNavisionForceExportVATAccount=1\n"
                          "FSysCountryCode=2\n"
                          "FSysCurrencyCode=NOK\n"
                          "FAllowCommasInExport=1\n"
                          "FUseInvoiceNumber=1\n"
                          "FExportCPRNumber=1\n"
                          "FMapMemberCardToAltResNo=1\n"
                          "FExportFlags=1\n"
                          "FExportUseRegionalSettings=1\n"
                          "FExportCompanyForm=1\n");
    // The field separator is a tab, and no setting written here changes it.
    EXPECT_EQ(Str(xp.FFieldSep), "\t");
    EXPECT_TRUE(FBoxes.empty());
}

TEST_F(FinancialExportTest, CatalogueDefaultsGiveAPlainNavisionlessObject) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    TFinancialExport& xp = NewObject();
    ASSERT_TRUE(InitValues(xp, nullptr, false, EncodeDate(2014, 11, 5)));
    // With no setting written, the defaults give rates 0 25 11 0 0 0, empty codes, the placeholder
    // hotel name, FHogVerSerie "0" and FAllowCommasInExport 1; country code 0 has no currency, so
    // FSysCurrencyCode is empty.
    EXPECT_EQ(Render(xp), "FHotID=0\n"
                          "FEconomySystem=0\n"
                          "FInvoiceCounterPostAccNo=0\n"
                          "FIncVAT=0\n"
                          "FHotelName=Hotel Name\n"
                          "FHotOrgNr=\n"
                          "FHotContactPerson=\n"
                          "FHotAddress=\n"
                          "FHotZip=\n"
                          "FHotCity=\n"
                          "FHotCountry=Sweden\n"
                          "FHotCountryCode=SE\n"
                          "FHotPhone=\n"
                          "FHotFax=\n"
                          "FHotEMail=\n"
                          "FHotWWWadr=www.example.com\n"
                          "FDecSep=.\n"
                          "FHogVerSerie=0\n"
                          "FSysDate=41948\n"
                          "FVAT=0 25 11 0 0 0\n"
                          "FVatCode=|||||\n"
                          "FSumPerDepartment=0\n"
                          "FSumPerHotel=0\n"
                          "FDominoFileSplitter=0\n"
                          "FProjectSystemEnabled=0\n"
                          "FUseExportDepartmentInNavisionBookkeepingExport=0\n"
                          "FNavisionForceExportVATAccount=0\n"
                          "FSysCountryCode=0\n"
                          "FSysCurrencyCode=\n"
                          "FAllowCommasInExport=1\n"
                          "FUseInvoiceNumber=0\n"
                          "FExportCPRNumber=0\n"
                          "FMapMemberCardToAltResNo=0\n"
                          "FExportFlags=0\n"
                          "FExportUseRegionalSettings=0\n"
                          "FExportCompanyForm=0\n");
}

// Each Boolean setting switches its own field and no other.
TEST_F(FinancialExportTest, EachSwitchSettingSetsItsOwnField) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    struct Case {
        TSetting setting;
        const char* field;
    };
    const Case cases[] = {
        {hsAccountExportFileIncludeVAT, "FIncVAT"},
        {hsUseBookkeepingPerDepartment, "FSumPerDepartment"},
        {hsExportOnDomino, "FSumPerHotel"},
        {hsDominoEconomyExportFileSplitter, "FDominoFileSplitter"},
        {hsProjectSystemEnabled, "FProjectSystemEnabled"},
        {hsUseDepartmentNumberInNavisionBookkeepingExport,
         "FUseExportDepartmentInNavisionBookkeepingExport"},
        {hsNavisionForceExportVATAccount, "FNavisionForceExportVATAccount"},
        {hsUseInvoiceNumber, "FUseInvoiceNumber"},
        {hsExportCPRNumber, "FExportCPRNumber"},
        {hsMapMemberCardToAltResNo, "FMapMemberCardToAltResNo"},
        {hsExportFlags, "FExportFlags"},
        {hsExportUseRegionalSettings, "FExportUseRegionalSettings"},
        {hsExportCompanyForm, "FExportCompanyForm"},
    };
    // The comma setting is pinned to 0 for the baseline and for every case alike.
    Set(hsAllowCommaInDebtorExport, u"0");
    TFinancialExport& base = NewObject();
    // Date 0 makes FSysDate the same in the baseline and in each case.
    ASSERT_TRUE(InitValues(base, nullptr, false, 0));
    const std::string before = Render(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Set(c.setting, u"1");
        TFinancialExport& xp = NewObject();
        ASSERT_TRUE(InitValues(xp, nullptr, false, 0));
        std::string expected = before;
        // The leading newline makes the search match the whole field name and the trailing "=0"
        // with its line end the whole value, so only this field's line is switched to 1.
        const std::string off = std::string("\n") + c.field + "=0\n";
        const size_t at = expected.find(off);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, off.size(), std::string("\n") + c.field + "=1\n");
        EXPECT_EQ(Render(xp), expected);
        // Switching the setting back keeps exactly one switch on per case.
        Set(c.setting, u"0");
    }
}

TEST_F(FinancialExportTest, ExportDecimalSeparatorSetting) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    struct Case {
        const char16_t* setting;
        Char system;
        Char expected;
    };
    // Setting 2 forces '.' and 3 forces ','; 1, 0 and 7 leave the regional separator as it is.
    const Case cases[] = {
        {u"1", u'.', u'.'}, {u"1", u',', u','}, {u"2", u',', u'.'},
        {u"3", u'.', u','}, {u"0", u',', u','}, {u"7", u'.', u'.'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.setting) + " with system " + char(c.system));
        // The regional decimal separator is replaced for this case and restored when `regional`
        // goes out of scope.
        TScopedFormatSettings regional(TestSettings(c.system));
        Set(hsExportDecimalSeparator, c.setting);
        // Plain integer rates, so rate parsing cannot fail whatever separator is in force.
        Set(hsVATValue1, u"25");
        Set(hsVATValue2, u"12");
        TFinancialExport& xp = NewObject();
        ASSERT_TRUE(InitValues(xp, nullptr, false, 0));
        EXPECT_EQ(xp.FDecSep, c.expected);
    }
}

// Rates are read with either separator, whatever the system's is.
TEST_F(FinancialExportTest, VatRatesWithBothDecimalSeparators) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    struct Case {
        Char system;
        const char16_t* text;
        double rate;
    };
    // Either separator is accepted under either regional setting; blanks around the number are
    // trimmed, "00,00" reads as 0 and a minus sign is kept.
    const Case cases[] = {
        {u'.', u"25,00", 25},  {u'.', u"12.5", 12.5}, {u'.', u"6,25", 6.25}, {u',', u"25,00", 25},
        {u',', u"12.5", 12.5}, {u',', u" 8,5 ", 8.5}, {u'.', u"00,00", 0},   {u'.', u"-1,5", -1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text) + " with system " + char(c.system));
        TScopedFormatSettings regional(TestSettings(c.system));
        Set(hsVATValue4, c.text);
        TFinancialExport& xp = NewObject();
        ASSERT_TRUE(InitValues(xp, nullptr, false, 0));
        EXPECT_EQ(xp.FVAT[4], c.rate);
        // FVAT[0] is not filled from hsVATValue4 and stays 0.
        EXPECT_EQ(xp.FVAT[0], 0);
    }
}

// A rate that is no number stops the reading there: the fields before it
// are set, the later ones are not, and the balances are reset all the same.
TEST_F(FinancialExportTest, EmptyVatRateFailsAfterTheEarlierFields) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    FullSetup();
    Set(hsVATValue3, u"");
    TFinancialExport& xp = NewObject();
    // Balances and a VAT amount are set beforehand to show they are reset even though reading
    // fails.
    xp.FBalanceAMT = 123;
    xp.FBalanceVAT = 456;
    xp.FVATAmount[2] = 7.5;
    EXPECT_FALSE(InitValues(xp, nullptr, false, EncodeDate(2014, 11, 5)));
    // Fields read before the third rate keep their values: the hotel ID, the country, FVAT[1] and
    // FVAT[2]; FVAT[3] stays 0.
    EXPECT_EQ(xp.FHotID, 3);
    EXPECT_EQ(Str(xp.FHotCountry), "Sweden");
    EXPECT_EQ(xp.FVAT[1], 25);
    EXPECT_EQ(xp.FVAT[2], 12.5);
    EXPECT_EQ(xp.FVAT[3], 0);
    for (int i = 0; i < VatEntryCount; ++i)
        EXPECT_EQ(xp.FVatCode[i], 0u) << i;
    // FSumPerHotel stays 0 although FullSetup turned hsExportOnDomino on, so it too is read after
    // the rates.
    EXPECT_EQ(xp.FSumPerHotel, 0);
    EXPECT_EQ(xp.FBalanceAMT, 0);
    EXPECT_EQ(xp.FBalanceVAT, 0);
    EXPECT_EQ(xp.FVATAmount[2], 0);
    // The message quotes the empty text and is both logged and shown once.
    const std::string message =
        "Error : Cannot Initiate Financial Export. - '' is not a valid floating point value";
    EXPECT_EQ(LogMessages(), std::vector<std::string>{Logged(message)});
    EXPECT_EQ(FBoxes, std::vector<String>{FromUtf8(message)});
}

TEST_F(FinancialExportTest, VatRateThatIsNoNumberFails) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    // Letters, a percent sign, two commas and a value beyond the range of a double each fail the
    // parse.
    for (const char16_t* text : {u"abc", u"25%", u"1,2,3", u"1e400"}) {
        SCOPED_TRACE(ToUtf8(text));
        Set(hsVATValue1, text);
        EXPECT_FALSE(InitValues(NewObject(), nullptr, false, 0));
    }
    // One message per failed call.
    EXPECT_EQ(FBoxes.size(), 4u);
}

TEST_F(FinancialExportTest, CommaFilterFollowsTheSetting) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    Set(hsHotelName, u"Nord, Kiruna,Lappland");
    Set(hsAllowCommaInDebtorExport, u"1");
    TFinancialExport& on = NewObject();
    ASSERT_TRUE(InitValues(on, nullptr, false, 0));
    // Each comma becomes a blank, so ", " gives two blanks and ",L" one.
    EXPECT_EQ(Str(on.FHotelName), "Nord  Kiruna Lappland");
    Set(hsAllowCommaInDebtorExport, u"0");
    TFinancialExport& off = NewObject();
    ASSERT_TRUE(InitValues(off, nullptr, false, 0));
    EXPECT_EQ(Str(off.FHotelName), "Nord, Kiruna,Lappland");
}

TEST_F(FinancialExportTest, FilterCommasReadsTheSettingOnEveryCall) {
    // Both buffers start zeroed; FilterCommas writes into dest and leaves source as it is.
    TShortString255 source{}, dest{};
    SetText(source, u"a,b");
    Set(hsAllowCommaInDebtorExport, u"1");
    FilterCommas(source, dest);
    EXPECT_EQ(Str(dest), "a b");
    Set(hsAllowCommaInDebtorExport, u"0");
    FilterCommas(source, dest);
    EXPECT_EQ(Str(dest), "a,b");
    // Two calls, two reads: the setting is not cached between calls.
    EXPECT_EQ(FSettingsSource.Reads[hsAllowCommaInDebtorExport], 2);
    EXPECT_EQ(Str(source), "a,b");
}

TEST_F(FinancialExportTest, LongTextsAreCutTo255Characters) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    Set(hsHotelName, String(300, u'x'));
    Set(hsHogiaVertificationsSerie, String(256, u'y'));
    TFinancialExport& xp = NewObject();
    ASSERT_TRUE(InitValues(xp, nullptr, false, 0));
    // 300 characters are cut to 255 and 256 to 255 as well, so the limit is exactly 255.
    EXPECT_EQ(Str(xp.FHotelName), std::string(255, 'x'));
    EXPECT_EQ(Str(xp.FHogVerSerie), std::string(255, 'y'));
}

TEST_F(FinancialExportTest, CountryIsAlwaysSweden) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    Set(hsCountryCode, u"2");
    TFinancialExport& xp = NewObject();
    ASSERT_TRUE(InitValues(xp, nullptr, false, 0));
    // Only the currency follows hsCountryCode; the country name and code stay fixed.
    EXPECT_EQ(Str(xp.FHotCountry), "Sweden");
    EXPECT_EQ(Str(xp.FHotCountryCode), "SE");
    EXPECT_EQ(Str(xp.FSysCurrencyCode), "NOK");
}

TEST_F(FinancialExportTest, StateIsKeptInTheObject) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    // A state named after the test is passed to InitValues and dropped right after.
    TXState* state = TXState::Get(u"PrepareTest", nullptr, false, false);
    TFinancialExport& xp = NewObject();
    const bool ok = InitValues(xp, state, false, 0);
    TXState::Drop(state, false);
    EXPECT_TRUE(ok);
    // FState holds a reference that StateOfReference maps back to the same state pointer; only the
    // address is compared.
    EXPECT_EQ(StateOfReference(xp.FState), state);
}

TEST_F(FinancialExportTest, CurrencyCodeOfACountry) {
    TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE(); // InitValues reads the currency
    // With a null state, code 1 gives SEK and 2 NOK, while a country whose code is null, an
    // unknown country and a negative number all give an empty text.
    EXPECT_EQ(GetCurrencyCode(nullptr, 1), u"SEK");
    EXPECT_EQ(GetCurrencyCode(nullptr, 2), u"NOK");
    EXPECT_EQ(GetCurrencyCode(nullptr, 3), u"");  // null code
    EXPECT_EQ(GetCurrencyCode(nullptr, 99), u""); // no such country
    EXPECT_EQ(GetCurrencyCode(nullptr, -1), u"");
}

TEST_F(FinancialExportTest, VatIndexOfARate) {
    TFinancialExport& xp = NewObject();
    // Slots 0 and 5 both hold 0, and slots 2 and 4 both hold 12.
    const double rates[] = {0, 25, 12, 6, 12, 0};
    std::copy(std::begin(rates), std::end(rates), xp.FVAT);
    // The first matching slot wins, so 12 gives 2 and 0 gives 0; a rate found nowhere also gives
    // 0, so 0 does not tell a zero rate from a missing one, and the comparison is exact, as
    // 12.0000001 shows.
    EXPECT_EQ(GetVatIdx(xp, 0), 0);
    EXPECT_EQ(GetVatIdx(xp, 25), 1);
    EXPECT_EQ(GetVatIdx(xp, 12), 2); // held in 2 and 4
    EXPECT_EQ(GetVatIdx(xp, 6), 3);
    EXPECT_EQ(GetVatIdx(xp, 7), 0);
    EXPECT_EQ(GetVatIdx(xp, 12.0000001), 0);
}

TEST_F(FinancialExportTest, VatOperationsOutsideTheTableAnswerNeutrally) {
    TFinancialExport& xp = NewObject();
    xp.FVAT[5] = 25;
    xp.FVatCode[5] = HostText(u"U5");
    EXPECT_EQ(GetVat(xp, 5), 25);
    EXPECT_EQ(GetVatCode(xp, 5), u"U5");
    // Indices below 0 or above 5 give 0, an empty code and a zero Currency, and AddVatAmount
    // returns false.
    for (int idx : {-1, 6, 1000}) {
        SCOPED_TRACE(idx);
        EXPECT_EQ(GetVat(xp, idx), 0);
        EXPECT_EQ(GetVatCode(xp, idx), u"");
        EXPECT_EQ(GetVatAmount(xp, idx), Currency());
        EXPECT_FALSE(AddVatAmount(xp, idx, Currency::Parse("1")));
    }
    // The refused additions changed no amount.
    for (double amount : xp.FVATAmount)
        EXPECT_EQ(amount, 0);
}

TEST_F(FinancialExportTest, VatAmountsAddUpToFourDecimals) {
    TFinancialExport& xp = NewObject();
    // Three additions of 0.0001 come to exactly 0.0003.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(AddVatAmount(xp, 1, Currency::Parse("0.0001")));
    EXPECT_EQ(GetVatAmount(xp, 1), Currency::Parse("0.0003"));
    EXPECT_TRUE(AddVatAmount(xp, 2, Currency::Parse("-1250.1234")));
    EXPECT_EQ(GetVatAmount(xp, 2), Currency::Parse("-1250.1234"));
    // Ties go to the even ten-thousandth.
    xp.FVATAmount[3] = 0.00025;
    xp.FVATAmount[4] = 0.00035;
    EXPECT_EQ(GetVatAmount(xp, 3).Raw(), 2);
    EXPECT_EQ(GetVatAmount(xp, 4).Raw(), 4);
    // ResetVatAmounts returns true and sets each slot back to a zero Currency.
    EXPECT_TRUE(ResetVatAmounts(xp));
    for (int i = 0; i < VatEntryCount; ++i)
        EXPECT_EQ(GetVatAmount(xp, i), Currency()) << i;
}

TEST_F(FinancialExportTest, InvertDecSep) {
    // Only ',' maps to '.'; each other character shown, blank and letter included, maps to ','.
    EXPECT_EQ(InvertDecSep(u','), u'.');
    EXPECT_EQ(InvertDecSep(u'.'), u',');
    EXPECT_EQ(InvertDecSep(u' '), u',');
    EXPECT_EQ(InvertDecSep(u'x'), u',');
}

TEST_F(FinancialExportTest, PeriodPathOnlyWhenSet) {
    TFinancialExport& xp = NewObject();
    SetText(xp.FXFilePath, u"C:\\Before");
    SetText(xp.FXPeriodPath, u"   ");
    // A period path that is blank or empty is refused: SetPeriodPath returns false and FXFilePath
    // keeps its value.
    EXPECT_FALSE(SetPeriodPath(xp));
    EXPECT_EQ(Str(xp.FXFilePath), "C:\\Before");
    SetText(xp.FXPeriodPath, u"");
    EXPECT_FALSE(SetPeriodPath(xp));
    EXPECT_EQ(Str(xp.FXFilePath), "C:\\Before");
    SetText(xp.FXPeriodPath, u" C:\\Period ");
    // A non-blank period path is copied together with its surrounding blanks.
    EXPECT_TRUE(SetPeriodPath(xp));
    EXPECT_EQ(Str(xp.FXFilePath), " C:\\Period "); // as stored
}

TEST_F(FinancialExportTest, DayPathFallsBackToEcoExportBelowTheCurrentFolder) {
    TFinancialExport& xp = NewObject();
    SetText(xp.FxDayPath, u"C:\\Day");
    // A set day path is copied into FXFilePath.
    EXPECT_TRUE(SetDayPath(xp));
    EXPECT_EQ(Str(xp.FXFilePath), "C:\\Day");
    for (const char16_t* blank : {u"", u"  ", u"\t"}) {
        SetText(xp.FxDayPath, blank);
        // Empty, blank or tab-only day paths fall back to EcoExport below the current folder, and
        // SetDayPath still returns true.
        EXPECT_TRUE(SetDayPath(xp));
        EXPECT_EQ(Text(xp.FXFilePath), platform::CurrentFolder() + u"\\EcoExport");
    }
}

} // namespace
} // namespace tesvora::testing
