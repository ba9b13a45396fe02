/*
 * Marks the owning query's statement dirty on every list change.
 */
#include "query/StringListFX.h"

#include "query/ExtQuery.h"

namespace tesvora {

void TStringListFX::Changed() {
    FQuery.SetSqlChanged(true);
    TSQLStrings::Changed();
}

} // namespace tesvora
