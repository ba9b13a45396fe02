/*
 * Names the number series of each identity kind, draws numbers through the stored procedure
 * GetNextNumber, checks for and creates series, and builds the statements that read series or
 * request a number as a query. kIdentityNames is indexed by TIdentityType value, so the name
 * functions and IdentityTypeByName depend on its order. Two process-wide objects live in Shared():
 * the procedure made by NightAuditGetNextNumber and the series query opened by SeriesCSV. Both are
 * built on first use, and the unit's finalization frees them through ReleaseShared.
 * GetNextAutoCreate chains IdentityDrawable, CreateIdentity and GetNext.
 */
#include "modules/IdentityFX.h"

#include <array>
#include <memory>
#include <set>
#include <string>

#include "db/XState.h"
#include "modules/CentralOfficeSMX.h"
#include "settings/HotelSetupTX.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"
#include "util/TextCompare.h"
#include "util/UnitController.h"

namespace tesvora {

namespace {

// Pairs the enum member's name with the DBTableName under which that kind's series is stored.
struct TIdentityName {
    StringView Member;
    StringView Series;
};

// Entry i belongs to the TIdentityType whose value is i, so an entry added, removed or moved here
// must match the enum. IdentityTypeByName casts the index back to the enum. Names are compared as
// written, including the dotted credit-card name.
constexpr std::array<TIdentityName, IdentityTypeCount> kIdentityNames{{
    {u"idtAllotment", u"ALLOTMENTIDENTITY"},
    {u"idtBill", u"BILLIDENTITY"},
    {u"idtCancellation", u"CANCELLATIONIDENTITY"},
    {u"idtHall", u"CONFERENCEROOMSIDENTITY"},
    {u"idtHallTable", u"CONFERENCEROOMTABLESIDENTITY"},
    {u"idtHallType", u"CONFERENCEROOMTYPESIDENTITY"},
    {u"idtCustomer", u"CUSTOMERIDENTITY"},
    {u"idtFolio", u"FOLIOIDENTITY"},
    {u"idtGlobalTransaction", u"GLOBALTRANSACTIONIDENTITY"},
    {u"idtInvoice", u"INVOICEIDENTITY"},
    {u"idtPacket", u"PACKETIDENTITY"},
    {u"idtPacketItem", u"PACKETITEMIDENTITY"},
    {u"idtStaff", u"PERSONELIDENTITY"},
    {u"idtProduct", u"PRODUCTSIDENTITY"},
    {u"idtProductWareLink", u"PRODUCTWARELINKIDENTITY"},
    {u"idtAddress", u"RESERVATIONADDRESSIDENTITY"},
    {u"idtReservation", u"RESERVATIONIDENTITY"},
    {u"idtRoomline", u"RESERVATIONROOMLINEIDENTITY"},
    {u"idtRoom", u"ROOMSIDENTITY"},
    {u"idtSMSImport", u"SMSIMPORTIDENTITY"},
    {u"idtYield", u"YIELDIDENTITY"},
    {u"idtSideHouse", u"SIDEHOUSEIDENTITY"},
    {u"idtGiftCertificate", u"GIFTCERTIFICATEIDENTITY"},
    {u"idtCashBoxReportPrint", u"CASHBOXREPORTPRINTIDENTITY"},
    {u"idtCreditCard", u"Interface.CreditCard.SeqNo"},
    {u"idtCourseCertificate", u"COURSECERTIFICATEIDENTITY"},
    {u"idtCampaignCode", u"CAMPAIGNCODEIDENTITY"},
    {u"idtProjectCode", u"PROJECTCODEIDENTITY"},
    {u"idtTextMessage", u"TEXTMESSAGEIDENTITY"},
    {u"idtOTARequestor", u"OTAREQUESTORIDENTITY"},
    {u"idtNotes", u"NOTESIDENTITY"},
    {u"idtOTALog", u"OTALOGIDENTITY"},
    {u"idtOTAAlias", u"OTAALIASIDENTITY"},
    {u"idtHallStatusType", u"HALLSTATUSTYPEIDENTITY"},
    {u"idtWareGroup", u"WAREGROUPIDENTITY"},
    {u"idtCashBoxReportPrintCopy", u"CASHBOXREPORTPRINTCOPYIDENTITY"},
    {u"idtCashBoxXReportPrint", u"CASHBOXXREPORTPRINTIDENTITY"},
}};

// Names both the per-query procedure and the shared one of NightAuditGetNextNumber.
constexpr StringView kProcedureName = u"GetNextNumber";

// Strips only spaces and tabs from both ends, so " idtBill\t" becomes "idtBill". Line breaks and
// other whitespace stay.
StringView Trimmed(StringView text) {
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    return text;
}

// The procedure's parameters in the order of its declaration (the call goes
// by position): TableName, Increase, Identity OUTPUT, HotelCustomerNumber,
// LoginPkDepartment, AChangeDate.
void AddNextParams(TExtStoredProc& proc) {
    // The length 30 limits the series name, and 8 fits the "yyyymmdd" date.
    proc.AddParam(u"TableName", TDbParamDirection::Input, TDbDataType::String, 30);
    proc.AddParam(u"Increase", TDbParamDirection::Input, TDbDataType::Integer);
    proc.AddParam(u"Identity", TDbParamDirection::Output, TDbDataType::Integer);
    proc.AddParam(u"HotelCustomerNumber", TDbParamDirection::Input, TDbDataType::Integer);
    proc.AddParam(u"LoginPkDepartment", TDbParamDirection::Input, TDbDataType::Integer);
    proc.AddParam(u"AChangeDate", TDbParamDirection::Input, TDbDataType::String, 8);
}

// The process-wide values of the unit.
struct TShared {
    // Made without a state and given one on each call. Its parameters are added once and
    // overwritten by every later call.
    std::unique_ptr<TExtStoredProc> NextNumber;
    std::unique_ptr<TIdentityFX> Series;
};

// A function-local static, so it is built on first use and stays for the life of the process.
TShared& Shared() {
    static TShared shared;
    return shared;
}

class TUnitController {
public:
    static void Initialization() {}
    // Unit shut-down is the one place that calls ReleaseShared here.
    static void Finalization() { TIdentityFX::ReleaseShared(); }
};

const TUnitRegistration Registration{{u"IdentityFX", UnitPlace::BusinessModules,
                                      &TUnitController::Initialization,
                                      &TUnitController::Finalization, std::nullopt, std::nullopt}};

} // namespace

// at() throws std::out_of_range for a value cast from outside the 37 kinds, instead of reading
// past the table.
StringView IdentitySeriesName(TIdentityType AIdentityType) {
    return kIdentityNames.at(AIdentityType).Series;
}

StringView IdentityTypeName(TIdentityType AIdentityType) {
    return kIdentityNames.at(AIdentityType).Member;
}

// Walks the table in order and returns the first entry whose series or member name matches under
// ASCII case folding. For example, " billidentity " is trimmed, matches the series name at index 1
// and yields idtBill.
std::optional<TIdentityType> IdentityTypeByName(StringView AName) {
    const StringView name = Trimmed(AName);
    for (size_t i = 0; i < kIdentityNames.size(); ++i)
        if (SameText(name, kIdentityNames[i].Series, TCaseFold::Ascii) ||
            SameText(name, kIdentityNames[i].Member, TCaseFold::Ascii))
            return static_cast<TIdentityType>(i);
    return std::nullopt;
}

void TIdentityFX::ReleaseShared() {
    TShared& shared = Shared();
    // The series query is closed before it is destroyed, and both shared objects are freed. The
    // next use builds them again.
    if (shared.Series)
        shared.Series->Close();
    shared.Series.reset();
    shared.NextNumber.reset();
}

// --- the query -------------------------------------------------------------------

TIdentityFX::TIdentityFX(TXState* AState) : TBaseIdentityFieldsFX(AState) {
    // The query owns the procedure as a component, so FNextSP is only a view that lives as long as
    // the query.
    FNextSP = &InsertComponent(std::make_unique<TExtStoredProc>(kProcedureName, AState));
}

TIdentityFX::~TIdentityFX() = default;

void TIdentityFX::SetState(TXState* AState) {
    TBaseIdentityFieldsFX::SetState(AState);
    // Keeps the owned procedure on the same state as the query it belongs to.
    if (FNextSP != nullptr)
        FNextSP->SetState(AState);
}

// --- drawing numbers ---------------------------------------------------------------

int32_t TIdentityFX::GetNext(TIdentityType AIdentityType, int32_t AIncrease,
                             int32_t AHotelCustomerNumber, int32_t /*ALoginPkDepartment*/,
                             TDateTime /*AChangeDate*/, TXState* AState) {
    // Rejects a missing state before any work, so nothing reaches the server.
    if (AState == nullptr)
        throw Exception(u"class function TIdentityFX.GetNext: AState is not assigned. In Night "
                        u"Audit is has to be assigned to the nightAudit state");
    // The department and change date are dropped here. NightAuditGetNextNumber always sends -1 and
    // today's date.
    return NightAuditGetNextNumber(AState, AIdentityType, AIncrease, AHotelCustomerNumber);
}

int32_t TIdentityFX::NightAuditGetNextNumber(TXState* AState, TIdentityType TheTable,
                                             int32_t Increase, int32_t AHotelCustomerNumber) {
    // Runs before the shared procedure is first made or used.
    EnsureUnitsStarted();
    TShared& shared = Shared();
    if (!shared.NextNumber) {
        shared.NextNumber = std::make_unique<TExtStoredProc>(kProcedureName, nullptr);
        AddNextParams(*shared.NextNumber);
    }
    TExtStoredProc& proc = *shared.NextNumber;
    // The state is set on every call because the one shared procedure serves whatever state each
    // caller passes.
    proc.SetState(AState);
    const String series(Trimmed(IdentitySeriesName(TheTable)));
    proc.ParamByName(u"TableName").Value = Variant(series);
    proc.ParamByName(u"Increase").Value = Variant(Increase);
    proc.ParamByName(u"HotelCustomerNumber").Value = Variant(AHotelCustomerNumber);
    // -1 selects the series kept for all departments.
    proc.ParamByName(u"LoginPkDepartment").Value = Variant(int32_t{-1});
    proc.ParamByName(u"AChangeDate").Value = Variant(FormatDateTime(u"yyyymmdd", Date()));
    proc.ExecProc();
    const Variant identity = proc.ParamByName(u"Identity").Value;
    // A null or empty output means the procedure found no series. That raises an error instead of
    // returning 0 as a number.
    if (identity.IsNullOrEmpty())
        throw ETesvoraException(u"TIdentityFX", u"NightAuditGetNextNumber",
                                u"GetNextNumber answered no number for series " + series);
    return identity.AsInteger();
}

bool TIdentityFX::IdentityExists(TIdentityType AIdentityType, int32_t AHotelCustomerNumber) {
    // A new query on the default state, narrowed by series name and hotel customer. Count tells
    // whether any row matches.
    auto query = std::make_unique<TIdentityFX>();
    query->Properties().SetDBTableName(IdentitySeriesName(AIdentityType));
    query->Properties().SetHotelCustomerNumber(AHotelCustomerNumber);
    return query->Count() > 0;
}

bool TIdentityFX::IdentityDrawable(TIdentityType AIdentityType, int32_t AHotelCustomerNumber,
                                   int32_t ALoginPkDepartment) {
    const auto held = [&](int32_t department) {
        auto query = std::make_unique<TIdentityFX>();
        query->Properties().SetDBTableName(IdentitySeriesName(AIdentityType));
        query->Properties().SetHotelCustomerNumber(AHotelCustomerNumber);
        query->Properties().SetFkDepartment(department);
        return query->Count() > 0;
    };
    // Evaluation stops at the first true result, so the department's own series is tried first and
    // the all-departments series second. With -1 only one query runs. For example, department 5
    // when only department 7 holds a series gives false, false and so false.
    return (ALoginPkDepartment != -1 && held(ALoginPkDepartment)) || held(-1);
}

void TIdentityFX::CreateIdentity(TIdentityType AIdentityType, int32_t AHotelCustomerNumber,
                                 int32_t AStartFrom, TXState* AState) {
    TScopedXState state(AState, u"TIdentityFX.CreateIdentity Stateless", false, true);
    auto query = std::make_unique<TIdentityFX>();
    query->Insert(); // closed: the values below become the new row
    query->SetState(state.Get());
    query->Properties().SetDBTableName(IdentitySeriesName(AIdentityType));
    query->Properties().SetHotelCustomerNumber(AHotelCustomerNumber);
    query->Properties().SetIdentityField(AStartFrom);
    query->Properties().SetFkDepartment(-1);
    query->Properties().SetChangeDate(Now());
    query->ExecSQL(false, true);
    // The query is freed before the state is dropped, so no query still refers to it.
    query.reset();
    // Without a transaction the insert stands.
    state.Drop(false);
}

int32_t TIdentityFX::GetNextAutoCreate(TIdentityType AIdentityType, int32_t AHotelCustomerNumber,
                                       TXState* AState) {
    // Checks only the all-departments series. A series held by a single department does not
    // prevent creation.
    if (!IdentityDrawable(AIdentityType, AHotelCustomerNumber, -1)) {
        try {
            // Starts the series at 1, so the draw below, with increase 1, answers 2.
            CreateIdentity(AIdentityType, AHotelCustomerNumber, 1, nullptr);
        } catch (const std::exception&) {
            // Another workstation may have created it between the check and
            // the insert; then its series is the one to draw from.
            if (!IdentityDrawable(AIdentityType, AHotelCustomerNumber, -1))
                throw;
        }
    }
    // Department -1 and Now() are ignored by GetNext. The draw uses the caller's state, while the
    // creation ran without one.
    return GetNext(AIdentityType, 1, AHotelCustomerNumber, -1, Now(), AState);
}

// --- overviews -----------------------------------------------------------------------

String TIdentityFX::SeriesCSV(TIdentityType /*AIdentityType*/) {
    EnsureUnitsStarted();
    TShared& shared = Shared();
    // The first call opens the query and later calls only rewind it. The rows therefore stay as
    // they were read on the first call until ReleaseShared.
    if (!shared.Series) {
        shared.Series = std::make_unique<TIdentityFX>();
        shared.Series->Open();
    } else {
        shared.Series->First();
    }
    // The query is already open when this returns empty, so it is kept for later calls anyway.
    if (TCentralOfficeSMX::CentralBookingType() == cotMPMS ||
        !THotelSetupTX::SettingBool(hsSeparateEconomyByStaffDep, 0))
        return {};
    TIdentityFX& series = *shared.Series;
    // std::set keeps each department once in ascending order, and "department > 0" leaves out -1
    // and 0. For example, bill series of departments 12, 3, 5 and 3 give "3,5,12".
    std::set<int32_t> departments;
    for (series.First(); !series.Eof(); series.Next()) {
        const int32_t department = series.Properties().GetFkDepartment();
        if (series.Properties().GetDBTableName() == IdentitySeriesName(idtBill) && department > 0)
            departments.insert(department);
    }
    String csv;
    for (const int32_t department : departments) {
        if (!csv.empty())
            csv += u',';
        csv += FromUtf8(std::to_string(department));
    }
    return csv;
}

void TIdentityFX::SelectNext(bool SepEcoDep, bool Domino) {
    // SepEcoDep wins over Domino. For example, (false, true) gives 4 and (true, true) gives 5.
    FNextParamCount = SepEcoDep ? 5 : Domino ? 4 : 3;
    String call = u"EXEC dbo.GetNextNumber :TableName, :Increase, @Identity OUTPUT";
    switch (FNextParamCount) {
    case 3:
        // Sends -1 for both the hotel customer and the department, which is the series for all
        // hotels and all departments.
        call += u", -1, -1";
        break;
    case 4:
        call += u", :HotelCustomerNumber, -1";
        break;
    default:
        call += u", :HotelCustomerNumber, :LoginPkDepartment";
        break;
    }
    call += u", :AChangeDate";
    // The tag names the head's own list class, as every head of that list.
    SelectSQL().Assign(std::vector<String>{u"/*TStringListFX.GetNextNumber*/DECLARE @Identity INT",
                                           call, u"SELECT @Identity"});
    // Builds the query from the SQL text just assigned.
    CreateSQL();
}

void TIdentityFX::SelectIdentity(TIdentityTypeSet /*AIdentityTypeSet*/) {
    // The select list and source shared by the second and third parts of the union.
    const std::vector<String> fields{
        u"SELECT IdentityFields.DBTableName,",
        u"  IdentityFields.IdentityField,",
        u"  CASE WHEN IdentityFields.HotelCustomerNumber = -1 THEN NULL ELSE Customer.LastName END "
        u"AS LastName,",
        u"  Customer.HotelNumber,",
        u"  IdentityFields.HotelCustomerNumber",
        u"FROM IdentityFields  WITH (NOLOCK)"};
    const String hotels = u"  AND Customer.CustomerTypeNumber = 7";
    // ISNULL counts a null hotel number as 0, so such hotels pass this filter.
    const String numbered = u"  AND ISNULL(Customer.HotelNumber, 0) >= 0";
    // Bill and invoice series come from IdentityInvoice and are joined on the customer number.
    // Cancellation and reservation series are joined on the hotel number, and gift-certificate
    // series on the customer number. UNION removes rows that appear twice.
    std::vector<String> lines{
        u"/*TIdentityFX.SelectIdentity*/SELECT IdentityInvoice.DBTableName,",
        u"  IdentityInvoice.IdentityField,",
        u"  CASE WHEN IdentityInvoice.HotelCustomerNumber = -1 THEN NULL ELSE Customer.LastName "
        u"END AS LastName,",
        u"  Customer.HotelNumber,",
        u"  IdentityInvoice.HotelCustomerNumber",
        u"FROM IdentityInvoice  WITH (NOLOCK)",
        u"INNER JOIN Customer  WITH (NOLOCK) ON Customer.CustomerNumber = "
        u"IdentityInvoice.HotelCustomerNumber",
        hotels,
        numbered,
        u"WHERE ((DBTableName = 'BILLIDENTITY') OR (DBTableName = 'INVOICEIDENTITY'))",
        u"UNION"};
    lines.insert(lines.end(), fields.begin(), fields.end());
    lines.insert(lines.end(), {u"INNER JOIN Customer  WITH (NOLOCK) ON Customer.HotelNumber = "
                               u"IdentityFields.HotelCustomerNumber",
                               hotels, numbered,
                               u"WHERE ((DBTableName = 'CANCELLATIONIDENTITY') OR (DBTableName = "
                               u"'RESERVATIONIDENTITY'))",
                               u"UNION"});
    lines.insert(lines.end(), fields.begin(), fields.end());
    lines.insert(lines.end(), {u"INNER JOIN Customer  WITH (NOLOCK) ON Customer.CustomerNumber = "
                               u"IdentityFields.HotelCustomerNumber",
                               hotels, numbered, u"WHERE DBTableName = 'GIFTCERTIFICATEIDENTITY'",
                               u"ORDER BY DBTableName, HotelCustomerNumber"});
    // The head carries its own order; nothing is to be added to it.
    SetOrderBySQL(u"");
    SelectSQL().Assign(std::move(lines));
    CreateSQL();
}

} // namespace tesvora
