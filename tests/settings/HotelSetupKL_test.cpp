/*
 * Pins down the compiled setting catalogue. The tests cover the runs of members on each tab page,
 * the members with explicit search keys, the settings the export reads, the per-hotel set, totals
 * per kind, defaults filled in at start-up, secret flags and page captions. The start-up tests run
 * completion again on fresh copies from detail::CompiledRecords. CapturedMessages turns each
 * message box into caption|text, so every mismatch or key clash reported can be compared as a
 * string. A four-member test catalogue checks the order test, repeated setting types and key
 * clashes without the 1507 real members.
 */
#include "settings/HotelSetupKL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "platform/UserInterface.h"
#include "util/Exceptions.h"
#include "util/UnitController.h"

namespace tesvora {
namespace {

// Collects the message boxes shown while it lives.
class CapturedMessages {
public:
    // Installs a sink that records each box and keeps the sink it replaced. The destructor puts
    // that sink back, so the capture ends with the object.
    CapturedMessages() {
        FPrevious = platform::SetMessageBoxSink([this](StringView text, StringView caption) {
            FMessages.push_back(ToUtf8(caption) + "|" + ToUtf8(text));
        });
    }
    ~CapturedMessages() { platform::SetMessageBoxSink(std::move(FPrevious)); }
    // Copying is disabled so that only one object restores the saved sink.
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    [[nodiscard]] const std::vector<std::string>& Messages() const { return FMessages; }

private:
    platform::MessageBoxSink FPrevious;
    std::vector<std::string> FMessages;
};

std::string U8(StringView text) {
    return ToUtf8(text);
}

// ---------------------------------------------------------------------------------------
// The catalogue as it must be: runs of members on one page, explicit search keys, the
// settings the export reads, and the members with a value per hotel.

struct RunRow {
    // One stretch of consecutive members on one page, given by its first and last member and their
    // count.
    TTabPageName Page;
    TSetting First;
    TSetting Last;
    std::size_t Count;
};

// A member whose search key is not its name without the prefix, with the kind, default, page and
// per-hotel flag expected after start-up.
struct ExplicitKeyRow {
    TSetting Member;
    const char16_t* Key;
    TSettingKind Kind;
    std::optional<StringView> Default; // nullopt: filled in at start-up or a placeholder
    TTabPageName Page;
    bool PerHotel;
};

// A setting the export reads, with the key, kind, default and page it must keep.
struct ExportSettingRow {
    TSetting Member;
    const char16_t* Key;
    TSettingKind Kind;
    std::optional<StringView> Default; // nullopt: a placeholder text
    TTabPageName Page;
};

// clang-format off
const RunRow kRuns[] = {
    {tpnArrangement, hsDUMMYdoNOTuse, hsCheckForWareOverbooking, 56},
    {tpnBill, hsForceClientNoOnSent, hsReceiptMailFromAddressOverrideByHotel, 40},
    {tpnBonusPoints, hsUseBonusCardSystem, hsBonusPointsExpiredDateIncrease, 6},
    {tpnModules, hsBlockBonusCard, hsBlockBonusCard, 1},
    {tpnBooking, hsUseCurrencyFromPaymentWareGroup, hsCellPhoneAsMain, 39},
    {tpnCashier, hsForceOnCashierID, hsUpdateTotalChargeConsumption, 56},
    {tpnCommissions, hsPackageSplitAfterDiscount, hsSVCommission, 6},
    {tpnCustomerFile, hsEmailCustomerRequired, hsBlankPOS, 43},
    {tpnInterface, hsCreditCardInterFace, hsRibeSystemFilePath, 86},
    {tpnCentralOffice, hsBookkeepingPerHotel, hsInternetPassword, 15},
    {tpnProducts, hsAddOnIfPriceOverwritten, hsAddOnIfPriceOverwritten, 1},
    {tpnBooking, hsLockAltResNoWhenFilled, hsLockAltResNoWhenFilled, 1},
    {tpnNameList, hsOnePersonPaysForAll, hsShowInterfaceCallOnNameGridExtra, 10},
    {tpnStatistic, hsAutoDayProfileColorsNONE, hsCampaignCodeEnabled, 33},
    {tpnEconomy, hsCreditDays1, hsGiftCertificateAllowPartlyRedeem, 81},
    {tpnNameAddress, hsHotelName, hsHeaderHotelInfo5, 36},
    {tpnModules, hsReplicationOfClients, hsEnableHallBookingInPastTime, 82},
    {tpnFileLocation, hsWordFileLocation, hsOnlineImagesPath, 19},
    {tpnNightAudit, hsNoshowStatusConfirmed, hsUseNightAuditLog, 30},
    {tpnTableBooking, hsTableBookingEnabled, hsOnlineUpgrade9Pax, 41},
    {tpnTerminal, hsAutoRefreshPlans, hsAutoRefreshPlans, 1},
    {tpnOwner, hsReportHouseOwnerIncludeSunday, hsOwnerAdditionalUseFromWare, 38},
    {tpnMisc, hsDefaultPasswordExpireAfter, hsDatabaseVersionNumber, 35},
    {tpnNightAudit, hsPowerExport, hsChargeHallNightBefore, 2},
    {tpnEmail, hsHost, hsEnableAutoMail2, 48},
    {tpnBooking, hsMrMrsOnReservationDisabling, hsBookingLookupProductsWithColors, 9},
    {tpnHalls, hsHallDisabling, hsHallClimbingUseClimbingAvailability, 52},
    {tpnHallScheduler, hsTextForSecretMeetings, hsTextForSecretMeetings, 1},
    {tpnReport, hsMDIChildsOpen, hsReportAutomationUserName2, 17},
    {tpnHeaderNames, hsHeaderSegments, hsCPRText, 14},
    {tpnTodoSetup, hsFollowUpMessageTentative, hsTodoShowNumberOfTodos, 39},
    {tpnToDoRules, hsDaysAfterCreateTentativBooking1, hsDeposit10MakeNewFollowup, 145},
    {tpnRates, hsRatesOnConferenceRes, hsForceRatesOnProductWhenBooking, 59},
    {tpnCleaning, hsLinenChange, hsMaintenanceCenterExtrasWareGroup, 15},
    {tpnOnline, hsEnableInetLogin, hsOnlineMaxMinutesAfterScheduleClose, 161},
    {tpnProducts, hsProductMatchDayColor, hsNameLodgingColumns, 27},
    {tpnLetters, hsArrExtrasOnPage2, hsLetterPrintDialog, 6},
    {tpnCleaning, hsLetterPaymentIdentification, hsLetterPaymentIdentification, 1},
    {tpnRoomAssign, hsFirstRoomOnAssignment, hsAutoProfileTurnoverDate, 10},
    {tpnDistributor, hsDistributorName, hsDistributorWWW, 8},
    {tpnSMS, hsShortMessageServicesEnabled, hsInterface_ShortMessageServices_CountryCode, 10},
    {tpnPackets, hsPacketCalculationEnabled, hsPacketWriteLogEnabled, 2},
    {tpnCheckIn, hsShowMethodOfPaymentAtCheckin, hsAskForKeyGeneration, 6},
    {tpnDatabaseClean, hsMSSQLBackupDeleteJobID, hsCleaningTodoCleanupMonth, 27},
    {tpnAutomization, hsCustomerImportProfileID, hsExecuteExportAfterNightAudit2, 5},
    {tpnYield, hsYieldEnabled, hsProductColor9Text, 10},
    {tpnNotShown, hsBudgetLastUpdateDate, hsDKStatPurposeGroup, 27},
    {tpnMaintenence, hsUseSameUsersForAllTodo, hsMaintenanceCenterAutoRefresh, 3},
    {tpnEvents, hsEventsShowProductsCategoriesOnCustomer, hsEventsDefaultProduct, 8},
    {tpnOrderBookAndBudget, hsBudgetPercentCalcByForecast, hsIncludeSalesAndInvoiceFoliosInMIS, 11},
    {tpnRoomBooking, hsOverbookingPassword, hsRoomBookingDisableChildren1And2, 26},
    {tpnStock, hsExternStockControlSystem, hsExternStockControlSystem, 1},
    {tpnResStatus, hsBrandorDefaultResStatus, hsBrandorDefaultResStatus, 1},
};
// 45 members, each listed once. Some keys, such as MrMrsOnReservationDisabling, equal the name
// without its prefix, yet they still count as explicit because the compiled record carries the
// key. hsAllowCommaInDebtorExport also appears among the export settings.
const ExplicitKeyRow kExplicitKeys[] = {
    {hsDUMMYdoNOTuse, u"DUMMY! USED FOR SETTINGS WHICH ARE NOT ADDED HERE YET!", skUnknown, u"", tpnArrangement, false},
    {hsCashierDisabled, u"CashierDisabling", skBoolean, u"0", tpnCashier, false},
    {hsBigWareList, u"EnableBigWareList", skBoolean, u"0", tpnCashier, false},
    {hsAllowedInactivityPeriodMonths, u"AllowedCustomerInactivityMonths", skInteger, u"60", tpnCustomerFile, false},
    {hsCustomerSearchChars, u"CustomerDefaultAmountOfCharsToSearchFor", skInteger, u"15", tpnCustomerFile, false},
    {hsCustomerSearchNumbers, u"CustomerDefaultAmountOfNumbersToSearchFor", skInteger, u"15", tpnCustomerFile, false},
    {hsCCITransactionTextSetup, u"InterfaceCreditCardTransactionTextSetup", skString, std::nullopt, tpnInterface, true},
    {hsCCILocalSiteNo, u"Interface.CreditCard.LocalSiteNo", skInteger, u"", tpnInterface, true},
    {hsCCISeqNo, u"Interface.CreditCard.SeqNo", skInteger, u"1", tpnInterface, false},
    {hsFEIInvoiceCounterPostAccNo, u"Interface.FinancialExport.InvoiceCounterPostAccNo", skInteger, u"0", tpnInterface, false},
    {hsMakeKeyPax, u"Interface.KeyCard.PaxSetting", skInteger, u"3", tpnInterface, false},
    {hsInterface_CounsumptionImport_Name, u"Interface.CounsumptionImport.Name", skString, u"CI_FlexControl.dll", tpnInterface, true},
    {hsInterface_CC_DibsTicket_Enabled, u"Interface.CreditCard.DibsTicket.enabled", skBoolean, u"0", tpnInterface, true},
    {hsFlexIncludeHalls, u"Interface.FlexControl.HeatControl.IncludeHalls", skBoolean, u"0", tpnInterface, false},
    {hsHeatIncludeHalls, u"InterFace.HeatControl.IncludeHalls", skBoolean, u"1", tpnInterface, false},
    {hsHeatOutputFileLocation, u"InterFace.HeatControl.OutputFileLocation", skString, u"", tpnInterface, false},
    {hsHeatCreateFileInterval, u"InterFace.HeatControl.CreateFileInterval", skInteger, u"0", tpnInterface, false},
    {hsHeatTurnOnHoursBefore, u"InterFace.HeatControl.TurnOnHoursBeforeArrival", skInteger, u"0", tpnInterface, false},
    {hsPercentOfOccupiedBedsDependsOnOOO, u"ProcentOfOccupiedBedsDependsOnUOO", skBoolean, u"0", tpnStatistic, false},
    {hsAllowCommaInDebtorExport, u"AllowCommaInDebtorExportTextfields", skBoolean, u"1", tpnEconomy, false},
    {hsHost, u"EMail_Host", skString, u"", tpnEmail, false},
    {hsSMTPPort, u"EMail_Port", skInteger, u"25", tpnEmail, false},
    {hsUserId, u"EMail_UserId", skString, u"", tpnEmail, false},
    {hsPassword, u"EMail_Password", skString, u"", tpnEmail, false},
    {hsAuthentication, u"EMail_Authentication", skBoolean, u"0", tpnEmail, false},
    {hsEmailRecipient, u"Email_Recipient", skString, u"", tpnEmail, false},
    {hsEmailFrom, u"EMail_From", skString, u"", tpnEmail, false},
    {hsEmailCheckInterval, u"EMail_Check_Interval", skInteger, u"10", tpnEmail, false},
    {hsEmailSendMessage, u"EMail_SendMessage", skBoolean, u"0", tpnEmail, false},
    {hsEMailTryToSend, u"EMail_TryToSend", skInteger, u"2", tpnEmail, false},
    {hsEMailTimeOut, u"EMail_TimeOut", skInteger, u"1000", tpnEmail, false},
    {hsEMailLogOffTimeOut, u"EMail_LogOffTimeOut", skInteger, u"300", tpnEmail, false},
    {hsEmailLogDaysBack, u"EMail_LogDaysBack", skInteger, u"365", tpnEmail, false},
    {hsEMailLogInterval, u"EMail_LogInterval", skInteger, u"1000", tpnEmail, false},
    {hsEMailDeleteMessage, u"EMail_DeleteMessage", skString, u"22:00", tpnEmail, false},
    {hsEMailDisabled, u"EMail_Disabled", skBoolean, u"0", tpnEmail, false},
    {hsEMailRunOnStartUp, u"EMail_RunOnStartUp", skBoolean, u"1", tpnEmail, false},
    {hsEMailCheckTable, u"EMail_CheckTable", skBoolean, u"1", tpnEmail, false},
    {hsEMailHideProgram, u"EMail_HideProgram", skBoolean, u"1", tpnEmail, false},
    {hsEMailCheckOnLine, u"EMail_CheckOnLine", skBoolean, u"1", tpnEmail, false},
    {hsEMailUseDefaultTime, u"EMail_UseDefaultTime", skBoolean, u"1", tpnEmail, false},
    {hsMrMrsOnReservationDisabling, u"MrMrsOnReservationDisabling", skBoolean, u"0", tpnBooking, false},
    {hsCopySaveAllotmentDisabling, u"CopySaveAllotmentDisabling", skBoolean, u"0", tpnBooking, false},
    {hsCopySaveButtonDisabling, u"CopySaveButtonDisabling", skBoolean, u"0", tpnBooking, false},
    {hsBookingLookupProductsWithColors, u"BookingLookupProductsWithColors", skBoolean, u"0", tpnBooking, false},
};
// A nullopt default here means only that start-up leaves some non-empty text.
const ExportSettingRow kExportSettings[] = {
    {hsHotelID, u"HotelID", skInteger, u"0", tpnCentralOffice},
    {hsEconomySystem, u"EconomySystem", skInteger, u"0", tpnEconomy},
    {hsFEIInvoiceCounterPostAccNo, u"Interface.FinancialExport.InvoiceCounterPostAccNo", skInteger, u"0", tpnInterface},
    {hsAccountExportFileIncludeVAT, u"AccountExportFileIncludeVAT", skBoolean, u"0", tpnEconomy},
    {hsHotelName, u"HotelName", skString, std::nullopt, tpnNameAddress},
    {hsSENumber, u"SENumber", skInteger, u"", tpnNameAddress},
    {hsManager, u"Manager", skString, u"", tpnNameAddress},
    {hsAddress, u"Address", skString, u"", tpnNameAddress},
    {hsZipCode, u"ZipCode", skString, u"", tpnNameAddress},
    {hsCityName, u"CityName", skString, u"", tpnNameAddress},
    {hsTelephone, u"Telephone", skString, u"", tpnNameAddress},
    {hsTelefax, u"Telefax", skString, u"", tpnNameAddress},
    {hsEMail, u"EMail", skString, u"", tpnNameAddress},
    {hsWWWAddress, u"WWWAddress", skString, std::nullopt, tpnNameAddress},
    {hsCountryCode, u"CountryCode", skInteger, u"0", tpnNameAddress},
    {hsExportDecimalSeparator, u"ExportDecimalSeparator", skInteger, u"1", tpnEconomy},
    {hsHogiaVertificationsSerie, u"HogiaVertificationsSerie", skBoolean, u"0", tpnEconomy},
    {hsVATValue1, u"VATValue1", skFloat, u"25,00", tpnEconomy},
    {hsVATValue2, u"VATValue2", skFloat, u"11,00", tpnEconomy},
    {hsVATValue3, u"VATValue3", skFloat, u"00,00", tpnEconomy},
    {hsVATValue4, u"VATValue4", skFloat, u"00,00", tpnEconomy},
    {hsVATValue5, u"VATValue5", skFloat, u"00,00", tpnEconomy},
    {hsVATValueCode0, u"VATValueCode0", skString, u"", tpnEconomy},
    {hsVATValueCode1, u"VATValueCode1", skString, u"", tpnEconomy},
    {hsVATValueCode2, u"VATValueCode2", skString, u"", tpnEconomy},
    {hsVATValueCode3, u"VATValueCode3", skString, u"", tpnEconomy},
    {hsVATValueCode4, u"VATValueCode4", skString, u"", tpnEconomy},
    {hsVATValueCode5, u"VATValueCode5", skString, u"", tpnEconomy},
    {hsUseBookkeepingPerDepartment, u"UseBookkeepingPerDepartment", skBoolean, u"0", tpnEconomy},
    {hsExportOnDomino, u"ExportOnDomino", skBoolean, u"0", tpnCentralOffice},
    {hsDominoEconomyExportFileSplitter, u"DominoEconomyExportFileSplitter", skBoolean, u"0", tpnCentralOffice},
    {hsProjectSystemEnabled, u"ProjectSystemEnabled", skBoolean, u"0", tpnModules},
    {hsUseDepartmentNumberInNavisionBookkeepingExport, u"UseDepartmentNumberInNavisionBookkeepingExport", skBoolean, u"0", tpnEconomy},
    {hsNavisionForceExportVATAccount, u"NavisionForceExportVATAccount", skBoolean, u"0", tpnEconomy},
    {hsAllowCommaInDebtorExport, u"AllowCommaInDebtorExportTextfields", skBoolean, u"1", tpnEconomy},
    {hsUseInvoiceNumber, u"UseInvoiceNumber", skBoolean, u"0", tpnBill},
    {hsExportCPRNumber, u"ExportCPRNumber", skBoolean, u"0", tpnEconomy},
    {hsMapMemberCardToAltResNo, u"MapMemberCardToAltResNo", skBoolean, u"0", tpnCustomerFile},
    {hsExportFlags, u"ExportFlags", skBoolean, u"0", tpnEconomy},
    {hsExportUseRegionalSettings, u"ExportUseRegionalSettings", skBoolean, u"0", tpnEconomy},
    {hsExportCompanyForm, u"ExportCompanyForm", skBoolean, u"0", tpnEconomy},
    {hsSoftOneExportHotelNumber, u"SoftOneExportHotelNumber", skBoolean, u"0", tpnEconomy},
    {hsExportPathBookkeepingDay, u"ExportPathBookkeepingDay", skString, u"\\Export", tpnFileLocation},
    {hsExportPathBookkeepingPeriod, u"ExportPathBookkeepingPeriod", skString, u"\\Export", tpnFileLocation},
};
// The 129 members expected to have PH set. The test checks both directions, so an entry missing
// here, or a member flagged that is not listed, fails.
const TSetting kPerHotel[] = {
    hsSuggestHallNumberOnPacketLine, hsAllowBillEdit, hsCancelBillByCreditNote,
    hsCancelBillToday, hsReceiptMailFromAddressOverrideByHotel, hsDefaultReservationFolios,
    hsCreateDiscountOnSwipe, hsBonusPaymentOnSwipe, hsSEAlwaysVisible,
    hsCreditCardInterFace, hsCCITransactionTextSetup, hsCCILocalSiteNo,
    hsInterface_CreditCard_Receipt_Font_Name, hsInterface_CreditCard_Receipt_Font_Size, hsDebitCreditCard,
    hsAddFeeFromPaymentCC2, hsInterface_ISP_RemoteHost, hsInterface_ISP_RemotePort,
    hsInterface_ISP_DB_UserName, hsInterface_ISP_DB_Password, hsInterface_ISP_DB_LocalFolder,
    hsInterface_ISP_DB_PWD_EncryptorPath, hsInterface_ISP_SystemName, hsInterface_ISP_AllowUserPasswordModification,
    hsInterface_CounsumptionImport_Name, hsCampingCardEnabled, hsInterface_CC_DibsTicket_Enabled,
    hsJournalNo, hsIdentNo, hsNoOfBeds,
    hsNoOfConferenceRooms, hsNoOfConferenceSquareMeters, hsNoOfConferenceParticipants,
    hsNoOfStars, hsDateOpening, hsDateClosing,
    hsHotelLopeNumber, hsHotelKommuneNumber, hsHotelIdentificationNumber,
    hsHotelInfo1, hsHotelInfo2, hsHotelInfo3,
    hsHotelInfo4, hsHotelInfo5, hsHeaderHotelInfo1,
    hsHeaderHotelInfo2, hsHeaderHotelInfo3, hsHeaderHotelInfo4,
    hsHeaderHotelInfo5, hsBonusCardAsPayment, hsFiscalPrinterSweden,
    hsPriceYourRoomHotelCode, hsPriceYourRoomEnable, hsEnableArrangementLineLogging,
    hsEnableOrderBookWithTransactions, hsSDHRelationManagerEnable, hsSDHHotelId,
    hsRelationManagerEnable, hsRelationManagerHotelId, hsEInvoiceFilePath,
    hsElectricityAccountRate, hsElectricityWareName, hsAdditionalAccountRate,
    hsAdditionalWareName, hsCleaningAccountRate, hsCleaningWareName,
    hsOwnerCreditorPayment, hsOwnerNewFolioDate, hsOwnerPartAddAdditionalText,
    hsOwnerElectricityWareText, hsOwnerCleaningWareText, hsOwnerAdditionalWareText,
    hsOwnerElectricityReplaceWareText, hsOwnerCleaningReplaceWareText, hsOwnerAdditionalReplaceWareText,
    hsOwnerTicketFeePaxCalculationType, hsOwnerElectricityUseFromWare, hsOwnerAdditionalUseFromWare,
    hsRatesOnConferenceRes, hsRatesOnConferenceResDay, hsRatesOnDayMeetingRes,
    hsRatesOnDayMeetingResDay, hsRatesOnDayRoomRes, hsRatesOnDayRoomResDay,
    hsRatesOnGroupRes, hsRatesOnGroupResDay, hsRatesOnSingleRes,
    hsRatesOnSingleResDay, hsRatesOnWalkInRes, hsRatesOnWalkInResDay,
    hsOtherProduct1Name, hsOtherProduct1NameDay, hsOtherProduct2Name,
    hsOtherProduct2NameDay, hsTesvoraOnlinePosteringDepartment, hsTesvoraOnlinePosteringWarenumber,
    hsOnlineInhousePaymentWareNumber, hsTesvoraOnlineIncludeDynamicTopTextInConfirmationMail, hsOnlineGoogleAnalytId2,
    hsOnlineUseGoogleAnalyticInHeader, hsOnlineUseGoogleTagManager, hsOnlineBookingTimeInterval,
    hsOnlineUrlLinkToNewsletter, hsOnlineCheckoutChangeStatus, hsTesvoraOnlineHotelMail,
    hsOnlineUrlLinkToFront, hsOnlineUseCustomerMenu, hsOnlineUseArrivalTime,
    hsOnlineArrivalTimeMaxValue, hsOnlineUsePDFMail, hsOnlineEnableSelectTableType,
    hsOnlineShowCancelTableBooking, hsOnlineShowMealType, hsOnlineMaxMinutesAfterScheduleClose,
    hsShortMessageServicesEnabled, hsInterface_ShortMessageServices_Password, hsInterface_ShortMessageServices_RemoteHost,
    hsInterface_ShortMessageServices_RemotePort, hsInterface_ShortMessageServices_SSL, hsInterface_ShortMessageServices_UserName,
    hsInterface_ShortMessageServices_ProviderName, hsInterface_ShortMessageServices_ID, hsInterface_ShortMessageServices_Identification,
    hsInterface_ShortMessageServices_CountryCode, hsEventsEnableCommonNamelist, hsEventsDefaultProduct,
    hsOverbookingPassword, hsOverbookingAllPassword, hsOverbookingAllotPassword,
};
// clang-format on

// ---------------------------------------------------------------------------------------

TEST(HotelSetupKLTest, HasEveryMemberWithFirstAndLast) {
    // 1507 members, from value 0 for hsDUMMYdoNOTuse to 1506 for hsBrandorDefaultResStatus.
    ASSERT_EQ(SettingCount, 1507u);
    EXPECT_EQ(Setting.size(), 1507u);
    EXPECT_EQ(U8(SettingName(hsDUMMYdoNOTuse)), "hsDUMMYdoNOTuse");
    EXPECT_EQ(static_cast<int>(hsDUMMYdoNOTuse), 0);
    EXPECT_EQ(U8(SettingName(hsBrandorDefaultResStatus)), "hsBrandorDefaultResStatus");
    EXPECT_EQ(static_cast<int>(hsBrandorDefaultResStatus), 1506);
    // The last member has no explicit key, so its key is its name without the first two
    // characters.
    EXPECT_EQ(U8(Setting[hsBrandorDefaultResStatus].SearchKey), "BrandorDefaultResStatus");
    EXPECT_EQ(Setting[hsDUMMYdoNOTuse].Kind, skUnknown);
    EXPECT_EQ(U8(Setting[hsDUMMYdoNOTuse].SearchKey),
              "DUMMY! USED FOR SETTINGS WHICH ARE NOT ADDED HERE YET!");
}

TEST(HotelSetupKLTest, EveryMemberIsOnItsPageInOrder) {
    // next holds the value at which the following run must start, so a gap or overlap between runs
    // fails at once.
    std::size_t next = 0;
    for (const RunRow& run : kRuns) {
        SCOPED_TRACE(U8(SettingName(run.First)));
        ASSERT_EQ(static_cast<std::size_t>(run.First), next);
        // Last - First + 1 must equal Count. The first Arrangement run goes from 0 to 55, giving
        // 56.
        ASSERT_EQ(static_cast<std::size_t>(run.Last) - static_cast<std::size_t>(run.First) + 1,
                  run.Count);
        for (std::size_t i = run.First; i <= static_cast<std::size_t>(run.Last); ++i)
            EXPECT_EQ(Setting[static_cast<TSetting>(i)].Tab, run.Page)
                << U8(SettingName(static_cast<TSetting>(i)));
        next = static_cast<std::size_t>(run.Last) + 1;
    }
    // After the final run, next must equal SettingCount, so the runs cover every member exactly
    // once.
    EXPECT_EQ(next, SettingCount);
}

TEST(HotelSetupKLTest, ExplicitSearchKeysAreCompiledIn) {
    // The compiled records, before start-up completion, are checked alongside the completed
    // Setting table.
    const std::vector<TSettingRecord> compiled = detail::CompiledRecords();
    std::set<TSetting> explicitMembers;
    for (const ExplicitKeyRow& row : kExplicitKeys) {
        SCOPED_TRACE(U8(SettingName(row.Member)));
        explicitMembers.insert(row.Member);
        EXPECT_EQ(U8(compiled[row.Member].SearchKey), U8(row.Key));
        const TSettingRecord& record = Setting[row.Member];
        EXPECT_EQ(U8(record.SearchKey), U8(row.Key));
        EXPECT_EQ(record.Kind, row.Kind);
        // Checked only when the row gives a default. The one nullopt row gets its text at
        // start-up, as DefaultsFilledAtStartUp shows.
        if (row.Default) {
            EXPECT_EQ(U8(record.Default), U8(*row.Default));
        }
        EXPECT_EQ(record.Tab, row.Page);
        EXPECT_EQ(record.PH, row.PerHotel);
    }
    // Counting through a set also catches a member listed twice.
    EXPECT_EQ(explicitMembers.size(), 45u);
    // Every other member's compiled key is empty and its key is derived from its name.
    for (std::size_t i = 0; i < SettingCount; ++i) {
        const auto s = static_cast<TSetting>(i);
        if (explicitMembers.count(s) != 0)
            continue;
        // For every other member the compiled key is empty. Start-up derives the key by dropping
        // the first two characters of the name, so hsHotelID gives HotelID.
        EXPECT_TRUE(compiled[i].SearchKey.empty()) << U8(SettingName(s));
        EXPECT_EQ(U8(Setting[s].SearchKey), U8(SettingName(s).substr(2)));
    }
}

TEST(HotelSetupKLTest, SettingsReadByTheExport) {
    for (const ExportSettingRow& row : kExportSettings) {
        SCOPED_TRACE(U8(SettingName(row.Member)));
        const TSettingRecord& record = Setting[row.Member];
        EXPECT_EQ(U8(record.SearchKey), U8(row.Key));
        EXPECT_EQ(record.Kind, row.Kind);
        if (row.Default) {
            EXPECT_EQ(U8(record.Default), U8(*row.Default));
        } else {
            EXPECT_FALSE(record.Default.empty()); // the placeholder name and web address
        }
        EXPECT_EQ(record.Tab, row.Page);
    }
}

TEST(HotelSetupKLTest, PerHotelMembersAreExactlyTheListed) {
    const std::set<TSetting> perHotel(std::begin(kPerHotel), std::end(kPerHotel));
    // The set size also catches a member listed twice in kPerHotel.
    ASSERT_EQ(perHotel.size(), 129u);
    for (std::size_t i = 0; i < SettingCount; ++i) {
        const auto s = static_cast<TSetting>(i);
        // PH must be set for a listed member and clear for an unlisted one.
        EXPECT_EQ(Setting[s].PH, perHotel.count(s) == 1) << U8(SettingName(s));
    }
}

TEST(HotelSetupKLTest, TotalsPerKind) {
    std::map<std::string, int> totals;
    // Counts the records per kind name. The expected totals add up to 1507, and since no record
    // has skColor, Color is absent from the map.
    for (const TSettingRecord& record : Setting)
        ++totals[U8(SettingKindName[record.Kind])];
    const std::map<std::string, int> expected = {
        {"Boolean", 737}, {"Integer", 421}, {"String", 299},        {"Float", 17},
        {"DateTime", 14}, {"Time", 13},     {"DateTimeYYYMMDD", 5}, {"Unknown", 1},
    };
    EXPECT_EQ(totals, expected);
}

TEST(HotelSetupKLTest, DefaultsFilledAtStartUp) {
    EXPECT_EQ(U8(Setting[hsCCITransactionTextSetup].Default),
              "[CardTypeText] [CardNo] [ExpireDate] [ResearchNo] [AuthStatus] [AuthCode] "
              "[AccountCreditText]");
    // Two defaults start with the folder the platform reports, so the expected text is built from
    // that folder.
    const std::string programFiles = U8(platform::ProgramFilesFolder());
    EXPECT_EQ(U8(Setting[hsInterface_ISP_DB_LocalFolder].Default),
              programFiles + "\\FirstSpot\\DataSource");
    EXPECT_EQ(U8(Setting[hsInterface_ISP_DB_PWD_EncryptorPath].Default),
              programFiles + "\\FirstSpot\\Dispatcher");

    // The thirteen header defaults. ResourceTextLoaderTest also counts these when it checks
    // translations.
    const std::pair<TSetting, const char*> headers[] = {
        {hsHeaderSegments, "Segment"},
        {hsHeaderPOS, "P.O.S."},
        {hsHeaderGuestType, "Guest Type"},
        {hsHeaderPurposeCodes, "Purpose Code"},
        {hsHeaderNotesHeadline, "Note Headline"},
        {hsHeaderGuest, "Guest"},
        {hsHeaderContactPerson, "Contact Person"},
        {hsHeaderCompany, "Company"},
        {hsHeaderAgency, "Agency"},
        {hsHeaderAgent, "Agent"},
        {hsHeaderCompanyConcern, "Company Corp."},
        {hsHeaderAgencyConcern, "Agency Corp."},
        {hsHeaderSalesChannel, "Sales Channel"},
    };
    for (const auto& [member, text] : headers)
        EXPECT_EQ(U8(Setting[member].Default), text) << U8(SettingName(member));
    // hsCPRText, the last member of the header run, keeps an empty default.
    EXPECT_EQ(U8(Setting[hsCPRText].Default), "");
}

TEST(HotelSetupKLTest, EveryRecordIsCompleteAfterStartUp) {
    for (std::size_t i = 0; i < SettingCount; ++i) {
        const TSettingRecord& record = Setting[static_cast<TSetting>(i)];
        // Start-up resets the load state of each record. The test catalogue below starts with
        // Loaded 7 and a stale cached text, and completion clears both.
        EXPECT_EQ(static_cast<std::size_t>(record.SettingType), i);
        EXPECT_EQ(record.Loaded, -1);
        EXPECT_TRUE(record.Cached.empty());
        EXPECT_FALSE(record.AG);
        EXPECT_FALSE(record.SearchKey.empty());
    }
}

TEST(HotelSetupKLTest, IndexOutsideTheEnumerationIsRejected) {
    // Both the index operator and SettingName check the range. SettingCount is the first value
    // past the end.
    EXPECT_THROW((void)Setting[static_cast<TSetting>(SettingCount)], ERangeError);
    EXPECT_THROW((void)SettingName(static_cast<TSetting>(60000)), ERangeError);
}

TEST(HotelSetupKLTest, FindSettingIgnoresCase) {
    EXPECT_EQ(FindSetting(u"hsHotelID"), hsHotelID);
    EXPECT_EQ(FindSetting(u"HSHOTELID"), hsHotelID);
    EXPECT_EQ(FindSetting(u"haRealDeleteTransactionUserID"), haRealDeleteTransactionUserID);
    // FindSetting takes the full name with its prefix, in any case. A bare key or a name with a
    // leading blank is not found.
    EXPECT_EQ(FindSetting(u"HotelID"), std::nullopt);
    EXPECT_EQ(FindSetting(u" hsHotelID"), std::nullopt);
    EXPECT_EQ(FindSetting(u""), std::nullopt);
}

TEST(HotelSetupKLTest, CredentialsAreMarkedSecret) {
    // Password-like settings are flagged. hsMinimumPasswordLength and the encryptor path are not,
    // although their names mention passwords.
    for (TSetting s : {hsPassword, hsMAPIPassword, hsInterface_ISP_DB_Password,
                       hsTesvoraOnlineFTPPassword, hsQuellinSearch_PinCode, hsOverbookingPassword})
        EXPECT_TRUE(IsSecretSetting(s)) << U8(SettingName(s));
    for (TSetting s :
         {hsHotelName, hsUserId, hsMinimumPasswordLength, hsInterface_ISP_DB_PWD_EncryptorPath})
        EXPECT_FALSE(IsSecretSetting(s)) << U8(SettingName(s));
}

TEST(HotelSetupKLTest, KindNamesAndPageCaptions) {
    EXPECT_EQ(U8(SettingKindName[skUnknown]), "Unknown");
    EXPECT_EQ(U8(SettingKindName[skDateTimeYYYYMMDD]), "DateTimeYYYMMDD");
    EXPECT_EQ(U8(SettingKindName[skColor]), "Color");

    // Captions are collected in enumeration order, one per page.
    std::string captions;
    for (StringView caption : TabPageCaption)
        captions += U8(caption) + "|";
    EXPECT_EQ(captions,
              "Arrangement|Automization|Bill|Bonus Points|Booking|Cashier|Central Office|"
              "Check In|Cleaning|Commissions|Customer File|DatabaseClean|Distributor|Domino|"
              "Economy|Course|EMail|File Locations|Halls|Hall Scheduler|Header Names|"
              "InterFace|Letters|Modules|Maintenance|Misc|Name & Address|Name List|"
              "Night Audit|Online|Orderbo. & Budget|Owner|Packets|Pictures|Products|Rates|"
              "Report & List Design|Reservation Status|Room Assignment|Room Booking|SMS|"
              "Statistic|Stock|Table booking|Terminal|ToDo Rules|ToDo Setup|Yield|NotShown|");
    // 49 pages, from tpnArrangement at 0 to tpnNotShown at 48.
    EXPECT_EQ(TabPageNameCount, 49u);
    EXPECT_EQ(static_cast<int>(tpnArrangement), 0);
    EXPECT_EQ(static_cast<int>(tpnNotShown), 48);
    // tpnPictures comes before tpnPackets, yet the caption in Pictures' slot reads Packets and the
    // other way round.
    EXPECT_LT(tpnPictures, tpnPackets);
    EXPECT_EQ(U8(TabPageCaption[tpnPictures]), "Packets");
    EXPECT_EQ(U8(TabPageCaption[tpnPackets]), "Pictures");
}

// ---------------------------------------------------------------------------------------
// Start-up completion of the real catalogue, run again on fresh copies.

TEST(HotelSetupKLStartUpTest, CompletesAsAUnitOfTheLibrary) {
    (void)Setting[hsHotelID];
    // After an access to Setting, HotelSetupKL is expected among the library's started units.
    const std::vector<String> started = TUnitControllers::Library().StartedUnits();
    EXPECT_NE(std::find(started.begin(), started.end(), u"HotelSetupKL"), started.end());
}

TEST(HotelSetupKLStartUpTest, RealCatalogueStartsWithoutMessages) {
    // A fresh copy of the compiled records is completed again. With no messages shown, it must
    // equal the Setting table record for record.
    std::vector<TSettingRecord> records = detail::CompiledRecords();
    CapturedMessages captured;
    detail::InitializeSettingCatalogue(records);
    EXPECT_TRUE(captured.Messages().empty());
    EXPECT_EQ(records, std::vector<TSettingRecord>(Setting.begin(), Setting.end()));
}

TEST(HotelSetupKLStartUpTest, DeclaredSharedKeysAreTheOnlyClashes) {
    std::vector<TSettingRecord> records = detail::CompiledRecords();
    CapturedMessages captured;
    // An empty shared-key list exposes the two pairs that the real catalogue declares as sharing a
    // key. Each clash becomes one Error box.
    CompleteSettingCatalogue({records, detail::SettingNames(), {}});
    const std::vector<std::string> expected = {
        "Error|HotelSetupKL.initialization: A setting is present twice!\r\r"
        "RealDeleteTransactionUserID = RealDeleteTransactionUserID",
        "Error|HotelSetupKL.initialization: A setting is present twice!\r\r"
        "AllowCommaInDebtorExportTextfields = AllowCommaInDebtorExportTextfields",
    };
    EXPECT_EQ(captured.Messages(), expected);
}

class ResourceTextLoaderTest : public ::testing::Test {
protected:
    // Clears the loader after each test, so a translation cannot reach another test's start-up.
    ~ResourceTextLoaderTest() override { SetResourceTextLoader(nullptr); }
};

TEST_F(ResourceTextLoaderTest, TranslatesTheHeaderDefaults) {
    std::vector<std::string> asked;
    SetResourceTextLoader([&](StringView name, StringView builtIn) -> String {
        asked.push_back(U8(name));
        if (name == u"hsHeaderGuest")
            return u"Gast";
        return String(); // no translation: the built-in text stays
    });
    std::vector<TSettingRecord> records = detail::CompiledRecords();
    detail::InitializeSettingCatalogue(records);
    // The loader is asked once per header default, 13 times, and an empty answer keeps the
    // built-in text. Other defaults, such as HotelID's 0, stay as compiled.
    EXPECT_EQ(asked.size(), 13u);
    EXPECT_EQ(U8(records[hsHeaderGuest].Default), "Gast");
    EXPECT_EQ(U8(records[hsHeaderSegments].Default), "Segment");
    EXPECT_EQ(U8(records[hsHotelID].Default), "0");
}

// ---------------------------------------------------------------------------------------
// Start-up checks on a small test catalogue.

class TestCatalogue : public ::testing::Test {
protected:
    // Names of the test members; index i is the member i.
    std::vector<StringView> FNames = {u"hsAlpha", u"hsBeta", u"hsGamma", u"haDelta"};
    // Copied by value into each completion, so every test starts from records rebuilt by SetUp.
    std::vector<TSettingRecord> FRecords;

