#include "db/driver/sqlite/SqliteDbClient.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "db/driver/ClientText.h"
#include "db/driver/ResultCursor.h"
#include "platform/Folders.h"
#include "util/DateTime.h"

namespace tesvora {

using dbdriver::SameText;
using dbdriver::StartsWithText;
using dbdriver::UpperText;

namespace {

// ---------------------------------------------------------------------------
// Process-wide state: live connections (for BreakAll), refused connects,
// server process ids.

struct TLive {
    std::mutex Lock;
    std::vector<TSqliteDbClient*> Connections;
};
TLive& Live() {
    static TLive live;
    return live;
}
std::atomic<int> RefusedConnects{0};
std::atomic<int> NextSpid{51};

// ---------------------------------------------------------------------------
// Datetime text

String DateTimeText(TDateTime value) {
    const TDateParts d = DecodeDate(value);
    const TTimeParts t = DecodeTime(value);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.Year, d.Month,
                  d.Day, t.Hour, t.Minute, t.Second, t.MilliSecond);
    return Ascii(buffer);
}

// "YYYY-MM-DD[( |T)HH:MM[:SS[.f...]]]" or "HH:MM[:SS[.f...]]".
std::optional<TDateTime> ParseDateTime(StringView text) {
    size_t pos = 0;
    auto number = [&](size_t digits, int& out) {
        if (pos + digits > text.size())
            return false;
        out = 0;
        for (size_t i = 0; i < digits; ++i) {
            const Char c = text[pos + i];
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        pos += digits;
        return true;
    };
    auto expect = [&](Char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };
    TDateParts date;
    TTimeParts time;
    bool hasDate = false;
    if (text.size() >= 10 && text[4] == u'-') {
        if (!number(4, date.Year) || !expect(u'-') || !number(2, date.Month) || !expect(u'-') ||
            !number(2, date.Day) || !IsValidDate(date.Year, date.Month, date.Day))
            return std::nullopt;
        hasDate = true;
        if (pos == text.size())
            return EncodeDate(date.Year, date.Month, date.Day);
        if (!expect(u' ') && !expect(u'T'))
            return std::nullopt;
    }
    if (!number(2, time.Hour) || !expect(u':') || !number(2, time.Minute))
        return std::nullopt;
    if (expect(u':')) {
        if (!number(2, time.Second))
            return std::nullopt;
        if (expect(u'.')) {
            int scale = 100;
            bool any = false;
            while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                time.MilliSecond += (text[pos] - u'0') * scale;
                scale /= 10;
                ++pos;
                any = true;
            }
            if (!any)
                return std::nullopt;
        }
    }
    if (pos != text.size() || time.Hour > 23 || time.Minute > 59 || time.Second > 59)
        return std::nullopt;
    if (!hasDate)
        return EncodeTime(time.Hour, time.Minute, time.Second, time.MilliSecond);
    return EncodeDateTime(date, time);
}

// Exactly the stored form: such text in a column without a declared type
// is a datetime (getdate(), MAX(datetime column)).
bool IsCanonicalDateTime(StringView text) {
    static constexpr StringView shape = u"dddd-dd-dd dd:dd:dd.ddd";
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= u'0' && text[i] <= u'9';
        if (shape[i] == u'd' ? !digit : text[i] != shape[i])
            return false;
    }
    return ParseDateTime(text).has_value();
}

// ---------------------------------------------------------------------------
// Errors: SQLite's codes as the SQL Server numbers the framework knows

TDbDiagnostic Diagnostic(int code, StringView message) {
    const String text(message);
    const int primary = code & 0xff;
    auto contains = [&](StringView part) { return dbdriver::ContainsText(text, part); };
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return {u"HYT00", 1222, u"Lock request time out period exceeded. (" + text + u")"};
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        return {u"23000", 2627, text};
    if (code == SQLITE_CONSTRAINT_NOTNULL)
        return {u"23000", 515, text};
    if (code == SQLITE_CONSTRAINT_FOREIGNKEY || code == SQLITE_CONSTRAINT_CHECK)
        return {u"23000", 547, text};
    if (primary == SQLITE_CONSTRAINT)
        return {u"23000", code, text};
    if (contains(u"no such table"))
        return {u"42S02", 208, text};
    if (contains(u"no such column"))
        return {u"42S22", 207, text};
    if (contains(u"syntax error"))
        return {u"42000", 102, text};
    return {u"HY000", code, text};
}

String Utf16(const void* text, int bytes) {
    return text ? String(static_cast<const Char*>(text), size_t(bytes) / sizeof(Char)) : String();
}

String ErrorText(sqlite3* db) {
    if (!db)
        return u"out of memory";
    const auto* text = static_cast<const Char*>(sqlite3_errmsg16(db));
    return text ? String(text) : String();
}

String QuotedName(StringView name) {
    return QuotedWith(name, u'"');
}

// A prepared statement, finalized with its owner.
struct TStmt {
    sqlite3_stmt* Handle = nullptr;
    TStmt() = default;
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;
    TStmt(TStmt&& other) noexcept : Handle(other.Handle) { other.Handle = nullptr; }
    ~TStmt() { Reset(); }
    void Reset() noexcept {
        if (Handle)
            sqlite3_finalize(Handle);
        Handle = nullptr;
    }
};

// ---------------------------------------------------------------------------
// Engine functions

TSqliteDbClient& Self(sqlite3_context* context) {
    return *static_cast<TSqliteDbClient*>(sqlite3_user_data(context));
}

void ResultText(sqlite3_context* context, const String& text) {
    sqlite3_result_text16(context, text.data(), int(text.size() * sizeof(Char)), SQLITE_TRANSIENT);
}

String ArgText(sqlite3_value* value) {
    return Utf16(sqlite3_value_text16(value), sqlite3_value_bytes16(value));
}

void GetDateFunction(sqlite3_context* context, int, sqlite3_value**) {
    ResultText(context, DateTimeText(Now()));
}
void TranCountFunction(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_int(context, Self(context).TranCount());
}
void SpidFunction(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_int(context, Self(context).Spid());
}
void RowCountFunction(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_int64(context, Self(context).LastRowCount());
}
void ErrorFunction(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_int(context, Self(context).LastError());
}
void IdentityFunction(sqlite3_context* context, int, sqlite3_value**) {
    const std::optional<int64_t> identity = Self(context).LastIdentity();
    if (!identity)
        return sqlite3_result_null(context);
    sqlite3_result_int64(context, *identity);
}

