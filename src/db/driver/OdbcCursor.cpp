// Result reading of the ODBC driver: the description of a result's columns
// and the cursor that fetches its rows, in blocks where the columns allow
// it and column by column otherwise.

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

#include "db/driver/ClientText.h"
#include "db/driver/OdbcConnection.h"
#include "util/DateTime.h"

namespace tesvora::odbc {

using dbdriver::SameText;

namespace {

// The type name is read into a 128-unit buffer. The driver reports the length in bytes, so it is
// divided by sizeof(Char) and clamped to the buffer, which truncates longer names. A failed call
// gives an empty name, which matches neither "money" nor "bool".
String ColumnTypeName(SQLHSTMT stmt, SQLUSMALLINT index) {
    String name(128, u'\0');
    SQLSMALLINT length = 0;
    if (!Ok(SQLColAttributeW(stmt, index, SQL_DESC_TYPE_NAME, Wide(name),
                             SQLSMALLINT(name.size() * sizeof(Char)), &length, nullptr)))
        return {};
    name.resize(
        std::min<size_t>(size_t(std::max<SQLSMALLINT>(length, 0)) / sizeof(Char), name.size()));
    return name;
}

TColumnInfo DescribeColumn(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits,
                           StringView typeName, bool postgres) {
    TColumnInfo info;
    TDbColumn& c = info.Column;
    // A size beyond int32 becomes 0, which the cases below treat as unbounded. For example, a
    // SQL_VARCHAR of size 2147483648 becomes Memo, not String.
    c.Size = size > SQLULEN(std::numeric_limits<int32_t>::max()) ? 0 : int32_t(size);
    auto set = [&](TDbDataType type, TRead read) {
        c.Type = type;
        info.Read = read;
    };
    // PostgreSQL: booleans whatever the driver's "bools as char" option,
    // and the hotel schema's money columns (numeric(19,4)) as money.
    if (postgres && SameText(typeName, u"bool")) {
        set(TDbDataType::Boolean, TRead::Bit);
        return info;
    }
    // Only PostgreSQL numerics of exactly precision 19 and scale 4 become Currency. A
    // numeric(18,4) falls through to the switch and becomes Decimal.
    if (postgres && (sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL) && size == 19 &&
        digits == 4) {
        c.Precision = 19;
        c.Scale = 4;
        set(TDbDataType::Currency, TRead::Decimal);
        return info;
    }
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
        set(c.Size == 0 ? TDbDataType::Memo : TDbDataType::String, TRead::Text);
        break;
    case SQL_LONGVARCHAR:
        set(TDbDataType::Memo, TRead::Text);
        break;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        set(c.Size == 0 ? TDbDataType::WideMemo : TDbDataType::WideString, TRead::Text);
        break;
    case SQL_WLONGVARCHAR:
        set(TDbDataType::WideMemo, TRead::Text);
        break;
    case SQL_BIT:
        set(TDbDataType::Boolean, TRead::Bit);
        break;
    case SQL_TINYINT:
        set(TDbDataType::Byte, TRead::Int);
        break;
    case SQL_SMALLINT:
        set(TDbDataType::Smallint, TRead::Int);
        break;
    case SQL_INTEGER:
        set(TDbDataType::Integer, TRead::Int);
        break;
    case SQL_BIGINT:
        set(TDbDataType::Largeint, TRead::Int64);
        break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        set(TDbDataType::Float, TRead::Double);
        break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        c.Precision = int16_t(size);
        c.Scale = digits;
        if (SameText(typeName, u"money") || SameText(typeName, u"smallmoney"))
            set(TDbDataType::Currency, TRead::Decimal);
        else
            set(TDbDataType::Decimal, TRead::Decimal);
        break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        set(TDbDataType::Date, TRead::Date);
        break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case -154: // SQL Server time(n)
        set(TDbDataType::Time, TRead::Time);
        break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case -155: // SQL Server datetimeoffset: the local part
        c.Scale = digits;
        set(TDbDataType::DateTime, TRead::Stamp);
        break;
    case SQL_BINARY:
        set(TDbDataType::Bytes, TRead::Binary);
        break;
    case SQL_VARBINARY:
        set(c.Size == 0 ? TDbDataType::Blob : TDbDataType::VarBytes, TRead::Binary);
        break;
    case SQL_LONGVARBINARY:
        set(TDbDataType::Blob, TRead::Binary);
        break;
    case SQL_GUID:
        set(TDbDataType::Guid, TRead::Text);
        break;
    default:
        set(TDbDataType::Unknown, TRead::Text);
        break;
    }
    return info;
}
} // namespace

