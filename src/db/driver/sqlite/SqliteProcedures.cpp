/*
 * Keeps a mutex-guarded registry of C++ procedures keyed by upper-cased name, filled from the
 * start with GetNextNumber, and runs them for the embedded driver. Find turns a called name into a
 * registry key and returns a copy of the entry, so a procedure runs without the registry lock
 * held. ExecProc works on a copy of the caller's parameters, runs the procedure inside its own
 * write-locked transaction or inside a save point of the caller's, and copies the parameters back
 * only when the procedure returns. CallFromBatch maps positional batch arguments onto the
 * registered parameter names and goes through ExecProc.
 */
#include "db/driver/sqlite/SqliteProcedures.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "db/driver/ClientText.h"

namespace tesvora {

namespace {

using dbdriver::SameText;
using dbdriver::UpperText;

// A default TEntry has an empty Procedure; Find returns one for every unknown name, and callers
// test Procedure to decide.
struct TEntry {
    TSqliteProcedure Procedure;
    // Batch argument i takes the name Parameters[i]; for "EXEC GetNextNumber :t, 1, @v OUTPUT"
    // that gives TableName, Increase and Identity.
    std::vector<String> Parameters; // by position, for calls from a batch
};

struct TRegistry {
    // The engine's own procedures are there from the start, so every
    // program on the driver can call them.
    TRegistry() {
        // The key must be upper-cased, because Key upper-cases every called name before the
        // lookup.
        Procedures[u"GETNEXTNUMBER"] = {&SqliteGetNextNumber,
                                        {u"TableName", u"Increase", u"Identity",
                                         u"HotelCustomerNumber", u"LoginPkDepartment",
                                         u"AChangeDate"}};
    }

    // Guards Procedures for Register, Unregister and Find, which may run on different threads.
    std::mutex Lock;
    std::map<String, TEntry> Procedures; // by upper-cased name
};

// A function-local static is built on first use, so a registration made from another unit's
// start-up still finds the built-in entry already in place.
TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// Strips one pair of brackets only when both ends are present; "[x" stays as it is.
String Unbracketed(StringView part) {
    if (part.size() >= 2 && part.front() == u'[' && part.back() == u']')
        part = part.substr(1, part.size() - 2);
    return String(part);
}

// The registry key of a called name: without brackets and without the
// schema dbo; none for another schema or more parts.
std::optional<String> Key(StringView procName) {
    // Examples: "[dbo].[GetNextNumber]" gives "GETNEXTNUMBER", "sales.X" gives none, and "dbo.a.b"
    // gives none through the second dot test.
    const size_t dot = procName.find(u'.');
    if (dot == StringView::npos)
        return UpperText(Unbracketed(procName));
    if (!SameText(Unbracketed(procName.substr(0, dot)), u"dbo"))
        return std::nullopt;
    const StringView rest = procName.substr(dot + 1);
    if (rest.find(u'.') != StringView::npos)
        return std::nullopt;
    return UpperText(Unbracketed(rest));
}

TEntry Find(StringView procName) {
    const std::optional<String> key = Key(procName);
    if (!key)
        return {};
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    const auto it = r.Procedures.find(*key);
    return it == r.Procedures.end() ? TEntry() : it->second;
}

[[noreturn]] void NotSupported(StringView procName) {
    throw EDbClientError(TDbErrorKind::NotSupported,
                         u"Stored procedure '" + String(procName) +
                             u"' is not supported by the embedded engine",
                         {}, String(procName));
}

// The value of a batch argument: a statement parameter or a number.
Variant ArgumentValue(const String& argument, const TDbStatementParams& params,
                      StringView procName) {
    if (!argument.empty() && argument.front() == u':') {
        const StringView name = StringView(argument).substr(1);
        for (const TDbStatementParam& p : params)
            if (SameText(p.Name, name))
                return p.Value;
        throw EDbClientError(TDbErrorKind::Usage, u"Stored procedure '" + String(procName) +
                                                      u"': no value for parameter " + argument);
    }
    return Variant(int32_t(std::stol(ToUtf8(argument))));
}

// The procedure's own save point inside the caller's transaction.
constexpr StringView kSavePoint = u"tesvora_procedure";

} // namespace

// --- TSqliteProcedureCall ------------------------------------------------------

TDbProcParam* TSqliteProcedureCall::Find(StringView paramName) const {
    // A case-insensitive linear search; when two parameters share a name, the first one wins.
    for (TDbProcParam& p : FParams)
        if (SameText(p.Name, paramName))
            return &p;
    return nullptr;
}

bool TSqliteProcedureCall::Has(StringView paramName) const {
    return Find(paramName) != nullptr;
}

// Refuses an Output-only parameter as well as a missing one.
const Variant& TSqliteProcedureCall::Input(StringView paramName) const {
    const TDbProcParam* p = Find(paramName);
    if (p == nullptr || (p->Direction != TDbParamDirection::Input &&
                         p->Direction != TDbParamDirection::InputOutput))
        throw EDbClientError(TDbErrorKind::Usage, u"Stored procedure '" + FName +
                                                      u"': no input parameter '" +
                                                      String(paramName) + u"'");
    return p->Value;
}

// An Output-only parameter of that name also yields the fallback.
Variant TSqliteProcedureCall::InputOr(StringView paramName, Variant fallback) const {
    const TDbProcParam* p = Find(paramName);
    if (p == nullptr || (p->Direction != TDbParamDirection::Input &&
                         p->Direction != TDbParamDirection::InputOutput))
        return fallback;
    return p->Value;
}

// A name that is missing or input-only is ignored without an error.
void TSqliteProcedureCall::SetOutput(StringView paramName, Variant value) {
    TDbProcParam* p = Find(paramName);
    if (p != nullptr && (p->Direction == TDbParamDirection::Output ||
                         p->Direction == TDbParamDirection::InputOutput))
        p->Value = std::move(value);
}

// Sets every ReturnValue parameter, not just the first.
void TSqliteProcedureCall::SetReturnValue(int32_t value) {
    for (TDbProcParam& p : FParams)
        if (p.Direction == TDbParamDirection::ReturnValue)
            p.Value = Variant(value);
}

// --- registry ------------------------------------------------------------------------

void RegisterSqliteProcedure(StringView procName, TSqliteProcedure procedure,
                             std::vector<String> parameters) {
    CheckProcCall(procName, {});
    // A dotted name is refused because Key would never produce it as a key; re-registering a name
    // replaces its entry, built-in GetNextNumber included.
    if (procName.find(u'.') != StringView::npos || !procedure)
        throw EDbClientError(TDbErrorKind::Usage, u"Stored procedure '" + String(procName) +
                                                      u"': register a plain name and a function");
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    r.Procedures[UpperText(Unbracketed(procName))] = {std::move(procedure), std::move(parameters)};
}

bool UnregisterSqliteProcedure(StringView procName) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    return r.Procedures.erase(UpperText(Unbracketed(procName))) > 0;
}

