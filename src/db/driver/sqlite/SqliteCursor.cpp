// Reading results: the declared column types as the framework's, values
// as Variants, and the cursor that steps the statement row by row.
#include <algorithm>
#include <cmath>

#include "db/driver/ClientText.h"
#include "db/driver/sqlite/SqliteInternal.h"

namespace tesvora {

using dbdriver::IsCanonicalDateTime;
using dbdriver::ParseDateTime;
using dbdriver::UpperText;
using dbdriver::Utf16;

namespace {

// Chosen once per column from its declared type, this tells ReadValue which Variant to make. Auto
// goes by each value's own storage class, and so does any reading that does not fit the stored
// value.
enum class TRead { Auto, Int, Int64, Bool, Float, Money, Text, DateTime, Blob };

// The cursor keeps one of these per result column. Column is what the framework is shown; Read is
// how the values of that column are turned into Variants.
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
    // Only digits, commas and the closing parenthesis count. Blanks and letters are skipped, and
    // the first digit starts its value from 0. "DECIMAL(10, 2)" gives {10, 2}, "VARCHAR(20)" gives
    // {20, -1} and "VARCHAR(MAX)" gives {-1, -1}.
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

// Matching is by substring on the upper-cased type, so the order of the tests decides. BIGINT,
// TINYINT and SMALLINT come before INT, DATETIME before DATE, DATE before TIME, NCHAR before CHAR,
// and VARBINARY before BINARY.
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
    // No declared type, as for an expression column, leaves the default type and the Auto reading.
    // The cursor may then take the type from the first row's value.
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
        // Without a size the precision is 18, and without a scale it is 0. A scale up to 4 reads
        // as Currency, whose raw units ReadValue treats as ten-thousandths, and a larger scale
        // reads as a double. DECIMAL(10, 2) gives Money and NUMERIC(20, 6) gives Float.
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
    // A size is set only for text and byte types with an explicit positive length. VARCHAR(20)
    // gets 20, while NVARCHAR(MAX) and TEXT get none.
    if ((info.Read == TRead::Text || info.Read == TRead::Blob) && size > 0)
        c.Size = size;
    return info;
}

// A column without a declared type takes the kind of its first value.
void TypeFromValue(TColumnInfo& info, sqlite3_stmt* stmt, int index) {
    // This reads the storage class of the current row, so it must run while the statement stands
    // on a row. A NULL value leaves the column's type as it was.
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
        // Only text in the exact stored date-time form makes the column a DateTime; any other text
        // makes it a WideString.
        info.Column.Type =
            IsCanonicalDateTime(text) ? TDbDataType::DateTime : TDbDataType::WideString;
        break;
    }
    default:
        break;
    }
}

Variant IntegerValue(int64_t v) {
    // A value that fits in 32 bits comes back as an int32 Variant, others as int64. For example,
    // 3000000000 stays int64.
    if (v >= INT32_MIN && v <= INT32_MAX)
        return Variant(int32_t(v));
    return Variant(v);
}

Variant ReadValue(sqlite3_stmt* stmt, int index, TRead read) {
    const int storage = sqlite3_column_type(stmt, index);
    // NULL gives Null whatever the reading.
    if (storage == SQLITE_NULL)
        return Variant::Null();
    auto text = [&] {
        return Utf16(sqlite3_column_text16(stmt, index), sqlite3_column_bytes16(stmt, index));
    };
    // This is the fallback when a stored value does not fit the column's reading. A text in an INT
    // column comes back as text, or as a date-time if it has the canonical form.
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
        // An integer is taken as whole currency units. A float is scaled by 10000 and rounded, so
        // 12.345 becomes raw 123450.
        if (storage == SQLITE_INTEGER)
            return Variant(Currency::FromUnits(sqlite3_column_int64(stmt, index)));
        if (storage == SQLITE_FLOAT)
            return Variant(
                Currency::FromRaw(std::llround(sqlite3_column_double(stmt, index) * 10000.0)));
        return byStorage();
    // This always yields text, and SQLite renders a number stored here as its text.
    case TRead::Text:
        return Variant(text());
    case TRead::DateTime:
        // Text in any form ParseDateTime accepts becomes a date-time. Text it rejects is handed
        // back unchanged as a string.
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
        // SQLite gives a null pointer for an empty blob, which with a zero length yields empty
        // bytes.
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, index));
        return Variant(TBytes(data, data + sqlite3_column_bytes(stmt, index)));
    }
    }
    // This is reached only for a value outside TRead.
    return byStorage();
}

} // namespace

// It is given a leased statement that has already been stepped once. hasRow says whether that step
// produced a row, which is the one DoFetch returns first.
class TSqliteCursor final : public TDbCursor {
public:
    TSqliteCursor(TSqliteDbClient& owner, TSqliteStatementCache::TLease stmt, bool hasRow,
                  String sql)
        : TDbCursor(owner), FOwner(owner), FStmt(std::move(stmt)), FHasRow(hasRow),
          FSql(std::move(sql)) {
        // Without a statement handle the cursor has no columns.
        const int count = FStmt.Handle() ? sqlite3_column_count(FStmt.Handle()) : 0;
        for (int i = 0; i < count; ++i) {
            const void* declared = sqlite3_column_decltype16(FStmt.Handle(), i);
            TColumnInfo info =
                DeclaredColumn(declared ? String(static_cast<const Char*>(declared)) : String());
            const void* name = sqlite3_column_name16(FStmt.Handle(), i);
            info.Column.Name = name ? String(static_cast<const Char*>(name)) : String();
            // Only the first row fixes the type. Read stays Auto, so later rows are still read by
            // their own storage class.
            if (info.Read == TRead::Auto && FHasRow)
                TypeFromValue(info, FStmt.Handle(), i);
            FInfo.push_back(info);
            FColumns.push_back(info.Column);
        }
        // An empty result closes at once, releasing the lease and reporting a row count of 0.
        if (!FHasRow)
            Close();
    }
    ~TSqliteCursor() override { CloseFromDestructor(); }
    [[nodiscard]] const std::vector<TDbColumn>& Columns() const override { return FColumns; }

protected:
    // The values are read before the step, because stepping replaces them. The step leaves FHasRow
    // telling whether another row follows. A failed step goes to the owner's Fail after the row
    // has already been filled and counted.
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
    // The row count is reported only while the lease still holds a statement.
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
    // This counts the rows handed out by DoFetch.
    int64_t FRows = 0;
};

std::unique_ptr<TDbCursor> dbdriver::NewSqliteCursor(TSqliteDbClient& owner,
                                                     TSqliteStatementCache::TLease stmt,
                                                     bool hasRow, String sql) {
    return std::make_unique<TSqliteCursor>(owner, std::move(stmt), hasRow, std::move(sql));
}

} // namespace tesvora