// Date-time text in another form than the stored one ("2014-11-05",
// "2014-11-05T08:00", "20141105"), or nullopt.
std::optional<String> CanonicalDateTime(sqlite3_value* value) {
    // "20141105" arrives as a number: the column's numeric affinity made it
    // one (a number of days that large is no date on the server).
    const int type = sqlite3_value_type(value);
    const bool digits8 = type == SQLITE_INTEGER && sqlite3_value_int64(value) >= 10000101 &&
                         sqlite3_value_int64(value) <= 99991231;
    if (type != SQLITE_TEXT && !digits8)
        return std::nullopt;
    const String text = ArgText(value);
    if (IsCanonicalDateTime(text))
        return std::nullopt;
    std::optional<TDateTime> parsed;
    const bool digitsOnly = text.size() == 8 && std::all_of(text.begin(), text.end(), [](Char c) {
                                return c >= u'0' && c <= u'9';
                            });
    if (digitsOnly)
        parsed =
            ParseDateTime(text.substr(0, 4) + u"-" + text.substr(4, 2) + u"-" + text.substr(6, 2));
    else
        parsed = ParseDateTime(text);
    if (!parsed)
        return std::nullopt;
    return DateTimeText(*parsed);
}
// tesvora_datetime(x): x in the stored date-time form when it is date-time
// text in another form; otherwise x unchanged.
void DateTimeFunction(sqlite3_context* context, int, sqlite3_value** args) {
    if (const std::optional<String> text = CanonicalDateTime(args[0]))
        return ResultText(context, *text);
    sqlite3_result_value(context, args[0]);
}
// tesvora_datetime_other(x): 1 when tesvora_datetime(x) would change x.
void DateTimeOtherFunction(sqlite3_context* context, int, sqlite3_value** args) {
    sqlite3_result_int(context, CanonicalDateTime(args[0]).has_value() ? 1 : 0);
}

// Case folding as the server's case-insensitive collation does it, for the
// letters of Latin-1 as well as ASCII.
Char LikeFold(Char c) {
    return FoldUpper(c, TCaseFold::Latin1);
}

// T-SQL LIKE: % any run, _ one character, [abc] [a-z] one of, [^abc] none
// of; letters compared without regard to case; `escape` makes the next
// character literal.
bool LikeMatch(StringView pattern, StringView text, std::optional<Char> escape) {
    size_t p = 0, t = 0;
    size_t starP = StringView::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const Char pc = pattern[p];
            if (escape && pc == *escape && p + 1 < pattern.size()) {
                if (LikeFold(pattern[p + 1]) == LikeFold(text[t])) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (pc == u'%') {
                starP = ++p;
                starT = t;
                continue;
            } else if (pc == u'_') {
                ++p;
                ++t;
                continue;
            } else if (pc == u'[') {
                const size_t close = pattern.find(u']', p + 2);
                if (close != StringView::npos) {
                    size_t k = p + 1;
                    const bool negate = pattern[k] == u'^';
                    if (negate)
                        ++k;
                    bool found = false;
                    const Char c = LikeFold(text[t]);
                    for (; k < close; ++k) {
                        if (k + 2 < close && pattern[k + 1] == u'-') {
                            found = found ||
                                    (c >= LikeFold(pattern[k]) && c <= LikeFold(pattern[k + 2]));
                            k += 2;
                        } else {
                            found = found || c == LikeFold(pattern[k]);
                        }
                    }
                    if (found != negate) {
                        p = close + 1;
                        ++t;
                        continue;
                    }
                } else if (LikeFold(text[t]) == u'[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else if (LikeFold(pc) == LikeFold(text[t])) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP == StringView::npos)
            return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}
// like(pattern, text[, escape]): the engine's LIKE operator.
void LikeFunction(sqlite3_context* context, int argc, sqlite3_value** args) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(args[i]) == SQLITE_NULL)
            return sqlite3_result_null(context);
    std::optional<Char> escape;
    if (argc > 2) {
        const String e = ArgText(args[2]);
        if (e.size() != 1)
            return sqlite3_result_error(context, "ESCAPE takes one character", -1);
        escape = e[0];
    }
    sqlite3_result_int(context, LikeMatch(ArgText(args[0]), ArgText(args[1]), escape) ? 1 : 0);
}

void VersionFunction(sqlite3_context* context, int, sqlite3_value**) {
    ResultText(context, u"Tesvora embedded database (SQLite " + Ascii(sqlite3_libversion()) + u")");
}
// LEN: characters without trailing blanks.
void LenFunction(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    String text = ArgText(args[0]);
    while (!text.empty() && text.back() == u' ')
        text.pop_back();
    sqlite3_result_int64(context, int64_t(text.size()));
}
void SpaceFunction(sqlite3_context* context, int, sqlite3_value** args) {
    const int64_t n = sqlite3_value_int64(args[0]);
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || n < 0 || n > 8000)
        return sqlite3_result_null(context);
    ResultText(context, String(size_t(n), u' '));
}
// CHARINDEX(needle, haystack[, start]): 1-based, 0 when absent, compared
// without regard to case as the server's default collation does.
void CharIndexFunction(sqlite3_context* context, int argc, sqlite3_value** args) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(args[i]) == SQLITE_NULL)
            return sqlite3_result_null(context);
    const String needle = UpperText(ArgText(args[0]));
    const String haystack = UpperText(ArgText(args[1]));
    const int64_t start = argc > 2 ? std::max<int64_t>(sqlite3_value_int64(args[2]), 1) : 1;
    if (needle.empty() || size_t(start - 1) > haystack.size())
        return sqlite3_result_int(context, 0);
    const size_t at = haystack.find(needle, size_t(start - 1));
    sqlite3_result_int64(context, at == String::npos ? 0 : int64_t(at) + 1);
}

// ---------------------------------------------------------------------------
// Columns

enum class TRead { Auto, Int, Int64, Bool, Float, Money, Text, DateTime, Blob };

