// TExtQuery: the table-driven query. TExtSQLQuery: a plain query that
// reconnects its state after a failure.
//
// A TExtQuery carries a private copy of a table definition
// (dictionary/TableDef.h). While it is closed, values put into the copy's
// attributes become the conditions of the next statement; the query builds
// its SELECT, INSERT, UPDATE or DELETE statement from the definition, with
// every value passed as a parameter, never pasted into the text:
//
//   TExtQuery q(state);
//   q.SetTableDef(GlobalDatabaseDef().TableByName(u"Accounts"));
//   q.SetAsInteger(u"AccountType", 7);       // closed: a filter value
//   q.Open();                                 // SELECT ... WHERE ...=:AccountType
//   String text = q.AsString(u"AccountText"); // open: the current row
//
// Writing without a dataset: Insert, Edit or Delete on a closed query select
// an execution mode; the values put in afterwards become the new row or the
// new column values; ExecSQL builds and runs the statement. Nothing is
// written through the shared read-only default state.
//
// Client dataset: Client() makes, on first use, an in-memory client dataset
// (dictionary/BasicClient.h) fed by a provider on this query
// (dictionary/DataSetProvider.h). From then on opening or closing the query
// opens or closes the client, which reads every row of the query; edits go
// to the client and reach the server in one apply step. ActiveDataset() is
// the client while it is open.
//
// Every generated statement starts with the tag "/*" + class name + "." +
// operation + "*/", addresses the table as "dbo." + name and puts each
// condition on a line of its own.
//
// Failure: EDatabaseError / EDbClientError from the data-access layer;
// Exception with the texts of the hotel system for a missing attribute, a
// value of the wrong type for its column (ETesvoraException), misuse of
// AsNULL/Operator on an open query and writes on the read-only state; a
// failed open is retried by the rules of OpenWithRecovery. The query stays
// closed and unchanged when a closed-state operation is refused.
//
// Thread use: the thread that created the query; nothing is locked.
#pragma once

#include <functional>
#include <memory>

#include "db/BaseQuery.h"
#include "dictionary/TableDef.h"
#include "notify/Observer.h"
#include "query/StringListFX.h"
#include "util/EnumSet.h"

namespace tesvora {

class TBasicClient;
class TDataSetProvider;
class TDbProcess;

enum TExecSQLMode : uint8_t { esqlNone, esqlInsert, esqlUpdate, esqlDelete, esqlValues };

enum TSQLTableHint : uint8_t { sthNone, sthNoLock, sthRowLock, sthReadCommitted, sthReadPast };
using TSQLTableHintSet = TEnumSet<TSQLTableHint>;

enum TSelectMode : uint8_t { smParam, smNone, smAuto, smCustom, smAllRelated, smNoIndex };
using TSelectModeSet = TEnumSet<TSelectMode>;

class TExtQuery : public TBaseQuery {
public:
    // On `state`, or on the read-only default state when none is given.
    explicit TExtQuery(TXState* state = nullptr);
    ~TExtQuery() override;

    // Names the query after its class without the leading "T" ("Dummy" when
    // nothing is left), followed by 1, 2, ... when a component of that name
    // is owned by the query or by any of its owners. Call after the query
    // got its owner (CreateExtQuery does).
    void AssignUniqueName();

    // --- table definition ----------------------------------------------------
    // The query's own copy; none until SetTableDef.
    [[nodiscard]] TTableDef* TableDef() const { return FTableDef.get(); }
    // Takes a copy of `source` (values, null rules and operators not
    // copied); none removes the definition.
    void SetTableDef(const TTableDef* source);

    // --- statement parts -----------------------------------------------------
    // A caller-supplied statement head and caller WHERE lines.
    [[nodiscard]] TStringListFX& SelectSQL() { return *FSelectSQL; }
    [[nodiscard]] TStringListFX& WhereSQL() { return *FWhereSQL; }
    // A custom ORDER BY / HAVING text replaces the generated one.
    [[nodiscard]] const String& OrderBySQL() const { return FOrderBySQL; }
    void SetOrderBySQL(String value);
    [[nodiscard]] const String& HavingSQL() const { return FHavingSQL; }
    void SetHavingSQL(String value);
    [[nodiscard]] TSQLTableHintSet TableHintSet() const { return FTableHintSet; }
    void SetTableHintSet(TSQLTableHintSet value);
    [[nodiscard]] TSelectModeSet SelectMode() const { return FSelectMode; }
    void SetSelectMode(TSelectModeSet value);
    [[nodiscard]] int OptionFast() const { return FOptionFast; }
    void SetOptionFast(int value);
    [[nodiscard]] TExecSQLMode ExecSQLMode() const { return FExecSQLMode; }
    [[nodiscard]] bool ReconnectEnabled() const { return FReconnectEnabled; }
    void SetReconnectEnabled(bool value) { FReconnectEnabled = value; }
    [[nodiscard]] bool TraceEnabled() const { return FTraceEnabled; }
    void SetTraceEnabled(bool value) { FTraceEnabled = value; }
    // The trace of the query's server process: a TDbProcess on the query's
    // state (as it is at the first call), made on first use and owned by the
    // query. Opening the query closes it; while it is open, a lock time-out
    // of the query's open is left to it (see OpenWithRecovery).
    [[nodiscard]] TDbProcess& Trace();
    // The trace when one has been made; nothing otherwise.
    [[nodiscard]] TDbProcess* FindTrace() const { return FDbProcess.get(); }
    [[nodiscard]] bool AutoSync() const { return FAutoSync; }
    void SetAutoSync(bool value) { FAutoSync = value; }
    // Whether the statement is to be built again before its next use.
    [[nodiscard]] bool SqlChanged() const { return FSqlChanged; }
    void SetSqlChanged(bool value) { FSqlChanged = value; }

