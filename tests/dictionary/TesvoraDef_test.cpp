/*
 * Checks the generated hotel-schema dictionary that GlobalDatabaseDef returns: how many tables
 * there are and in what order, lookup by name, and the attribute list of each table. Split turns
 * the expected comma-separated table list into a vector. Render flattens a table definition into
 * one text line per attribute, so a whole table can be compared as a single string. Later tests
 * check conventions across every table, and they check name-constant exceptions partly at compile
 * time through concepts. The last test shows that a query copy made with CopyForQuery leaves the
 * shared global definition untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/HotelSchema_gen.h"
#include "dictionary/TesvoraDef.h"
#include "util/UnitController.h"

namespace tesvora {
namespace {

// The table list of the hotel database in its order (alphabetical without
// regard to case, except OTAAliases after OTARequestor and IdentityInvoice
// last).
const char* const TableList =
    "AccountDaily,AccountDepartmentXtab,AccountGiftTokenTypeXTab,AccountGroups,Accounts,"
    "AccountVatGroup,AdditionalSalesFromTurnover,AllocationProfile,AllotmentLines,"
    "AllotmentPOSxtab,Allotments,AllotmentSegXTab,AreaFunctions,"
    "ArrangementLineDepartmentXTab,ArrangementLines,ArrangementMenuXTab,"
    "ArrangementReservationConferenceLineXtab,ArrangementReservationsXtab,"
    "ArrangementRoomXtab,Attachment,Audit_Log_Data,"
    "Audit_Log_TransactionAudit_Log_TransactionXTab,Audit_Log_Transactions,Availability,"
    "BillCardInfo,BillSortOrder,BillSortPeriod,BillSortTypes,BILLTYPES,BonusPointsManual,"
    "BudgetMonth,CalenderNotes,CampaignCodes,CampaignCodesDiscount,CampaignCodesHotel,"
    "CampaignCodesProducts,CanceledBillNumbers,CancellationCodes,Card,CardTemplate,CardType,"
    "CardTypeTemplateXTab,CardTypeXTab,CarResJourneyList,CarResReservationXtab,CashBox,"
    "CashBoxGrandTotal,CashBoxPersonelXTab,Category,CategoryCollection,"
    "CategoryCollectionCustomerXTab,CategoryCollectionXTabCustomer,CategoryGroup,"
    "CategoryGroupPersonnelXTab,CategoryGroupType,CategoryGroupXTabCustomer,"
    "CategoryXTabCategoryGroup,CategoryXTabCustomer,ChainRoomTypes,CheckItem,"
    "CleaningStations,ConferenceRooms,ConferenceRoomsCategoryGroupXtab,"
    "ConferenceRoomsCategoryXtab,ConferenceroomSetup,ConferenceRoomStatusType,"
    "ConferenceRoomSubTypeRoomsEXTab,ConferenceroomSubtypes,ConferenceroomsXTab,"
    "ConferenceroomTables,ConferenceRoomTypes,Countries,CountryGroups,CreditCardType,"
    "CreditCardTypeWareXTab,Currency,CurrencyRate,Customer,CustomerAttachmentXTab,"
    "CUSTOMERATTENTIONGROUP,CustomerAttentions,CustomerAttentionsXTab,"
    "CUSTOMERATTENTIONTURNOVER,CustomerCardXTab,CustomerConferenceRoomXtab,"
    "CustomerFieldsPerHotel,CustomerGeographic,CustomerGroup,CustomerImagesXTAB,"
    "CustomerLinks,CustomerOrdreBook,CustomerOTA,CustomerPayTV,CustomerProductCatGroupXtab,"
    "CustomerProductPassed,CustomerProductPassedProductCertificateXtab,CustomerProductPrice,"
    "CustomerVarious,CustomerXTABFollowUP,DebtorAccounting,Departments,ErrorLog,"
    "ExternalReference,FolioBillXTab,FolioCardXTab,FolioRestResTableChairsXTab,Folios,"
    "FollowUp,FollowupCategoryGroupXTab,FollowupCategoryXTab,FollowupDepartmentXtab,"
    "FollowupFollowupXTab,FollowupRoomsXtab,ForecastDaily,Geographic,GiftToken,"
    "GiftTokenCardXtab,GiftTokenExpire,GiftTokenGiftTokenTypeXTab,GiftTokenTransactionsXTab,"
    "GiftTokenType,GovermentWareType,GTB_Hall,GTB_Image,GTB_Plans,GTB_PlanSeatXTab,"
    "GTB_PlanTableXTab,GTB_Table,GTB_TableTemplate,GuestTypes,HotelSetup,"
    "HotelSetup_DefaultValues,HotelSetupLog,HotelSetupValue,HotelSetupValueXTab,"
    "IdentityFields,IdentityGlobalTransactionNumber,IdentityProductWareLinkNumber,"
    "IdentityReservationRoomLineNumber,InetCustomer,IntCreditCardsOnReservations,InUseNote,"
    "InUseNoteXTAB,Invoices,KitchenNote,KitchenStatement,LockedReservations,LogTesvora,"
    "MailAddresses,Mailscanner,MenuWare,MenuWareXtab,Misbudget,MisTable,NoteContents,"
    "NoteHeadline,Notes,ObjectHotelXTab,OnlineBookType,OnlineBookTypeHallXTab,"
    "OnlineBookTypeProductXTab,OnlineBookTypeWareXTab,OnlineBookTypeXTab,"
    "OnlineReservationStatus,OnlineRoomTypes,OnlineRoomTypesImagesXTab,"
    "OnlineRoomTypesTranslated,OnlineWareDelivery,OTALog,OTARequestor,OTAAliases,Packet,"
    "PacketCalculation,PacketItem_New,PacketItem_NewDepartmentXTab,"
    "PacketItem_NewRoomTypeXTab,PaperTraySetup,PensionTypes,PersonalFollowUpXTab,Personel,"
    "PersonelAccess,PersonelDepartmentsXtab,PersonnelCalendar,PersonnelCardXTab,"
    "PersonnelLogin,PersonnelLogInfo,PointOfSales,PosProductTypesXtab,Printers,"
    "PrinterSetupXTab,PrinterTypes,PrinterTypeTemplateXtab,ProductCertificate,"
    "ProductDescription,ProductExtended,ProductGroup,ProductHotelXTAB,ProductPayTV,"
    "ProductPOSXtab,ProductPrice,ProductProductGroupXtab,ProductRoomtypesXtab,Products,"
    "ProductsCategoryGroupXtab,ProductsCategoryXtab,ProductSegmentsXTab,ProductsImagesXTab,"
    "ProductsProductsXTab,ProductSubTypes,ProductTypes,ProductWareXtab,ProjectCodes,"
    "PurposeCodes,RecentlyUsedObjects,RecurringPattern,RecurringPatternSpecified,"
    "RecurringPatternWareXTab,RecurringRule,RecurringRuleRecurringRuleXTab,ReportArchive,"
    "ReportAutomation,ReportAutomationCustomerXTab,ReportAutomationFTPSetting,"
    "ReportAutomationLog,ReservationAddress,ReservationAddressXTab,ReservationAttachmentXTab,"
    "ReservationCardXTab,ReservationCategoryProductXtab,ReservationCheckList,"
    "ReservationConferenceLine,ReservationExternalRefXtab,ReservationFollowUpXTab,"
    "ReservationMain,ReservationMeetingXTab,ReservationNotes,ReservationReservationXtab,"
    "ReservationRoomline,ReservationRoomLinePayTV,ReservationRoomLineXTab,Reservations,"
    "ReservationTemplateProductXtab,RestaurantReservations,RestaurantTableChairs,"
    "ResvConfLineConfRmStatusXtab,RoomAllocationProfileXTab,RoomBookingStatus,"
    "RoomBookingStatusYield,RoomMeterEXt,RoomMeters,RoomRoomSubTypeXTab,Rooms,RoomsSideHouse,"
    "RoomSubTypes,RoomTypes,RoomXTab,Rules,RulesSetting,SalesChannelExtraFields,Schedule,"
    "Seating,Sectors,SegmentPointOfSaleXTab,SegmentProductTypesXtab,Segments,SMSLog,"
    "Splitbill,SplitBillWaregroupXTab,StatisticLeads,stock,StockUnit,StockWareXTab,"
    "SummaryAccounts,System,TableTypeDepXtab,Teller,TemplateProductXtab,Templates,Terminals,"
    "TimeRegistration,Titles,TopWareList,TransactionCard,TransactionDeleteNote,"
    "TransactionKitchenStatementXTab,Transactions,TransactionsRelation,Translation,"
    "TurnOverGroups,TypeNoName,UISetting,UniversalLog,Wakeup,Ware,WareBillSortTypesXTab,"
    "WareCategory,WareCategoryDiscountXTab,WareDepartmentsXtab,WareGroupBillSortTypesXTab,"
    "Waregroups,WareGroupsDepartmentsXtab,WareHallXTab,WarePrinterXtab,WareRoomTypeXTab,"
    "WareRoomXTab,wareweekdayxtab,Yield,YieldOnlineBookTypeXTab,YieldOnlineRoomMinimumPrice,"
    "YieldOnlineRoomTypesXTab,YieldPointOfSalesXtab,YieldProductTypeXTab,YieldRoomTypeXtab,"
    "YieldSegmentXtab,YieldSubTypeInsale,ZipCodes,IdentityInvoice";

// Splits on sep with std::getline, so "A,B" gives {"A","B"} and ",," gives two empty items. A
// trailing separator adds no empty item at the end, and an empty text gives an empty vector.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, sep);)
        out.push_back(item);
    return out;
}

// One line per attribute: name, type, size, flags, then where a lookup or
// relation leads ("-> Table.Links = Own", "show Column").
std::string Render(const TTableDef& def) {
    // Flags follow the fixed order key, required, hidden, currency, precision. "hidden" is written
    // when Visible is false, not when a flag is set.
    std::string out;
    for (const TAttribute& a : def) {
        out += ToUtf8(a.FieldName) + " " + ToUtf8(String(FieldTypeName(a.DataType))) + " " +
               std::to_string(a.FieldSize);
        // For example, Accounts.AccountNumber renders as "AccountNumber ftInteger 4 key required
        // hidden".
        out += a.KeyField ? " key" : "";
        out += a.Required ? " required" : "";
        out += a.Visible ? "" : " hidden";
        out += a.IsCurrency ? " currency" : "";
        // Only special attributes print a precision. In the data, every ftCurrency column prints
        // "currency precision=10".
        out += a.IsSpecial ? " precision=" + std::to_string(a.Precision) : "";
        // The arrow part is added only when KeyNames is set. FTableName is printed as stored, so
        // targets such as HOTELSETUP stay uppercase. An empty target gives "-> .YieldNumber =
        // YieldNumber", as Customer shows.
        if (!a.KeyNames.empty())
            out += " -> " + ToUtf8(a.FTableName) + "." + ToUtf8(a.FKeyNames) + " = " +
                   ToUtf8(a.KeyNames);
        // "show" follows the relation part only when ResultField is set. Lookups have one, such as
        // "show Name"; plain relations such as Accounts in AccountVatGroup do not.
        out += a.ResultField.empty() ? "" : " show " + ToUtf8(a.ResultField);
        out += "\n";
    }
    return out;
}

// Compares by position, so both the count and the order of tables must match the list, including
// OTAAliases after OTARequestor.
TEST(HotelSchema, TablesInOrder) {
    const TTesvoraDef& db = GlobalDatabaseDef();
    std::vector<std::string> expected = Split(TableList, ',');
    // Checking the parsed list's size first stops the test before expected[i] is indexed. A
    // dropped comma in the literal therefore fails here instead of reading past the vector.
    ASSERT_EQ(expected.size(), 317u);
    ASSERT_EQ(db.Count(), 317);
    // The static TableCount must agree with the runtime Count of the same instance.
    EXPECT_EQ(TTesvoraDef::TableCount, 317);
    for (int i = 0; i < db.Count(); ++i)
        EXPECT_EQ(ToUtf8(db.At(i).TableName()), expected[static_cast<size_t>(i)]) << i;
    // IdentityInvoice sits at the last index, 316, outside the alphabetical order of the rest.
    EXPECT_EQ(db.At(316).TableName(), u"IdentityInvoice");
    EXPECT_TRUE(db.DatabaseName().empty());
}

// Calls GlobalDatabaseDef before reading the library's started units, so the definition exists
// when the list is read. "TesvoraDef" is then expected among them.
TEST(HotelSchema, BuiltInTheLibraryStartUp) {
    (void)GlobalDatabaseDef();
    std::vector<String> started = TUnitControllers::Library().StartedUnits();
    EXPECT_NE(std::find(started.begin(), started.end(), u"TesvoraDef"), started.end());
}

// TableByName ignores case ("accounts", "HOTELSETUPLOG") and returns the same object the named
// accessor returns. Unknown names give nullptr.
TEST(HotelSchema, TableByNameAndAccessorsReachTheSameDefinitions) {
    const TTesvoraDef& db = GlobalDatabaseDef();
    // Comparing addresses shows that both calls reach one shared instance.
    EXPECT_EQ(&GlobalDatabaseDef(), &db) << "one instance";
    EXPECT_EQ(db.TableByName(u"accounts"), &db.Accounts());
    EXPECT_EQ(db.TableByName(u"HOTELSETUPLOG"), &db.HotelSetupLog());
    EXPECT_EQ(db.TableByName(u"IdentityInvoice"), &db.IdentityInvoice());
    EXPECT_EQ(db.TableByName(u"NoSuchTable"), nullptr);
    // Country appears only as a relation target inside LogTesvora, so it is not found as a table.
    EXPECT_EQ(db.TableByName(u"Country"), nullptr) << "a relation's target, not a table";
    // The accessor is spelled mistable while the stored table name is MisTable. Lookup by the
    // lowercase name still finds it.
    EXPECT_EQ(db.mistable().TableName(), u"MisTable");
    EXPECT_EQ(db.TableByName(u"mistable"), &db.mistable());
}

// Renders the whole Accounts table, so any change to an attribute's type, size, flags or relation
// fails here.
TEST(HotelSchema, Accounts) {
    const TAccountsDef& t = GlobalDatabaseDef().Accounts();
    EXPECT_EQ(t.TableName(), u"Accounts");
    EXPECT_EQ(t.GetKeyFieldNames(), u"AccountNumber");
    // The 18 columns come first in case-insensitive alphabetical order. Then come the lookup
    // ACCOUNTVATGROUP, which has a string size and "show Name", and the relations, each ftUnknown
    // with size 0. Two relations lead to Ware, through BalanceAccountNumber and
    // ResultAccountNumber.
    EXPECT_EQ(Render(t),
              "AccountArt ftInteger 4\n"
              "AccountGroupNumber ftInteger 4\n"
              "AccountNumber ftInteger 4 key required hidden\n"
              "AccountText ftString 50\n"
              "AccountType ftSmallint 2\n"
              "Balance ftSmallint 2\n"
              "Code ftString 10\n"
              "DFRB ftBoolean 1\n"
              "ExportAccountNumber ftString 20\n"
              "ExportAccountSummarized ftBoolean 1\n"
              "ExportDepartmentNumber ftInteger 4\n"
              "ExportProjectCodeNumber ftInteger 4\n"
              "FkAccountVatGroup ftInteger 4 hidden\n"
              "MarkAsDeleted ftString 10\n"
              "TurnOverGroupNumber ftInteger 4\n"
              "VAT ftSmallint 2\n"
              "VatAccountNumber ftInteger 4\n"
              "VATValueNumber ftInteger 4\n"
              "ACCOUNTVATGROUP ftString 50 hidden -> AccountVatGroup.PkAccountVatGroup = "
              "FkAccountVatGroup show Name\n"
              "AccountGiftTokenTypeXTab ftUnknown 0 hidden -> "
              "AccountGiftTokenTypeXTab.FK_AccountNumber = AccountNumber\n"
              "DebtorAccountingFK_AccountNumberBalance ftUnknown 0 hidden -> "
              "DebtorAccounting.FK_AccountNumberBalance = AccountNumber\n"
              "DebtorAccountingFK_AccountNumberPayment ftUnknown 0 hidden -> "
              "DebtorAccounting.FK_AccountNumberPayment = AccountNumber\n"
              "WareBalanceAccountNumber ftUnknown 0 hidden -> Ware.BalanceAccountNumber = "
              "AccountNumber\n"
              "Ware ftUnknown 0 hidden -> Ware.ResultAccountNumber = AccountNumber\n");
    // The name constants are the attributes' names.
    EXPECT_EQ(t.AccountNumber(), u"AccountNumber");
    EXPECT_EQ(t.VATValueNumber(), u"VATValueNumber");
    EXPECT_EQ(t.ACCOUNTVATGROUP(), u"ACCOUNTVATGROUP");
    EXPECT_EQ(t.Ware(), u"Ware");
    // Every attribute of the global definition starts with no query state: Original set, a null
    // value, FieldNull at niwNone, an equals-only operator set and no value list.
    for (const TAttribute& a : t)
        EXPECT_TRUE(a.Original && a.FieldValue.IsNull() && a.FieldNull == niwNone &&
                    a.FieldOperator == TOperatorInWhereSet{oiwEquals} && !a.FieldValues)
            << ToUtf8(a.FieldName);
}

// Table-driven. Each case holds a reference to the global definition, so nothing is copied, along
// with the expected semicolon-joined key names and the full render.
TEST(HotelSchema, SmallTables) {
    const TTesvoraDef& db = GlobalDatabaseDef();
    struct Case {
        const TTableDef& def;
        const char* keys;
        const char* rendered;
    } cases[] = {
        {db.AccountVatGroup(), "PkAccountVatGroup",
         "Description ftString 50\n"
         "Name ftString 50 required\n"
         "OrderNumber ftInteger 4 required\n"
         "PkAccountVatGroup ftAutoInc 4 key required hidden\n"
         "Profile ftByte 1 required\n"
         "Accounts ftUnknown 0 hidden -> Accounts.FkAccountVatGroup = PkAccountVatGroup\n"},
        {db.CurrencyRate(), "FK_Currency;FK_Log",
         "Bank ftCurrency 4 currency precision=10\n"
         "DateStamp ftTimeStamp 8\n"
         "Exchange_ ftCurrency 4 currency precision=10\n"
         "FK_Currency ftInteger 4 key required hidden\n"
         "FK_Log ftInteger 4 key required hidden\n"
         "Product ftCurrency 4 currency precision=10\n"
         "Settlement ftCurrency 4 currency precision=10\n"},
        {db.HotelSetup(), "HotelSetUpNumber",
         "HotelSetUpNumber ftAutoInc 4 key hidden\n"
         "KeyValue ftString 2000\n"
         "LabelName ftString 100\n"
         "SEARCHKEY ftString 60 required\n"
         "TextValue ftString 2000\n"
         "UserGroup ftSmallint 2\n"
         "HotelSetupLog ftUnknown 0 hidden -> HotelSetupLog.HotelSetupNumber = "
         "HotelSetUpNumber\n"
         "HotelSetupValueXTab ftUnknown 0 hidden -> HotelSetupValueXTab.HotelSetupNumber = "
         "HotelSetUpNumber\n"},
        {db.HotelSetup_DefaultValues(), "Number",
         "DefaultValue ftString 2000\n"
         "Number ftInteger 2 key required hidden\n"
         "SearchKey ftString 60 required\n"},
        {db.HotelSetupLog(), "CustomerNumber;HotelSetupNumber;LogNumber",
         "CustomerNumber ftInteger 4 key required hidden\n"
         "HotelSetupNumber ftInteger 4 key required hidden\n"
         "LogNumber ftInteger 4 key required hidden\n"
         "OldKeyValue ftString 2000\n"
         "HOTELSETUPLOG_HOTELSETUP ftUnknown 0 hidden -> HOTELSETUP.HotelSetUpNumber = "
         "HotelSetupNumber\n"
         "LOGTESVORA ftMemo 16 hidden -> LogTesvora.LogNumber = LogNumber show Text\n"},
        {db.HotelSetupValue(), "PK_ValueNumber",
         "KeyValue ftString 2000\n"
         "PK_ValueNumber ftAutoInc 4 key hidden\n"
         "HotelSetupValueXTab ftUnknown 0 hidden -> HotelSetupValueXTab.FK_ValueNumber = "
         "PK_ValueNumber\n"},
        {db.HotelSetupValueXTab(), "CustomerNumber;HotelSetupNumber",
         "CustomerNumber ftInteger 4 key required hidden\n"
         "FK_ValueNumber ftInteger 4 required hidden\n"
         "HotelSetupNumber ftInteger 4 key required hidden\n"
         "CUSTOMER ftUnknown 0 hidden -> CUSTOMER.CustomerNumber = CustomerNumber\n"
         "HOTELSETUPVALUEXTAB_HOTELSETUP ftUnknown 0 hidden -> HOTELSETUP.HotelSetUpNumber = "
         "HotelSetupNumber\n"
         "HOTELSETUPVALUEXTAB_HOTELSETUPVALUE ftString 2000 hidden -> "
         "HotelSetupValue.PK_ValueNumber = FK_ValueNumber show KeyValue\n"},
        {db.LogTesvora(), "LogNumber",
         "DateStamp ftTimeStamp 8\n"
         "LogNumber ftAutoInc 4 key hidden\n"
         "Text ftMemo 16\n"
         "UserIdNumber ftInteger 4 hidden\n"
         "PERSONEL ftString 50 hidden -> PERSONEL.UserIDNumber = UserIdNumber show LastName\n"
         "Country ftUnknown 0 hidden -> Country.FK_LogDeleted = LogNumber\n"
         "Currency ftUnknown 0 hidden -> Currency.FK_LogDeleted = LogNumber\n"
         "CustomerCardXTabLogNumberCreate ftUnknown 0 hidden -> "
         "CustomerCardXTab.LogNumberCreate = LogNumber\n"
         "CustomerCardXTabLogNumberDelete ftUnknown 0 hidden -> "
         "CustomerCardXTab.LogNumberDelete = LogNumber\n"
         "FolioCardXTabLogNumberCreate ftUnknown 0 hidden -> FolioCardXTab.LogNumberCreate = "
         "LogNumber\n"
         "FolioCardXTabLogNumberDelete ftUnknown 0 hidden -> FolioCardXTab.LogNumberDelete = "
         "LogNumber\n"
         "HotelSetupLog ftUnknown 0 hidden -> HotelSetupLog.LogNumber = LogNumber\n"
         "PersonnelCardXTabLogNumberCreate ftUnknown 0 hidden -> "
         "PersonnelCardXTab.LogNumberCreate = LogNumber\n"
         "PersonnelCardXTabLogNumberDelete ftUnknown 0 hidden -> "
         "PersonnelCardXTab.LogNumberDelete = LogNumber\n"
         "ReportAutomationLog ftUnknown 0 hidden -> ReportAutomationLog.FK_ReportAutomationId = "
         "LogNumber\n"
         "ReservationCardXTabLogNumberCreate ftUnknown 0 hidden -> "
         "ReservationCardXTab.LogNumberCreate = LogNumber\n"
         "ReservationCardXTab ftUnknown 0 hidden -> ReservationCardXTab.LogNumberDelete = "
         "LogNumber\n"},
        {db.Invoices(), "BillNumber;FkDepartment;HotelCustomerNumber",
         "BillNumber ftInteger 4 key required hidden\n"
         "BillTypeNumber ftInteger 4\n"
         "CashRegisterMarking ftString 16\n"
         "CopyPrinted ftBoolean 1\n"
         "CreditorId ftString 8\n"
         "DateTimeStamp ftTimeStamp 8\n"
         "DayOfPayment ftTimeStamp 8\n"
         "ExternalNumber ftString 50\n"
         "FkDepartment ftSmallint 2 key required hidden\n"
         "GiroId ftString 21\n"
         "HotelCustomerNumber ftInteger 4 key required hidden\n"
         "InvoiceNumber ftInteger 4\n"
         "ManufactIdFCU ftString 17\n"
         "Note ftMemo 16\n"
         "PaymentTypeWareNumber ftInteger 4 hidden\n"
         "Picture ftBlob 16 hidden\n"
         "SettledStatus ftBoolean 1\n"
         "UserIdNumber ftInteger 4 hidden\n"
         "CUSTOMER ftUnknown 0 hidden -> CUSTOMER.CustomerNumber = HotelCustomerNumber\n"
         "PERSONEL ftString 50 hidden -> PERSONEL.UserIDNumber = UserIdNumber show LastName\n"
         "WARE ftString 50 hidden -> Ware.WareNumber = PaymentTypeWareNumber show Warename\n"},
    };
    // The table name is streamed into each failure so the failing case can be identified.
    for (const Case& c : cases) {
        EXPECT_EQ(Render(c.def), c.rendered) << ToUtf8(c.def.TableName());
        // Key names are joined with ';' in attribute order. HotelSetupLog, for example, gives
        // "CustomerNumber;HotelSetupNumber;LogNumber".
        EXPECT_EQ(ToUtf8(c.def.GetKeyFieldNames()), c.keys) << ToUtf8(c.def.TableName());
    }
}

// The larger tables: the counts, the places where the Part's rules bend, and
// lines of each kind.
TEST(HotelSchema, CustomerPersonelTransactionsCountries) {
    // For the large tables, only the attribute count, the keys and selected lines are checked, not
    // the full render.
    const TTesvoraDef& db = GlobalDatabaseDef();
    struct Case {
        const TTableDef& def;
        int attributes;
        const char* keys;
        std::vector<std::string> lines;
    } cases[] = {
        {db.Customer(),
         86 + 10 + 26 - 1,
         "CustomerNumber",
         {"ADDRESS1 ftString 50\n", "CustomerNumber ftInteger 4 key required hidden\n",
          "CountryNumber ftInteger 4 hidden\n", "OnlineBookingAllowed ftBoolean 1 required\n",
          "IsSmoker ftByte 1\n", "zzzPHONEDISCOUNT ftFMTBcd 4\n",
          // The lookup YIELDNUMBER only changes the column of that name.
          "YieldNumber ftString 4 hidden -> .YieldNumber = YieldNumber\n",
          "COUNTRIES ftString 30 hidden -> Countries.CountryNumber = CountryNumber show "
          "CountryName\n",
          "WARE1_WARE1REL ftString 50 hidden -> Ware.WareNumber = PaymentTypeWareNumber show "
          "Warename\n",
          "BonusPointsManual ftUnknown 0 hidden -> "
          "BonusPointsManual.CustomerNumber;HotelCustomerNumber = "
          "CustomerNumber;CustomerNumber\n",
          "Ware ftUnknown 0 hidden -> Ware.CustomerNumber = CustomerNumber\n"}},
        {db.Personel(),
         40 + 11,
         "UserIDNumber",
         {"DateOfPassword ftTimeStamp 4 required\n", "MailSignature ftString 8000\n",
          "MarkAsDeleted ftByte 1\n", "PASSWD ftString 10 required\n",
          "UserIDNumber ftInteger 4 key required hidden\n",
          "Titles ftUnknown 0 hidden -> Titles.UserIdNumber = UserIDNumber\n"}},
        {db.Transactions(),
         35 + 7,
         "TransactionNumber",
         {"ExchangeRateOverwrite ftFloat 8\n", "Payment ftByte 1 required\n",
          "TransactionNumber ftAutoInc 4 key hidden\n", "VATValue ftFMTBcd 4\n",
          "DEPARTMENTS ftString 50 hidden -> DEPARTMENTS.PK_Department = FK_DepartmentNumber "
          "show Name\n",
          "TRANSACTIONCARD ftUnknown 0 hidden -> TransactionCard.GlobalTransactionNumber = "
          "GlobalTransactionNumber\n"}},
        {db.Countries(),
         23 + 9,
         "CountryNumber",
         {"CountryNumber ftAutoInc 4 key hidden\n", "CurrencyBank ftFMTBcd 4\n",
          "MarkAsDeleted ftBoolean 1 required\n",
          "COUNTRYGROUPS1 ftUnknown 0 hidden -> CountryGroups.GroupNumber = "
          "CountryGroupNumber\n",
          "ZIPCODES ftUnknown 0 hidden -> ZIPCODES.CountryNumber = CountryNumber\n"}},
    };
    // Each expected line must occur somewhere in the render. Its trailing "\n" anchors the end of
    // the line but not its start, and order and the remaining lines go unchecked.
    for (const Case& c : cases) {
        std::string rendered = Render(c.def);
        // The counts are written as sums. For Customer, the first term 86 matches the columns at
        // indices 0 to 85 checked below.
        EXPECT_EQ(c.def.Count(), c.attributes) << ToUtf8(c.def.TableName());
        EXPECT_EQ(ToUtf8(c.def.GetKeyFieldNames()), c.keys);
        for (const std::string& line : c.lines)
            EXPECT_NE(rendered.find(line), std::string::npos)
                << ToUtf8(c.def.TableName()) << ": " << line;
    }
    // The columns come first, in alphabetical order without regard to case.
    const TTableDef& customer = db.Customer();
    // Index 85 is the last column and index 86 the first lookup, COUNTRIES, so the columns precede
    // the lookups and relations.
    EXPECT_EQ(customer.At(0).FieldName, u"ADDRESS1");
    EXPECT_EQ(customer.At(85).FieldName, u"zzzPHONEDISCOUNT");
    EXPECT_EQ(customer.At(86).FieldName, u"COUNTRIES");
    // Compares each neighbouring pair after lowercasing. EXPECT_LT is strict, so no two columns
    // may be equal when case is ignored.
    for (int i = 1; i < 86; ++i) {
        std::string a = ToUtf8(customer.At(i - 1).FieldName), b = ToUtf8(customer.At(i).FieldName);
        // The cast to unsigned char keeps std::tolower defined for bytes above 127.
        for (char& ch : a)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (char& ch : b)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_LT(a, b) << i;
    }
}

// The Part's conventions, over every table that has attributes.
TEST(HotelSchema, Conventions) {
    const TTesvoraDef& db = GlobalDatabaseDef();
    int tablesWithAttributes = 0;
    for (int i = 0; i < db.Count(); ++i) {
        const TTableDef& def = db.At(i);
        // The bool adds 1 for a table with attributes and 0 otherwise.
        tablesWithAttributes += def.Count() > 0;
        for (const TAttribute& a : def) {
            std::string where = ToUtf8(def.TableName() + u"." + a.FieldName);
            // SortNumber and GroupNumber are zero on every attribute of the schema.
            EXPECT_EQ(a.SortNumber, 0) << where;
            EXPECT_EQ(a.GroupNumber, 0) << where;
            // Key fields are never visible.
            if (a.KeyField) {
                EXPECT_FALSE(a.Visible) << where;
            }
            // An auto-increment column is always a key. Some auto-increment keys, such as
            // HotelSetUpNumber, are not required.
            if (a.DataType == ftAutoInc) {
                EXPECT_TRUE(a.KeyField) << where;
            }
            // Lookups and relations are neither visible, nor required, nor keys.
            if (a.IsLookup() || a.IsRelation()) {
                EXPECT_FALSE(a.Visible || a.Required || a.KeyField) << where;
            }
            // Relations have size 0. Lookups keep a size, such as the 50 of ACCOUNTVATGROUP.
            if (a.IsRelation()) {
                EXPECT_EQ(a.FieldSize, 0) << where;
            }
            // Every currency column carries the special, currency and precision-10 settings
            // together.
            if (a.DataType == ftCurrency) {
                EXPECT_TRUE(a.IsSpecial && a.IsCurrency && a.Precision == 10) << where;
            }
            // ftFMTBcd columns always have size 4, as zzzPHONEDISCOUNT and VATValue show.
            if (a.DataType == ftFMTBcd) {
                EXPECT_EQ(a.FieldSize, 4) << where;
            }
        }
    }
    // Only 16 of the 317 tables define any attributes. The rest carry just their name.
    EXPECT_EQ(tablesWithAttributes, 16);
}

// Name constants: one per attribute, with the exceptions of the schema.
template <class T>
concept HasZzzConstant = requires(const T& t) {
    t.zzzDiscountAll();
};
template <class T>
concept HasMisTableClass = requires(const T& t) {
    t.mistable();
};

TEST(HotelSchema, NameConstantExceptions) {
    const TTesvoraDef& db = GlobalDatabaseDef();
    // Customer has a zzzDiscountAll column, as Exist below confirms, yet no name constant for it.
    static_assert(!HasZzzConstant<TCustomerDef>, "zzz columns have no name constant");
    static_assert(HasMisTableClass<TTesvoraDef>);
    EXPECT_GE(db.Customer().Exist(u"zzzDiscountAll"), 0);
    EXPECT_EQ(db.Customer().CustomerGroupID(), u"CustomerGroupID");
    EXPECT_EQ(db.Customer().CUSTOMERGROUP(), u"CUSTOMERGROUP");
    // Exist returns -1 for an absent attribute. CustomerGroupID has a name constant but no
    // attribute of that name.
    EXPECT_EQ(db.Customer().Exist(u"CustomerGroupID"), -1);
    EXPECT_EQ(db.Customer().YieldNumber(), u"YieldNumber");
    // Invoices offers a DebtorAccounting constant with no matching attribute.
    EXPECT_EQ(db.Invoices().DebtorAccounting(), u"DebtorAccounting");
    EXPECT_EQ(db.Invoices().Exist(u"DebtorAccounting"), -1);
    EXPECT_EQ(db.Products().CustomerFieldsPerHotel(), u"CustomerFieldsPerHotel");
    // Products has name constants even though it has no attributes.
    EXPECT_EQ(db.Products().Count(), 0);
    const TmistableDef& mis = db.mistable();
    // Concatenating the five constants checks each one's text in a single comparison. mistable
    // itself has no attributes.
    EXPECT_EQ(mis.ActualPackage() + mis.ActualVatOfPackage() + mis.ValueType() + mis.ReadOnly() +
                  mis.ProductWareLinkNumber(),
              u"ActualPackageActualVatOfPackageValueTypeReadOnlyProductWareLinkNumber");
    EXPECT_EQ(mis.Count(), 0);
    EXPECT_EQ(db.HotelSetupLog().LOGTESVORA(), u"LOGTESVORA");
}

// Each listed table has zero attributes but a non-empty name.
TEST(HotelSchema, TablesWithoutColumnsHaveTheirNameOnly) {
    const TTesvoraDef& db = GlobalDatabaseDef();
    const std::vector<const TTableDef*> defs = {
        &db.AccountDaily(),    &db.Departments(), &db.Ware(), &db.IdentityGlobalTransactionNumber(),
        &db.IdentityInvoice(), &db.System(),      &db.stock()};
    for (const TTableDef* def : defs) {
        EXPECT_EQ(def->Count(), 0) << ToUtf8(def->TableName());
        EXPECT_FALSE(def->TableName().empty());
    }
}

// CopyForQuery fills a local TTableDef from Accounts. Values set on the copy must not reach the
// global definition.
TEST(HotelSchema, AQueryCopyLeavesTheGlobalDefinitionAlone) {
    TTableDef copy;
    copy.CopyForQuery(GlobalDatabaseDef().Accounts());
    copy.SetValues(GlobalDatabaseDef().Accounts().AccountType(), Variant(int32_t{7}));
    // The copy reports its assigned values in the form "<table> params: <name>=<value>;" followed
    // by CRLF, here "AccountType=7".
    EXPECT_EQ(copy.GetAssignedFieldValues(), u"Accounts params: AccountType=7;\r\n");
    // The global Accounts still holds a null AccountType after the copy's value was set.
    EXPECT_TRUE(GlobalDatabaseDef().Accounts().Values(u"AccountType").IsNull());
    EXPECT_EQ(copy.Count(), GlobalDatabaseDef().Accounts().Count());
}

} // namespace
} // namespace tesvora
