// Stored-procedure calls of the ODBC driver, through the ODBC call escape,
// which the SQL Server driver turns into an RPC call and other drivers into
// their own call syntax.
#include "db/driver/ClientText.h"
#include "db/driver/OdbcSupport.h"

namespace tesvora::odbc {

namespace {

// Capacity of an output text or binary when the parameter gives none.
constexpr int32_t kDefaultTextSize = 4000;
constexpr int32_t kDefaultBinarySize = 8000;

// Lists the types read and written as wide text. Currency and Decimal travel as decimal text so
// that they stay exact, and Unknown defaults to text.
bool IsText(TDbDataType type) {
    switch (type) {
    case TDbDataType::Unknown:
    case TDbDataType::String:
    case TDbDataType::WideString:
    case TDbDataType::Memo:
    case TDbDataType::WideMemo:
    case TDbDataType::Guid:
    case TDbDataType::Currency: // exact: as decimal text
    case TDbDataType::Decimal:
        return true;
    default:
        return false;
    }
}

bool IsBinary(TDbDataType type) {
    return type == TDbDataType::Bytes || type == TDbDataType::VarBytes || type == TDbDataType::Blob;
}

// A buffer that receives a value of the parameter's type.
std::unique_ptr<TBound> OutputBuffer(const TDbProcParam& param) {
    auto b = std::make_unique<TBound>();
    // A return value of Unknown type is read as an integer.
    const TDbDataType type =
        param.Direction == TDbParamDirection::ReturnValue && param.Type == TDbDataType::Unknown
            ? TDbDataType::Integer
            : param.Type;
    b->SqlType = SqlTypeFor(type);
    // The buffer starts as NULL, so a parameter the driver never fills reads back as NULL.
    b->Indicator = SQL_NULL_DATA;
    if (IsText(type)) {
        b->CType = SQL_C_WCHAR;
        // Example: a Size of 10 gives a column size of 10 but a 41-character buffer (at least 40,
        // plus a terminator), which is 82 bytes. With no Size, the figures are 4000 and 4001.
        const int32_t size = param.Size > 0 ? param.Size : kDefaultTextSize;
        b->Size = SQLULEN(size);
        // A decimal SQL type is described with precision 19 and scale 4.
        if (b->SqlType == SQL_DECIMAL)
            b->Size = 19, b->Digits = 4;
        b->Text.assign(size_t(std::max<int32_t>(size, 40)) + 1, u'\0');
        b->Pointer = Wide(b->Text);
        b->BufferLength = SQLLEN(b->Text.size() * sizeof(Char));
    } else if (IsBinary(type)) {
        b->CType = SQL_C_BINARY;
        b->Bytes.assign(size_t(param.Size > 0 ? param.Size : kDefaultBinarySize), 0);
        b->Size = b->Bytes.size();
        b->Pointer = b->Bytes.data();
        b->BufferLength = SQLLEN(b->Bytes.size());
    } else if (type == TDbDataType::Boolean) {
        b->CType = SQL_C_BIT, b->Pointer = &b->Bit;
    } else if (type == TDbDataType::Largeint) {
        b->CType = SQL_C_SBIGINT, b->Pointer = &b->Int64;
    } else if (type == TDbDataType::Float) {
        b->CType = SQL_C_DOUBLE, b->Size = 15, b->Pointer = &b->Float;
    } else if (type == TDbDataType::Date || type == TDbDataType::Time ||
               type == TDbDataType::DateTime) {
        b->CType = SQL_C_TYPE_TIMESTAMP, b->SqlType = SQL_TYPE_TIMESTAMP, b->Size = 23,
        b->Digits = 3, b->Pointer = &b->Stamp;
    } else {
        // Integer, and any type not handled above, is bound as a 32-bit integer.
        b->CType = SQL_C_SLONG, b->Pointer = &b->Int;
    }
    return b;
}

// An input-output parameter: its input value in a buffer that also has room
// for what comes back.
std::unique_ptr<TBound> InOutBuffer(const TDbProcParam& param) {
    // A NULL input is bound through OutputBuffer, so NULL is sent and there is room for whatever
    // comes back.
    if (param.Value.IsNull())
        return OutputBuffer(param);
    std::unique_ptr<TBound> b = BindValue({param.Name, param.Value, param.Type});
    if (b->CType == SQL_C_WCHAR) {
        const size_t length = b->Text.size();
        const size_t room = size_t(param.Size > 0 ? param.Size : kDefaultTextSize);
        // The buffer grows to the largest of the input, the declared size and 40 characters, plus
        // a terminator. Indicator keeps the input's byte length, so 'abc' with no Size gives 4001
        // characters and an Indicator of 6.
        b->Text.resize(std::max(length, std::max<size_t>(room, 40)) + 1, u'\0');
        b->Size = std::max<SQLULEN>(b->Size, room);
        b->Pointer = Wide(b->Text);
        b->BufferLength = SQLLEN(b->Text.size() * sizeof(Char));
        b->Indicator = SQLLEN(length * sizeof(Char));
    } else if (b->CType == SQL_C_BINARY) {
        const size_t length = b->Bytes.size();
        // A binary buffer grows to the declared size, or to 8000 bytes when none is given, but
        // never below the input's length.
        b->Bytes.resize(std::max(length, size_t(param.Size > 0 ? param.Size : kDefaultBinarySize)));
        b->Size = b->Bytes.size();
        b->Pointer = b->Bytes.data();
        b->BufferLength = SQLLEN(b->Bytes.size());
        b->Indicator = SQLLEN(length);
    }
    return b;
}

// ReturnValue and Output are both bound as output.
SQLSMALLINT IoType(TDbParamDirection direction) {
    switch (direction) {
    case TDbParamDirection::Input:
        return SQL_PARAM_INPUT;
    case TDbParamDirection::InputOutput:
        return SQL_PARAM_INPUT_OUTPUT;
    default:
        return SQL_PARAM_OUTPUT;
    }
}

// The value a buffer holds after the call.
Variant Returned(const TBound& b) {
    if (b.Indicator == SQL_NULL_DATA)
        return Variant::Null();
    switch (b.CType) {
    case SQL_C_WCHAR: {
        // Indicator is in bytes and is converted to characters, capped at the buffer minus its
        // terminator; 20 bytes gives 10 characters. Any other negative value falls back to the
        // terminator.
        const size_t length = b.Indicator >= 0
                                  ? std::min(size_t(b.Indicator) / sizeof(Char), b.Text.size() - 1)
                                  : std::char_traits<Char>::length(b.Text.c_str());
        String text = b.Text.substr(0, length);
        // Decimal text is converted by DecimalValue, so the value stays exact.
        if (b.SqlType == SQL_DECIMAL || b.SqlType == SQL_NUMERIC)
            return DecimalValue(text);
        return Variant(std::move(text));
    }
    case SQL_C_BINARY:
        return Variant(TBytes(
            b.Bytes.begin(),
            b.Bytes.begin() + std::min(size_t(std::max<SQLLEN>(b.Indicator, 0)), b.Bytes.size())));
    case SQL_C_BIT:
        return Variant(b.Bit != 0);
    case SQL_C_SBIGINT:
        return Variant(int64_t(b.Int64));
    case SQL_C_DOUBLE:
        return Variant(b.Float);
    case SQL_C_TYPE_TIMESTAMP: {
        const SQL_TIMESTAMP_STRUCT& s = b.Stamp;
        return Variant::FromDateTime(
            EncodeDate(s.year, s.month, s.day) +
            EncodeTime(s.hour, s.minute, s.second, int(s.fraction / 1000000u)));
    }
    default:
        return Variant(int32_t(b.Int));
    }
}

} // namespace

// A leading ReturnValue becomes '? =' and takes no place in the argument list. A return value plus
// two parameters gives '{? = call P(?, ?)}', and no parameters gives '{call P}'.
String ProcCallText(StringView procName, const TDbProcParams& params) {
    const bool hasReturn =
        !params.empty() && params.front().Direction == TDbParamDirection::ReturnValue;
    String text = hasReturn ? u"{? = call " : u"{call ";
    text += procName;
    const size_t markers = params.size() - (hasReturn ? 1 : 0);
    for (size_t i = 0; i < markers; ++i)
        text += i == 0 ? u"(?" : u", ?";
    if (markers > 0)
        text += u')';
    return text + u'}';
}

void CallProcedure(SQLHDBC dbc, SQLULEN queryTimeout, StringView procName, TDbProcParams& params,
                   const TFailure& fail) {
    String call = ProcCallText(procName, params);
    TStatement st;
    st.Handle = THandle(SQL_HANDLE_STMT, dbc, SQL_HANDLE_DBC);
    // The timeout is applied only when it is positive, and a refusal to set it is ignored.
    if (queryTimeout > 0)
        SQLSetStmtAttr(st.Handle.Get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(queryTimeout), 0);
    // Parameter i is bound at position i + 1, a return value included. Its buffer stays in
    // st.Bound, so it outlives the execution and the reads below.
    for (size_t i = 0; i < params.size(); ++i) {
        const TDbProcParam& p = params[i];
        switch (p.Direction) {
        case TDbParamDirection::Input:
            st.Bound.push_back(BindValue({p.Name, p.Value, p.Type}));
            break;
        case TDbParamDirection::InputOutput:
            st.Bound.push_back(InOutBuffer(p));
            break;
        default:
            st.Bound.push_back(OutputBuffer(p));
            break;
        }
        TBound& b = *st.Bound.back();
        if (!Ok(SQLBindParameter(st.Handle.Get(), SQLUSMALLINT(i + 1), IoType(p.Direction), b.CType,
                                 b.SqlType, b.Size, b.Digits, b.Pointer, b.BufferLength,
                                 &b.Indicator)))
            fail(st.Handle, u"Cannot bind the parameter " + p.Name, call);
    }
    SQLRETURN rc = SQLExecDirectW(st.Handle.Get(), Wide(call), SQLINTEGER(call.size()));
    // SQL_NO_DATA from the execution is not an error; it means no result is pending, so the loop
    // below does not run.
    if (!Ok(rc) && rc != SQL_NO_DATA)
        fail(st.Handle, u"The procedure call failed", call);
    // Output values arrive after the last result: every result is passed
    // over (an error raised late in the procedure shows only here).
    while (rc != SQL_NO_DATA) {
        rc = SQLMoreResults(st.Handle.Get());
        if (!Ok(rc) && rc != SQL_NO_DATA)
            fail(st.Handle, u"The procedure call failed", call);
    }
    // st.Bound runs parallel to params, so buffer i answers parameter i. Only parameters that are
    // not Input are updated.
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].Direction != TDbParamDirection::Input)
            params[i].Value = Returned(*st.Bound[i]);
}

} // namespace tesvora::odbc
