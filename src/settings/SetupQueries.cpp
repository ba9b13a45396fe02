/*
 * Runs a one-column SELECT and returns the first row's first field, or false when there is no row;
 * Number turns integers into decimal text for statements.
 */
#include "settings/SetupQueries.h"

#include <string>

namespace tesvora::setup {

bool SelectFirstValue(TXState* state, StringView sql, Variant& value) {
    TExtSQLQuery query(state);
    query.SQL().Add(String(sql));
    query.Open();
    if (query.IsEmpty())
        return false;
    value = query.Fields(0).Value();
    return true;
}

String Number(int32_t value) {
    return Ascii(std::to_string(value));
}

} // namespace tesvora::setup
