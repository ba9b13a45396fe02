/*
 * Packs many rows of parameter values into column-wise ODBC arrays, so that one execution covers
 * every row. Build turns each marker's values into a fixed-width buffer with one length indicator
 * per row, using BindValue. Bind then points the statement at those buffers. Bind must follow a
 * successful Build, and the object must stay alive and unchanged until execution ends, because the
 * driver reads FColumns, FStatus and FProcessed through the pointers it was given.
 */
#include "db/driver/OdbcParamArrays.h"

#include <cstring>

#include "db/driver/ClientText.h"

namespace tesvora::odbc {

namespace {

// The bytes of a bound value and their length (a WCHAR text without its
// terminator).
std::pair<const void*, size_t> BoundBytes(const TBound& b) {
    // Text yields its characters without a terminator and binary its bytes. Fixed types yield
    // their member's storage, with the timestamp struct used for any other C type.
    if (b.CType == SQL_C_WCHAR)
        return {b.Text.data(), b.Text.size() * sizeof(Char)};
    if (b.CType == SQL_C_BINARY)
        return {b.Bytes.data(), b.Bytes.size()};
    switch (b.CType) {
    case SQL_C_BIT:
        return {&b.Bit, sizeof b.Bit};
    case SQL_C_SLONG:
        return {&b.Int, sizeof b.Int};
    case SQL_C_SBIGINT:
        return {&b.Int64, sizeof b.Int64};
    case SQL_C_DOUBLE:
        return {&b.Float, sizeof b.Float};
    default:
        return {&b.Stamp, sizeof b.Stamp};
    }
}

} // namespace

bool TParamArrays::Build(const std::vector<String>& names, const TDbStatementParams& params,
                         const std::vector<Variant>& values, size_t rows) {
    FColumns.clear();
    FRows = rows;
    for (const String& name : names) {
        // The lookup ignores case, and the last matching parameter wins. A marker with no matching
        // parameter fails the whole build.
        size_t index = params.size();
        for (size_t i = 0; i < params.size(); ++i)
            if (dbdriver::SameText(params[i].Name, name))
                index = i;
        if (index == params.size())
            return false;
        std::vector<std::unique_ptr<TBound>> bound;
        const TBound* shape = nullptr;
        for (size_t r = 0; r < rows; ++r) {
            // values is row-major: for three parameters, row 2 of parameter 1 is values[7].
            bound.push_back(BindValue(
                {params[index].Name, values[r * params.size() + index], params[index].Type}));
            const TBound& b = *bound.back();
            // NULL rows do not decide the column's type; the first non-NULL row does. A later row
            // of another C or SQL type fails the build.
            if (b.Indicator == SQL_NULL_DATA)
                continue;
            if (!shape)
                shape = &b;
            else if (b.CType != shape->CType || b.SqlType != shape->SqlType)
                return false; // mixed kinds: bound row by row
        }
        TColumn c;
        // An all-NULL column takes its types from row 0, so rows must be at least one.
        const TBound& model = shape ? *shape : *bound.front();
        c.CType = model.CType;
        c.SqlType = model.SqlType;
        c.Digits = model.Digits;
        c.Size = 1;
        // Width is the longest non-NULL value in bytes. For example, the texts 'ab' and 'abcd'
        // give 8, plus 2 for the terminator, so 10 bytes per row. The zeroed Data keeps shorter
        // values terminated.
        for (const auto& b : bound) {
            c.Size = std::max(c.Size, b->Size);
            if (b->Indicator != SQL_NULL_DATA)
                c.Width = std::max(c.Width, BoundBytes(*b).second);
        }
        if (c.CType == SQL_C_WCHAR)
            c.Width += sizeof(Char);
        c.Width = std::max<size_t>(c.Width, 1);
        c.Data.assign(c.Width * rows, 0);
        c.Indicators.assign(rows, 0);
        for (size_t r = 0; r < rows; ++r) {
            const TBound& b = *bound[r];
            if (b.Indicator == SQL_NULL_DATA) {
                c.Indicators[r] = SQL_NULL_DATA;
                continue;
            }
            const auto [data, length] = BoundBytes(b);
            std::memcpy(c.Data.data() + c.Width * r, data, length);
            // Text and binary rows carry their byte length. Fixed types use 0, which is not read
            // as a length.
            c.Indicators[r] =
                (c.CType == SQL_C_WCHAR || c.CType == SQL_C_BINARY) ? SQLLEN(length) : 0;
        }
        FColumns.push_back(std::move(c));
    }
    return true;
}

// With column-wise binding, row i of a parameter sits at Data plus i times Width, and Width is
// passed as the buffer length. FStatus has one entry per row for the driver's results.
bool TParamArrays::Bind(SQLHSTMT stmt) {
    FStatus.assign(FRows, 0);
    if (!Ok(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                           reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_PARAM_BIND_BY_COLUMN)), 0)) ||
        !Ok(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(FRows), 0)) ||
        !Ok(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, FStatus.data(), 0)) ||
        !Ok(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &FProcessed, 0)))
        return false;
    for (size_t i = 0; i < FColumns.size(); ++i) {
        TColumn& c = FColumns[i];
        if (!Ok(SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, c.CType, c.SqlType,
                                 c.Size, c.Digits, c.Data.data(), SQLLEN(c.Width),
                                 c.Indicators.data())))
            return false;
    }
    return true;
}

} // namespace tesvora::odbc
