/*
 * Reads a query's rows in blocks of kRows through column-wise bound arrays, one array of values
 * and one of length indicators per column. Suits first checks that every column has a fixed-size C
 * form and that the driver allows SQLGetData on bound columns and on rows of a block. Bind then
 * sets the statement's row-array attributes and binds the arrays. After that, each FetchBlock is
 * followed by a loop of HasRow, Value and Advance. The driver writes the block's row count into
 * FFetched through the pointer that Bind registers, so the object must not move after Bind.
 */
#include "db/driver/OdbcRowBlock.h"

#include <cstring>
#include <tuple>

namespace tesvora::odbc {

namespace {

// The C type and the bytes per row of a column's array.
std::pair<SQLSMALLINT, size_t> BlockShape(const TBlockColumn& c) {
    switch (c.Kind) {
    case TBlockKind::Text:
        // One extra character holds the driver's terminator: Chars 10 with a 2-byte Char gives 22
        // bytes per row.
        return {SQL_C_WCHAR, (c.Chars + 1) * sizeof(Char)};
    case TBlockKind::Decimal:
        // Decimals come as text so that DecimalValue can keep them exact; 64 characters include
        // the terminator.
        return {SQL_C_WCHAR, 64 * sizeof(Char)};
    case TBlockKind::Int:
        return {SQL_C_SLONG, sizeof(SQLINTEGER)};
    case TBlockKind::Int64:
        return {SQL_C_SBIGINT, sizeof(SQLBIGINT)};
    case TBlockKind::Bit:
        return {SQL_C_BIT, sizeof(unsigned char)};
    case TBlockKind::Double:
        return {SQL_C_DOUBLE, sizeof(double)};
    case TBlockKind::Date:
        return {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT)};
    case TBlockKind::Time:
        return {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)};
    case TBlockKind::Stamp:
        return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    }
    return {SQL_C_WCHAR, 0};
}

} // namespace

bool TRowBlock::Suits(SQLHDBC dbc, const std::vector<TBlockColumn>& columns) {
    if (columns.empty())
        return false;
    // A text column needs a declared size from 1 to kMaxChars, so that its array has a fixed
    // width.
    for (const TBlockColumn& c : columns)
        if (c.Kind == TBlockKind::Text && (c.Chars == 0 || c.Chars > kMaxChars))
            return false;
    SQLUINTEGER extensions = 0;
    // SQL_GD_BOUND lets SQLGetData read a column while other columns stay bound, and SQL_GD_BLOCK
    // lets it read a row of a block; an overlong text needs both. A failed SQLGetInfo gives false.
    return Ok(SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)) &&
           (extensions & SQL_GD_BLOCK) && (extensions & SQL_GD_BOUND);
}

bool TRowBlock::Bind(SQLHSTMT stmt, const std::vector<TBlockColumn>& columns) {
    FArrays.clear();
    if (!Ok(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                           reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0)) ||
        !Ok(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows),
                           0)) ||
        !Ok(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &FFetched, 0)))
        return false;
    FArrays.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        TArray& a = FArrays[i];
        a.Column = columns[i];
        std::tie(a.CType, a.Width) = BlockShape(columns[i]);
        // Row r of this column starts at byte Width * r of Data.
        a.Data.assign(a.Width * kRows, 0);
        a.Indicators.assign(kRows, 0);
        if (!Ok(SQLBindCol(stmt, SQLUSMALLINT(i + 1), a.CType, a.Data.data(), SQLLEN(a.Width),
                           a.Indicators.data()))) {
            // Undoes every earlier binding and restores single-row fetching, so the statement can
            // still be read row by row.
            SQLFreeStmt(stmt, SQL_UNBIND);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)),
                           0);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            FArrays.clear();
            return false;
        }
    }
    return true;
}

SQLRETURN TRowBlock::FetchBlock(SQLHSTMT stmt) {
    // Reset first, so HasRow stays false unless the driver reports fetched rows.
    FFetched = 0;
    FNext = 0;
    return SQLFetch(stmt);
}

Variant TRowBlock::Value(size_t index, bool& whole) const {
    const TArray& a = FArrays[index];
    // Requires HasRow() and an index below the bound column count.
    const SQLLEN ind = a.Indicators[FNext];
    whole = true;
    if (ind == SQL_NULL_DATA)
        return Variant::Null();
    const unsigned char* at = a.Data.data() + a.Width * FNext;
    switch (a.Column.Kind) {
    case TBlockKind::Text:
    case TBlockKind::Decimal: {
        // The width minus the terminator: 22 bytes with a 2-byte Char give 10 characters.
        const size_t capacity = a.Width / sizeof(Char) - 1;
        // The indicator is the full length in bytes; 30 bytes are 15 characters, which exceed a
        // capacity of 10, so the caller re-reads the value with SQLSetPos on NextRowNumber and
        // SQLGetData.
        if (ind == SQL_NO_TOTAL || size_t(ind) / sizeof(Char) > capacity) {
            whole = false;
            return Variant::Null();
        }
        // The length comes from the indicator, not from the terminator.
        String text(reinterpret_cast<const Char*>(at), size_t(ind) / sizeof(Char));
        if (a.Column.Kind == TBlockKind::Decimal)
            return DecimalValue(text);
        return Variant(std::move(text));
    }
    case TBlockKind::Int: {
        SQLINTEGER v = 0;
        std::memcpy(&v, at, sizeof v);
        return Variant(int32_t(v));
    }
    case TBlockKind::Int64: {
        SQLBIGINT v = 0;
        std::memcpy(&v, at, sizeof v);
        return Variant(int64_t(v));
    }
    case TBlockKind::Bit:
        return Variant(*at != 0);
    case TBlockKind::Double: {
        double v = 0;
        std::memcpy(&v, at, sizeof v);
        return Variant(v);
    }
    case TBlockKind::Date: {
        SQL_DATE_STRUCT v{};
        std::memcpy(&v, at, sizeof v);
        return Variant::FromDateTime(EncodeDate(v.year, v.month, v.day));
    }
    case TBlockKind::Time: {
        SQL_TIME_STRUCT v{};
        std::memcpy(&v, at, sizeof v);
        return Variant::FromDateTime(EncodeTime(v.hour, v.minute, v.second, 0));
    }
    case TBlockKind::Stamp: {
        SQL_TIMESTAMP_STRUCT v{};
        std::memcpy(&v, at, sizeof v);
        return Variant::FromDateTime(EncodeDateTime(
            {v.year, v.month, v.day},
            {v.hour, v.minute, v.second, int(std::min<SQLUINTEGER>(v.fraction / 1000000u, 999))}));
    }
    }
    return Variant::Null();
}

} // namespace tesvora::odbc
