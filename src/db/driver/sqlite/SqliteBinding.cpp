// Binding parameter values to the markers of a prepared statement.
#include <algorithm>
#include <cstring>

#include "db/driver/ClientText.h"
#include "db/driver/sqlite/SqliteInternal.h"

namespace tesvora::dbdriver {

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

} // namespace tesvora::dbdriver
