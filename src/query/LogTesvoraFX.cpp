/*
 * Writes one entry to the log table through a fresh query and hands back the identity the server
 * gave the new row.
 */
#include "query/LogTesvoraFX.h"

#include <memory>

#include "util/Exceptions.h"

namespace tesvora {

int32_t TLogTesvoraFX::Log(TXState* AState, TDateTime ADateTime, int32_t AUserIDNumber,
                           StringView AText) {
    // The unique_ptr frees the query on every exit, including the throw below.
    auto query = std::make_unique<TLogTesvoraFX>(AState);
    query->Insert(); // closed: the values below become the new row
    query->Properties().SetDateStamp(ADateTime);
    query->Properties().SetUserIdNumber(AUserIDNumber);
    query->Properties().SetText(AText);
    query->ExecSQL(false, true);
    Variant identity;
    if (!query->GetIdentity(identity))
        throw ETesvoraException(u"TLogTesvoraFX", u"Log",
                                u"The new entry's LogNumber could not be read");
    return identity.AsInteger();
}

} // namespace tesvora
