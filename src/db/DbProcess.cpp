/*
 * Builds and runs diagnostic statements on the server's process catalogue through the inherited
 * query. Each Select method only replaces the SQL text and binds the database name; GetErrorStatus
 * and TraceProcessInfo then open it. GetErrorStatus and GetLastSQL catch every std::exception, so
 * a diagnostic adds no failure of its own. GetLastSQL runs on its own scoped state, not on a
 * TDbProcess.
 */
#include "db/DbProcess.h"

#include <chrono>
#include <string>
#include <thread>

#include "db/XState.h"

namespace tesvora {

namespace {

String Number(int value) {
    return FromUtf8(std::to_string(value));
}

// The hotel system's modules, as their programs name themselves.
constexpr const char16_t* kModules[] = {u"Reception",  u"Cashier",   u"HotelSetup",
                                        u"Management", u"Marketing", u"Reports"};

// The join of processes and databases for one database (a parameter).
void ConnectionsOf(TSQLStrings& sql, StringView tag) {
    // Clearing first makes the shared join a fresh statement; callers append their extra AND
    // conditions after the WHERE line.
    sql.Clear();
    sql.Add(String(tag) + u"SELECT p.spid, LTRIM(RTRIM(p.program_name)) AS Program, "
                          u"LTRIM(RTRIM(d.name)) AS DatabaseName");
    sql.Add(u"FROM master..sysprocesses p WITH (NOLOCK)");
    sql.Add(u"INNER JOIN master..sysdatabases d WITH (NOLOCK) ON d.dbid = p.dbid");
    sql.Add(u"WHERE d.name = :DatabaseName");
}

} // namespace

int TDbProcess::GetErrorStatus(TXState* AState) {
    // Stays 0 when the statement returns no row.
    int result = 0;
    try {
        SetState(AState);
        SelectErrorStatus();
        Open();
        if (!IsEmpty()) {
            FError = Fields(0).AsInteger();
            FSPId = Fields(1).AsInteger();
            result = FError;
        }
    } catch (const std::exception&) {
        // FError keeps its earlier value here; only SPId and the result mark the failure.
        FSPId = -1;
        result = -1;
    }
    // Closed in its own try, so a failing close cannot replace a result already read.
    try {
        Close();
    } catch (const std::exception&) {
        // Closing a result read to the end does not fail in a way that matters here.
    }
    return result;
}

void TDbProcess::SelectErrorStatus() {
    SQL().Clear();
    SQL().Add(u"/*TDbProcess.SelectErrorStatus*/SELECT @@ERROR, @@SPID");
}

void TDbProcess::SelectProcessInfo(int SPId) {
    // The tag names the class of the statement's line list, as the hotel
    // system's own statement does.
    SQL().Assign(std::vector<String>{
        u"/*TStringList.SelectProcessInfo*/SELECT spid, LTRIM(RTRIM(hostprocess)) AS hpid, "
        u"LTRIM(RTRIM(hostname)) AS Terminal",
        u", LTRIM(RTRIM((select name from master..sysdatabases  WITH (NOLOCK) where dbid = "
        u"master..sysprocesses.dbid))) as DatabaseName",
        u", LTRIM(RTRIM(program_name)) AS Program", u"from master..sysprocesses  WITH (NOLOCK)",
        u"where spid in (", u"select blocked", u"from master..sysprocesses  WITH (NOLOCK)",
        u"where blocked <> 0 and spid = " + Number(SPId) + u")"});
}

void TDbProcess::SelectTesvoraConnections(StringView ADatabaseName) {
    ConnectionsOf(SQL(), u"/*TStringList.SelectTesvoraConnections*/");
    String modules;
    // The first module opens the group with "AND (" and the rest join with OR; the closing
    // parenthesis comes after the loop, giving AND (p.program_name LIKE '%Reception%' OR … OR
    // p.program_name LIKE '%Reports%').
    for (const char16_t* module : kModules)
        modules += String(modules.empty() ? u"AND (" : u" OR ") + u"p.program_name LIKE '%" +
                   module + u"%'";
    SQL().Add(modules + u")");
    Params().ParamByName(u"DatabaseName").SetAsString(String(ADatabaseName));
}

void TDbProcess::SelectAllConnections(StringView ADatabaseName) {
    ConnectionsOf(SQL(), u"/*TDbProcess.SelectTesvoraConnections*/");
    // Leaves out the connection that runs this query.
    SQL().Add(u"AND p.spid <> @@SPID");
    Params().ParamByName(u"DatabaseName").SetAsString(String(ADatabaseName));
}

int TDbProcess::TraceProcessInfo(int SPId) {
    SelectProcessInfo(SPId);
    int left = kTraceAttempts;
    // Example: a row on the third attempt leaves left at 8 with the query open; no row at all
    // gives 0 with the query closed after the tenth try.
    while (left > 0) {
        Open();
        if (!IsEmpty())
            break;
        Close();
        --left;
        // No wait follows the last failed attempt.
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kTraceWaitMilliseconds));
    }
    return left;
}

String GetLastSQL(int spid) {
    try {
        // Dropped with commit however the scope is left, and quietly: a
        // diagnostic never raises.
        TScopedXState state(u"DataComponents.GetLastSQL", false, false,
                            TScopedXState::TOnExit::Commit);
        TBaseQuery query(state.Get());
        query.SQL().Add(u"/*DataComponents.GetLastSQL*/DBCC INPUTBUFFER (" + Number(spid) + u")");
        query.Open();
        // An empty result answers an empty text instead of reading a field of no row.
        return query.IsEmpty() ? String() : query.FieldByName(u"EventInfo").AsString();
    } catch (const std::exception&) {
        return String();
    }
}

} // namespace tesvora
