// TStoredProcCL: whether a stored procedure, or one of its parameters,
// exists in the database of a connection state.
//
// Both ask the server's catalogue (sysobjects, syscolumns) with the names as
// statement parameters, through a TExtSQLQuery on the given state (which is
// reconnected when the query fails on a dead connection). The embedded
// engine has no such catalogue and refuses the statements (EDbClientError,
// "not supported by the embedded engine").
//
// Failure: the query's errors propagate; an empty name answers false
// without asking.
#pragma once

#include "util/BaseCL.h"
#include "util/Types.h"

namespace tesvora {

class TXState;

class TStoredProcCL : public TBaseCL {
public:
    [[nodiscard]] static bool StoredProcExists(TXState* AState, StringView AStoredProcName);
    // AParameterName without "@".
    [[nodiscard]] static bool CheckIfParameterExists(TXState* AState, StringView AStoredProcName,
                                                     StringView AParameterName);
};

} // namespace tesvora
