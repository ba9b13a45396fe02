/*
 * Flags the owning query's statement as changed whenever this SQL text changes, then passes the
 * change to the base notification.
 */
#include "dictionary/StringListFX.h"

#include "dictionary/ExtQuery.h"

namespace tesvora {

void TStringListFX::Changed() {
    FQuery.SetSqlChanged(true);
    TSQLStrings::Changed();
}

} // namespace tesvora
