/*
 * Answers two existence questions against the server's catalogue through one helper. The helper
 * runs a counting statement with named string parameters and reads back the count. Each public
 * method returns false for an empty name before touching the state.
 */
#include "query/StoredProcCL.h"

#include "query/ExtQuery.h"

namespace tesvora {

namespace {

int CountOf(TXState* AState, std::vector<String> sql, std::vector<std::pair<String, String>> args) {
    TExtSQLQuery query(AState);
    query.SQL().Assign(std::move(sql));
    for (const auto& [name, value] : args)
        query.Params().ParamByName(name).SetAsString(value);
    query.Open();
    // An empty result counts as 0; otherwise the first column of the first row is the count.
    const int count = query.IsEmpty() ? 0 : query.Fields(0).AsInteger();
    query.Close();
    return count;
}

} // namespace

bool TStoredProcCL::StoredProcExists(TXState* AState, StringView AStoredProcName) {
    if (AStoredProcName.empty())
        return false;
    return CountOf(AState,
                   {u"/*TStoredProcCL.StoredProcExists*/SELECT COUNT(*) FROM sysobjects "
                    u"WITH (NOLOCK) WHERE xtype = 'P' AND name = :ProcName"},
                   {{u"ProcName", String(AStoredProcName)}}) > 0;
}

bool TStoredProcCL::CheckIfParameterExists(TXState* AState, StringView AStoredProcName,
                                           StringView AParameterName) {
    if (AStoredProcName.empty() || AParameterName.empty())
        return false;
    // The parameter name gets its '@' prefix here, so callers pass it bare.
    return CountOf(AState,
                   {u"/*TStoredProcCL.CheckIfParameterExists*/SELECT COUNT(*) FROM syscolumns "
                    u"WITH (NOLOCK) WHERE name = :ParamName",
                    u"AND id = (SELECT id FROM sysobjects WITH (NOLOCK) WHERE name = :ProcName)"},
                   {{u"ParamName", u"@" + String(AParameterName)},
                    {u"ProcName", String(AStoredProcName)}}) > 0;
}

} // namespace tesvora