struct TColumnInfo {
    TDbColumn Column;
    TRead Read = TRead::Auto;
};

// "(n)" or "(p, s)" after a declared type.
std::pair<int, int> TypeSize(StringView declared) {
    const size_t open = declared.find(u'(');
    if (open == StringView::npos)
        return {-1, -1};
    int values[2] = {-1, -1};
    int index = 0;
    for (size_t i = open + 1; i < declared.size() && index < 2; ++i) {
        const Char c = declared[i];
        if (c >= u'0' && c <= u'9')
            values[index] = std::max(values[index], 0) * 10 + (c - u'0');
        else if (c == u',')
            ++index;
        else if (c == u')')
            break;
    }
    return {values[0], values[1]};
}

TColumnInfo DeclaredColumn(StringView declaredType) {
    TColumnInfo info;
    TDbColumn& c = info.Column;
    const String t = UpperText(declaredType);
    auto has = [&](StringView part) { return t.find(part) != String::npos; };
    const auto [size, scale] = TypeSize(t);
    auto set = [&](TDbDataType type, TRead read) {
        c.Type = type;
        info.Read = read;
    };
    if (t.empty())
        return info;
    if (has(u"BIGINT"))
        set(TDbDataType::Largeint, TRead::Int64);
    else if (has(u"TINYINT"))
        set(TDbDataType::Byte, TRead::Int);
    else if (has(u"SMALLINT"))
        set(TDbDataType::Smallint, TRead::Int);
    else if (has(u"BIT") || has(u"BOOL"))
        set(TDbDataType::Boolean, TRead::Bool);
    else if (has(u"INT"))
        set(TDbDataType::Integer, TRead::Int);
    else if (has(u"MONEY"))
        set(TDbDataType::Currency, TRead::Money);
    else if (has(u"DEC") || has(u"NUMERIC")) {
        c.Precision = int16_t(size < 0 ? 18 : size);
        c.Scale = int16_t(scale < 0 ? 0 : scale);
        set(TDbDataType::Decimal, c.Scale <= 4 ? TRead::Money : TRead::Float);
    } else if (has(u"REAL") || has(u"FLOA") || has(u"DOUB"))
        set(TDbDataType::Float, TRead::Float);
    else if (has(u"DATETIME") || has(u"TIMESTAMP"))
        set(TDbDataType::DateTime, TRead::DateTime);
    else if (has(u"DATE"))
        set(TDbDataType::Date, TRead::DateTime);
    else if (has(u"TIME"))
        set(TDbDataType::Time, TRead::DateTime);
    else if (has(u"UNIQUEIDENTIFIER"))
        set(TDbDataType::Guid, TRead::Text);
    else if (has(u"NTEXT") || ((has(u"NCHAR") || has(u"NVARCHAR")) && has(u"MAX")))
        set(TDbDataType::WideMemo, TRead::Text);
    else if (has(u"NCHAR") || has(u"NVARCHAR"))
        set(TDbDataType::WideString, TRead::Text);
    else if (has(u"TEXT") || has(u"CLOB") || (has(u"CHAR") && has(u"MAX")))
        set(TDbDataType::Memo, TRead::Text);
    else if (has(u"CHAR"))
        set(TDbDataType::String, TRead::Text);
    else if (has(u"VARBINARY") && has(u"MAX"))
        set(TDbDataType::Blob, TRead::Blob);
    else if (has(u"VARBINARY"))
        set(TDbDataType::VarBytes, TRead::Blob);
    else if (has(u"BINARY") || has(u"ROWVERSION"))
        set(TDbDataType::Bytes, TRead::Blob);
    else if (has(u"BLOB") || has(u"IMAGE"))
        set(TDbDataType::Blob, TRead::Blob);
    if ((info.Read == TRead::Text || info.Read == TRead::Blob) && size > 0)
        c.Size = size;
    return info;
}

// A column without a declared type takes the kind of its first value.
void TypeFromValue(TColumnInfo& info, sqlite3_stmt* stmt, int index) {
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        info.Column.Type = TDbDataType::Integer;
        break;
    case SQLITE_FLOAT:
        info.Column.Type = TDbDataType::Float;
        break;
    case SQLITE_BLOB:
        info.Column.Type = TDbDataType::Blob;
        break;
    case SQLITE_TEXT: {
        const String text =
            Utf16(sqlite3_column_text16(stmt, index), sqlite3_column_bytes16(stmt, index));
        info.Column.Type =
            IsCanonicalDateTime(text) ? TDbDataType::DateTime : TDbDataType::WideString;
        break;
    }
    default:
        break;
    }
}

Variant IntegerValue(int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX)
        return Variant(int32_t(v));
    return Variant(v);
}

Variant ReadValue(sqlite3_stmt* stmt, int index, TRead read) {
    const int storage = sqlite3_column_type(stmt, index);
    if (storage == SQLITE_NULL)
        return Variant::Null();
    auto text = [&] {
        return Utf16(sqlite3_column_text16(stmt, index), sqlite3_column_bytes16(stmt, index));
    };
    auto byStorage = [&]() -> Variant {
        switch (storage) {
        case SQLITE_INTEGER:
            return IntegerValue(sqlite3_column_int64(stmt, index));
        case SQLITE_FLOAT:
            return Variant(sqlite3_column_double(stmt, index));
        case SQLITE_BLOB: {
            const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, index));
            return Variant(TBytes(data, data + sqlite3_column_bytes(stmt, index)));
        }
        default: {
            String value = text();
            if (IsCanonicalDateTime(value))
                return Variant::FromDateTime(*ParseDateTime(value));
            return Variant(std::move(value));
        }
        }
    };
    const bool number = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    switch (read) {
    case TRead::Auto:
        return byStorage();
    case TRead::Int:
        return number ? IntegerValue(sqlite3_column_int64(stmt, index)) : byStorage();
    case TRead::Int64:
        return number ? Variant(int64_t(sqlite3_column_int64(stmt, index))) : byStorage();
    case TRead::Bool:
        return number ? Variant(sqlite3_column_int64(stmt, index) != 0) : byStorage();
    case TRead::Float:
        return number ? Variant(sqlite3_column_double(stmt, index)) : byStorage();
    case TRead::Money:
        if (storage == SQLITE_INTEGER)
            return Variant(Currency::FromUnits(sqlite3_column_int64(stmt, index)));
        if (storage == SQLITE_FLOAT)
            return Variant(
                Currency::FromRaw(std::llround(sqlite3_column_double(stmt, index) * 10000.0)));
        return byStorage();
    case TRead::Text:
        return Variant(text());
    case TRead::DateTime:
        if (storage == SQLITE_TEXT) {
            String value = text();
            if (auto parsed = ParseDateTime(value))
                return Variant::FromDateTime(*parsed);
            return Variant(std::move(value));
        }
        if (number)
            return Variant::FromDateTime(sqlite3_column_double(stmt, index));
        return byStorage();
    case TRead::Blob: {
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, index));
        return Variant(TBytes(data, data + sqlite3_column_bytes(stmt, index)));
    }
    }
    return byStorage();
}

} // namespace

