// The connection framework's calls into the database client.
//
// The client (db/driver/DbClient.h) reports a lost connection as
// EDbClientError of kind BrokenConnection, while the framework's own checks
// (a commit on a dead connection, a refused reconnect) raise
// EBrokenConnectionException. Code above this layer has one type to catch
// for a lost connection: every call of the framework into the client goes
// through ClientCall, which raises the client's report as
// EBrokenConnectionException with the client's message unchanged. Every
// other error passes as it is, with its kind and diagnostics.
#pragma once

#include <exception>
#include <utility>

#include "db/driver/DbClient.h"
#include "util/Exceptions.h"

namespace tesvora {

// Whether the error is the client's report of a lost connection.
[[nodiscard]] bool IsLostConnection(const std::exception& e);

// EBrokenConnectionException whose message is exactly `message`.
[[nodiscard]] EBrokenConnectionException BrokenConnectionError(String message);

// Runs one call into the client and answers what it answers.
template <class TCall> decltype(auto) ClientCall(TCall&& call) {
    try {
        return std::forward<TCall>(call)();
    } catch (const EDbClientError& e) {
        if (!e.IsConnectionBroken())
            throw;
        throw BrokenConnectionError(e.Message());
    }
}

} // namespace tesvora