    // The table-hint text used after every "dbo." + table of a SELECT:
    // " WITH (NOLOCK) " and the like.
    [[nodiscard]] String HintText() const;
    // "ORDER BY ..." from the sort numbers; empty when nothing is sorted.
    [[nodiscard]] String OrderByText() const;
    // Builds the statement and its parameters from the head, the attribute
    // values and the caller's lines, and clears the changed mark.
    void CreateSQL();
    // Builds the statement when it is marked changed, then prepares it.
    void PrepareStatement();
    // How the provider writes the column named AFieldName: a key column
    // (or AddressTypeNumber) finds the row and is written unless the server
    // numbers it, another column of the table is written, anything else
    // (calculated, lookup, nested, unknown) is left out. What the query's
    // fields get when it opens.
    [[nodiscard]] TProviderFlags ProviderFlagsOf(StringView AFieldName) const;

    // --- opening and executing ---------------------------------------------------
    void SetActive(bool value) override;
    using TDataSet::Open;
    // Opens with `hints`; true when the hint set is still `hints` afterwards
    // (a lock time-out may have dropped the row lock).
    bool Open(TSQLTableHintSet hints);
    // Completes the statement of the execution mode (INSERT, UPDATE, DELETE)
    // and runs it; the rows affected. With doReset the query is reset
    // afterwards, also when the statement failed.
    int ExecSQL(bool execDirect = false, bool doReset = false);

    // On a closed query: select the execution mode (Edit and Delete build
    // the WHERE lines from the values put in so far; Edit then clears the
    // values for the new ones). On an open one: the dataset operations.
    void Insert();
    void Append();
    void Edit();
    void Delete();
    void Post();

    // --- housekeeping ----------------------------------------------------------------
    // Closes, drops fields and definitions, clears the values and the SQL.
    void Reset();
    // Empties the statement, the head, the caller WHERE lines and the custom
    // ORDER BY and HAVING; with clearSortOrder also every sort number.
    void ClearSQL(bool AClearSortOrder);
    void ClearSortOrder();
    // Adds a caller WHERE line per pair of the two ";"-lists: "AND field =
    // :param", or "AND -1 <> :param" for the field name "?".
    void CreateParams(StringView AFieldNames, StringView AParamNames);
    // Removes every attribute that is no key and not named in the ";"-list.
    void DeleteAttributes(StringView AFields);

    // --- answers -----------------------------------------------------------------------
    // Closes, selects COUNT(*) of the table and answers it (0 without a row).
    int Count();
    bool GetIdentity(Variant& IdentityValue);
    // The largest value of the field over all records (at least 0); -1 when
    // the dataset is not browsing. The position is kept.
    [[nodiscard]] int GetMaxInt(StringView AFieldName);
    // Appends "(" + the field's values joined with "," + ")" to ACSV; nothing
    // for a closed or empty dataset. Always false.
    bool GetDSFieldCSV(StringView AFieldName, String& ACSV);
    // The name of the AIndex-th key attribute (from 0), or empty.
    [[nodiscard]] String GetPrimaryKey(int AIndex) const;
    [[nodiscard]] bool FieldExist(StringView AFieldName) const;
    // Whether the client dataset has been made.
    [[nodiscard]] bool HasClient() const { return FClient != nullptr; }
    // The dataset that values are read from while open: the client when it
    // exists and is open, otherwise the query itself.
    [[nodiscard]] TDataSet& ActiveDataset();

