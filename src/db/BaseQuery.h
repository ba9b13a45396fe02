// TBaseQuery: a SQL query on a connection state.
//
// The query's connection comes from its state (db/XState.h): a query made
// without one runs on the shared read-only default state. Its statement is
// a list of lines (SQL()), sent joined with CR LF; its parameters
// (Params()) follow the statement's ":Name" markers and travel beside the
// text. Open reads the whole result into the dataset (db/DataSet.h), with
// one field per result column; ExecSQL runs a statement without a result.
//
//   TBaseQuery q(state);
//   q.SQL().Add(u"SELECT * FROM Accounts WHERE AccountType = :t");
//   q.Params().ParamByName(u"t").SetAsInteger(7);
//   q.Open();
//   for (; !q.Eof(); q.Next()) use(q.FieldByName(u"AccountNumber").AsString());
//
// The query rows are read-only; changes go through statements (ExecSQL) or
// a client dataset. A query does not own its state: whoever got the state
// drops it, after the queries on it are gone or closed.
//
// Failure: the client's errors (EDbClientError, with the server's text and
// codes) propagate from Open and ExecSQL, a lost connection as
// EBrokenConnectionException (db/ClientCall.h); a query without connection
// raises EDatabaseError.
#pragma once

#include <functional>
#include <vector>

#include "dataset/DataSet.h"
#include "db/IState.h"
#include "db/Params.h"
#include "util/Types.h"

namespace tesvora {

class TDbClientConnection;
class TXState;

// Lines of text with a change hook: a statement being built.
class TSQLStrings {
public:
    TSQLStrings() = default;
    TSQLStrings(const TSQLStrings&) = delete;
    TSQLStrings& operator=(const TSQLStrings&) = delete;
    virtual ~TSQLStrings() = default;

    [[nodiscard]] int Count() const { return static_cast<int>(FLines.size()); }
    [[nodiscard]] bool Empty() const { return FLines.empty(); }
    // ERangeError outside the list.
    [[nodiscard]] const String& operator[](int index) const;
    [[nodiscard]] const std::vector<String>& Lines() const { return FLines; }

    void Add(String line);
    void Insert(int index, String line);
    void Set(int index, String line);
    void Delete(int index);
    void Clear();
    void Assign(const TSQLStrings& source) { Assign(source.FLines); }
    void Assign(std::vector<String> lines);
    // The lines joined with CR LF (no line end after the last).
    [[nodiscard]] String Text() const;
    // Replaces the lines: `text` split at CR LF, LF or CR.
    void SetText(StringView text);

    // Called after every change.
    std::function<void()> OnChange;

protected:
    virtual void Changed();

private:
    void CheckIndex(int index, bool allowEnd) const;
    std::vector<String> FLines;
};

struct TDbColumn;

// The field definition of a result column (a name already in `existing`
// gets a suffix) and a value of that column in the kind its field keeps (a
// value that does not convert stays as it came): what Open does with each
// column and value, for a reader that takes a result row by row.
[[nodiscard]] TFieldDef DefOfColumn(const TDbColumn& column, const TFieldDefs& existing);
[[nodiscard]] Variant ToStorage(Variant value, TFieldStorage storage);

class TBaseQuery : public TDataSet, public IState {
public:
    // On `state`, or on the shared read-only default state when none is
    // given (which connects it on first use).
    explicit TBaseQuery(TXState* state = nullptr);
    ~TBaseQuery() override;

    // --- connection ------------------------------------------------------
    [[nodiscard]] TXState* GetState() const override { return FState; }
    // Binds the query to the state's connection; none forgets the state and
    // keeps the connection.
    void SetState(TXState* state) override;
    [[nodiscard]] TDbClientConnection* SQLConnection() const { return FConnection; }
    // Attaches directly to a client connection.
    void SetSQLConnection(TDbClientConnection* connection);
    // Whether the query may ask the server for metadata: only on a writeable
    // state. A provider made for it is read-only exactly when it may not.
    [[nodiscard]] bool GetMetadata() const { return FGetMetadata; }
    [[nodiscard]] bool ProviderReadOnly() const { return !FGetMetadata; }
    // The shared read-only default state (nothing may be written through it).
    [[nodiscard]] bool OnReadOnlyState() const;

    [[nodiscard]] bool ActiveExt() const { return FActiveExt; }
    void SetActiveExt(bool value) { FActiveExt = value; }

    // --- statement ---------------------------------------------------------
    [[nodiscard]] TSQLStrings& SQL() { return FSQL; }
    [[nodiscard]] const TSQLStrings& SQL() const { return FSQL; }
    // The parameters of the current statement (refreshed from its markers).
    [[nodiscard]] TParams& Params();
    // The text sent to the server.
    [[nodiscard]] String CommandText() const { return FSQL.Text(); }

    void Prepare();
    void Unprepare() { FPrepared = false; }
    [[nodiscard]] bool Prepared() const { return FPrepared; }

    // Runs the statement without a result set; the rows affected (-1 when
    // the server reports none).
    int ExecSQL(bool execDirect = false);
    [[nodiscard]] int RowsAffected() const { return FRowsAffected; }

    // The identity the last insert on this connection produced, on a new
    // query on the same state; true when it is above 0.
    bool GetIdentity(Variant& IdentityValue);
    // The rows affected by the connection's last statement; always true.
    bool GetRowCount(int& RowCount);

protected:
    // A query attached to no state and no connection yet.
    struct TNoState {};
    explicit TBaseQuery(TNoState);

    void InternalOpen() override;
    [[nodiscard]] TDbClientConnection& RequireConnection() const;
    // Runs `sql` (a SELECT of one value) on a new TBaseQuery on this query's
    // state or connection and answers the first column of the first row
    // (Null without a row).
    [[nodiscard]] Variant ValueOnSameConnection(StringView sql) const;

private:
    void Attach(TDbClientConnection* connection);

    TXState* FState = nullptr;
    TDbClientConnection* FConnection = nullptr;
    bool FActiveExt = false;
    bool FGetMetadata = true;
    TSQLStrings FSQL;
    TParams FParams;
    bool FParamsStale = false;
    bool FPrepared = false;
    int FRowsAffected = -1;
};

} // namespace tesvora
