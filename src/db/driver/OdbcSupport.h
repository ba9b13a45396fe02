// The ODBC pieces that the driver's statements and its procedure calls
// share: return-code test, wide-text access, diagnostics, handles and the
// binding of parameter values. Internal to the ODBC driver's files: it
// includes the ODBC headers, which nothing else of the framework sees.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/driver/DbClient.h"
#include "util/Currency.h"
#include "util/DateTime.h"

namespace tesvora::odbc {

inline bool Ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

inline SQLWCHAR* Wide(String& text) {
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

inline std::vector<TDbDiagnostic> ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::vector<TDbDiagnostic> records;
    if (!handle)
        return records;
    for (SQLSMALLINT record = 1; record < 100; ++record) {
        String state(6, u'\0');
        String text(1024, u'\0');
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, handle, record, Wide(state), &native, Wide(text),
                                      SQLSMALLINT(text.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(text.size())) {
            text.assign(size_t(length) + 1, u'\0');
            rc = SQLGetDiagRecW(type, handle, record, Wide(state), &native, Wide(text),
                                SQLSMALLINT(text.size()), &length);
        }
        if (!Ok(rc))
            break;
        state.resize(std::char_traits<Char>::length(state.c_str()));
        text.resize(std::min<size_t>(size_t(std::max<SQLSMALLINT>(length, 0)), text.size()));
        records.push_back({state, int32_t(native), text});
    }
    return records;
}

// One ODBC handle, freed with its owner.
class THandle {
public:
    THandle() = default;
    THandle(SQLSMALLINT type, SQLHANDLE parent, SQLSMALLINT parentType) : FType(type) {
        if (!Ok(SQLAllocHandle(type, parent, &FHandle))) {
            FHandle = nullptr;
            throw EDbClientError(TDbErrorKind::Usage, u"Cannot allocate an ODBC handle",
                                 ReadDiagnostics(parentType, parent));
        }
    }
    ~THandle() { Reset(); }
    THandle(THandle&& other) noexcept : FType(other.FType), FHandle(other.FHandle) {
        other.FHandle = nullptr;
    }
    THandle& operator=(THandle&& other) noexcept {
        if (this != &other) {
            Reset();
            FType = other.FType;
            FHandle = other.FHandle;
            other.FHandle = nullptr;
        }
        return *this;
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;

    void Reset() noexcept {
        if (FHandle)
            SQLFreeHandle(FType, FHandle);
        FHandle = nullptr;
    }
    [[nodiscard]] SQLHANDLE Get() const { return FHandle; }
    [[nodiscard]] SQLSMALLINT Type() const { return FType; }
    [[nodiscard]] std::vector<TDbDiagnostic> Diagnostics() const {
        return ReadDiagnostics(FType, FHandle);
    }

private:
    SQLSMALLINT FType = SQL_HANDLE_ENV;
    SQLHANDLE FHandle = nullptr;
};

// A bound parameter's value; its address is handed to the driver, so the
// object never moves while the statement lives.
struct TBound {
    SQLSMALLINT CType = SQL_C_WCHAR;
    SQLSMALLINT SqlType = SQL_WVARCHAR;
    SQLULEN Size = 1;
    SQLSMALLINT Digits = 0;
    String Text;
    int32_t Int = 0;
    int64_t Int64 = 0;
    double Float = 0;
    unsigned char Bit = 0;
    SQL_TIMESTAMP_STRUCT Stamp{};
    TBytes Bytes;
    SQLLEN Indicator = 0;
    SQLPOINTER Pointer = nullptr;
    SQLLEN BufferLength = 0;
};

struct TStatement {
    THandle Handle;
    std::vector<std::unique_ptr<TBound>> Bound;
    SQLRETURN Result = SQL_SUCCESS;
};

inline SQLSMALLINT SqlTypeFor(TDbDataType type) {
    switch (type) {
    case TDbDataType::String:
        return SQL_VARCHAR;
    case TDbDataType::Memo:
        return SQL_LONGVARCHAR;
    case TDbDataType::WideMemo:
        return SQL_WLONGVARCHAR;
    case TDbDataType::Boolean:
        return SQL_BIT;
    case TDbDataType::Byte:
        return SQL_TINYINT;
    case TDbDataType::Smallint:
        return SQL_SMALLINT;
    case TDbDataType::Integer:
        return SQL_INTEGER;
    case TDbDataType::Largeint:
        return SQL_BIGINT;
    case TDbDataType::Float:
        return SQL_DOUBLE;
    case TDbDataType::Currency:
    case TDbDataType::Decimal:
        return SQL_DECIMAL;
    case TDbDataType::Date:
        return SQL_TYPE_DATE;
    case TDbDataType::Time:
        return SQL_TYPE_TIME;
    case TDbDataType::DateTime:
        return SQL_TYPE_TIMESTAMP;
    case TDbDataType::Bytes:
    case TDbDataType::VarBytes:
        return SQL_VARBINARY;
    case TDbDataType::Blob:
        return SQL_LONGVARBINARY;
    case TDbDataType::Guid:
        return SQL_GUID;
    default:
        return SQL_WVARCHAR;
    }
}

inline std::unique_ptr<TBound> BindValue(const TDbStatementParam& param) {
    auto b = std::make_unique<TBound>();
    const Variant& v = param.Value;
    switch (v.Type()) {
    case TVarType::Unassigned:
        throw EDbClientError(TDbErrorKind::Usage,
                             u"The parameter '" + param.Name + u"' has no value");
    case TVarType::Null:
        b->SqlType = SqlTypeFor(param.Type);
        b->Indicator = SQL_NULL_DATA;
        if (b->SqlType == SQL_DECIMAL)
            b->Size = 19, b->Digits = 4;
        break;
    case TVarType::Boolean:
        b->CType = SQL_C_BIT, b->SqlType = SQL_BIT;
        b->Bit = v.AsBoolean() ? 1 : 0;
        b->Pointer = &b->Bit;
        break;
    case TVarType::Integer:
        b->CType = SQL_C_SLONG, b->SqlType = SQL_INTEGER;
        b->Int = v.AsInteger();
        b->Pointer = &b->Int;
        break;
    case TVarType::Int64:
        b->CType = SQL_C_SBIGINT, b->SqlType = SQL_BIGINT;
        b->Int64 = v.AsInt64();
        b->Pointer = &b->Int64;
        break;
    case TVarType::Double:
        b->CType = SQL_C_DOUBLE, b->SqlType = SQL_DOUBLE, b->Size = 15;
        b->Float = v.AsFloat();
        b->Pointer = &b->Float;
        break;
    case TVarType::Currency:
        // Exact: the decimal text, never a binary fraction.
        b->SqlType = SQL_DECIMAL, b->Size = 19, b->Digits = 4;
        b->Text = v.AsCurrency().ToFixed(4, u'.');
        break;
    case TVarType::DateTime: {
        const TDateTime value = v.AsDateTime();
        const TDateParts d = DecodeDate(value);
        const TTimeParts t = DecodeTime(value);
        b->CType = SQL_C_TYPE_TIMESTAMP, b->SqlType = SQL_TYPE_TIMESTAMP, b->Size = 23,
        b->Digits = 3;
        b->Stamp.year = SQLSMALLINT(d.Year);
        b->Stamp.month = SQLUSMALLINT(d.Month);
        b->Stamp.day = SQLUSMALLINT(d.Day);
        b->Stamp.hour = SQLUSMALLINT(t.Hour);
        b->Stamp.minute = SQLUSMALLINT(t.Minute);
        b->Stamp.second = SQLUSMALLINT(t.Second);
        b->Stamp.fraction = SQLUINTEGER(t.MilliSecond) * 1000000u;
        b->Pointer = &b->Stamp;
        break;
    }
    case TVarType::String: {
        b->Text = v.AsString();
        const bool narrow = param.Type == TDbDataType::String || param.Type == TDbDataType::Memo;
        const bool isLong = b->Text.size() > (narrow ? 8000u : 4000u);
        b->SqlType = narrow ? (isLong ? SQL_LONGVARCHAR : SQL_VARCHAR)
                            : (isLong ? SQL_WLONGVARCHAR : SQL_WVARCHAR);
        break;
    }
    case TVarType::Bytes:
        b->CType = SQL_C_BINARY;
        b->Bytes = v.AsBytes();
        b->SqlType = b->Bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
        b->Size = std::max<SQLULEN>(b->Bytes.size(), 1);
        b->Pointer = b->Bytes.data();
        b->BufferLength = SQLLEN(b->Bytes.size());
        b->Indicator = SQLLEN(b->Bytes.size());
        break;
    }
    if (b->CType == SQL_C_WCHAR && b->Indicator != SQL_NULL_DATA) {
        b->Size = std::max<SQLULEN>(b->Text.size(), b->Size);
        b->Pointer = Wide(b->Text);
        b->BufferLength = SQLLEN(b->Text.size() * sizeof(Char));
        b->Indicator = b->BufferLength;
    }
    return b;
}

// Exact decimal text: a Currency when it has at most four places (after
// trailing zeros) and fits, otherwise the nearest double (or the text itself
// when it is no number).
inline Variant DecimalValue(const String& text) {
    std::string narrow = ToUtf8(text);
    std::replace(narrow.begin(), narrow.end(), ',', '.');
    if (narrow.find_first_of("eE") == std::string::npos) {
        std::string exact = narrow;
        if (exact.find('.') != std::string::npos) {
            while (exact.back() == '0')
                exact.pop_back();
            if (exact.back() == '.')
                exact.pop_back();
        }
        try {
            return Variant(Currency::Parse(exact));
        } catch (const std::exception&) {
            // More than four places, or too large: the double below.
        }
    }
    try {
        return Variant(std::stod(narrow));
    } catch (const std::exception&) {
        return Variant(text);
    }
}

// Raises the error of a failed call on a statement handle, the way the
// connection reports its own failures (marking itself broken when the
// diagnostics say so). Never returns.
using TFailure = std::function<void(const THandle& handle, StringView context, StringView sql)>;

// The call escape for a procedure call: "{call name(?, ...)}", or
// "{? = call name(?, ...)}" when the first parameter is the return value.
[[nodiscard]] String ProcCallText(StringView procName, const TDbProcParams& params);

// Calls `procName` on the connection `dbc` (CheckProcCall done by the
// caller), binds every parameter in its direction, drains the results and
// writes the returned values into the output parameters.
void CallProcedure(SQLHDBC dbc, SQLULEN queryTimeout, StringView procName, TDbProcParams& params,
                   const TFailure& fail);

} // namespace tesvora::odbc
