// The host's export objects, byte for byte as the hotel system lays them out.
//
// The host owns these objects; the library reads their fields and writes a
// few. Every address inside them is a 32-bit value (HostRef), so the layout
// is the same in the 32-bit DLL and in 64-bit native builds; a native host
// (tests, tesvora-export) must place its objects below 4 GiB (HostHeap.h).
// Every field offset is checked at compile time below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/Currency.h"
#include "util/Types.h"

namespace tesvora {

// A 32-bit address in the host's address space; 0 is no object.
using HostRef = uint32_t;
// The one-byte Boolean of the host: 0 false, anything else true.
using HostBool = uint8_t;

#pragma pack(push, 1)

// One length byte and up to N bytes of text in the ANSI code page; bytes
// beyond the length are undefined.
template <size_t N> struct TShortString {
    uint8_t Length;
    char Text[N];
};
using TShortString255 = TShortString<255>;

enum class TEconomySystem : uint8_t {
    esNone,
    esConcorde45,
    esKompas,
    esHogia,
    esNavision,
    esHansa,
    esVismaGlobal,
    esVisma,
    esVismaRubicon,
    esRaindanceKarlstad,
    esSIEClassic,
    esBriljant,
    esXOR,
    esSPCS,
    esRaindanceLund,
    esSoftOne,
    esTeleNor,
    esScala,
    esUNImicro,
    esSIEXML,
    esRaindanceArko,
    esRaindanceSundsvall,
    esPrisme,
    esAgresso,
    esWebFinance,
    esInfoEasy,
    esAgressoWiks,
    Sage
};

// The common part of every export object (offsets 0..4791).
struct TFinancialExport {
    uint32_t ClassDescriptor;
    int32_t FInvoiceCounterPostAccNo;
    int32_t FHotID;
    Char FDecSep;
    TShortString255 FFieldSep;
    TEconomySystem FEconomySystem;
    TShortString255 FHotelName;
    TShortString255 FHotOrgNr;
    TShortString255 FHotContactPerson;
    TShortString255 FHotAddress;
    TShortString255 FHotZip;
    TShortString255 FHotCity;
    TShortString255 FHotCountry;
    TShortString255 FHotCountryCode;
    TShortString255 FHotPhone;
    TShortString255 FHotFax;
    TShortString255 FHotEMail;
    TShortString255 FHotWWWadr;
    TShortString255 FXPeriodPath;
    TShortString255 FxDayPath;
    TShortString255 FXFilePath;
    HostBool FIncVAT;
    double FVATAmount[6];
    double FVAT[6];
    HostRef FVatCode[6];
    TShortString255 FHogVerSerie;
    TDateTime FSysDate;
    int64_t FBalanceAMT;
    int64_t FBalanceVAT;
    HostBool FSumPerDepartment;
    HostBool FSumPerHotel;
    HostBool FProjectSystemEnabled;
    HostBool FUseExportDepartmentInNavisionBookkeepingExport;
    HostBool FNavisionForceExportVATAccount;
    uint8_t Padding4517[3];
    int32_t FSysCountryCode;
    TShortString255 FSysCurrencyCode;
    HostBool FDominoFileSplitter;
    HostBool FAllowCommasInExport;
    HostBool FUseInvoiceNumber;
    HostBool FExportCPRNumber;
    HostBool FMapMemberCardToAltResNo;
    HostBool FExportFlags;
    HostBool FExportUseRegionalSettings;
    HostBool FExportCompanyForm;
    HostRef FState;
};

// The current bookkeeping line (1616 bytes).
struct TAccountInfo {
    int32_t ProjectCodeNo;
    TShortString255 ActiveAccNo;
    TShortString255 AccountNumber;
    TShortString255 AccountText;
    TShortString255 Kostnadsstalle;
    TShortString255 ExportDepartmentNumber;
    int32_t VAT_Index;
    TShortString255 Code;
    int64_t SumAmount;
    int64_t SumVAT;
    int64_t PriceValue;
    TDateTime DateStamp;
    int32_t ActiveHotelNumber;
    TShortString<5> ActiveDepartment;
    uint8_t Padding1586[2];
    int32_t ActiveProjectCode;
    TShortString<20> AltResNo;
    uint8_t Padding1613[3];
};

struct TBookKeepingExport : TFinancialExport {
    TAccountInfo Acc;
    uint8_t XFileID[730];
};

// The fields of the host's TInvoiceAndCustomerExport that the library reads;
// the gaps are the host's own fields, opaque here.
struct TInvoiceAndCustomerExport : TFinancialExport {
    HostBool FInvoiceVarsFlag;
    HostBool FExportOffsetDate;
    uint8_t Opaque4794[1];
    HostBool FExportExtraText;
    HostBool FExportHotelNumber;
    uint8_t Opaque4797[5];
    HostBool FUseAlternateText6;
    HostBool FExportTrailingText;
    uint8_t Opaque4804[12];
    int32_t FBillNumber;
    int32_t FInvoiceNumber;
    int64_t FAmount;
    uint8_t Opaque4832[1032];
    TShortString255 FTailText;
    uint8_t Opaque6120[260];
    int32_t FOptionalNumber;
    uint8_t Opaque6384[4];
    int32_t FTailNumber;
    int32_t FHotelNumber;
    uint8_t Opaque6396[12];
    int32_t FOffsetDays;
    uint8_t Opaque6412[20];
    TDateTime FLineDate;
    uint8_t Opaque6440[768];
    TShortString255 FTrailingText;
    TShortString255 FFirstName;
    TShortString255 FLastName;
    TShortString255 FDebtorText1;
    TShortString255 FDebtorText2;
    uint8_t Opaque8488[256];
    TShortString255 FDebtorText3;
    TShortString255 FDebtorText4;
    TShortString255 FDebtorText6;
    uint8_t Opaque9512[256];
    TShortString255 FExtraText;
    TShortString255 FDebtorText7;
    TShortString255 FDebtorText5;
    uint8_t Opaque10536[256];
    TShortString255 FCompanyForm;
    uint8_t Opaque11048[1316];
    HostRef FExtraTextOverride;
    uint8_t Opaque12368[260];
    TShortString255 FDebtorText6Alt;
    TShortString255 FFlagText1;
    TShortString255 FFlagText2;
    TShortString255 FFlagText3;
    TShortString255 FFlagText4;
    HostBool FKindIsK;
    TShortString255 FCPRNumber;
};

#pragma pack(pop)

// The exact class names that the library tells apart.
inline constexpr std::string_view BookKeepingExportClass = "TBookKeepingExport";
inline constexpr std::string_view InvoiceExportClass = "TInvoiceAndCustomerExport";
inline constexpr std::string_view FinancialExportClass = "TFinancialExport";

// The class name is reached through the address stored this many bytes
// before the class descriptor.
inline constexpr uint32_t ClassNameSlotOffset = 56;

// The object at a host address; raises Exception for address 0.
template <class T> [[nodiscard]] T& HostObject(HostRef ref);
// The object whose reference is held in the 32-bit variable at `address`.
template <class T> [[nodiscard]] T& HostObjectAt(HostRef address);
[[nodiscard]] void* HostPointer(HostRef ref);
// The host address of an object; raises Exception when the object does not
// lie below 4 GiB.
[[nodiscard]] HostRef HostRefOf(const void* object);

// The UTF-8 class name of an export object, read through its class
// descriptor (the view points into the host's memory); empty when the object
// carries no descriptor.
[[nodiscard]] std::string_view ClassName(const TFinancialExport& object);

// The text of a short string (a length beyond its capacity is taken as the
// capacity), converted from the ANSI code page.
[[nodiscard]] String ShortStringText(const uint8_t* field, size_t capacity);
template <size_t N> [[nodiscard]] String Text(const TShortString<N>& s) {
    return ShortStringText(reinterpret_cast<const uint8_t*>(&s), N);
}
// Stores text converted to the ANSI code page, cut to the capacity.
void SetShortString(uint8_t* field, size_t capacity, StringView text);
template <size_t N> void SetText(TShortString<N>& s, StringView text) {
    SetShortString(reinterpret_cast<uint8_t*>(&s), N, text);
}

// At most maxUnits code units of the counted text at a text reference (empty
// for 0). Raises Exception for a negative count.
[[nodiscard]] String CountedText(HostRef text, size_t maxUnits);

template <class T> T& HostObject(HostRef ref) {
    return *static_cast<T*>(HostPointer(ref));
}

template <class T> T& HostObjectAt(HostRef address) {
    return HostObject<T>(*static_cast<const HostRef*>(HostPointer(address)));
}

// Offsets of the host's layout.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
static_assert(offsetof(TFinancialExport, ClassDescriptor) == 0);
static_assert(offsetof(TFinancialExport, FInvoiceCounterPostAccNo) == 4);
static_assert(offsetof(TFinancialExport, FHotID) == 8);
static_assert(offsetof(TFinancialExport, FDecSep) == 12);
static_assert(offsetof(TFinancialExport, FFieldSep) == 14);
static_assert(offsetof(TFinancialExport, FEconomySystem) == 270);
static_assert(offsetof(TFinancialExport, FHotelName) == 271);
static_assert(offsetof(TFinancialExport, FHotOrgNr) == 527);
static_assert(offsetof(TFinancialExport, FHotContactPerson) == 783);
static_assert(offsetof(TFinancialExport, FHotAddress) == 1039);
static_assert(offsetof(TFinancialExport, FHotZip) == 1295);
static_assert(offsetof(TFinancialExport, FHotCity) == 1551);
static_assert(offsetof(TFinancialExport, FHotCountry) == 1807);
static_assert(offsetof(TFinancialExport, FHotCountryCode) == 2063);
static_assert(offsetof(TFinancialExport, FHotPhone) == 2319);
static_assert(offsetof(TFinancialExport, FHotFax) == 2575);
static_assert(offsetof(TFinancialExport, FHotEMail) == 2831);
static_assert(offsetof(TFinancialExport, FHotWWWadr) == 3087);
static_assert(offsetof(TFinancialExport, FXPeriodPath) == 3343);
static_assert(offsetof(TFinancialExport, FxDayPath) == 3599);
static_assert(offsetof(TFinancialExport, FXFilePath) == 3855);
static_assert(offsetof(TFinancialExport, FIncVAT) == 4111);
static_assert(offsetof(TFinancialExport, FVATAmount) == 4112);
static_assert(offsetof(TFinancialExport, FVAT) == 4160);
static_assert(offsetof(TFinancialExport, FVatCode) == 4208);
static_assert(offsetof(TFinancialExport, FHogVerSerie) == 4232);
static_assert(offsetof(TFinancialExport, FSysDate) == 4488);
static_assert(offsetof(TFinancialExport, FBalanceAMT) == 4496);
static_assert(offsetof(TFinancialExport, FBalanceVAT) == 4504);
static_assert(offsetof(TFinancialExport, FSumPerDepartment) == 4512);
static_assert(offsetof(TFinancialExport, FSumPerHotel) == 4513);
static_assert(offsetof(TFinancialExport, FProjectSystemEnabled) == 4514);
static_assert(offsetof(TFinancialExport, FUseExportDepartmentInNavisionBookkeepingExport) == 4515);
static_assert(offsetof(TFinancialExport, FNavisionForceExportVATAccount) == 4516);
static_assert(offsetof(TFinancialExport, FSysCountryCode) == 4520);
static_assert(offsetof(TFinancialExport, FSysCurrencyCode) == 4524);
static_assert(offsetof(TFinancialExport, FDominoFileSplitter) == 4780);
static_assert(offsetof(TFinancialExport, FAllowCommasInExport) == 4781);
static_assert(offsetof(TFinancialExport, FUseInvoiceNumber) == 4782);
static_assert(offsetof(TFinancialExport, FExportCPRNumber) == 4783);
static_assert(offsetof(TFinancialExport, FMapMemberCardToAltResNo) == 4784);
static_assert(offsetof(TFinancialExport, FExportFlags) == 4785);
static_assert(offsetof(TFinancialExport, FExportUseRegionalSettings) == 4786);
static_assert(offsetof(TFinancialExport, FExportCompanyForm) == 4787);
static_assert(offsetof(TFinancialExport, FState) == 4788);
static_assert(sizeof(TFinancialExport) == 4792);

static_assert(offsetof(TAccountInfo, ProjectCodeNo) == 0);
static_assert(offsetof(TAccountInfo, ActiveAccNo) == 4);
static_assert(offsetof(TAccountInfo, AccountNumber) == 260);
static_assert(offsetof(TAccountInfo, AccountText) == 516);
static_assert(offsetof(TAccountInfo, Kostnadsstalle) == 772);
static_assert(offsetof(TAccountInfo, ExportDepartmentNumber) == 1028);
static_assert(offsetof(TAccountInfo, VAT_Index) == 1284);
static_assert(offsetof(TAccountInfo, Code) == 1288);
static_assert(offsetof(TAccountInfo, SumAmount) == 1544);
static_assert(offsetof(TAccountInfo, SumVAT) == 1552);
static_assert(offsetof(TAccountInfo, PriceValue) == 1560);
static_assert(offsetof(TAccountInfo, DateStamp) == 1568);
static_assert(offsetof(TAccountInfo, ActiveHotelNumber) == 1576);
static_assert(offsetof(TAccountInfo, ActiveDepartment) == 1580);
static_assert(sizeof(TShortString<5>) == 6);
static_assert(offsetof(TAccountInfo, ActiveProjectCode) == 1588);
static_assert(offsetof(TAccountInfo, AltResNo) == 1592);
static_assert(sizeof(TShortString<20>) == 21);
static_assert(sizeof(TAccountInfo) == 1616);

static_assert(offsetof(TBookKeepingExport, Acc) == 4792);
static_assert(offsetof(TBookKeepingExport, XFileID) == 6408);
static_assert(sizeof(TBookKeepingExport) == 7138);

static_assert(offsetof(TInvoiceAndCustomerExport, FInvoiceVarsFlag) == 4792);
static_assert(offsetof(TInvoiceAndCustomerExport, FExportOffsetDate) == 4793);
static_assert(offsetof(TInvoiceAndCustomerExport, FExportExtraText) == 4795);
static_assert(offsetof(TInvoiceAndCustomerExport, FExportHotelNumber) == 4796);
static_assert(offsetof(TInvoiceAndCustomerExport, FUseAlternateText6) == 4802);
static_assert(offsetof(TInvoiceAndCustomerExport, FExportTrailingText) == 4803);
static_assert(offsetof(TInvoiceAndCustomerExport, FBillNumber) == 4816);
static_assert(offsetof(TInvoiceAndCustomerExport, FInvoiceNumber) == 4820);
static_assert(offsetof(TInvoiceAndCustomerExport, FAmount) == 4824);
static_assert(offsetof(TInvoiceAndCustomerExport, FTailText) == 5864);
static_assert(offsetof(TInvoiceAndCustomerExport, FOptionalNumber) == 6380);
static_assert(offsetof(TInvoiceAndCustomerExport, FTailNumber) == 6388);
static_assert(offsetof(TInvoiceAndCustomerExport, FHotelNumber) == 6392);
static_assert(offsetof(TInvoiceAndCustomerExport, FOffsetDays) == 6408);
static_assert(offsetof(TInvoiceAndCustomerExport, FLineDate) == 6432);
static_assert(offsetof(TInvoiceAndCustomerExport, FTrailingText) == 7208);
static_assert(offsetof(TInvoiceAndCustomerExport, FFirstName) == 7464);
static_assert(offsetof(TInvoiceAndCustomerExport, FLastName) == 7720);
static_assert(offsetof(TInvoiceAndCustomerExport, FDebtorText1) == 7976);
static_assert(offsetof(TInvoiceAndCustomerExport, FDebtorText2) == 8232);
static_assert(offsetof(TInvoiceAndCustomerExport, FDebtorText3) == 8744);
static_assert(offsetof(TInvoiceAndCustomerExport, FDebtorText4) == 9000);
static_assert(offsetof(TInvoiceAndCustomerExport, FDebtorText6) == 9256);
static_assert(offsetof(TInvoiceAndCustomerExport, FExtraText) == 9768);
static_assert(offsetof(TInvoiceAndCustomerExport, FDebtorText7) == 10024);
static_assert(offsetof(TInvoiceAndCustomerExport, FDebtorText5) == 10280);
static_assert(offsetof(TInvoiceAndCustomerExport, FCompanyForm) == 10792);
static_assert(offsetof(TInvoiceAndCustomerExport, FExtraTextOverride) == 12364);
static_assert(offsetof(TInvoiceAndCustomerExport, FDebtorText6Alt) == 12628);
static_assert(offsetof(TInvoiceAndCustomerExport, FFlagText1) == 12884);
static_assert(offsetof(TInvoiceAndCustomerExport, FFlagText2) == 13140);
static_assert(offsetof(TInvoiceAndCustomerExport, FFlagText3) == 13396);
static_assert(offsetof(TInvoiceAndCustomerExport, FFlagText4) == 13652);
static_assert(offsetof(TInvoiceAndCustomerExport, FKindIsK) == 13908);
static_assert(offsetof(TInvoiceAndCustomerExport, FCPRNumber) == 13909);
static_assert(sizeof(TInvoiceAndCustomerExport) == 14165);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

} // namespace tesvora
