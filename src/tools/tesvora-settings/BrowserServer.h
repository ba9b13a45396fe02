// `tesvora-settings serve`: the setup browser as a local web page.
//
// The server listens on 127.0.0.1 unless told otherwise, on the given port
// (0: one the system picks) and prints its address with a random session
// token. Nothing is served without the token: the first visit carries it in
// the address and gets it back as an HttpOnly, SameSite=Strict cookie; the
// page's requests carry it in a header, and a write (POST only) is accepted
// with the header alone, never with the cookie alone.
//
// The HTTP library answers on its own threads; every request that touches
// the settings is handed to the thread that called ServeBrowser, because the
// settings access is single-threaded. SIGINT and SIGTERM stop the server:
// it stops listening, closes its connections, finishes the requests it has
// and returns 0.
//
// Failure: Exception when the address cannot be bound or the user is unknown.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace tesvora::tools {

struct TBrowserOptions {
    std::string Bind = "127.0.0.1";
    int Port = 0;
    int32_t User = 0;
    bool ReadOnly = false;
};

// True for addresses that only this computer reaches.
[[nodiscard]] bool IsLoopbackAddress(const std::string& address);

// Serves until SIGINT or SIGTERM; the address goes to `out`, warnings to
// `err`. Answers the exit code.
int ServeBrowser(const TBrowserOptions& options, std::ostream& out, std::ostream& err);

} // namespace tesvora::tools