bool SqliteProcedureExists(StringView procName) {
    return static_cast<bool>(Find(procName).Procedure);
}

// --- the driver's call -----------------------------------------------------------------

void TSqliteDbClient::ExecProc(StringView procName, TDbProcParams& params) {
    CheckProcCall(procName, params);
    CheckUsable(u"ExecProc", procName);
    // The function is copied out of the registry, so a concurrent Unregister cannot take it away
    // while it runs.
    const TSqliteProcedure procedure = Find(procName).Procedure;
    if (!procedure)
        NotSupported(procName);
    // The procedure writes only into `work`; the caller's list stays untouched on failure and is
    // replaced at the end only on success.
    TDbProcParams work = params;
    for (TDbProcParam& p : work) {
        if (p.Direction == TDbParamDirection::Output)
            p.Value = Variant::Null();
        else if (p.Direction == TDbParamDirection::ReturnValue)
            p.Value = Variant(int32_t{0});
    }
    // Decided once, before the call, so the catch block and the commit undo or finish exactly what
    // was begun here.
    const bool ownTransaction = !InTransaction();
    if (ownTransaction) {
        // The write lock from the start: a procedure that reads and then
        // writes must not see a row that another process changes before the
        // write (and an upgrade from a stale read would fail at once instead
        // of waiting for the lock).
        Exec(u"BEGIN IMMEDIATE", u"BEGIN TRANSACTION");
        FTranCount = 1;
    } else
        (void)Execute(u"SAVE TRAN " + String(kSavePoint));
    try {
        TSqliteProcedureCall call(*this, procName, work);
        procedure(call);
    } catch (const std::exception& e) {
        // A failing rollback is swallowed so that the procedure's own error is the one that
        // propagates; the save point is not touched on a broken connection.
        try {
            if (ownTransaction)
                Rollback();
            else if (!IsBroken())
                (void)Execute(u"ROLLBACK TRAN " + String(kSavePoint));
        } catch (const std::exception&) {
            // The procedure's own failure is the one to report.
        }
        // An EDbClientError passes through unchanged; any other exception is wrapped with its
        // message as a diagnostic.
        if (dynamic_cast<const EDbClientError*>(&e) != nullptr)
            throw;
        throw EDbClientError(TDbErrorKind::Statement,
                             u"Stored procedure '" + String(procName) + u"' failed",
                             {{u"", 0, ExceptionMessage(e)}}, String(procName));
    }
    // Only the transaction begun here is committed; the caller's own stays open for the caller to
    // finish.
    if (ownTransaction)
        Commit();
    params = std::move(work);
}

Variant TSqliteDbClient::CallFromBatch(const TSqliteStep& step, const TDbStatementParams& params,
                                       StringView sql) {
    CheckUsable(u"OpenQuery", sql);
    const TEntry entry = Find(step.Text);
    if (!entry.Procedure)
        NotSupported(step.Text);
    // Fewer arguments than names are allowed: the trailing parameters are then absent, so InputOr
    // falls back to the procedure's defaults.
    if (step.Arguments.size() > entry.Parameters.size())
        throw EDbClientError(TDbErrorKind::Usage,
                             u"Stored procedure '" + step.Text + u"': " +
                                 FromUtf8(std::to_string(step.Arguments.size())) +
                                 u" arguments, it takes " +
                                 FromUtf8(std::to_string(entry.Parameters.size())),
                             {}, String(sql));
    TDbProcParams call;
    // The index of the argument marked OUTPUT whose value is returned; with several such arguments
    // the last one wins, and without one it stays 0, so the first parameter's value is returned.
    size_t output = 0;
    for (size_t i = 0; i < step.Arguments.size(); ++i) {
        if (step.Arguments[i] == u"OUTPUT") {
            output = call.size();
            // An OUTPUT argument starts as a Null integer and is read back after ExecProc has
            // copied the procedure's results into `call`.
            call.push_back({entry.Parameters[i], TDbParamDirection::Output, TDbDataType::Integer, 0,
                            Variant::Null()});
        } else {
            call.push_back({entry.Parameters[i], TDbParamDirection::Input, TDbDataType::Unknown, 0,
                            ArgumentValue(step.Arguments[i], params, step.Text)});
        }
    }
    ExecProc(step.Text, call);
    return call[output].Value;
}

} // namespace tesvora
