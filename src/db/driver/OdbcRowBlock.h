// Block fetching for the ODBC driver's cursors: the columns are bound to
// arrays and each SQLFetch brings a block of rows (a row array), instead of
// one SQLFetch and one SQLGetData per column and row.
//
// Used when every column has a fixed-size C form (numbers, dates, texts up
// to kMaxChars characters) and the driver can read a column of a row of
// the block with SQLGetData after SQLSetPos (SQL_GD_BLOCK): a text longer
// than its column's declared size (some drivers declare a default size for
// texts of unknown length) is read again that way, whole.
#pragma once

#include "db/driver/OdbcSupport.h"

namespace tesvora::odbc {

enum class TBlockKind { Text, Int, Int64, Bit, Double, Decimal, Date, Time, Stamp };

struct TBlockColumn {
    TBlockKind Kind = TBlockKind::Text;
    size_t Chars = 0; // Text: the column's declared size in characters
};

class TRowBlock {
public:
    static constexpr SQLULEN kRows = 256;
    static constexpr size_t kMaxChars = 4000;

    // Whether `columns` can be fetched in blocks on the connection's driver.
    static bool Suits(SQLHDBC dbc, const std::vector<TBlockColumn>& columns);
    // Binds the arrays; false (and nothing bound) when the driver refuses.
    bool Bind(SQLHSTMT stmt, const std::vector<TBlockColumn>& columns);
    // The next block; SQL_NO_DATA at the end.
    SQLRETURN FetchBlock(SQLHSTMT stmt);
    [[nodiscard]] bool HasRow() const { return FNext < FFetched; }
    // The 1-based row of the block that Read gives next (for SQLSetPos).
    [[nodiscard]] SQLUSMALLINT NextRowNumber() const { return SQLUSMALLINT(FNext + 1); }
    // The value of column `index` (0-based) of the next row; `whole` is
    // false when a text did not fit (read it with SQLGetData instead).
    [[nodiscard]] Variant Value(size_t index, bool& whole) const;
    void Advance() { ++FNext; }

private:
    struct TArray {
        TBlockColumn Column;
        SQLSMALLINT CType = 0;
        size_t Width = 0; // bytes per row
        std::vector<unsigned char> Data;
        std::vector<SQLLEN> Indicators;
    };
    std::vector<TArray> FArrays;
    SQLULEN FFetched = 0;
    SQLULEN FNext = 0;
};

} // namespace tesvora::odbc