// Results without columns, such as row counts, are skipped with SQLMoreResults until a result with
// columns appears or the results run out. When they run out, rc is SQL_NO_DATA, the loop below
// describes nothing, and the cursor starts closed.
std::unique_ptr<TDbCursor> TOdbcDbClient::CursorOf(TStatement st, StringView sql) {
    SQLRETURN rc = st.Result;
    SQLSMALLINT count = 0;
    // Leading row counts (SET NOCOUNT OFF) come before the first result set.
    while (rc != SQL_NO_DATA) {
        if (!Ok(SQLNumResultCols(st.Handle.Get(), &count)))
            Fail(st.Handle, u"The statement failed", sql);
        if (count > 0)
            break;
        rc = SQLMoreResults(st.Handle.Get());
        if (!Ok(rc) && rc != SQL_NO_DATA)
            Fail(st.Handle, u"The statement failed", sql);
    }
    std::vector<TColumnInfo> columns;
    for (SQLSMALLINT i = 1; rc != SQL_NO_DATA && i <= count; ++i) {
        String name(256, u'\0');
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        if (!Ok(SQLDescribeColW(st.Handle.Get(), SQLUSMALLINT(i), Wide(name),
                                SQLSMALLINT(name.size()), &nameLength, &sqlType, &size, &digits,
                                &nullable)))
            Fail(st.Handle, u"Cannot describe the result", sql);
        // SQLDescribeColW reports the name length in characters. It is clamped to the 256-unit
        // buffer, so longer names are cut off.
        name.resize(std::min<size_t>(size_t(std::max<SQLSMALLINT>(nameLength, 0)), name.size()));
        TColumnInfo info = DescribeColumn(
            sqlType, size, digits, ColumnTypeName(st.Handle.Get(), SQLUSMALLINT(i)), FPostgres);
        // On PostgreSQL the name is passed through the session's ColumnName before it is stored.
        // Other servers keep the driver's name.
        info.Column.Name = FPostgres ? FPg.ColumnName(name) : name;
        info.Column.Nullable = nullable != SQL_NO_NULLS;
        columns.push_back(std::move(info));
    }
    return std::make_unique<TOdbcCursor>(*this, std::move(st), std::move(columns));
}
// ---------------------------------------------------------------------------
// Cursor

TOdbcCursor::TOdbcCursor(TOdbcDbClient& owner, TStatement statement,
                         std::vector<TColumnInfo> columns)
    : TDbCursor(owner), FOwner(owner), FStatement(std::move(statement)), FInfo(std::move(columns)) {
    for (const TColumnInfo& info : FInfo)
        FColumns.push_back(info.Column);
    // With no columns there is nothing to fetch, so the cursor closes at once.
    if (FInfo.empty())
        Close();
    else
        StartBlocks();
}

// Block fetching is used only when every column has a fixed-size block kind. A single Memo,
// WideMemo or binary column returns early with FBlocked still false, and then every row is read
// column by column. A negative declared size is bound as 0.
void TOdbcCursor::StartBlocks() {
    std::vector<odbc::TBlockColumn> columns;
    for (const TColumnInfo& info : FInfo) {
        const auto kind = [&]() -> std::optional<odbc::TBlockKind> {
            using odbc::TBlockKind;
            switch (info.Read) {
            case TRead::Text:
                if (info.Column.Type == TDbDataType::Memo ||
                    info.Column.Type == TDbDataType::WideMemo)
                    return std::nullopt;
                return TBlockKind::Text;
            case TRead::Int:
                return TBlockKind::Int;
            case TRead::Int64:
                return TBlockKind::Int64;
            case TRead::Bit:
                return TBlockKind::Bit;
            case TRead::Double:
                return TBlockKind::Double;
            case TRead::Decimal:
                return TBlockKind::Decimal;
            case TRead::Date:
                return TBlockKind::Date;
            case TRead::Time:
                return TBlockKind::Time;
            case TRead::Stamp:
                return TBlockKind::Stamp;
            case TRead::Binary:
                return std::nullopt;
            }
            return std::nullopt;
        }();
        if (!kind)
            return;
        columns.push_back({*kind, size_t(std::max<int32_t>(info.Column.Size, 0))});
    }
    // Suits is tested before Bind. FBlocked turns true only when both accept the columns,
    // otherwise DoFetch falls back to SQLFetch.
    FBlocked = odbc::TRowBlock::Suits(FOwner.Dbc(), columns) &&
               FBlock.Bind(FStatement.Handle.Get(), columns);
}

