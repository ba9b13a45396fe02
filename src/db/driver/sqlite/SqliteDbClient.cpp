#include "db/driver/sqlite/SqliteDbClient.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "db/driver/ClientText.h"
#include "db/driver/sqlite/SqliteInternal.h"
#include "platform/Folders.h"

namespace tesvora {

using dbdriver::Diagnostic;
using dbdriver::ErrorText;
using dbdriver::StartsWithText;
using dbdriver::TStmt;

namespace {

// ---------------------------------------------------------------------------
// Process-wide state: live connections (for BreakAll), refused connects,
// server process ids.

struct TLive {
    std::mutex Lock;
    std::vector<TSqliteDbClient*> Connections;
};
TLive& Live() {
    static TLive live;
    return live;
}
std::atomic<int> RefusedConnects{0};
std::atomic<int> NextSpid{51};

} // namespace

// ---------------------------------------------------------------------------
// Connection

TSqliteDbClient::TSqliteDbClient() : FSpid(0) {
    std::lock_guard lock(Live().Lock);
    Live().Connections.push_back(this);
}

TSqliteDbClient::~TSqliteDbClient() {
    Close();
    std::lock_guard lock(Live().Lock);
    auto& all = Live().Connections;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TSqliteDbClient::BreakAll() noexcept {
    std::lock_guard lock(Live().Lock);
    for (TSqliteDbClient* connection : Live().Connections)
        if (connection->FConnected)
            connection->Break();
}

void TSqliteDbClient::BreakAllOnNextStatement() {
    std::lock_guard lock(Live().Lock);
    for (TSqliteDbClient* connection : Live().Connections)
        if (connection->FConnected)
            connection->FBreakPending = true;
}

void TSqliteDbClient::RefuseConnects(int count) {
    RefusedConnects = std::max(count, 0);
}

int TSqliteDbClient::TranCount() const {
    if (!FDb || FBroken || sqlite3_get_autocommit(FDb))
        return 0;
    return std::max(FTranCount, 1);
}

void TSqliteDbClient::Break() noexcept {
    if (!FConnected || FBroken)
        return;
    CloseResultSets();
    FStatements.Clear();
    if (FDb)
        sqlite3_close_v2(FDb); // an open transaction is rolled back
    FDb = nullptr;
    FBroken = true;
    FBreakPending = false;
    FTranCount = 0;
}

void TSqliteDbClient::CheckUsable(StringView context, StringView sql) {
    if (!FConnected)
        throw EDbClientError(TDbErrorKind::Usage, String(context) + u": the connection is not open",
                             {}, String(sql));
    if (FBreakPending)
        Break();
    if (FBroken)
        throw EDbClientError(TDbErrorKind::BrokenConnection, String(context),
                             {{u"08S01", 0,
                               u"Communication link failure (the connection to the "
                               u"embedded database was broken)"}},
                             String(sql));
}

namespace {

// What a read-only connection attaches. In a folder the program may write
// to, the file itself: the connection refuses every change (query_only) but
// takes part in the write-ahead log like any other, so the last one to close
// folds the log back into the file and leaves nothing beside it. In a folder
// it cannot write to, a "file:" URI opening it read-only; nobody can be
// writing the file there (a writer needs its journal beside it), so without
// a write-ahead log it is opened as unchanging and needs no shared-memory
// file, which could not be made there.
std::string SqliteReadOnlyAttach(const std::string& path) {
    const std::filesystem::path file = std::filesystem::absolute(path);
    if (::access(file.parent_path().c_str(), W_OK) == 0)
        return path;
    std::string uri = "file:";
    for (const char c : file.string()) {
        if (c == '?' || c == '#' || c == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    uri += "?mode=ro";
    std::error_code ec;
    if (!std::filesystem::exists(path + "-wal", ec))
        uri += "&immutable=1";
    return uri;
}

} // namespace

void TSqliteDbClient::Open(const TDbParams& params) {
    Close();
    const String context = u"Cannot connect to " + params.MaskedText();
    if (RefusedConnects > 0) {
        --RefusedConnects;
        throw EDbClientError(TDbErrorKind::ConnectFailed, context,
                             {{u"08001", 0, u"Connection refused (injected fault)"}});
    }
    const String database = params.Value(dbparam::Database);
    if (database.empty())
        throw EDbClientError(TDbErrorKind::Usage,
                             context + u": the Database parameter names no database file");
    const bool special = database == u":memory:" || StartsWithText(database, u"file:");
    const std::string path = special ? ToUtf8(database) : platform::NativePath(database).string();
    std::error_code ec;
    if (!special && params.Value(dbparam::CreateDatabase) != u"1" &&
        !std::filesystem::exists(path, ec))
        throw EDbClientError(
            TDbErrorKind::ConnectFailed, context,
            {{u"08001", 4060,
              u"Cannot open database \"" + database + u"\": the file does not exist"}});

    sqlite3* db = nullptr;
    // A connection is used by one thread at a time (its statement cache is
    // not locked either), so SQLite's own per-call locking of the handle is
    // left out: it cost about a twentieth of every statement.
    int rc = sqlite3_open_v2(":memory:", &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                                 SQLITE_OPEN_NOMUTEX,
                             nullptr);
    auto fail = [&](int code) {
        TDbDiagnostic diagnostic = Diagnostic(code, ErrorText(db));
        diagnostic.SqlState = u"08001";
        sqlite3_close_v2(db);
        throw EDbClientError(TDbErrorKind::ConnectFailed, context, {std::move(diagnostic)});
    };
    if (rc != SQLITE_OK)
        fail(rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    const bool readOnly = !special && params.Value(dbparam::ReadOnly) == u"1";
    {
        const std::string attached = readOnly ? SqliteReadOnlyAttach(path) : path;
        TStmt attach;
        rc = sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS dbo", -1, &attach.Handle, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(attach.Handle, 1, attached.c_str(), int(attached.size()),
                                   SQLITE_TRANSIENT);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(attach.Handle);
        if (rc != SQLITE_DONE)
            fail(sqlite3_extended_errcode(db));
    }
    const char* setup = special || readOnly
                            ? "PRAGMA foreign_keys = ON"
                            : "PRAGMA foreign_keys = ON; PRAGMA dbo.journal_mode = WAL";
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sqlite3_extended_errcode(db));
    FDb = db;
    RegisterFunctions();
    InstallDateTimeTriggers();
    // After the triggers: those belong to this connection, not to the file.
    if (readOnly &&
        sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
        FDb = nullptr;
        fail(sqlite3_extended_errcode(db));
    }
    FConnected = true;
    FBroken = false;
    FBreakPending = false;
    FTranCount = 0;
    FLastError = 0;
    FLastRowCount = 0;
    FIdentity.reset();
    FSpid = NextSpid++;
    SetParams(params);
}

void TSqliteDbClient::Close() noexcept {
    CloseResultSets();
    FStatements.Clear();
    if (FDb)
        sqlite3_close_v2(FDb);
    FDb = nullptr;
    FConnected = false;
    FBroken = false;
    FBreakPending = false;
    FTranCount = 0;
}

void TSqliteDbClient::BeginTransaction() {
    CheckUsable(u"BeginTransaction", {});
    if (TranCount() > 0)
        throw EDbClientError(TDbErrorKind::Usage,
                             u"BeginTransaction: a transaction is already open");
    Exec(u"BEGIN", u"BEGIN TRANSACTION");
    FTranCount = 1;
}

void TSqliteDbClient::Commit() {
    if (FConnected && !FBroken && !FBreakPending && TranCount() == 0)
        throw EDbClientError(TDbErrorKind::Usage, u"Commit: no transaction is open");
    CheckUsable(u"Commit", {});
    FTranCount = 0;
    try {
        Exec(u"COMMIT", u"COMMIT TRANSACTION");
    } catch (...) {
        // A commit that fails must not leave the transaction behind.
        if (FDb && !sqlite3_get_autocommit(FDb))
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void TSqliteDbClient::Rollback() {
    if (FConnected && !FBroken && !FBreakPending && TranCount() == 0)
        return;
    CheckUsable(u"Rollback", {});
    FTranCount = 0;
    Exec(u"ROLLBACK", u"ROLLBACK TRANSACTION");
}

void RegisterSqliteDbClient() {
    RegisterDbClientDriver(u"sqlite", [] { return std::make_unique<TSqliteDbClient>(); });
}

} // namespace tesvora
