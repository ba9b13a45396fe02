// TIdentityFX: the number series of the hotel database (table IdentityFields)
// from which bills, invoices, reservations, customers and some thirty other
// kinds of records draw their numbers.
//
// A number is drawn by the database's stored procedure GetNextNumber, which
// adds the increase to the series' last number and answers the new one in
// one atomic step, so that concurrent workstations never get the same
// number (SQL Server: data/sql/GetNextNumber.sql; the embedded engine: its
// driver's own procedure). This module names the series, creates a missing
// one, asks for the next number and lists the series for the setup:
//
//   TScopedXState state(u"Billing", false);
//   int bill = TIdentityFX::GetNextAutoCreate(idtBill, hotelCustomer, state.Get());
//
// A series belongs to one kind (TIdentityType), one hotel customer (-1: all
// hotels) and one department (-1: all departments). A new series holds 1 as
// its last number; the first number drawn from it is 2.
//
// Process-wide values: the stored procedure of NightAuditGetNextNumber and
// the series query of SeriesCSV, made on first use and released by the
// unit's shut-down.
//
// Failure: the errors of the procedure call (db/ExtStoredProc.h), of the
// insert and of the queries (dictionary/ExtQuery.h) reach the caller.
//
// Thread use: the main thread only; nothing is locked (uniqueness of the
// numbers is the database's business).
#pragma once

#include <cstdint>
#include <optional>

#include "db/ExtStoredProc.h"
#include "query/IdentityFieldsAccess_gen.h"
#include "util/EnumSet.h"

namespace tesvora {

enum TIdentityType : uint8_t {
    idtAllotment,
    idtBill,
    idtCancellation,
    idtHall,
    idtHallTable,
    idtHallType,
    idtCustomer,
    idtFolio,
    idtGlobalTransaction,
    idtInvoice,
    idtPacket,
    idtPacketItem,
    idtStaff,
    idtProduct,
    idtProductWareLink,
    idtAddress,
    idtReservation,
    idtRoomline,
    idtRoom,
    idtSMSImport,
    idtYield,
    idtSideHouse,
    idtGiftCertificate,
    idtCashBoxReportPrint,
    idtCreditCard,
    idtCourseCertificate,
    idtCampaignCode,
    idtProjectCode,
    idtTextMessage,
    idtOTARequestor,
    idtNotes,
    idtOTALog,
    idtOTAAlias,
    idtHallStatusType,
    idtWareGroup,
    idtCashBoxReportPrintCopy,
    idtCashBoxXReportPrint,
};
inline constexpr int IdentityTypeCount = 37;
using TIdentityTypeSet = TEnumSet<TIdentityType>;

// The name under which the series of a kind is stored (DBTableName).
[[nodiscard]] StringView IdentitySeriesName(TIdentityType AIdentityType);
// The member's name ("idtBill").
[[nodiscard]] StringView IdentityTypeName(TIdentityType AIdentityType);
// The kind of a series name or member name (case ignored, blanks around
// ignored); none for any other text.
[[nodiscard]] std::optional<TIdentityType> IdentityTypeByName(StringView AName);

class TIdentityFX : public TBaseIdentityFieldsFX {
public:
    // The query on AState (none: the read-only default state) and its
    // GetNextNumber procedure on the same state, owned by the query.
    explicit TIdentityFX(TXState* AState = nullptr);
    ~TIdentityFX() override;

    // The query's state and the procedure's.
    void SetState(TXState* AState) override;

    // The procedure of the statement-free number request.
    [[nodiscard]] TExtStoredProc& NextSP() const { return *FNextSP; }
    // Parameters of the statement SelectNext made (3, 4 or 5; 0 before).
    [[nodiscard]] int NextParamCount() const { return FNextParamCount; }

    // --- drawing numbers ------------------------------------------------------
    // The next number of the series of AIdentityType for the hotel customer,
    // drawn on AState. The department and the change date are not sent: the
    // procedure always records the current date. Without a state: Exception
    // "class function TIdentityFX.GetNext: AState is not assigned. In Night
    // Audit is has to be assigned to the nightAudit state", before anything
    // reaches the server.
    static int32_t GetNext(TIdentityType AIdentityType, int32_t AIncrease,
                           int32_t AHotelCustomerNumber, int32_t ALoginPkDepartment,
                           TDateTime AChangeDate, TXState* AState);
    // GetNextNumber on AState through the process-wide procedure: the series
    // name, the increase, the hotel customer number, the series for all
    // departments and today as "yyyymmdd". A call that answers no number
    // raises ETesvoraException rather than handing out 0.
    static int32_t NightAuditGetNextNumber(TXState* AState, TIdentityType TheTable,
                                           int32_t Increase, int32_t AHotelCustomerNumber);
    // Whether a series of that kind exists for the hotel customer (any
    // department, any change date); read on the default state.
    static bool IdentityExists(TIdentityType AIdentityType, int32_t AHotelCustomerNumber);
    // Whether GetNextNumber finds a series of that kind for the hotel
    // customer and the department: the department's own or the one for all
    // departments (-1). A series held only by other departments is none.
    static bool IdentityDrawable(TIdentityType AIdentityType, int32_t AHotelCustomerNumber,
                                 int32_t ALoginPkDepartment);
    // Inserts the series (all departments, last number AStartFrom, changed
    // now) on AState, or without one on the reserved state "TIdentityFX.
    // CreateIdentity Stateless" outside a transaction, which is given back
    // afterwards (also when the insert fails).
    static void CreateIdentity(TIdentityType AIdentityType, int32_t AHotelCustomerNumber,
                               int32_t AStartFrom, TXState* AState);
    // Creates the series (last number 1, all departments) when none can be
    // drawn from for all departments, then draws the next number with
    // increase 1. A series that another workstation
    // created at the same moment is used as it stands.
    static int32_t GetNextAutoCreate(TIdentityType AIdentityType, int32_t AHotelCustomerNumber,
                                     TXState* AState);

    // --- overviews ---------------------------------------------------------------
    // The departments that have a bill series of their own ("3,5,12", in
    // ascending order, each once) when bills are separated by staff
    // department (hsSeparateEconomyByStaffDep) outside a multi-property
    // installation; empty otherwise. Read from the series as they were at
    // the first call. AIdentityType does not select anything.
    static String SeriesCSV(TIdentityType AIdentityType);
    // Prepares the statement form of the number request for callers that run
    // it as a query (one row, one column: the number): with the hotel
    // customer number and the department when SepEcoDep, with the hotel
    // customer number when Domino, else for all hotels and departments. The
    // caller sets the parameters TableName, Increase, AChangeDate
    // ("yyyymmdd") and, as the form asks, HotelCustomerNumber and
    // LoginPkDepartment.
    void SelectNext(bool SepEcoDep, bool Domino);
    // Prepares the series overview of the setup (bill and invoice series per
    // hotel customer, cancellation and reservation series per hotel number,
    // gift-certificate series per customer). The set does not narrow it.
    void SelectIdentity(TIdentityTypeSet AIdentityTypeSet);

    // Releases the process-wide procedure and series query (the unit's
    // shut-down does it; a program that replaces the connection pool calls
    // it first, since both hold connections of the old pool).
    static void ReleaseShared();

private:
    TExtStoredProc* FNextSP = nullptr; // owned as a component of the query
    int FNextParamCount = 0;
};

} // namespace tesvora
