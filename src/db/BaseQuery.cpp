/*
 * Holds a query's statement as lines in TSQLStrings, whose OnChange hook TBaseQuery uses to mark
 * its parameters stale and drop the prepared flag. A query gets its connection from a state
 * (SetState) or directly (SetSQLConnection); both go through Attach, which closes an open result
 * first. Open runs the text and parameters through ClientCall and rebuilds the field definitions
 * from the result columns with DefOfColumn. It then converts each value with ToStorage before
 * adding the row. GetIdentity and GetRowCount ask the server through a second query on the same
 * state or connection.
 */
#include "db/BaseQuery.h"

#include "dataset/DataSetText.h"
#include "db/ClientCall.h"
#include "db/XState.h"
#include "db/driver/DbClient.h"
#include "util/TextCompare.h"

namespace tesvora {

// --- TSQLStrings ---------------------------------------------------------------

const String& TSQLStrings::operator[](int index) const {
    // With allowEnd false, only 0 to Count-1 is accepted.
    CheckIndex(index, false);
    return FLines[static_cast<size_t>(index)];
}

void TSQLStrings::CheckIndex(int index, bool allowEnd) const {
    // allowEnd lets Insert take index == Count and append: with 3 lines Insert(3) works while
    // Set(3) raises.
    if (index < 0 || index > Count() || (!allowEnd && index == Count()))
        throw ERangeError(u"List index out of bounds (" + Ascii(std::to_string(index)) + u")");
}

void TSQLStrings::Add(String line) {
    FLines.push_back(std::move(line));
    // Every edit ends in Changed, so the owning query sees each change.
    Changed();
}

void TSQLStrings::Insert(int index, String line) {
    CheckIndex(index, true);
    FLines.insert(FLines.begin() + index, std::move(line));
    Changed();
}

void TSQLStrings::Set(int index, String line) {
    CheckIndex(index, false);
    FLines[static_cast<size_t>(index)] = std::move(line);
    Changed();
}

void TSQLStrings::Delete(int index) {
    CheckIndex(index, false);
    FLines.erase(FLines.begin() + index);
    Changed();
}

void TSQLStrings::Clear() {
    FLines.clear();
    Changed();
}

void TSQLStrings::Assign(std::vector<String> lines) {
    FLines = std::move(lines);
    Changed();
}

// Joins with CR LF and adds none after the last line: {"SELECT *", "FROM T"} gives "SELECT
// *\r\nFROM T". No lines give empty text.
String TSQLStrings::Text() const {
    String text;
    for (size_t i = 0; i < FLines.size(); ++i) {
        if (i > 0)
            text += u"\r\n";
        text += FLines[i];
    }
    return text;
}

void TSQLStrings::SetText(StringView text) {
    // Goes through Assign, so a whole replacement raises one change, not one per line.
    Assign(SplitLines(text));
}

void TSQLStrings::Changed() {
    // A TSQLStrings with no hook set just skips the call.
    if (OnChange)
        OnChange();
}

// --- TBaseQuery -------------------------------------------------------------------

// Values arrive in the kind the client chose for the column; the dataset
// keeps each in the kind of its field. A value that does not convert stays
// as it came, so nothing read is lost.
Variant ToStorage(Variant value, TFieldStorage storage) {
    // Null and unassigned both become Null.
    if (value.IsNullOrEmpty())
        return Variant::Null();
    // A value whose conversion raises EConvertError falls through and is returned as it came: text
    // "abc" for Integer storage stays a String.
    try {
        switch (storage) {
        case TFieldStorage::Text:
            return value.Type() == TVarType::String ? std::move(value) : Variant(value.AsString());
        case TFieldStorage::Integer:
            return value.Type() == TVarType::Integer ? std::move(value)
                                                     : Variant(value.AsInteger());
        case TFieldStorage::Int64:
            return value.Type() == TVarType::Int64 ? std::move(value) : Variant(value.AsInt64());
        case TFieldStorage::Boolean:
            return value.Type() == TVarType::Boolean ? std::move(value)
                                                     : Variant(value.AsBoolean());
        case TFieldStorage::Float:
            return value.Type() == TVarType::Double ? std::move(value) : Variant(value.AsFloat());
        case TFieldStorage::Currency:
            return value.Type() == TVarType::Currency ? std::move(value)
                                                      : Variant(value.AsCurrency());
        case TFieldStorage::DateTime:
            return value.Type() == TVarType::DateTime ? value
                                                      : Variant::FromDateTime(value.AsDateTime());
        case TFieldStorage::Bytes:
        // Bytes and Any keep whatever kind the client delivered.
        case TFieldStorage::Any:
            return value;
        }
    } catch (const EConvertError&) {
    }
    return value;
}

TFieldDef DefOfColumn(const TDbColumn& column, const TFieldDefs& existing) {
    TFieldDef def;
    def.Name = column.Name.empty() ? String(u"COLUMN") : column.Name;
    // A result may repeat a name (SELECT *, x AS Name); later ones get a
    // suffix so that every field can be reached.
    if (existing.IndexOf(def.Name) >= 0) {
        String base = def.Name;
        for (int n = 1; existing.IndexOf(def.Name) >= 0; ++n)
            def.Name = base + u"_" + Ascii(std::to_string(n));
    }
    def.DataType = FieldTypeOf(column.Type);
    def.Required = !column.Nullable;
    // Size carries the length for text and bytes and the scale for Decimal. Currency always gets 4
    // and 19, Guid 38.
    switch (column.Type) {
    case TDbDataType::String:
    case TDbDataType::WideString:
    case TDbDataType::Bytes:
    case TDbDataType::VarBytes:
        def.Size = column.Size;
        break;
    case TDbDataType::Currency:
        def.Size = 4;
        def.Precision = 19;
        break;
    case TDbDataType::Decimal:
        def.Size = column.Scale;
        def.Precision = column.Precision;
        break;
    case TDbDataType::Guid:
        def.Size = 38;
        break;
    default:
        break;
    }
    return def;
}

TBaseQuery::TBaseQuery(TNoState) {
    // Any change to the statement forces Params() to re-read the markers and clears Prepared.
    FSQL.OnChange = [this] {
        FParamsStale = true;
        FPrepared = false;
    };
    SetReadOnly(true);
}

// Delegates first so the change hook is installed before the state is bound; a null state means
// the default state.
TBaseQuery::TBaseQuery(TXState* state) : TBaseQuery(TNoState{}) {
    SetState(state != nullptr ? state : TXState::GetDefaultState());
}

TBaseQuery::~TBaseQuery() {
    DestroyComponents();
    // The hook captures this, so it is removed once the components are destroyed.
    FSQL.OnChange = nullptr;
}

bool TBaseQuery::OnReadOnlyState() const {
    // False without a state; true only for a state that is not writeable.
    return FState != nullptr && !FState->Writeable();
}

void TBaseQuery::SetState(TXState* state) {
    // Forgets only the state; FConnection stays as it was.
    if (state == nullptr) {
        FState = nullptr;
        return;
    }
    TDbClientConnection* connection = state->GetSQLConnection();
    const bool wasPrepared = FPrepared;
    // Unprepares only when the connection really changes; the flag saved above lets it prepare
    // again further down.
    if (FPrepared && connection != FConnection)
        Unprepare();
    if (connection != FConnection) {
        Attach(connection);
        // A missing or unconnected connection on a state that is not alive gets one reconnect,
        // then the query attaches to the connection the state gives after it.
        if ((connection == nullptr || !connection->Connected()) && !state->IsAlive()) {
            try {
                state->Reconnect();
                Attach(state->GetSQLConnection());
            } catch (const std::exception&) {
                // The next statement reports the dead connection.
            }
        }
    }
    FState = state;
    if (wasPrepared && !FPrepared)
        Prepare();
    // Metadata follows the state's writeability, whether or not the connection changed.
    FGetMetadata = state->Writeable();
}

void TBaseQuery::Attach(TDbClientConnection* connection) {
    // Closes first so an open result never stays tied to a connection it was not read from.
    if (Active())
        Close();
    FConnection = connection;
}

void TBaseQuery::SetSQLConnection(TDbClientConnection* connection) {
    if (connection != FConnection) {
        Unprepare();
        Attach(connection);
    }
    // With a state, metadata follows it. Without one, it is allowed unless the connection is the
    // default state's.
    if (FState != nullptr) {
        FGetMetadata = FState->Writeable();
        return;
    }
    FGetMetadata = true;
    if (connection != nullptr) {
        try {
            // If getting the default state raises, FGetMetadata stays true.
            FGetMetadata = connection != TXState::GetDefaultState()->GetSQLConnection();
        } catch (const std::exception&) {
            // Without a default state the connection cannot be its one.
        }
    }
}

TParams& TBaseQuery::Params() {
    // Re-parses only after the statement changed, so repeated calls do not parse again.
    if (FParamsStale) {
        FParams.UpdateFromSQL(FSQL.Text());
        FParamsStale = false;
    }
    return FParams;
}

// Only refreshes the parameters and sets the flag.
void TBaseQuery::Prepare() {
    (void)Params();
    FPrepared = true;
}

TDbClientConnection& TBaseQuery::RequireConnection() const {
    if (FConnection == nullptr)
        DatabaseError(u"SQLConnection property required for this operation");
    return *FConnection;
}

void TBaseQuery::InternalOpen() {
    TDbClientConnection& connection = RequireConnection();
    const TDbStatementParams params = Params().ToStatementParams();
    TDbResult result = ClientCall([&] { return connection.Query(CommandText(), params); });
    // Definitions are rebuilt on every open. DefOfColumn sees those added so far, so repeated
    // names get suffixes.
    FieldDefs().Clear();
    std::vector<TFieldStorage> storage;
    for (const TDbColumn& column : result.Columns) {
        const TFieldDef& def = FieldDefs().Add(DefOfColumn(column, FieldDefs()));
        storage.push_back(FieldStorageOf(def.DataType, def.Size));
    }
    for (TDbRow& row : result.Rows) {
        // Stops at the shorter of the row and the column list; values past the columns stay
        // unconverted.
        for (size_t i = 0; i < row.size() && i < storage.size(); ++i)
            row[i] = ToStorage(std::move(row[i]), storage[i]);
        AddLoadedRecord(std::move(row));
    }
}

int TBaseQuery::ExecSQL(bool /*execDirect*/) {
    TDbClientConnection& connection = RequireConnection();
    const TDbStatementParams params = Params().ToStatementParams();
    const int64_t rows = ClientCall([&] { return connection.Execute(CommandText(), params); });
    // Clamps to int: 5,000,000,000 gives INT32_MAX, while -1 stays -1.
    FRowsAffected = rows > INT32_MAX ? INT32_MAX : static_cast<int>(rows);
    return FRowsAffected;
}

Variant TBaseQuery::ValueOnSameConnection(StringView sql) const {
    // Built with TNoState so it binds no default state of its own. It takes this query's state, or
    // else its direct connection (RequireConnection raises when there is neither).
    TBaseQuery query{TNoState{}};
    if (FState != nullptr)
        query.SetState(FState);
    else
        query.Attach(&RequireConnection());
    query.SQL().Add(String(sql));
    query.Open();
    // No row or no column gives Null.
    if (query.IsEmpty() || query.FieldCount() == 0)
        return Variant::Null();
    return query.Fields(0).Value();
}

bool TBaseQuery::GetIdentity(Variant& IdentityValue) {
    IdentityValue = ValueOnSameConnection(u"/*TBaseQuery.GetIdentity*/ SELECT @@Identity");
    // Null, a value that does not convert, or one not above 0 all give false: 0 gives false, 17
    // true.
    if (IdentityValue.IsNullOrEmpty())
        return false;
    try {
        return IdentityValue.AsFloat() > 0;
    } catch (const EConvertError&) {
        return false;
    }
}

bool TBaseQuery::GetRowCount(int& RowCount) {
    Variant value = ValueOnSameConnection(u"/*TBaseQuery.GetRowCount*/ SELECT @@rowcount");
    // Null counts as 0 rows.
    RowCount = value.IsNullOrEmpty() ? 0 : value.AsInteger();
    return true;
}

} // namespace tesvora