bool TOdbcCursor::FetchFromBlock(TDbRow& row) {
    // A new block is fetched only when the rows of the current block are used up. SQL_NO_DATA, or
    // a successful fetch that yields no row, ends the result.
    if (!FBlock.HasRow()) {
        const SQLRETURN rc = FBlock.FetchBlock(FStatement.Handle.Get());
        if (rc == SQL_NO_DATA)
            return false;
        if (!Ok(rc))
            FOwner.Fail(FStatement.Handle, u"Fetching rows failed", {});
        if (!FBlock.HasRow())
            return false;
    }
    row.resize(FInfo.size());
    for (size_t i = 0; i < FInfo.size(); ++i) {
        bool whole = true;
        row[i] = FBlock.Value(i, whole);
        // When a value is longer than its bound buffer, the statement is positioned on that row of
        // the block with SQLSetPos. The column is then read again in full with SQLGetData.
        if (whole)
            continue;
        // Longer than the column's declared size: read whole from the row.
        if (!Ok(SQLSetPos(FStatement.Handle.Get(), FBlock.NextRowNumber(), SQL_POSITION,
                          SQL_LOCK_NO_CHANGE)))
            FOwner.Fail(FStatement.Handle, u"Positioning on a fetched row failed", {});
        row[i] = ReadValue(SQLUSMALLINT(i + 1), FInfo[i]);
    }
    // The block moves to its next row only after all columns are taken, so NextRowNumber above
    // points at the row being read.
    FBlock.Advance();
    return true;
}

bool TOdbcCursor::DoFetch(TDbRow& row) {
    if (FBlocked)
        return FetchFromBlock(row);
    const SQLRETURN rc = SQLFetch(FStatement.Handle.Get());
    if (rc == SQL_NO_DATA)
        return false;
    if (!Ok(rc))
        FOwner.Fail(FStatement.Handle, u"Fetching a row failed", {});
    // Columns are read in order 1..n with SQLGetData after each SQLFetch.
    row.resize(FInfo.size());
    for (size_t i = 0; i < FInfo.size(); ++i)
        row[i] = ReadValue(SQLUSMALLINT(i + 1), FInfo[i]);
    return true;
}

// A failed call raises through Fail, which never returns. The result is false only when the column
// is NULL.
bool TOdbcCursor::GetData(SQLUSMALLINT index, SQLSMALLINT cType, void* buffer, SQLLEN size,
                          SQLLEN* ind) {
    const SQLRETURN rc = SQLGetData(FStatement.Handle.Get(), index, cType, buffer, size, ind);
    if (!Ok(rc))
        FOwner.Fail(FStatement.Handle, u"Reading column " + IntText(index) + u" failed", {});
    return *ind != SQL_NULL_DATA;
}

