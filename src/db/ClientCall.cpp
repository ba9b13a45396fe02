#include "db/ClientCall.h"

namespace tesvora {

bool IsLostConnection(const std::exception& e) {
    const auto* client = dynamic_cast<const EDbClientError*>(&e);
    return client != nullptr && client->IsConnectionBroken();
}

EBrokenConnectionException BrokenConnectionError(String message) {
    // The class and procedure parts are not used: the message is replaced
    // as a whole, so that it reads as the original report did.
    EBrokenConnectionException error(u"", u"", u"");
    error.SetMessage(std::move(message));
    return error;
}

} // namespace tesvora
