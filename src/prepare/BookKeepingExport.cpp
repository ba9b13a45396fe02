/*
 * Prepares the account line Acc of a bookkeeping export. InitValues runs the common financial
 * initialisation, then chooses and creates the export folder, then clears Acc. InitAccountInfo
 * clears Acc and refills it from the dataset's current row. ReadAccountInfo fills the plain fields
 * first, then the project code and department, whose values depend on the economy system and the
 * SoftOne hotel-number settings. Exceptions are caught only at the two public functions, where
 * they are logged, shown and turned into false.
 */
#include "prepare/BookKeepingExport.h"

#include "dataset/DataSet.h"
#include "log/FileLog.h"
#include "prepare/ExportFolder.h"
#include "prepare/ExportSettings.h"
#include "prepare/FinancialExport.h"
#include "settings/HotelSetupKL.h"
#include "util/Exceptions.h"
#include "util/TextHelpers.h"
#include "util/Variant.h"

namespace tesvora {

namespace {

// SoftOne with the hotel number exported: the hotel takes the place of the
// project code and goes into the cost centre. Both settings are read every
// time, after the system test.
bool SoftOneCase(const TBookKeepingExport& XP) {
    // All three conditions must hold. By short-circuit, the two settings are only read when the
    // system is SoftOne.
    return XP.FEconomySystem == TEconomySystem::esSoftOne &&
           ExportSettings().Bool(hsExportOnDomino) &&
           ExportSettings().Bool(hsSoftOneExportHotelNumber);
}

String TextOf(const TField& field) {
    return NullToEmpty(field.Value());
}

// "0" for a null value, otherwise the value's text.
String ZeroTextOf(const TField& field) {
    return NullToZero(field.Value()).AsString();
}

// The hotel right-aligned in three characters, then the code likewise.
String HotelAndCodeKey(const TDataSet& DS, const TBookKeepingExport& XP) {
    // Each part is padded with three blanks and cut to its last three characters. Example: hotel 7
    // and code "AB" give "  7 AB".
    return RightChars(u"   " + DS.FieldByName(u"HotelNumber").AsString(), 3) +
           RightChars(u"   " + Text(XP.Acc.Code), 3);
}

String DefaultDepartment(const TBookKeepingExport& XP, const TDataSet& DS) {
    // This is the department used when the row has none: Kompas gets "110", Hogia gets the row's
    // Code ("0" when null), and every other system gets "1".
    switch (XP.FEconomySystem) {
    case TEconomySystem::esKompas:
        return u"110";
    case TEconomySystem::esHogia:
        return ZeroTextOf(DS.FieldByName(u"Code"));
    default:
        return u"1";
    }
}

void ReadProjectCode(TBookKeepingExport& XP, const TDataSet& DS, bool softOne) {
    // A missing or unreadable project code is no error of the line.
    try {
        // With SoftOne the hotel number serves as the project code. A missing field or an
        // unreadable value ends as 0 instead of failing the line.
        XP.Acc.ProjectCodeNo =
            DS.FieldByName(softOne ? u"HotelNumber" : u"ExportProjectCodeNumber").AsInteger();
    } catch (const std::exception&) {
        XP.Acc.ProjectCodeNo = 0;
    }
}

void ReadDepartment(TBookKeepingExport& XP, const TDataSet& DS, bool softOne) {
    TAccountInfo& acc = XP.Acc;
    const String dep = TextOf(DS.FieldByName(u"ExportDepartmentNumber"));
    // A department in the row goes comma-filtered into the export department. The cost centre
    // takes it too, except with SoftOne, which uses the hotel-and-code key.
    if (!dep.empty()) {
        if (softOne)
            SetText(acc.Kostnadsstalle, HotelAndCodeKey(DS, XP));
        else
            FilterCommas(dep, acc.Kostnadsstalle);
        FilterCommas(dep, acc.ExportDepartmentNumber);
        return;
    }
    // Without a department, the cost centre is the hotel-and-code key for SoftOne and the
    // account's Code otherwise. The department falls back to the system default.
    if (softOne)
        SetText(acc.Kostnadsstalle, HotelAndCodeKey(DS, XP));
    else
        acc.Kostnadsstalle = acc.Code;
    SetText(acc.ExportDepartmentNumber, DefaultDepartment(XP, DS));
}

void ReadAccountInfo(TBookKeepingExport& XP, const TDataSet& DS) {
    TAccountInfo& acc = XP.Acc;
    const TField& accountNumber = DS.FieldByName(u"AccountNumber");
    // ActiveAccNo keeps the row's own account number, or "0" when it is null.
    SetText(acc.ActiveAccNo, ZeroTextOf(accountNumber));
    acc.VAT_Index = DS.FieldByName(u"VATValueNumberOnAccount").AsInteger();
    FilterCommas(TextOf(DS.FieldByName(u"AccountText")), acc.AccountText);
    // Code must be read before ReadDepartment, which uses it both for the hotel-and-code key and
    // for the cost-centre copy.
    FilterCommas(TextOf(DS.FieldByName(u"Code")), acc.Code);
    acc.DateStamp = DS.FieldByName(u"DateStamp").AsDateTime();
    const TField& exportAccount = DS.FieldByName(u"ExportAccountNumber");
    // A set export account number wins; a null one falls back to the row's account number.
    SetText(acc.AccountNumber, ZeroTextOf(exportAccount.IsNull() ? accountNumber : exportAccount));
    // SoftOneCase reads settings, and an exception there propagates to InitAccountInfo like a
    // field error.
    const bool softOne = SoftOneCase(XP);
    ReadProjectCode(XP, DS, softOne);
    ReadDepartment(XP, DS, softOne);
    acc.ActiveHotelNumber = DS.FieldByName(u"HotelNumber").AsInteger();
    FilterCommas(DS.FieldByName(u"TransactionDepartment").AsString(), acc.ActiveDepartment);
    // The project fields are read only when the project system is on. Otherwise they keep
    // ClearAccountInfo's -1 and empty text.
    if (XP.FProjectSystemEnabled != 0) {
        acc.ActiveProjectCode = DS.FieldByName(u"ProjectCode").AsInteger();
        SetText(acc.AltResNo, TextOf(DS.FieldByName(u"AltResno")));
    }
}

} // namespace

bool InitValues(TBookKeepingExport& XP, TXState* State, bool PeriodPath, TDateTime ForDate) {
    // If the base initialisation fails, the function returns before the folder step, and Acc stays
    // as it was.
    if (!InitValues(static_cast<TFinancialExport&>(XP), State, PeriodPath, ForDate))
        return false;
    bool result = false;
    try {
        // A settings read that raises here is caught below; a folder that cannot be created does
        // not raise at all.
        PrepareExportFolder(XP, hsExportPathBookkeepingDay, hsExportPathBookkeepingPeriod,
                            PeriodPath);
        result = true;
    } catch (const std::exception& e) {
        // The text names the invoice export, as the hotel system's own does.
        WriteLogAndShow(u"Error : Cannot Initiate Invoice Export. - " + ExceptionMessage(e));
    }
    // Acc is cleared whether or not the folder step succeeded.
    ClearAccountInfo(XP);
    return result;
}

void ClearAccountInfo(TBookKeepingExport& XP) {
    TAccountInfo& acc = XP.Acc;
    SetText(acc.AccountNumber, u"0");
    acc.ProjectCodeNo = 0;
    SetText(acc.ActiveAccNo, u"0");
    for (TShortString255* text :
         {&acc.AccountText, &acc.Kostnadsstalle, &acc.ExportDepartmentNumber, &acc.Code})
        text->Length = 0;
    acc.SumAmount = 0;
    acc.SumVAT = 0;
    acc.VAT_Index = 0;
    acc.PriceValue = 0;
    acc.DateStamp = 0;
    (void)ResetVatAmounts(XP);
    // -1 marks that no hotel and no project have been read yet.
    acc.ActiveHotelNumber = -1;
    SetText(acc.ActiveDepartment, u"0");
    acc.ActiveProjectCode = -1;
    acc.AltResNo.Length = 0;
}

bool InitAccountInfo(TBookKeepingExport& XP, const TDataSet& DS) {
    try {
        // Because Acc is cleared first, a row that fails mid-read leaves the fields read before
        // the failure and cleared values after it.
        ClearAccountInfo(XP);
        ReadAccountInfo(XP, DS);
        return true;
    } catch (const std::exception& e) {
        WriteLogAndShow(u"Error : Cannot Initiate Account Info. - " + ExceptionMessage(e));
        return false;
    }
}

} // namespace tesvora
