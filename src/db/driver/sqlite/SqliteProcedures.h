// Stored procedures of the embedded engine.
//
// The embedded engine has no procedure language of its own. The few
// procedures that the framework calls are written in C++ and registered
// here by name; TSqliteDbClient::ExecProc runs them, and refuses every other
// name with an EDbClientError (NotSupported) "Stored procedure '<name>' is
// not supported by the embedded engine".
//
// Writing one: a function that reads its inputs from the call, runs its
// statements on the call's connection (T-SQL, translated as every statement
// of the driver is) and sets its outputs:
//
//   void NightCount(TSqliteProcedureCall& call) {
//       TSqliteDbClient& db = call.Connection();
//       call.SetOutput(u"Nights", db.QueryValue(
//           u"SELECT SUM(Nights) FROM dbo.Reservations WHERE ArrivalDate = :d",
//           {{u"d", call.Input(u"Day")}}));
//   }
//
// and registering it once, before the first call, from code that surely
// runs (a unit's start-up or the module's own set-up):
//
//   RegisterSqliteProcedure(u"NightCount", &NightCount);
//
// (A static registration object alone in a file of a static library is
// dropped by the linker when nothing else of that file is used.)
//
// Names: compared without regard to case; a call may name the procedure
// with the schema "dbo." (or "[dbo].") in front, or bracketed; other schemas
// are not found.
//
// Atomicity: a call runs inside the connection's transaction: outside one,
// the driver begins a transaction for the call that holds the database's
// write lock from its start (BEGIN IMMEDIATE: another process's call waits
// for it up to the busy time-out, then fails with 1222) and commits it when
// the procedure returns; inside one, the call is a save point of it. When the
// procedure raises, its work is rolled back (to the save point, or the
// call's own transaction), the caller's parameters stay as they were, and
// the error reaches the caller as an EDbClientError (other exceptions are
// wrapped into one of kind Statement with their message).
//
// Parameters: before the procedure runs, Output parameters are Null, a
// ReturnValue is 0 (as SQL Server returns for a procedure ending without
// RETURN) and InputOutput ones hold their input.
//
// The engine's own procedures, registered from the start:
//   GetNextNumber: the next number of a number series of table
//   IdentityFields (SqliteGetNextNumber.cpp; inputs TableName, Increase,
//   HotelCustomerNumber, LoginPkDepartment, AChangeDate; output Identity).
//
// Threads: the registry is guarded; registering while another thread calls
// a procedure is safe. A procedure runs on the thread of the call.
#pragma once

#include <functional>
#include <vector>

#include "db/driver/sqlite/SqliteDbClient.h"

namespace tesvora {

class TSqliteProcedureCall {
public:
    TSqliteProcedureCall(TSqliteDbClient& connection, StringView procName, TDbProcParams& params)
        : FConnection(connection), FName(procName), FParams(params) {}
    TSqliteProcedureCall(const TSqliteProcedureCall&) = delete;
    TSqliteProcedureCall& operator=(const TSqliteProcedureCall&) = delete;

    [[nodiscard]] TSqliteDbClient& Connection() const { return FConnection; }
    // The name as the caller gave it.
    [[nodiscard]] const String& Name() const { return FName; }
    [[nodiscard]] TDbProcParams& Params() const { return FParams; }

    // Whether the caller passed a parameter of that name.
    [[nodiscard]] bool Has(StringView paramName) const;
    // The value of an Input or InputOutput parameter. A missing one raises
    // EDbClientError (Usage) "Stored procedure '<name>': no input parameter
    // '<param>'".
    [[nodiscard]] const Variant& Input(StringView paramName) const;
    // The value of an input parameter, or `fallback` when the caller did
    // not pass it.
    [[nodiscard]] Variant InputOr(StringView paramName, Variant fallback) const;
    // Sets an Output or InputOutput parameter; one the caller did not ask
    // for is not sent back (as on the server).
    void SetOutput(StringView paramName, Variant value);
    // Sets the ReturnValue parameter when the caller asked for one.
    void SetReturnValue(int32_t value);

private:
    [[nodiscard]] TDbProcParam* Find(StringView paramName) const;

    TSqliteDbClient& FConnection;
    String FName;
    TDbProcParams& FParams;
};

using TSqliteProcedure = std::function<void(TSqliteProcedureCall&)>;

// Registers (or replaces) the procedure of that name. The name is a plain
// name without schema; EDbClientError (Usage) otherwise. `parameters`, the
// names in the order of the server procedure's declaration, let a batch call
// it by position ("EXEC Proc :a, @v OUTPUT"); without them such a call is
// refused.
void RegisterSqliteProcedure(StringView procName, TSqliteProcedure procedure,
                             std::vector<String> parameters = {});
// Removes it; false when no procedure had that name.
bool UnregisterSqliteProcedure(StringView procName);
// Whether a call of `procName` (with or without "dbo.") finds a procedure.
[[nodiscard]] bool SqliteProcedureExists(StringView procName);

// The engine's GetNextNumber (see above).
void SqliteGetNextNumber(TSqliteProcedureCall& call);

} // namespace tesvora
