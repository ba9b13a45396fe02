#include "export/DiffAccountInfo.h"

#include "db/XState.h"
#include "log/FileLog.h"
#include "query/ExtQuery.h"

namespace tesvora {

namespace {

// The account type of the hotel's difference account.
constexpr int32_t atDiff = 7;
constexpr StringView NightAuditConnection = u"NightAuditConnection";

// Selects the difference accounts that are not marked as deleted; false
// (logged) when that fails.
bool OpenDiffAccounts(TExtQuery& query) {
    try {
        query.SQL().Add(u"SELECT * FROM Accounts ( NOLOCK ) WHERE AccountType = :atDiff");
        query.SQL().Add(u" AND MarkAsDeleted = '0'");
        query.Params().ParamByName(u"atDiff").SetAsInteger(atDiff);
        query.Open();
        return true;
    } catch (const std::exception& e) {
        WriteLog(u"Error : Cannot initiate DiffAccountInfo. Reason - " + ExceptionMessage(e));
        return false;
    }
}

String DepartmentOf(TEconomySystem system, const String& code) {
    switch (system) {
    case TEconomySystem::esKompas:
        return u"110";
    case TEconomySystem::esHogia:
        return code;
    default:
        return u"1";
    }
}

// Fills the account line from the first row of the open query; false
// (logged and shown) when a column cannot be read. Fields set before the
// failure keep their new values.
bool ReadDiffAccount(TExtQuery& query, TBookKeepingExport& XP, Currency ADiff) {
    TAccountInfo& acc = XP.Acc;
    try {
        acc.SumVAT = 0;
        acc.SumAmount = (-ADiff).Raw();
        const String accountNumber = query.FieldByName(u"AccountNumber").AsString();
        SetText(acc.ActiveAccNo, accountNumber);
        SetText(acc.AccountText, query.FieldByName(u"AccountText").AsString());
        const String code = query.FieldByName(u"Code").AsString();
        SetText(acc.Code, code);
        const TField& exportAccount = query.FieldByName(u"ExportAccountNumber");
        SetText(acc.AccountNumber,
                exportAccount.IsNull() ? accountNumber : exportAccount.AsString());
        const TField& projectCode = query.FieldByName(u"ExportProjectCodeNumber");
        try {
            acc.ProjectCodeNo = projectCode.AsInteger();
        } catch (const EConvertError&) {
            acc.ProjectCodeNo = 0;
        } catch (const ERangeError&) {
            acc.ProjectCodeNo = 0;
        }
        const String department = query.FieldByName(u"ExportDepartmentNumber").AsString();
        if (department.empty()) {
            SetText(acc.Kostnadsstalle, Text(acc.Code));
            SetText(acc.ExportDepartmentNumber, DepartmentOf(XP.FEconomySystem, code));
        } else {
            SetText(acc.Kostnadsstalle, department);
            SetText(acc.ExportDepartmentNumber, department);
        }
        return true;
    } catch (const std::exception& e) {
        WriteLogAndShow(u"Error : Cannot Initiate Account Info from end module. - " +
                        ExceptionMessage(e));
        return false;
    }
}

bool LookUp(TExtQuery& query, TBookKeepingExport& XP, Currency ADiff) {
    if (!OpenDiffAccounts(query))
        return false;
    if (query.Eof()) {
        WriteLog(u"Error : Cannot post decimal differences due to lack of an account of type \"" +
                 Ascii(std::to_string(atDiff)) + u"\".");
        return false;
    }
    // Several difference accounts: the first row the server returns.
    return ReadDiffAccount(query, XP, ADiff);
}

} // namespace

bool InitDiffAccountInfo(TBookKeepingExport& XP, Currency ADiff) {
    // A failure to obtain the state or to make the query goes to the caller;
    // the state's transaction is committed and the state given back however
    // the look-up ends (a failed commit then does not hide the first failure).
    TScopedXState state(NightAuditConnection, true, true, TScopedXState::TOnExit::Commit);
    bool found = false;
    {
        TExtQuery query(state.Get());
        found = LookUp(query, XP, ADiff);
    }
    // Committing the state's transaction; a lost connection raises here.
    state.Drop(true);
    return found;
}

} // namespace tesvora
