// Small statement helpers shared by the settings' query classes.
#pragma once

#include <memory>

#include "query/ExtQuery.h"
#include "util/Exceptions.h"
#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora::setup {

// Runs a SELECT of one column on a new query on `state` (none: the shared
// read-only default state); the first row's value, or nothing without a row.
[[nodiscard]] bool SelectFirstValue(TXState* state, StringView sql, Variant& value);

// Decimal text of a row or customer number for a statement.
[[nodiscard]] String Number(int32_t value);

// Puts a new query of class Q on `state` into insert mode, lets `fill` set
// the new row's values, executes the insert and answers the identity it
// produced. `className` and `operation` name the caller in the error raised
// when no identity comes back (a row number of 0 would link to nothing).
template <class Q, class Fill>
int32_t InsertWithIdentity(TXState* state, StringView className, StringView operation,
                           Fill&& fill) {
    auto query = std::make_unique<Q>(state);
    query->Insert();
    fill(*query);
    query->ExecSQL(false, true);
    Variant identity;
    if (!query->GetIdentity(identity))
        throw ETesvoraException(className, operation, u"The new row's number could not be read");
    return identity.AsInteger();
}

} // namespace tesvora::setup
