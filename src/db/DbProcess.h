// TDbProcess: diagnostic queries about the server's processes, and
// GetLastSQL, the last statement a server process received.
//
// These statements read the catalogue of Microsoft SQL Server
// (master..sysprocesses, master..sysdatabases, DBCC INPUTBUFFER); they run
// through the ODBC driver. The embedded engine refuses them with its clear
// "not supported by the embedded engine" error. Database names travel as
// statement parameters, never inside the statement text.
//
// Failure: the Select operations only set the statement; opening raises the
// client's errors. GetErrorStatus and GetLastSQL never raise (diagnostics
// must not add failures of their own): they answer -1 and an empty text.
//
// Thread use: one thread at a time. TraceProcessInfo waits on the thread
// that calls it.
#pragma once

#include "db/BaseQuery.h"

namespace tesvora {

class TDbProcess : public TBaseQuery {
public:
    // On `state`, or on the read-only default state when none is given.
    explicit TDbProcess(TXState* state = nullptr) : TBaseQuery(state) {}

    // Binds to AState and reads @@ERROR and @@SPID there: the error code
    // (0 without a row); -1 (and SPId -1) when that fails. Closed afterwards.
    int GetErrorStatus(TXState* AState);
    // The error code and server process id GetErrorStatus read.
    [[nodiscard]] int Error() const { return FError; }
    [[nodiscard]] int SPId() const { return FSPId; }

    // Statements (each replaces the SQL):
    // @@ERROR and @@SPID of the connection.
    void SelectErrorStatus();
    // The process that blocks server process SPId: spid, hpid (host
    // process), Terminal, DatabaseName, Program.
    void SelectProcessInfo(int SPId);
    // The processes on database ADatabaseName whose program is one of the
    // hotel system's modules: spid, Program, DatabaseName.
    void SelectTesvoraConnections(StringView ADatabaseName);
    // Every process on database ADatabaseName except this query's own.
    void SelectAllConnections(StringView ADatabaseName);

    // Looks for the process that blocks SPId: opens SelectProcessInfo up to
    // ten times, 200 ms apart, until a row comes back (the query then stays
    // open on it). The attempts left: 10 when the first open found it, 0
    // when none did.
    int TraceProcessInfo(int SPId);

    // Time between two attempts of TraceProcessInfo.
    static constexpr int kTraceWaitMilliseconds = 200;
    static constexpr int kTraceAttempts = 10;

private:
    int FError = 0;
    int FSPId = 0;
};

// The last statement that server process `spid` received (the "EventInfo"
// of DBCC INPUTBUFFER), read on the named state "DataComponents.GetLastSQL",
// which is dropped (with commit) afterwards; empty on any failure.
[[nodiscard]] String GetLastSQL(int spid);

} // namespace tesvora
