/*
 * Serves the setup browser over HTTP with cpp-httplib. A listener thread runs the library's
 * server, and its handler threads pass each API call through a work queue to the main thread,
 * where the TSettingsBrowser lives. Every request first passes a check against a random token made
 * per run, given in the query, the X-Tesvora-Token header or a cookie named after the port;
 * requests other than GET and HEAD need the header. Run binds, prints the address with the token,
 * then drains the queue every 100 ms until the listener ends; SIGINT or SIGTERM makes it stop the
 * server. ServeBrowser prepares the database unless read-only, installs the signal handlers and
 * runs the server.
 */
#include "BrowserServer.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <random>
#include <thread>

#include "BrowserApi.h"
#include "WebAssets.h"
#include "settings/HotelSetup_DefaultValuesFX.h"
#include "settings/SetupQueries.h"
#include "util/Exceptions.h"
#include "util/Variant.h"

namespace tesvora::tools {

namespace {

using json = nlohmann::json;

// This is set only by the signal handler and read by Run's loop on each turn.
volatile std::sig_atomic_t gBrowserStopSignal = 0;

void BrowserOnStopSignal(int) {
    gBrowserStopSignal = 1;
}

// 256 bits from the system's random source, as hexadecimal text.
std::string BrowserNewToken() {
    // There are 8 draws of 32 bits each, and each draw is written as 8 hexadecimal digits with the
    // highest digit first, giving 64 characters. For example, the word 0x00ff1234 gives
    // "00ff1234".
    std::random_device source;
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        const uint32_t word = source();
        for (int shift = 28; shift >= 0; shift -= 4)
            token += digits[(word >> shift) & 0xF];
    }
    return token;
}

// Compares in time that does not depend on where the texts differ.
bool BrowserSameToken(const std::string& given, const std::string& token) {
    // A length mismatch returns at once; an empty given text never matches the 64-character token.
    // For equal lengths, every byte pair is XORed into difference, which stays 0 only when all
    // bytes match.
    if (given.size() != token.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

std::string BrowserCookie(const httplib::Request& req, const std::string& name) {
    // For "a=1; tesvora_session_8080=abc", the header is split at ';', leading spaces are removed,
    // the prefix "tesvora_session_8080=" is matched, and "abc" is returned. If the name is absent,
    // the result is an empty string.
    const std::string header = req.get_header_value("Cookie");
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string::npos)
            end = header.size();
        std::string part = header.substr(start, end - start);
        part.erase(0, part.find_first_not_of(' '));
        if (part.compare(0, name.size() + 1, name + "=") == 0)
            return part.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

// Requests from the HTTP library's threads, run one at a time on the thread
// that owns the settings.
class TBrowserWorkQueue {
public:
    // Runs `work` on the owning thread and waits for it; false when the queue
    // no longer takes work.
    bool Run(std::function<void()> work) {
        // A packaged_task makes an exception thrown by the work come back to the calling thread
        // through done.get().
        std::packaged_task<void()> task(std::move(work));
        std::future<void> done = task.get_future();
        {
            std::lock_guard lock(FMutex);
            // Work is refused without running; Answer then sends its preset 503.
            if (FClosed)
                return false;
            FTasks.push_back(std::move(task));
        }
        FReady.notify_one();
        // The HTTP thread blocks until the main thread has run the task, so references captured by
        // the work stay valid.
        done.get();
        return true;
    }
    // On the owning thread: runs what has come, waiting up to `wait` for it.
    void RunWaiting(std::chrono::milliseconds wait) {
        std::unique_lock lock(FMutex);
        // The wait ends as soon as a task is queued, or after the wait time. The lock is released
        // while each task runs, so handler threads can keep queueing.
        FReady.wait_for(lock, wait, [this] { return !FTasks.empty(); });
        while (!FTasks.empty()) {
            std::packaged_task<void()> task = std::move(FTasks.front());
            FTasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }
    // After Close, Run refuses new work; tasks queued before it are still run by the final drain
    // in TBrowserServer::Run.
    void Close() {
        std::lock_guard lock(FMutex);
        FClosed = true;
    }

private:
    std::mutex FMutex;
    std::condition_variable FReady;
    std::deque<std::packaged_task<void()>> FTasks;
    bool FClosed = false;
};

void BrowserSendJson(httplib::Response& res, const TBrowserAnswer& answer) {
    res.status = answer.Status;
    // The replace handler substitutes invalid UTF-8 instead of letting dump throw.
    res.set_content(answer.Body.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

// A missing parameter gives 0 (all hotels), and text that is not a number gives -1. stoi stops at
// the first non-digit, so "12abc" gives 12.
int32_t BrowserNumberParam(const httplib::Request& req, const char* name) {
    if (!req.has_param(name))
        return 0;
    try {
        return std::stoi(req.get_param_value(name));
    } catch (const std::exception&) {
        return -1;
    }
}

bool BrowserFlagParam(const httplib::Request& req, const char* name) {
    // Only exactly "1" is true; a missing parameter reads as an empty string and gives false.
    return req.get_param_value(name) == "1";
}

// Who may write: a user that the change log can name.
void CheckBrowserUser(int32_t user) {
    // The user must be a positive id and must have a row in Personel.
    if (user < 1)
        throw Exception(u"Give the user changes are logged under (--user N), or --read-only");
    Variant code;
    if (!setup::SelectFirstValue(
            nullptr, u"SELECT UserIDCode FROM Personel WHERE UserIDNumber=" + setup::Number(user),
            code))
        throw Exception(u"No user has the id number " + setup::Number(user) + u" (table Personel)");
}

class TBrowserServer {
public:
    TBrowserServer(const TBrowserOptions& options)
        : FOptions(options), FToken(BrowserNewToken()), FBrowser(options.User, options.ReadOnly) {}

    int Run(std::ostream& out, std::ostream& err);

private:
    bool Authorized(const httplib::Request& req) const;
    void Routes();
    // Runs `answer` on the settings thread and sends what it gives.
    void Answer(httplib::Response& res, std::function<TBrowserAnswer()> answer);
    void ServeIndex(const httplib::Request& req, httplib::Response& res) const;

    TBrowserOptions FOptions;
    std::string FToken;
    // This stays empty until Run knows the port.
    std::string FCookieName;
    TSettingsBrowser FBrowser;
    TBrowserWorkQueue FQueue;
    httplib::Server FServer;
};

bool TBrowserServer::Authorized(const httplib::Request& req) const {
    // A write needs the header: a cookie alone would let another site's form
    // post here.
    if (req.method != "GET" && req.method != "HEAD")
        return BrowserSameToken(req.get_header_value("X-Tesvora-Token"), FToken);
    // GET and HEAD accept the token from the query, the header or the cookie.
    return BrowserSameToken(req.get_param_value("token"), FToken) ||
           BrowserSameToken(req.get_header_value("X-Tesvora-Token"), FToken) ||
           BrowserSameToken(BrowserCookie(req, FCookieName), FToken);
}

void TBrowserServer::Answer(httplib::Response& res, std::function<TBrowserAnswer()> answer) {
    // The preset 503 is sent when the queue refuses the work. An exception from the answer becomes
    // 500 with its message.
    TBrowserAnswer result{503, json{{"error", "The server is stopping"}}};
    FQueue.Run([&] {
        try {
            result = answer();
        } catch (const std::exception& e) {
            result = {500, json{{"error", e.what()}}};
        }
    });
    BrowserSendJson(res, result);
}

void TBrowserServer::ServeIndex(const httplib::Request& req, httplib::Response& res) const {
    // The pre-routing check has already passed here. The 303 makes the browser come back to / with
    // GET, now carrying the cookie.
    if (req.has_param("token")) {
        // The token leaves the address bar; the cookie carries it from now on.
        res.set_header("Set-Cookie",
                       FCookieName + "=" + FToken + "; HttpOnly; SameSite=Strict; Path=/");
        res.set_redirect("/", 303);
        return;
    }
    std::string page(FindWebAsset("/index.html")->Body);
    const std::string slot = "@SESSION_TOKEN@";
    // Only the first occurrence of the slot is replaced with the token.
    page.replace(page.find(slot), slot.size(), FToken);
    res.set_content(page, "text/html; charset=utf-8");
}

void TBrowserServer::Routes() {
    // These headers go on every response, including the 403.
    FServer.set_default_headers(
        {{"Content-Security-Policy",
          "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
          "connect-src 'self'; form-action 'none'; base-uri 'none'; frame-ancestors 'none'"},
         {"X-Content-Type-Options", "nosniff"},
         {"Referrer-Policy", "no-referrer"},
         {"Cache-Control", "no-store"}});
    // This limits request bodies to 65536 bytes.
    FServer.set_payload_max_length(64 * 1024);
    // This runs before any route. Unhandled lets routing continue, and Handled ends the request
    // with the 403.
    FServer.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (Authorized(req))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        res.set_content("Forbidden: open the address that tesvora-settings serve printed, "
                        "with its token.\n",
                        "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    FServer.Get(
        "/", [this](const httplib::Request& req, httplib::Response& res) { ServeIndex(req, res); });
    for (const char* path : {"/browser.css", "/browser.js"})
        FServer.Get(path, [](const httplib::Request& req, httplib::Response& res) {
            const TWebAsset* asset = FindWebAsset(req.path);
            res.set_content(std::string(asset->Body), std::string(asset->ContentType));
        });
    FServer.Get("/api/start", [this](const httplib::Request&, httplib::Response& res) {
        Answer(res, [this] { return FBrowser.Start(); });
    });
    FServer.Get("/api/page", [this](const httplib::Request& req, httplib::Response& res) {
        // The work captures req by reference, which holds because Answer waits for the work to
        // finish.
        Answer(res, [&] { return FBrowser.Page(req.get_param_value("caption")); });
    });
    FServer.Get("/api/search", [this](const httplib::Request& req, httplib::Response& res) {
        Answer(res, [&] {
            return FBrowser.Search(req.get_param_value("text"), BrowserFlagParam(req, "key"),
                                   BrowserFlagParam(req, "label"), BrowserFlagParam(req, "value"));
        });
    });
    FServer.Get("/api/setting", [this](const httplib::Request& req, httplib::Response& res) {
        Answer(res, [&] {
            return FBrowser.Details(req.get_param_value("key"), BrowserNumberParam(req, "hotel"));
        });
    });
    FServer.Post("/api/save", [this](const httplib::Request& req, httplib::Response& res) {
        // With exceptions turned off, bad JSON parses to a discarded value, which is_object
        // rejects.
        const json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.value("key", json()).is_string() ||
            !body.value("value", json()).is_string() || !body.value("base", json()).is_string() ||
            !body.value("hotel", json(0)).is_number_integer()) {
            BrowserSendJson(res, {400, json{{"error", "Expected key, hotel, value and base"}}});
            return;
        }
        Answer(res, [&] {
            return FBrowser.Save(body["key"], body.value("hotel", 0), body["value"], body["base"]);
        });
    });
}

int TBrowserServer::Run(std::ostream& out, std::ostream& err) {
    Routes();
    // With port 0, the library picks a free port and returns it. Otherwise a failed bind gives -1,
    // and any port of 0 or below throws.
    const int port =
        FOptions.Port == 0
            ? FServer.bind_to_any_port(FOptions.Bind)
            : (FServer.bind_to_port(FOptions.Bind, FOptions.Port) ? FOptions.Port : -1);
    if (port <= 0)
        throw Exception(u"Cannot listen on " + FromUtf8(FOptions.Bind) + u" port " +
                        Ascii(std::to_string(FOptions.Port)));
    // Browsers send cookies to every port of a host: one name per server.
    FCookieName = "tesvora_session_" + std::to_string(port);
    if (!IsLoopbackAddress(FOptions.Bind))
        err << "tesvora-settings: warning: serving on " << FOptions.Bind
            << ", which other computers may reach; the connection is not encrypted and the "
               "token is its only protection\n";
    const std::string host =
        FOptions.Bind.find(':') != std::string::npos ? "[" + FOptions.Bind + "]" : FOptions.Bind;
    out << "Serving the setup browser at http://" << host << ":" << port << "/?token=" << FToken
        << (FOptions.ReadOnly ? " (read-only)" : "") << "\n"
        << "Press Ctrl+C to stop.\n"
        << std::flush;

    std::atomic<bool> listening{true};
    // listen_after_bind blocks until the server stops; clearing listening then ends the main loop.
    std::thread listener([&] {
        FServer.listen_after_bind();
        listening = false;
    });
    bool stopping = false;
    while (listening) {
        // The 100 ms wait bounds how long a signal goes unnoticed when no requests come.
        FQueue.RunWaiting(std::chrono::milliseconds(100));
        if (gBrowserStopSignal && !stopping) {
            stopping = true;
            FServer.stop(); // requests under way still come through the queue
        }
    }
    // The queue is closed before the join, so handlers still running get false from Run. Whatever
    // was queued before the close runs in the last drain, which does not wait.
    FQueue.Close();
    listener.join();
    FQueue.RunWaiting(std::chrono::milliseconds(0));
    out << "Stopped.\n" << std::flush;
    // The result is 0 when a signal stopped the server and 1 when the listener ended by itself.
    return stopping ? 0 : 1;
}

} // namespace

bool IsLoopbackAddress(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

int ServeBrowser(const TBrowserOptions& options, std::ostream& out, std::ostream& err) {
    // In read-only mode, both the user check and the publishing of default values are skipped.
    if (!options.ReadOnly) {
        CheckBrowserUser(options.User);
        // The search lists the settings never stored from the published
        // catalogue; publish it as the hotel system's setup does.
        THotelSetup_DefaultValuesFX::StoreDefaultValues();
    }
    struct sigaction action {};
    action.sa_handler = BrowserOnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, a write to a closed connection fails as an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    TBrowserServer server(options);
    return server.Run(out, err);
}

} // namespace tesvora::tools