    // --- client dataset (ExtQueryClient.cpp) -------------------------------------
    // The client dataset and its provider, made on first use and owned by
    // the query. Making it switches AutoSync on.
    [[nodiscard]] TBasicClient& Client();
    [[nodiscard]] TDataSetProvider* Provider() const { return FProvider; }
    // Whether the client holds changes not yet applied (false without one).
    [[nodiscard]] bool Modified();
    // Called once the client exists, with the client.
    using TClientCreatedEvent = std::function<void(TExtQuery& sender, TDataSet& client)>;
    void SetAfterClientCreated(TClientCreatedEvent handler) {
        FAfterClientCreated = std::move(handler);
    }
    void DoAfterClientCreated(TDataSet& ADataSet);
    // Persistent fields from the definition, on the client and (unless
    // ClientOnly) on the query, when smAuto is selected and there are none
    // yet; lookup attributes become lookup fields of the client.
    void CreateCustomFields(bool ClientOnly = false);
    // The related query of a relation attribute, made on first use on the
    // same state with the definition of its table, and synchronised. None
    // (after telling the user) without a definition or such an attribute.
    TExtQuery* Relation(StringView AFieldName);
    // Makes ABasicTab (not owned) the related query and synchronises it.
    TExtQuery* Relation(StringView AFieldName, TExtQuery* ABasicTab);
    // The related query whose table is ATableName; none when there is none.
    [[nodiscard]] TExtQuery* GetLookupDataset(StringView ATableName);
    // Makes a related query follow this query's current row.
    void Syncronize(TAttribute& AAttribute);
    // Syncronize for every relation when AValue, else marks them all not
    // synchronised. Runs after every scroll of the client.
    void SyncronizeAll(bool AValue);
    // Reopens the active dataset (the client closed first when UseClient)
    // and, when AKeyValue1 is not negative, moves to the row with that first
    // key (the first row for 0), or with both keys when AKeyValue2 is not
    // negative.
    void ReloadDataset(int AKeyValue1 = -1, int AKeyValue2 = -1, bool UseClient = false);

    // Heads that add a mapping column to the table's rows.
    void AddMappingField(StringView ALookUpField);
    void AddMappingFieldStr();

    // --- typed values by field name ------------------------------------------------
    // Closed: the attribute's filter value (setters store it; Null reads as
    // empty, 0 or false). Open: the current row of the active dataset.
    [[nodiscard]] Variant Values(StringView AFieldName);
    void SetValues(StringView AFieldName, const Variant& AValue);
    [[nodiscard]] String AsString(StringView AFieldName);
    // Closed: also sets the operator to {oiwEquals}.
    void SetAsString(StringView AFieldName, StringView AValue);
    [[nodiscard]] bool AsBoolean(StringView AFieldName);
    void SetAsBoolean(StringView AFieldName, bool AValue);
    [[nodiscard]] int32_t AsInteger(StringView AFieldName);
    void SetAsInteger(StringView AFieldName, int32_t AValue);
    [[nodiscard]] Currency AsCurrency(StringView AFieldName);
    void SetAsCurrency(StringView AFieldName, Currency AValue);
    [[nodiscard]] double AsFloat(StringView AFieldName);
    void SetAsFloat(StringView AFieldName, double AValue);
    [[nodiscard]] TDateTime AsDateTime(StringView AFieldName);
    void SetAsDateTime(StringView AFieldName, TDateTime AValue);
    [[nodiscard]] TDateTime AsSQLTimeStamp(StringView AFieldName);
    void SetAsSQLTimeStamp(StringView AFieldName, TDateTime AValue);
    [[nodiscard]] TBytes AsBlob(StringView AFieldName);
    void SetAsBlob(StringView AFieldName, TBytes AValue);
    // A comma-separated list for an IN condition; closed: sets {oiwIN}. An
    // element in single quotes ('a,b', 'O''Brien', '') is the text between
    // them, a doubled quote standing for one.
    [[nodiscard]] String AsCSV(StringView AFieldName);
    void SetAsCSV(StringView AFieldName, StringView AValue);
    [[nodiscard]] bool IsNull(StringView AFieldName);
    // Closed only; niwNone / {oiwEquals} while open.
    [[nodiscard]] TNullInWhere AsNULL(StringView AFieldName);
    void SetAsNULL(StringView AFieldName, TNullInWhere AValue);
    [[nodiscard]] TOperatorInWhereSet Operator(StringView AFieldName);
    void SetOperator(StringView AFieldName, TOperatorInWhereSet AValue);

protected:
    // The client's change messages (dictionary/BasicClient.h); nothing here.
    virtual void ClientEvent(int AMsg, TBasicClient& AClient);
    // A new client record: the next temporary key in the auto-increment field.
    friend class TBasicClient;
    void ClientNewRecord(TDataSet& AClient);
    // Reads the statement's field definitions from the server (opening and
    // closing the query itself, not the client).
    void FetchFieldDefs();
    // Called once before the first open: descendants add their fields.
    virtual void AddFields() {}
    void DoEvent(TDataSetEvent event) override;
    // Whether a trace of the query's server process is open; a lock time-out
    // is then left to the trace.
    [[nodiscard]] virtual bool TraceOpen() const;

private:
    struct TParamValue {
        String Name;
        Variant Value;
        const TAttribute* Attribute;
    };

