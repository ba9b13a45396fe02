// Renders client results as one string for golden comparisons: every value
// with its kind, so that 1, 1.0 and '1' can be told apart.
#pragma once

#include <string>

#include "db/driver/DbClient.h"
#include "util/DateTime.h"

namespace tesvora::testing {

// Each value carries its kind as a prefix, so 1, 1.0 and '1' render as Int:1, Float:1 and Str:1. A
// kind the switch does not list falls through to "?".
inline std::string ValueText(const Variant& v) {
    switch (v.Type()) {
    case TVarType::Unassigned:
        return "Unassigned";
    case TVarType::Null:
        return "Null";
    case TVarType::Boolean:
        return v.AsBoolean() ? "Bool:true" : "Bool:false";
    case TVarType::Integer:
        return "Int:" + std::to_string(v.AsInteger());
    case TVarType::Int64:
        return "Int64:" + std::to_string(v.AsInt64());
    case TVarType::Double: {
        char buffer[64];
        // %.15g keeps at most 15 significant digits and drops trailing zeros, so 1.0 prints as
        // Float:1 and 0.1 as Float:0.1.
        std::snprintf(buffer, sizeof buffer, "%.15g", v.AsFloat());
        return std::string("Float:") + buffer;
    }
    case TVarType::Currency:
        // Currency is asked for with four decimals and a dot as separator.
        return "Cur:" + ToUtf8(v.AsCurrency().ToFixed(4, u'.'));
    case TVarType::DateTime:
        // The pattern includes milliseconds, so two times within the same second still differ.
        return "DT:" + ToUtf8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", v.AsDateTime()));
    case TVarType::String:
        return "Str:" + ToUtf8(v.AsString());
    case TVarType::Bytes: {
        std::string text = "Bytes:";
        static const char* hex = "0123456789abcdef";
        // Each byte becomes two lowercase hex digits, high nibble first: bytes 0x0A and 0xFF give
        // Bytes:0aff. An empty array gives only "Bytes:".
        for (uint8_t b : v.AsBytes()) {
            text += hex[b >> 4];
            text += hex[b & 15];
        }
        return text;
    }
    }
    return "?";
}

inline std::string RowText(const TDbRow& row) {
    std::string text;
    for (size_t i = 0; i < row.size(); ++i)
        text += (i ? " | " : "") + ValueText(row[i]);
    return text;
}

inline std::string ColumnsText(const std::vector<TDbColumn>& columns) {
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
        const TDbColumn& c = columns[i];
        // Columns render as Name:TypeName, joined by single spaces.
        text += (i ? " " : "") + ToUtf8(c.Name) + ":" + ToUtf8(DbDataTypeName(c.Type));
    }
    return text;
}

// The header line comes first, then one line per row, with no trailing newline. A result without
// rows renders as its header alone.
inline std::string ResultText(const TDbResult& result) {
    std::string text = ColumnsText(result.Columns);
    for (const TDbRow& row : result.Rows)
        text += "\n" + RowText(row);
    return text;
}

} // namespace tesvora::testing