    // Each record gets SettingType equal to its index, Loaded 7 and a stale cached text. The
    // SearchKey stays empty, so completion derives it and the tests can see the reset.
    void SetUp() override {
        FRecords.assign(FNames.size(), TSettingRecord{});
        for (std::size_t i = 0; i < FRecords.size(); ++i) {
            FRecords[i].SettingType = static_cast<TSetting>(i);
            FRecords[i].Loaded = 7;
            FRecords[i].Cached = u"stale";
        }
    }

    // Runs completion on the test records with the given shared-key pairs, and returns the boxes
    // shown as caption|text.
    std::vector<std::string> Complete(std::vector<TSharedSearchKey> shared = {}) {
        CapturedMessages captured;
        CompleteSettingCatalogue({FRecords, FNames, shared});
        return captured.Messages();
    }

    // Renders each record as key,Loaded,Cached. A cleanly completed record gives Alpha,-1,; for
    // example.
    std::string Keys() const {
        std::string keys;
        for (const TSettingRecord& r : FRecords)
            keys += U8(r.SearchKey) + "," + std::to_string(r.Loaded) + "," + U8(r.Cached) + ";";
        return keys;
    }
};

TEST_F(TestCatalogue, CleanCatalogueCompletesSilently) {
    EXPECT_TRUE(Complete().empty());
    // Keys are derived by dropping the first two characters, for ha names as for hs names, so
    // haDelta gives Delta.
    EXPECT_EQ(Keys(), "Alpha,-1,;Beta,-1,;Gamma,-1,;Delta,-1,;");
}

TEST_F(TestCatalogue, WrongOrderIsReportedAndStartUpGoesOn) {
    // Swapping the types of records 1 and 2 gives one message per misplaced record. Each has an
    // empty caption and names the member of the record's type, then the member of its position.
    FRecords[1].SettingType = static_cast<TSetting>(2);
    FRecords[2].SettingType = static_cast<TSetting>(1);
    FRecords[2].SearchKey = u"Third";
    const std::vector<std::string> expected = {
        "|HotelSetupKL (hsGamma) <> HotelSetupTL (hsBeta)",
        "|HotelSetupKL (hsBeta) <> HotelSetupTL (hsGamma)",
    };
    EXPECT_EQ(Complete(), expected);
    // Completion still derives the other keys and keeps the explicit Third.
    EXPECT_EQ(Keys(), "Alpha,-1,;Beta,-1,;Third,-1,;Delta,-1,;");
}

TEST_F(TestCatalogue, SettingTypeOutsideTheNamesIsNamedByNumber) {
    // Type 9 has no name in the four-entry list, so the message prints it by number.
    FRecords[3].SettingType = static_cast<TSetting>(9);
    const std::vector<std::string> expected = {
        "|HotelSetupKL (TSetting(9)) <> HotelSetupTL (haDelta)"};
    EXPECT_EQ(Complete(), expected);
}

TEST_F(TestCatalogue, RepeatedSettingTypeIsADuplicate) {
    // Record 3 also claims type 0. This gives the order message, then a duplicate error pairing
    // the keys of the two records, Alpha and Delta.
    FRecords[3].SettingType = static_cast<TSetting>(0);
    const std::vector<std::string> messages = Complete();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "|HotelSetupKL (hsAlpha) <> HotelSetupTL (haDelta)");
    EXPECT_EQ(messages[1],
              "Error|HotelSetupKL.initialization: A setting is present twice!\r\rAlpha = Delta");
}

struct ClashCase {
    const char* Label;
    std::vector<std::pair<std::size_t, const char16_t*>> ExplicitKeys;
    std::vector<std::string> Expected; // "first = second" of each message
};

class ClashTest : public TestCatalogue, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(ClashTest, OneMessagePerClashingPair) {
    for (const auto& [index, key] : GetParam().ExplicitKeys)
        FRecords[index].SearchKey = key;
    // Each expected pair is written as earlier key = later key, as stored, with blanks and case
    // kept.
    std::vector<std::string> expected;
    for (const std::string& pair : GetParam().Expected)
        expected.push_back("Error|HotelSetupKL.initialization: A setting is present twice!\r\r" +
                           pair);
    EXPECT_EQ(Complete(), expected);
    for (const TSettingRecord& r : FRecords)
        EXPECT_EQ(r.Loaded, -1); // start-up went on
}

// Pairs are reported for every two records on one key. For ThreeOnOneKey that is records 0-1, 0-2
// and 1-2, in that order.
INSTANTIATE_TEST_SUITE_P(
    Clashes, ClashTest,
    ::testing::Values(
        // An earlier explicit key equal to a later member's derived key.
        ClashCase{"ExplicitBeforeDerived", {{0, u"Gamma"}}, {"Gamma = Gamma"}},
        // A later explicit key equal to an earlier member's derived key.
        ClashCase{"DerivedBeforeExplicit", {{3, u"Beta"}}, {"Beta = Beta"}},
        // Blanks around a key and its case do not hide a clash.
        ClashCase{"BlanksAndCase", {{2, u"  ALPHA "}}, {"Alpha =   ALPHA "}},
        // Two explicit keys equal to each other.
        ClashCase{"TwoExplicit", {{0, u"Same"}, {1, u"same"}}, {"Same = same"}},
        // Three records on one key are three pairs.
        ClashCase{"ThreeOnOneKey",
                  {{0, u"Beta"}, {2, u"beta"}},
                  {"Beta = Beta", "Beta = beta", "Beta = beta"}},
        // Blank keys never clash.
        ClashCase{"BlankKeys", {{0, u" "}, {1, u"  "}}, {}}),
    [](const ::testing::TestParamInfo<ClashCase>& info) { return info.param.Label; });

TEST_F(TestCatalogue, DeclaredSharedKeyIsAcceptedEitherWayRound) {
    FRecords[0].SearchKey = u"Gamma";
    // Record 0 takes Gamma, the derived key of record 2. Declaring the pair removes the clash
    // whichever member is listed first.
    EXPECT_TRUE(Complete({{static_cast<TSetting>(2), static_cast<TSetting>(0)}}).empty());
    // SetUp restores fresh records before the second run, because the first run changed their keys
    // and load state.
    SetUp();
    FRecords[0].SearchKey = u"Gamma";
    EXPECT_TRUE(Complete({{static_cast<TSetting>(0), static_cast<TSetting>(2)}}).empty());
}

TEST_F(TestCatalogue, SharedKeyDoesNotHideARepeatedSettingType) {
    FRecords[0].SearchKey = u"Gamma";
    FRecords[2].SettingType = static_cast<TSetting>(0);
    const std::vector<std::string> messages =
        Complete({{static_cast<TSetting>(0), static_cast<TSetting>(2)}});
    ASSERT_EQ(messages.size(), 2u);
    // Record 2 repeats type 0, so the shared pair does not cover it and a duplicate error is still
    // raised. The first message, the order report, is not checked here.
    EXPECT_EQ(messages[1],
              "Error|HotelSetupKL.initialization: A setting is present twice!\r\rGamma = Gamma");
}

} // namespace
} // namespace tesvora