// ---------------------------------------------------------------------------
// Cursor

class TSqliteCursor final : public TDbCursor {
public:
    TSqliteCursor(TSqliteDbClient& owner, TSqliteStatementCache::TLease stmt, bool hasRow,
                  String sql)
        : TDbCursor(owner), FOwner(owner), FStmt(std::move(stmt)), FHasRow(hasRow),
          FSql(std::move(sql)) {
        const int count = FStmt.Handle() ? sqlite3_column_count(FStmt.Handle()) : 0;
        for (int i = 0; i < count; ++i) {
            const void* declared = sqlite3_column_decltype16(FStmt.Handle(), i);
            TColumnInfo info =
                DeclaredColumn(declared ? String(static_cast<const Char*>(declared)) : String());
            const void* name = sqlite3_column_name16(FStmt.Handle(), i);
            info.Column.Name = name ? String(static_cast<const Char*>(name)) : String();
            if (info.Read == TRead::Auto && FHasRow)
                TypeFromValue(info, FStmt.Handle(), i);
            FInfo.push_back(info);
            FColumns.push_back(info.Column);
        }
        if (!FHasRow)
            Close();
    }
    ~TSqliteCursor() override { CloseFromDestructor(); }
    [[nodiscard]] const std::vector<TDbColumn>& Columns() const override { return FColumns; }

protected:
    bool DoFetch(TDbRow& row) override {
        if (!FHasRow)
            return false;
        row.resize(FInfo.size());
        for (size_t i = 0; i < FInfo.size(); ++i)
            row[i] = ReadValue(FStmt.Handle(), int(i), FInfo[i].Read);
        ++FRows;
        const int rc = sqlite3_step(FStmt.Handle());
        FHasRow = rc == SQLITE_ROW;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            FOwner.Fail(sqlite3_extended_errcode(FOwner.FDb), u"Fetching a row failed", FSql);
        return true;
    }
    void DoClose() noexcept override {
        FHasRow = false;
        if (FStmt.Handle())
            FOwner.SetLastRowCount(FRows);
        FStmt.Release();
    }

private:
    TSqliteDbClient& FOwner;
    TSqliteStatementCache::TLease FStmt;
    bool FHasRow;
    String FSql;
    std::vector<TColumnInfo> FInfo;
    std::vector<TDbColumn> FColumns;
    int64_t FRows = 0;
};

// ---------------------------------------------------------------------------
// Connection

TSqliteDbClient::TSqliteDbClient() : FSpid(0) {
    std::lock_guard lock(Live().Lock);
    Live().Connections.push_back(this);
}