    void MarkChanged();
    // Opening or closing a query with a client opens or closes the client
    // (which opens the query through its provider); true when done so.
    bool RouteToClient(bool value);
    void ReleaseClient();
    // Open for values: the query itself or its client.
    [[nodiscard]] bool IsOpen() const;
    // Closes the client and drops its fields and definitions.
    void ResetClient();
    [[nodiscard]] String Tag(StringView operation) const;
    [[nodiscard]] String Reference(const TAttribute& attribute) const;
    // The lines a build starts from, by execution mode.
    [[nodiscard]] std::vector<String> StatementHead() const;
    [[nodiscard]] static String OperatorText(TOperatorInWhereSet op, StringView operand);
    void AddConditions(std::vector<String>& lines, std::vector<TParamValue>& params,
                       int& conditions) const;
    void ApplyParams(const std::vector<TParamValue>& params);
    void CreateParamSQL(TParam& param, const TAttribute& attribute, const Variant& value);
    void ExecSQLBuild();
    // The WHERE lines of the coming UPDATE; a parameter that a new column
    // value shares is renamed OLD_ + name and keeps the value it had at Edit.
    [[nodiscard]] std::vector<String> UpdateWhereLines(const std::vector<const TAttribute*>& valued,
                                                       std::vector<String>& renamed);
    void OpenWithRecovery();
    [[nodiscard]] int ErrorCode(StringView message) const;
    void SetProviderFlags();
    [[nodiscard]] TAttribute& ClosedAttribute(StringView AFieldName, const Variant& AValue);
    [[nodiscard]] TAttribute& ReadAttribute(StringView AFieldName);
    void StoreValue(TAttribute& attribute, const Variant& AValue);
    [[noreturn]] void NotWhileOpen(StringView operation, StringView AFieldName) const;

    TExecSQLMode FExecSQLMode = esqlNone;
    std::unique_ptr<TTableDef> FTableDef;
    int FId = -1;
    std::unique_ptr<TStringListFX> FSelectSQL;
    std::unique_ptr<TStringListFX> FWhereSQL;
    String FOrderBySQL;
    String FAutoIncFieldName;
    String FHavingSQL;
    bool FTraceEnabled = false;
    std::unique_ptr<TDbProcess> FDbProcess;
    bool FCustomOrderBy = false;
    bool FCustomHaving = false;
    bool FAutoSync = false;
    TSQLTableHintSet FTableHintSet{sthNoLock};
    TSelectModeSet FSelectMode{smParam};
    int FOptionFast = 0;
    bool FReconnectEnabled = true;
    bool FFieldsAdded = false;
    bool FSqlChanged = true;
    // The statement as the caller wrote it into SQL(), when the query has
    // neither a head nor a definition to build from.
    std::vector<String> FCallerSQL;
    bool FBuilding = false;
    // The WHERE lines an Edit built: the condition of the coming UPDATE,
    // and their parameters with the values they had then.
    std::vector<String> FUpdateWhere;
    std::vector<TParam> FUpdateWhereParams;
    // Owned components, made by Client().
    TDataSetProvider* FProvider = nullptr;
    TBasicClient* FClient = nullptr;
    std::unique_ptr<TakObserver> FClientObserver;
    TClientCreatedEvent FAfterClientCreated;
    bool FClosedBySync = false;
    bool FNoRoute = false;
};

// A field of ADataSet (closed) for an attribute: its type, size and
// required flag; an existing field of that name is returned instead.
// Exception "DataComponents.CreateField: ..." for a type without a field.
TField& CreateField(TDataSet& ADataSet, const TAttribute& AAttribute);

// A query that owns nothing special: when opening or closing loses the
// connection, its state is reconnected (unless it is the read-only default);
// a statement the server refused leaves the state alone. The failure is
// passed on in every case.
class TExtSQLQuery : public TBaseQuery {
public:
    explicit TExtSQLQuery(TXState* state = nullptr) : TBaseQuery(state) {}
    void SetActive(bool value) override;
};

// A query of class T owned by `owner`, named uniquely among the owner's
// components.
template <class T, class... Args>
requires std::is_base_of_v<TExtQuery, T> T& CreateExtQuery(TComponent& owner, Args&&... args) {
    auto made = std::make_unique<T>(std::forward<Args>(args)...);
    made->SetName(u"");
    T& query = owner.InsertComponent(std::move(made));
    query.AssignUniqueName();
    return query;
}

} // namespace tesvora