// A long column read in pieces into `out`: each SQLGetData answers how many
// bytes were left (or SQL_NO_TOTAL); a text piece ends with a terminator.
// False for NULL.
template <class TUnit, class TOut>
bool TOdbcCursor::ReadPieces(SQLUSMALLINT index, SQLSMALLINT cType, TOut& out) {
    TUnit buffer[8192 / sizeof(TUnit)];
    // For wide text, one unit is held back for the terminator the driver writes. Binary data uses
    // the whole buffer.
    const size_t capacity = std::size(buffer) - (cType == SQL_C_WCHAR ? 1 : 0);
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc =
            SQLGetData(FStatement.Handle.Get(), index, cType, buffer, sizeof buffer, &ind);
        // SQL_NO_DATA on a later call means the rest was already taken, so the value read so far
        // is complete.
        if (rc == SQL_NO_DATA)
            return true;
        if (!Ok(rc))
            FOwner.Fail(FStatement.Handle, u"Reading column " + IntText(index) + u" failed", {});
        if (ind == SQL_NULL_DATA)
            return false;
        // ind is the size still left before this call. When it is unknown or larger than the
        // capacity, the buffer is full and another call follows. For example, a 20000-byte binary
        // column appends 8192, then 8192 more (11808 left), then the last 3616 bytes and stops.
        const bool partial = ind == SQL_NO_TOTAL || size_t(ind) / sizeof(TUnit) > capacity;
        out.insert(out.end(), buffer, buffer + (partial ? capacity : size_t(ind) / sizeof(TUnit)));
        if (!partial)
            return true;
    }
}

Variant TOdbcCursor::ReadText(SQLUSMALLINT index) {
    String text;
    return ReadPieces<Char>(index, SQL_C_WCHAR, text) ? Variant(std::move(text)) : Variant::Null();
}

Variant TOdbcCursor::ReadBinary(SQLUSMALLINT index) {
    TBytes bytes;
    return ReadPieces<uint8_t>(index, SQL_C_BINARY, bytes) ? Variant(std::move(bytes))
                                                           : Variant::Null();
}

Variant TOdbcCursor::ReadValue(SQLUSMALLINT index, const TColumnInfo& info) {
    SQLLEN ind = 0;
    switch (info.Read) {
    case TRead::Text:
        return ReadText(index);
    case TRead::Binary:
        return ReadBinary(index);
    case TRead::Int: {
        SQLINTEGER v = 0;
        return GetData(index, SQL_C_SLONG, &v, sizeof v, &ind) ? Variant(int32_t(v))
                                                               : Variant::Null();
    }
    case TRead::Int64: {
        SQLBIGINT v = 0;
        return GetData(index, SQL_C_SBIGINT, &v, sizeof v, &ind) ? Variant(int64_t(v))
                                                                 : Variant::Null();
    }
    case TRead::Bit: {
        unsigned char v = 0;
        return GetData(index, SQL_C_BIT, &v, sizeof v, &ind) ? Variant(v != 0) : Variant::Null();
    }
    case TRead::Double: {
        double v = 0;
        return GetData(index, SQL_C_DOUBLE, &v, sizeof v, &ind) ? Variant(v) : Variant::Null();
    }
    case TRead::Decimal: {
        // Decimals are read as text and converted by DecimalValue, so no binary floating point is
        // involved. A NULL is returned as it is.
        Variant text = ReadText(index);
        return text.IsNull() ? text : DecimalValue(text.AsString());
    }
    case TRead::Date: {
        SQL_DATE_STRUCT v{};
        if (!GetData(index, SQL_C_TYPE_DATE, &v, sizeof v, &ind))
            return Variant::Null();
        return Variant::FromDateTime(EncodeDate(v.year, v.month, v.day));
    }
    case TRead::Time: {
        SQL_TIME_STRUCT v{};
        if (!GetData(index, SQL_C_TYPE_TIME, &v, sizeof v, &ind))
            return Variant::Null();
        // SQL_TIME_STRUCT has no fraction, so milliseconds are always 0.
        return Variant::FromDateTime(EncodeTime(v.hour, v.minute, v.second, 0));
    }
    case TRead::Stamp: {
        SQL_TIMESTAMP_STRUCT v{};
        if (!GetData(index, SQL_C_TYPE_TIMESTAMP, &v, sizeof v, &ind))
            return Variant::Null();
        // The fraction is given in nanoseconds and is turned into milliseconds, capped at 999. For
        // example, 123456789 ns becomes 123 ms.
        return Variant::FromDateTime(EncodeDateTime(
            {v.year, v.month, v.day},
            {v.hour, v.minute, v.second, int(std::min<SQLUINTEGER>(v.fraction / 1000000u, 999))}));
    }
    }
    // Reached only for a read kind outside the enum.
    return Variant::Null();
}
} // namespace tesvora::odbc