TSqliteDbClient::~TSqliteDbClient() {
    Close();
    std::lock_guard lock(Live().Lock);
    auto& all = Live().Connections;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TSqliteDbClient::BreakAll() noexcept {
    std::lock_guard lock(Live().Lock);
    for (TSqliteDbClient* connection : Live().Connections)
        if (connection->FConnected)
            connection->Break();
}

void TSqliteDbClient::BreakAllOnNextStatement() {
    std::lock_guard lock(Live().Lock);
    for (TSqliteDbClient* connection : Live().Connections)
        if (connection->FConnected)
            connection->FBreakPending = true;
}

void TSqliteDbClient::RefuseConnects(int count) {
    RefusedConnects = std::max(count, 0);
}

int TSqliteDbClient::TranCount() const {
    if (!FDb || FBroken || sqlite3_get_autocommit(FDb))
        return 0;
    return std::max(FTranCount, 1);
}

void TSqliteDbClient::Break() noexcept {
    if (!FConnected || FBroken)
        return;
    CloseResultSets();
    FStatements.Clear();
    if (FDb)
        sqlite3_close_v2(FDb); // an open transaction is rolled back
    FDb = nullptr;
    FBroken = true;
    FBreakPending = false;
    FTranCount = 0;
}

void TSqliteDbClient::CheckUsable(StringView context, StringView sql) {
    if (!FConnected)
        throw EDbClientError(TDbErrorKind::Usage, String(context) + u": the connection is not open",
                             {}, String(sql));
    if (FBreakPending)
        Break();
    if (FBroken)
        throw EDbClientError(TDbErrorKind::BrokenConnection, String(context),
                             {{u"08S01", 0,
                               u"Communication link failure (the connection to the "
                               u"embedded database was broken)"}},
                             String(sql));
}

void TSqliteDbClient::Fail(int code, StringView context, StringView sql) {
    TDbDiagnostic diagnostic = Diagnostic(code, ErrorText(FDb));
    FLastError = diagnostic.NativeCode;
    // SQLite ends a transaction on some errors by itself.
    if (FDb && sqlite3_get_autocommit(FDb))
        FTranCount = 0;
    // A T-SQL function that the engine has no counterpart for.
    if (const size_t at = diagnostic.Text.find(u"no such function: "); at != String::npos) {
        const String message = u"The function " + UpperText(diagnostic.Text.substr(at + 18)) +
                               u" is not supported by the embedded engine: " + String(sql);
        throw EDbClientError(TDbErrorKind::NotSupported, message, {std::move(diagnostic)},
                             String(sql));
    }
    throw EDbClientError(TDbErrorKind::Statement, String(context), {std::move(diagnostic)},
                         String(sql));
}

namespace {

// What a read-only connection attaches. In a folder the program may write
// to, the file itself: the connection refuses every change (query_only) but
// takes part in the write-ahead log like any other, so the last one to close
// folds the log back into the file and leaves nothing beside it. In a folder
// it cannot write to, a "file:" URI opening it read-only; nobody can be
// writing the file there (a writer needs its journal beside it), so without
// a write-ahead log it is opened as unchanging and needs no shared-memory
// file, which could not be made there.
std::string SqliteReadOnlyAttach(const std::string& path) {
    const std::filesystem::path file = std::filesystem::absolute(path);
    if (::access(file.parent_path().c_str(), W_OK) == 0)
        return path;
    std::string uri = "file:";
    for (const char c : file.string()) {
        if (c == '?' || c == '#' || c == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    uri += "?mode=ro";
    std::error_code ec;
    if (!std::filesystem::exists(path + "-wal", ec))
        uri += "&immutable=1";
    return uri;
}

} // namespace

void TSqliteDbClient::Open(const TDbParams& params) {
    Close();
    const String context = u"Cannot connect to " + params.MaskedText();
    if (RefusedConnects > 0) {
        --RefusedConnects;
        throw EDbClientError(TDbErrorKind::ConnectFailed, context,
                             {{u"08001", 0, u"Connection refused (injected fault)"}});
    }
    const String database = params.Value(dbparam::Database);
    if (database.empty())
        throw EDbClientError(TDbErrorKind::Usage,
                             context + u": the Database parameter names no database file");
    const bool special = database == u":memory:" || StartsWithText(database, u"file:");
    const std::string path = special ? ToUtf8(database) : platform::NativePath(database).string();
    std::error_code ec;
    if (!special && params.Value(dbparam::CreateDatabase) != u"1" &&
        !std::filesystem::exists(path, ec))
        throw EDbClientError(
            TDbErrorKind::ConnectFailed, context,
            {{u"08001", 4060,
              u"Cannot open database \"" + database + u"\": the file does not exist"}});

    sqlite3* db = nullptr;
    // A connection is used by one thread at a time (its statement cache is
    // not locked either), so SQLite's own per-call locking of the handle is
    // left out: it cost about a twentieth of every statement.
    int rc = sqlite3_open_v2(":memory:", &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                                 SQLITE_OPEN_NOMUTEX,
                             nullptr);
    auto fail = [&](int code) {
        TDbDiagnostic diagnostic = Diagnostic(code, ErrorText(db));
        diagnostic.SqlState = u"08001";
        sqlite3_close_v2(db);
        throw EDbClientError(TDbErrorKind::ConnectFailed, context, {std::move(diagnostic)});
    };
    if (rc != SQLITE_OK)
        fail(rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    const bool readOnly = !special && params.Value(dbparam::ReadOnly) == u"1";
    {
        const std::string attached = readOnly ? SqliteReadOnlyAttach(path) : path;
        TStmt attach;
        rc = sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS dbo", -1, &attach.Handle, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(attach.Handle, 1, attached.c_str(), int(attached.size()),
                                   SQLITE_TRANSIENT);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(attach.Handle);
        if (rc != SQLITE_DONE)
            fail(sqlite3_extended_errcode(db));
    }
    const char* setup = special || readOnly
                            ? "PRAGMA foreign_keys = ON"
                            : "PRAGMA foreign_keys = ON; PRAGMA dbo.journal_mode = WAL";
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sqlite3_extended_errcode(db));
    FDb = db;
    RegisterFunctions();
    InstallDateTimeTriggers();
    // After the triggers: those belong to this connection, not to the file.
    if (readOnly &&
        sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
        FDb = nullptr;
        fail(sqlite3_extended_errcode(db));
    }
    FConnected = true;
    FBroken = false;
    FBreakPending = false;
    FTranCount = 0;
    FLastError = 0;
    FLastRowCount = 0;
    FIdentity.reset();
    FSpid = NextSpid++;
    SetParams(params);
}

void TSqliteDbClient::RegisterFunctions() {
    struct TFunction {
        const char* Name;
        int Args;
        void (*Call)(sqlite3_context*, int, sqlite3_value**);
        bool Deterministic;
    };
    static constexpr TFunction functions[] = {
        {"tesvora_getdate", 0, GetDateFunction, false},
        {"tesvora_trancount", 0, TranCountFunction, false},
        {"tesvora_spid", 0, SpidFunction, false},
        {"tesvora_rowcount", 0, RowCountFunction, false},
        {"tesvora_error", 0, ErrorFunction, false},
        {"tesvora_version", 0, VersionFunction, true},
        {"tesvora_identity", 0, IdentityFunction, false},
        {"tesvora_datetime", 1, DateTimeFunction, true},
        {"tesvora_datetime_other", 1, DateTimeOtherFunction, true},
        {"like", 2, LikeFunction, true},
        {"like", 3, LikeFunction, true},
        {"len", 1, LenFunction, true},
        {"space", 1, SpaceFunction, true},
        {"charindex", 2, CharIndexFunction, true},
        {"charindex", 3, CharIndexFunction, true},
    };
    for (const TFunction& f : functions)
        sqlite3_create_function_v2(FDb, f.Name, f.Args,
                                   SQLITE_UTF16 | (f.Deterministic ? SQLITE_DETERMINISTIC : 0),
                                   this, f.Call, nullptr, nullptr, nullptr);
}

void TSqliteDbClient::Close() noexcept {
    CloseResultSets();
    FStatements.Clear();
    if (FDb)
        sqlite3_close_v2(FDb);
    FDb = nullptr;
    FConnected = false;
    FBroken = false;
    FBreakPending = false;
    FTranCount = 0;
}

namespace {

// The parameter that marker `index` takes its value from: the one at the
// same place while the list follows the markers' own order and spelling (a
// provider's list does), else the first of that name without regard to
// case (`inOrder` turns false at the first name that differs).
TDbStatementParams::const_iterator ParamOf(const std::vector<String>& names, size_t index,
                                           const TDbStatementParams& params, bool& inOrder,
                                           StringView sql) {
    const String& name = names[index];
    if (name.empty())
        throw EDbClientError(TDbErrorKind::Usage, u"Only :Name parameter markers are supported", {},
                             String(sql));
    auto param = params.begin() + std::min<ptrdiff_t>(ptrdiff_t(index), ptrdiff_t(params.size()));
    inOrder = inOrder && param != params.end() && param->Name.size() == name.size() &&
              std::memcmp(param->Name.data(), name.data(), name.size() * sizeof(Char)) == 0;
    if (!inOrder)
        param = std::find_if(params.begin(), params.end(),
                             [&](const TDbStatementParam& p) { return SameText(p.Name, name); });
    if (param == params.end())
        throw EDbClientError(TDbErrorKind::Usage,
                             u"The statement's parameter ':" + name + u"' has no value", {},
                             String(sql));
    return param;
}

// Binds `v` to marker `i` (1-based) of `stmt`; `onlyNumbers` turns false
// when SQLite keeps a copy of the value (texts, dates, bytes).
void BindValue(sqlite3_stmt* stmt, int i, const Variant& v, const String& paramName,
               bool& onlyNumbers, StringView sql) {
    int rc = SQLITE_OK;
    switch (v.Type()) {
    case TVarType::Unassigned:
        throw EDbClientError(TDbErrorKind::Usage,
                             u"The parameter '" + paramName + u"' has no value", {}, String(sql));
    case TVarType::Null:
        rc = sqlite3_bind_null(stmt, i);
        break;
    case TVarType::Boolean:
        rc = sqlite3_bind_int(stmt, i, v.AsBoolean() ? 1 : 0);
        break;
    case TVarType::Integer:
        rc = sqlite3_bind_int64(stmt, i, *v.GetIf<int32_t>());
        break;
    case TVarType::Int64:
        rc = sqlite3_bind_int64(stmt, i, *v.GetIf<int64_t>());
        break;
    case TVarType::Double:
        rc = sqlite3_bind_double(stmt, i, v.AsFloat());
        break;
    case TVarType::Currency:
        rc = sqlite3_bind_double(stmt, i, v.AsCurrency().ToDouble());
        break;
    case TVarType::DateTime: {
        onlyNumbers = false;
        const String text = DateTimeText(v.AsDateTime());
        rc = sqlite3_bind_text16(stmt, i, text.data(), int(text.size() * sizeof(Char)),
                                 SQLITE_TRANSIENT);
        break;
    }
    case TVarType::String: {
        onlyNumbers = false;
        const String& text = *v.GetIf<String>();
        rc = sqlite3_bind_text16(stmt, i, text.data(), int(text.size() * sizeof(Char)),
                                 SQLITE_TRANSIENT);
        break;
    }
    case TVarType::Bytes: {
        onlyNumbers = false;
        const TBytes& bytes = v.AsBytes();
        rc = sqlite3_bind_blob(stmt, i, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        throw EDbClientError(TDbErrorKind::Usage, u"Cannot bind the parameter :" + paramName, {},
                             String(sql));
}

void BindParams(const TSqliteStatementCache::TLease& lease, const TDbStatementParams& params,
                StringView sql) {
    const std::vector<String>& names = lease.ParamNames();
    bool inOrder = lease.ParamNamesDistinct();
    bool onlyNumbers = true;
    for (size_t i = 0; i < names.size(); ++i) {
        const auto param = ParamOf(names, i, params, inOrder, sql);
        BindValue(lease.Handle(), int(i + 1), param->Value, param->Name, onlyNumbers, sql);
    }
    if (onlyNumbers)
        lease.OnlyNumbersBound();
}

} // namespace

void TSqliteDbClient::Exec(StringView sqliteSql, StringView sql) {
    TStmt stmt;
    const String text(sqliteSql);
    int rc = sqlite3_prepare16_v2(FDb, text.data(), int(text.size() * sizeof(Char)), &stmt.Handle,
                                  nullptr);
    if (rc == SQLITE_OK) {
        do
            rc = sqlite3_step(stmt.Handle);
        while (rc == SQLITE_ROW);
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        Fail(sqlite3_extended_errcode(FDb), u"The statement failed", sql);
}

namespace {

[[noreturn]] void TransactionError(int code, StringView text, StringView sql) {
    throw EDbClientError(TDbErrorKind::Statement, u"The statement failed",
                         {{u"25000", code, String(text)}}, String(sql));
}

} // namespace

TSqliteStatementCache::TLease
TSqliteDbClient::LeaseStatement(const TSqliteStatementCache::TEntryPtr& entry, size_t index,
                                StringView sql) {
    int rc = SQLITE_OK;
    TSqliteStatementCache::TLease stmt = FStatements.Lease(FDb, entry, index, rc);
    if (rc != SQLITE_OK)
        Fail(sqlite3_extended_errcode(FDb), u"The statement failed", sql);
    return stmt;
}

int64_t TSqliteDbClient::StepToEnd(sqlite3_stmt* stmt, const TSqliteStep& step, StringView sql,
                                   int64_t rows) {
    int rc = SQLITE_OK;
    int64_t fetched = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ++fetched;
    if (rc != SQLITE_DONE)
        Fail(sqlite3_extended_errcode(FDb), u"The statement failed", sql);
    if (step.CountsRows) {
        rows = sqlite3_changes64(FDb);
        FLastRowCount = rows;
    } else {
        FLastRowCount = fetched;
    }
    AfterStatement(step, rows);
    return rows;
}

void TSqliteDbClient::RunStep(const TSqliteStatementCache::TEntryPtr& entry, size_t index,
                              const TDbStatementParams& params, StringView sql, int64_t& rows) {
    const TSqliteStep& step = TSqliteStatementCache::Program(*entry).Steps[index];
    if (step.OnlyInTransaction && TranCount() == 0)
        return;
    const bool inTransaction = TranCount() > 0;
    switch (step.Kind) {
    case TSqliteStepKind::Sql: {
        const TSqliteStatementCache::TLease stmt = LeaseStatement(entry, index, sql);
        BindParams(stmt, params, sql);
        rows = StepToEnd(stmt.Handle(), step, sql, rows);
        return;
    }
    case TSqliteStepKind::BeginTran:
        if (!inTransaction) {
            Exec(u"BEGIN", sql);
            FTranCount = 1;
        } else {
            ++FTranCount;
        }
        return;
    case TSqliteStepKind::CommitTran:
        if (!inTransaction)
            TransactionError(
                3902, u"The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.",
                sql);
        if (TranCount() == 1) {
            Exec(u"COMMIT", sql);
            FTranCount = 0;
        } else {
            --FTranCount;
        }
        return;
    case TSqliteStepKind::RollbackTran:
        if (!inTransaction)
            TransactionError(3903,
                             u"The ROLLBACK TRANSACTION request has no corresponding BEGIN "
                             u"TRANSACTION.",
                             sql);
        FTranCount = 0;
        Exec(u"ROLLBACK", sql);
        return;
    case TSqliteStepKind::SavePoint:
        if (!inTransaction)
            TransactionError(
                628, u"Cannot issue SAVE TRANSACTION when there is no active transaction.", sql);
        Exec(u"SAVEPOINT " + QuotedName(step.Text), sql);
        return;
    case TSqliteStepKind::RollbackToSavePoint:
        if (!inTransaction)
            TransactionError(3903,
                             u"The ROLLBACK TRANSACTION request has no corresponding BEGIN "
                             u"TRANSACTION.",
                             sql);
        try {
            Exec(u"ROLLBACK TO " + QuotedName(step.Text), sql);
        } catch (const EDbClientError&) {
            TransactionError(6401,
                             u"Cannot roll back " + step.Text +
                                 u". No transaction or savepoint of that name was found.",
                             sql);
        }
        return;
    case TSqliteStepKind::ProcedureCall:
        (void)CallFromBatch(step, params, sql);
        return;
    }
}

int64_t TSqliteDbClient::Execute(StringView sql, const TDbStatementParams& params) {
    CheckUsable(u"Execute", sql);
    const TSqliteStatementCache::TEntryPtr entry = FStatements.Find(sql);
    int64_t rows = -1;
    const size_t count = TSqliteStatementCache::Program(*entry).Steps.size();
    for (size_t i = 0; i < count; ++i)
        RunStep(entry, i, params, sql, rows);
    FLastError = 0;
    return rows;
}

void TSqliteDbClient::ExecuteRows(StringView sql, const TDbStatementParams& params,
                                  const std::vector<Variant>& values, size_t rows,
                                  std::vector<int64_t>& counts) {
    CheckUsable(u"Execute", sql);
    const TSqliteStatementCache::TEntryPtr entry = FStatements.Find(sql);
    const std::vector<TSqliteStep>& steps = TSqliteStatementCache::Program(*entry).Steps;
    // A batch, or a statement with more to do than count rows, goes the
    // general way.
    if (steps.size() != 1 || steps[0].Kind != TSqliteStepKind::Sql || !steps[0].CountsRows ||
        steps[0].OnlyInTransaction || steps[0].ChangesSchema) {
        TDbClientConnection::ExecuteRows(sql, params, values, rows, counts);
        return;
    }
    counts.clear();
    CheckRowValues(sql, params, values, rows);
    const size_t width = params.size();
    const TSqliteStatementCache::TLease stmt = LeaseStatement(entry, 0, sql);
    // Which value of a row each marker takes, found once for all rows.
    const std::vector<String>& names = stmt.ParamNames();
    std::vector<size_t> places(names.size());
    bool inOrder = stmt.ParamNamesDistinct();
    for (size_t i = 0; i < names.size(); ++i)
        places[i] = size_t(ParamOf(names, i, params, inOrder, sql) - params.begin());
    bool onlyNumbers = true;
    counts.reserve(rows);
    for (size_t row = 0; row < rows; ++row) {
        const Variant* rowValues = values.data() + row * width;
        for (size_t i = 0; i < places.size(); ++i)
            BindValue(stmt.Handle(), int(i + 1), rowValues[places[i]], params[places[i]].Name,
                      onlyNumbers, sql);
        const int64_t count = StepToEnd(stmt.Handle(), steps[0], sql, -1);
        counts.push_back(count);
        sqlite3_reset(stmt.Handle());
        if (count == 0)
            break;
    }
    if (onlyNumbers)
        stmt.OnlyNumbersBound();
    FLastError = 0;
}

std::unique_ptr<TDbCursor> TSqliteDbClient::OpenQuery(StringView sql,
                                                      const TDbStatementParams& params) {
    CheckUsable(u"OpenQuery", sql);
    const TSqliteStatementCache::TEntryPtr entry = FStatements.Find(sql);
    const TSqliteProgram& program = TSqliteStatementCache::Program(*entry);
    int64_t rows = -1;
    const size_t count = program.Steps.size();
    for (size_t i = 0; i + 1 < count; ++i)
        RunStep(entry, i, params, sql, rows);
    if (count > 0 && program.Steps.back().Kind == TSqliteStepKind::ProcedureCall) {
        // The batch selects the procedure's output: one row of one column.
        TDbResult result{{{u"", TDbDataType::Integer}},
                         {{CallFromBatch(program.Steps.back(), params, sql)}}};
        FLastError = 0;
        return std::make_unique<dbdriver::TResultCursor>(*this, std::move(result));
    }
    if (count == 0 || program.Steps.back().Kind != TSqliteStepKind::Sql ||
        (program.Steps.back().OnlyInTransaction && TranCount() == 0)) {
        if (count > 0)
            RunStep(entry, count - 1, params, sql, rows);
        FLastError = 0;
        return std::make_unique<TSqliteCursor>(*this, TSqliteStatementCache::TLease(), false,
                                               String(sql));
    }
    TSqliteStatementCache::TLease stmt = LeaseStatement(entry, count - 1, sql);
    BindParams(stmt, params, sql);
    const int rc = sqlite3_step(stmt.Handle());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Fail(sqlite3_extended_errcode(FDb), u"The statement failed", sql);
    if (program.Steps.back().CountsRows) {
        FLastRowCount = sqlite3_changes64(FDb);
        if (rc == SQLITE_DONE)
            AfterStatement(program.Steps.back(), FLastRowCount);
    }
    FLastError = 0;
    return std::make_unique<TSqliteCursor>(*this, std::move(stmt), rc == SQLITE_ROW, String(sql));
}

bool TSqliteDbClient::HasIdentityColumn(const String& table) {
    // The identity of the hotel schema is the rowid alias: the one key
    // column declared INTEGER.
    int rc = SQLITE_OK;
    const TSqliteStatementCache::TLease stmt =
        FStatements.Internal(FDb,
                             u"SELECT COALESCE(SUM(pk > 0), 0), COALESCE(SUM(pk = 1 AND "
                             u"upper(type) = 'INTEGER'), 0) FROM pragma_table_info(?1)",
                             rc);
    if (rc != SQLITE_OK ||
        sqlite3_bind_text16(stmt.Handle(), 1, table.data(), int(table.size() * sizeof(Char)),
                            SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(stmt.Handle()) != SQLITE_ROW)
        return false;
    return sqlite3_column_int(stmt.Handle(), 0) == 1 && sqlite3_column_int(stmt.Handle(), 1) == 1;
}

void TSqliteDbClient::AfterStatement(const TSqliteStep& step, int64_t rows) {
    // @@IDENTITY: the identity an insert made, NULL after an insert into a
    // table without one; other statements leave it alone.
    if (!step.InsertTable.empty()) {
        if (rows > 0 && HasIdentityColumn(step.InsertTable))
            FIdentity = sqlite3_last_insert_rowid(FDb);
        else
            FIdentity.reset();
    }
    if (step.ChangesSchema)
        InstallDateTimeTriggers();
}

namespace {

bool IsDateTimeType(StringView declared) {
    const String t = UpperText(declared);
    return t.find(u"DATE") != String::npos || t.find(u"TIME") != String::npos;
}

// The rows of a one- or two-column query as texts.
std::vector<std::pair<String, String>> TextRows(sqlite3* db, StringView sql, StringView arg) {
    std::vector<std::pair<String, String>> rows;
    TStmt stmt;
    const String text(sql);
    if (sqlite3_prepare16_v2(db, text.data(), int(text.size() * sizeof(Char)), &stmt.Handle,
                             nullptr) != SQLITE_OK)
        return rows;
    const String value(arg);
    if (!arg.empty())
        sqlite3_bind_text16(stmt.Handle, 1, value.data(), int(value.size() * sizeof(Char)),
                            SQLITE_TRANSIENT);
    while (sqlite3_step(stmt.Handle) == SQLITE_ROW) {
        auto column = [&](int i) {
            return Utf16(sqlite3_column_text16(stmt.Handle, i),
                         sqlite3_column_bytes16(stmt.Handle, i));
        };
        rows.emplace_back(column(0), sqlite3_column_count(stmt.Handle) > 1 ? column(1) : String());
    }
    return rows;
}

} // namespace

void TSqliteDbClient::InstallDateTimeTriggers() noexcept {
    // Date-times are stored in one form, the one parameters are bound in, so
    // that "= date" also finds a midnight written as "2014-11-05" by a
    // statement's own text. Temporary triggers of this connection rewrite
    // other forms after every insert and update.
    for (const auto& [trigger, unused] :
         TextRows(FDb,
                  u"SELECT name, '' FROM temp.sqlite_master WHERE type = 'trigger' AND "
                  u"substr(name, 1, 11) = 'tesvora_dt_'",
                  {})) {
        const std::string drop = "DROP TRIGGER IF EXISTS temp." + ToUtf8(QuotedName(trigger));
        sqlite3_exec(FDb, drop.c_str(), nullptr, nullptr, nullptr);
    }
    const auto tables = TextRows(FDb,
                                 u"SELECT name, '' FROM dbo.sqlite_master WHERE type = 'table' AND "
                                 u"substr(name, 1, 7) <> 'sqlite_'",
                                 {});
    for (const auto& [table, unused] : tables) {
        std::vector<String> columns;
        for (const auto& [name, type] :
             TextRows(FDb, u"SELECT name, type FROM pragma_table_info(?1, 'dbo')", table))
            if (IsDateTimeType(type))
                columns.push_back(QuotedName(name));
        if (columns.empty())
            continue;
        String set, when, list;
        for (const String& c : columns) {
            set += (set.empty() ? u"" : u", ") + c + u" = tesvora_datetime(" + c + u")";
            when +=
                (when.empty() ? u"" : u" OR ") + String(u"tesvora_datetime_other(NEW.") + c + u")";
            list += (list.empty() ? u"" : u", ") + c;
        }
        const String body = u" WHEN " + when + u" BEGIN UPDATE " + QuotedName(table) + u" SET " +
                            set + u" WHERE rowid = NEW.rowid; END";
        const String on = u" ON dbo." + QuotedName(table);
        for (const String& sql : {u"CREATE TEMP TRIGGER " + QuotedName(u"tesvora_dt_i_" + table) +
                                      u" AFTER INSERT" + on + body,
                                  u"CREATE TEMP TRIGGER " + QuotedName(u"tesvora_dt_u_" + table) +
                                      u" AFTER UPDATE OF " + list + on + body})
            sqlite3_exec(FDb, ToUtf8(sql).c_str(), nullptr, nullptr, nullptr);
    }
}

void TSqliteDbClient::BeginTransaction() {
    CheckUsable(u"BeginTransaction", {});
    if (TranCount() > 0)
        throw EDbClientError(TDbErrorKind::Usage,
                             u"BeginTransaction: a transaction is already open");
    Exec(u"BEGIN", u"BEGIN TRANSACTION");
    FTranCount = 1;
}

void TSqliteDbClient::Commit() {
    if (FConnected && !FBroken && !FBreakPending && TranCount() == 0)
        throw EDbClientError(TDbErrorKind::Usage, u"Commit: no transaction is open");
    CheckUsable(u"Commit", {});
    FTranCount = 0;
    try {
        Exec(u"COMMIT", u"COMMIT TRANSACTION");
    } catch (...) {
        // A commit that fails must not leave the transaction behind.
        if (FDb && !sqlite3_get_autocommit(FDb))
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void TSqliteDbClient::Rollback() {
    if (FConnected && !FBroken && !FBreakPending && TranCount() == 0)
        return;
    CheckUsable(u"Rollback", {});
    FTranCount = 0;
    Exec(u"ROLLBACK", u"ROLLBACK TRANSACTION");
}

void RegisterSqliteDbClient() {
    RegisterDbClientDriver(u"sqlite", [] { return std::make_unique<TSqliteDbClient>(); });
}

} // namespace tesvora
