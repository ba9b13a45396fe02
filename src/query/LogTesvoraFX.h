// TLogTesvoraFX: the queries of table LogTesvora, the hotel system's log of
// changes that other tables (the settings' change log among them) point to
// by LogNumber.
//
// Thread use: the thread that uses the state; nothing is locked.
#pragma once

#include <cstdint>

#include "query/LogTesvoraAccess_gen.h"

namespace tesvora {

class TLogTesvoraFX : public TBaseLogTesvoraFX {
public:
    using TBaseLogTesvoraFX::TBaseLogTesvoraFX;

    // Records one entry (time, user number, text) on AState and answers its
    // LogNumber, the identity the insert produced. The query used is freed
    // in every case. Failure: the errors of the insert propagate; an insert
    // that reports no identity raises ETesvoraException, since a LogNumber
    // of 0 would link the caller's rows to no entry.
    static int32_t Log(TXState* AState, TDateTime ADateTime, int32_t AUserIDNumber,
                       StringView AText);
};

} // namespace tesvora
