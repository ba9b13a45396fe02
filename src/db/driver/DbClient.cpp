/*
 * Implements the driver-independent parts of the database client: the connection parameter list,
 * error messages, the link between cursors and their connection, the generic row, query and value
 * helpers, and the registry of driver factories. Each cursor adds itself to its connection's list
 * when constructed and removes itself when closed or destroyed. A connection being destroyed
 * clears the back pointer of every cursor still listed, so a later Close or destructor never
 * touches it. ExecuteRows, Query and QueryValue rely only on the driver's Execute and OpenQuery.
 * The registry is one function-local static guarded by a mutex.
 */
#include "db/driver/DbClient.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "db/driver/ClientText.h"

namespace tesvora {

using dbdriver::ContainsText;
using dbdriver::SameText;
using dbdriver::StartsWithText;

// ---------------------------------------------------------------------------
// TDbParams

TDbParams::TDbParams(std::initializer_list<TDbParam> items) {
    // Going through Set merges repeated names: {A=1, a=2} yields the single entry "A" with value
    // "2".
    for (const TDbParam& item : items)
        Set(item.Name, item.Value);
}

TDbParams TDbParams::FromLines(const std::vector<String>& lines) {
    TDbParams params;
    for (const String& line : lines) {
        if (line.empty())
            continue;
        // Only the first "=" splits, so "Odbc.Encrypt=no=x" gives name "Odbc.Encrypt" and value
        // "no=x". Repeated names are merged by Set as in the constructor.
        const size_t eq = line.find(u'=');
        if (eq == String::npos)
            params.Set(line, {});
        else
            params.Set(StringView(line).substr(0, eq), line.substr(eq + 1));
    }
    return params;
}

void TDbParams::Set(StringView name, String value) {
    // A linear search with the ASCII case rule. A match keeps its stored spelling and position,
    // which keeps names unique in the list.
    for (TDbParam& item : FItems)
        if (SameText(item.Name, name)) {
            item.Value = std::move(value);
            return;
        }
    FItems.push_back({String(name), std::move(value)});
}

bool TDbParams::Remove(StringView name) {
    // Removes only the first match, which is enough because Set never stores a name twice.
    const auto it = std::find_if(FItems.begin(), FItems.end(),
                                 [&](const TDbParam& item) { return SameText(item.Name, name); });
    if (it == FItems.end())
        return false;
    FItems.erase(it);
    return true;
}

bool TDbParams::Has(StringView name) const {
    return Find(name).has_value();
}

std::optional<String> TDbParams::Find(StringView name) const {
    for (const TDbParam& item : FItems)
        if (SameText(item.Name, name))
            return item.Value;
    return std::nullopt;
}

// The default applies only when the name is absent. A name present with an empty value yields "".
String TDbParams::Value(StringView name, StringView defaultValue) const {
    auto value = Find(name);
    return value ? *value : String(defaultValue);
}

bool TDbParams::IsSecretName(StringView name) {
    // The prefix is cut so that "Odbc.PWD" counts like "PWD". "ProxySecretKey" is secret through
    // the "secret" check, and "User_Name" is not secret.
    if (StartsWithText(name, dbparam::OdbcPrefix))
        name.remove_prefix(dbparam::OdbcPrefix.size());
    return SameText(name, u"PWD") || ContainsText(name, u"password") ||
           ContainsText(name, u"secret");
}

String TDbParams::MaskedText() const {
    String text;
    for (const TDbParam& item : FItems) {
        // The separator goes only between items, so an empty list gives "".
        if (!text.empty())
            text += u';';
        text += item.Name;
        text += u'=';
        text += IsSecretName(item.Name) ? String(u"***") : item.Value;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Names

String DbDataTypeName(TDbDataType type) {
    switch (type) {
    case TDbDataType::Unknown:
        return u"Unknown";
    case TDbDataType::String:
        return u"String";
    case TDbDataType::WideString:
        return u"WideString";
    case TDbDataType::Memo:
        return u"Memo";
    case TDbDataType::WideMemo:
        return u"WideMemo";
    case TDbDataType::Boolean:
        return u"Boolean";
    case TDbDataType::Byte:
        return u"Byte";
    case TDbDataType::Smallint:
        return u"Smallint";
    case TDbDataType::Integer:
        return u"Integer";
    case TDbDataType::Largeint:
        return u"Largeint";
    case TDbDataType::Float:
        return u"Float";
    case TDbDataType::Currency:
        return u"Currency";
    case TDbDataType::Decimal:
        return u"Decimal";
    case TDbDataType::Date:
        return u"Date";
    case TDbDataType::Time:
        return u"Time";
    case TDbDataType::DateTime:
        return u"DateTime";
    case TDbDataType::Bytes:
        return u"Bytes";
    case TDbDataType::VarBytes:
        return u"VarBytes";
    case TDbDataType::Blob:
        return u"Blob";
    case TDbDataType::Guid:
        return u"Guid";
    }
    // Reached only for a value outside the listed enumerators.
    return u"Unknown";
}

String DbErrorKindName(TDbErrorKind kind) {
    switch (kind) {
    case TDbErrorKind::Statement:
        return u"Statement";
    case TDbErrorKind::ConnectFailed:
        return u"ConnectFailed";
    case TDbErrorKind::BrokenConnection:
        return u"BrokenConnection";
    case TDbErrorKind::Timeout:
        return u"Timeout";
    case TDbErrorKind::NotSupported:
        return u"NotSupported";
    case TDbErrorKind::Usage:
        return u"Usage";
    }
    return u"Unknown";
}

// ---------------------------------------------------------------------------
// EDbClientError

namespace {

// With no records the message is the context alone. A record with no SQLSTATE and native code 0
// turns "Open" into "Open: text [SQLSTATE -, native 0]".
String ErrorMessage(const String& context, const std::vector<TDbDiagnostic>& diagnostics) {
    String message = context;
    for (size_t i = 0; i < diagnostics.size(); ++i) {
        const TDbDiagnostic& d = diagnostics[i];
        message += i == 0 ? u": " : u" | ";
        message += d.Text;
        message += u" [SQLSTATE ";
        message += d.SqlState.empty() ? String(u"-") : d.SqlState;
        message += u", native ";
        message += IntText(d.NativeCode);
        message += u']';
    }
    return message;
}

} // namespace

// The base is initialized before the members, so ErrorMessage still reads `context` and
// `diagnostics` before they are moved into the fields.
EDbClientError::EDbClientError(TDbErrorKind kind, String context,
                               std::vector<TDbDiagnostic> diagnostics, String statement)
    : Exception(ErrorMessage(context, diagnostics)), FKind(kind), FContext(std::move(context)),
      FDiagnostics(std::move(diagnostics)), FStatement(std::move(statement)) {}

int32_t EDbClientError::NativeCode() const {
    return FDiagnostics.empty() ? 0 : FDiagnostics.front().NativeCode;
}

String EDbClientError::SqlState() const {
    return FDiagnostics.empty() ? String() : FDiagnostics.front().SqlState;
}

bool EDbClientError::HasNativeCode(int32_t code) const {
    return std::any_of(FDiagnostics.begin(), FDiagnostics.end(),
                       [code](const TDbDiagnostic& d) { return d.NativeCode == code; });
}

// ---------------------------------------------------------------------------
// Cursors and connections

TDbCursor::TDbCursor(TDbClientConnection& connection) : FConnection(&connection) {
    connection.Attach(this);
}

TDbCursor::~TDbCursor() {
    // The driver's destructor has closed the result set; only the link to
    // the connection is left to cut.
    if (FConnection)
        FConnection->Detach(this);
}

bool TDbCursor::Fetch(TDbRow& row) {
    // A cursor closed earlier, by the end of its rows or by the connection, reports the end
    // without calling DoFetch again.
    if (!FOpen)
        return false;
    if (DoFetch(row))
        return true;
    Close();
    return false;
}

void TDbCursor::Close() noexcept {
    // FOpen is cleared before DoClose, so a repeated Close never reaches the driver twice.
    // Detaching still runs for a cursor that is closed but still listed.
    if (FOpen) {
        FOpen = false;
        DoClose();
    }
    // A null pointer here means the connection is already gone or the cursor has already detached.
    if (FConnection) {
        FConnection->Detach(this);
        FConnection = nullptr;
    }
}

TDbClientConnection::~TDbClientConnection() {
    // Drivers close their cursors in their own destructors; whatever is left
    // must not point back at a connection that is going away.
    for (TDbCursor* cursor : FCursors)
        cursor->FConnection = nullptr;
}

void TDbClientConnection::Detach(TDbCursor* cursor) noexcept {
    // Detaching a cursor that is not listed does nothing.
    const auto it = std::find(FCursors.begin(), FCursors.end(), cursor);
    if (it != FCursors.end())
        FCursors.erase(it);
}

void TDbClientConnection::CloseResultSets() noexcept {
    // Closing detaches, so work on a copy.
    const std::vector<TDbCursor*> cursors = FCursors;
    for (TDbCursor* cursor : cursors)
        cursor->Close();
}

void TDbClientConnection::CheckRowValues(StringView sql, const TDbStatementParams& params,
                                         const std::vector<Variant>& values, size_t rows) {
    // Example: 2 parameters and 3 rows need at least 6 values. Values beyond that are ignored.
    if (values.size() < rows * params.size())
        throw EDbClientError(TDbErrorKind::Usage, u"Fewer parameter values than rows", {},
                             String(sql));
}

void TDbClientConnection::ExecuteRows(StringView sql, const TDbStatementParams& params,
                                      const std::vector<Variant>& values, size_t rows,
                                      std::vector<int64_t>& counts) {
    // Cleared first, so a Usage error leaves `counts` empty.
    counts.clear();
    CheckRowValues(sql, params, values, rows);
    const size_t width = params.size();
    TDbStatementParams bound = params;
    // `bound` keeps the names and types and only the values change. Values are row-major, so with
    // width 2 row 1 takes values[2] and values[3].
    for (size_t row = 0; row < rows; ++row) {
        for (size_t i = 0; i < width; ++i)
            bound[i].Value = values[row * width + i];
        counts.push_back(Execute(sql, bound));
        // Only a count of 0 stops the loop. A count of -1 (no count reported) lets the next row
        // run.
        if (counts.back() == 0)
            return;
    }
}

TDbResult TDbClientConnection::Query(StringView sql, const TDbStatementParams& params) {
    std::unique_ptr<TDbCursor> cursor = OpenQuery(sql, params);
    TDbResult result;
    // The columns are copied before fetching, because Fetch closes the cursor at the end.
    result.Columns = cursor->Columns();
    TDbRow row;
    while (cursor->Fetch(row))
        result.Rows.push_back(row);
    return result;
}

Variant TDbClientConnection::QueryValue(StringView sql, const TDbStatementParams& params) {
    std::unique_ptr<TDbCursor> cursor = OpenQuery(sql, params);
    TDbRow row;
    // No row, or a row with no columns, gives Null. Returning destroys the cursor, which closes
    // any rows left unread.
    if (!cursor->Fetch(row) || row.empty())
        return Variant::Null();
    return row.front();
}

// ---------------------------------------------------------------------------
// Factory

std::unique_ptr<TDbClientConnection> CreateOdbcDbClient();
std::unique_ptr<TDbClientConnection> CreateRecordingDbClient();

namespace {

struct TDriverRegistry {
    // Built once, on first use, and seeded with "odbc" and "recording". Further drivers come
    // through RegisterDbClientDriver.
    TDriverRegistry() {
        Factories.emplace_back(u"odbc", &CreateOdbcDbClient);
        Factories.emplace_back(u"recording", &CreateRecordingDbClient);
    }
    std::mutex Lock;
    std::vector<std::pair<String, TDbClientFactory>> Factories;
};

TDriverRegistry& Registry() {
    static TDriverRegistry registry;
    return registry;
}

} // namespace

void RegisterDbClientDriver(StringView name, TDbClientFactory factory) {
    TDriverRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    // The match uses the ASCII case rule. Replacing keeps the first spelling of the name.
    for (auto& [known, existing] : registry.Factories)
        if (SameText(known, name)) {
            existing = std::move(factory);
            return;
        }
    registry.Factories.emplace_back(String(name), std::move(factory));
}

std::vector<String> DbClientDriverNames() {
    TDriverRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    std::vector<String> names;
    for (const auto& entry : registry.Factories)
        names.push_back(entry.first);
    // Sorted, so the list in the unknown-driver message does not depend on registration order.
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<TDbClientConnection> CreateDbClient(StringView driverName) {
    TDbClientFactory factory;
    {
        TDriverRegistry& registry = Registry();
        std::lock_guard lock(registry.Lock);
        // A copy of the factory is taken inside the lock, so the factory itself later runs without
        // the lock held.
        for (const auto& [known, f] : registry.Factories)
            if (SameText(known, driverName))
                factory = f;
    }
    // DbClientDriverNames takes the same non-recursive mutex again, which is why this runs only
    // after the locked block has ended.
    if (!factory) {
        String known;
        for (const String& name : DbClientDriverNames())
            known += (known.empty() ? u"" : u", ") + name;
        throw EDbClientError(TDbErrorKind::Usage, u"Unknown database client driver '" +
                                                      String(driverName) + u"' (available: " +
                                                      known + u")");
    }
    return factory();
}

std::unique_ptr<TDbClientConnection> OpenDbClient(const TDbParams& params) {
    // The Driver entry stays in the params passed on to Open, and drivers do not need it.
    auto connection = CreateDbClient(params.Value(dbparam::Driver, u"odbc"));
    connection->Open(params);
    return connection;
}

} // namespace tesvora
