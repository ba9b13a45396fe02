// Parameter arrays for the ODBC driver: one statement run for many rows of
// values with a single SQLExecDirect (SQL_ATTR_PARAMSET_SIZE), the values of
// each parameter bound column-wise.
#pragma once

#include "db/driver/OdbcSupport.h"

namespace tesvora::odbc {

class TParamArrays {
public:
    // The arrays for the markers `names` (in marker order) of one statement,
    // from `params` (names and types) and `values` (row after row). False
    // when a parameter's values do not share one C type (bind row by row
    // then) or a parameter is missing.
    bool Build(const std::vector<String>& names, const TDbStatementParams& params,
               const std::vector<Variant>& values, size_t rows);
    // Binds the arrays and the row count on `stmt`; false when the driver
    // refuses.
    bool Bind(SQLHSTMT stmt);

private:
    struct TColumn {
        SQLSMALLINT CType = SQL_C_WCHAR;
        SQLSMALLINT SqlType = SQL_WVARCHAR;
        SQLULEN Size = 1;
        SQLSMALLINT Digits = 0;
        size_t Width = 0;
        std::vector<unsigned char> Data;
        std::vector<SQLLEN> Indicators;
    };
    std::vector<TColumn> FColumns;
    size_t FRows = 0;
    SQLULEN FProcessed = 0;
    std::vector<SQLUSMALLINT> FStatus;
};

} // namespace tesvora::odbc
