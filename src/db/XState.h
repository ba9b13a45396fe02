// Named connection states: how application code gets a database connection.
//
// Code asks for a state by name, optionally starting a transaction, runs its
// queries on it and drops it again with commit or rollback:
//
//   TXState* state = TXState::Get(u"NightAuditConnection", nullptr, true, true);
//   ... queries on *state ...
//   TXState::Drop(state, /*commit=*/true);   // or TScopedXState below
//
// Three kinds exist: the default state, one shared read-only connection
// named "ReadOnlyState" used by every query given no state (never dropped);
// named states, pooled writeable connections of which a free one with the
// same connection parameters is reused under the new name (a name labels the
// current use); reserved states, a named connection that exists once and
// serves one user at a time.
//
// The states live in the state collection, a pool collection of at most 30
// items; the collection draws the connection parameters from its database
// user list (db/DbUserSys.h). Main thread only.
#pragma once

#include <memory>

#include "db/DbState.h"
#include "db/DbUserSys.h"
#include "db/Poolable.h"

namespace tesvora {

enum class TDbAccessProviderType { daptDbx, daptAdo };
// "Dbx", "Ado".
[[nodiscard]] String DbAccessProviderName(TDbAccessProviderType provider);

// The handle type of application code. Every state handed out is one.
class TXState : public TDbState {
public:
    // The state `state` when given, otherwise the named (or reserved) state
    // from the state collection. With startTransaction a transaction is
    // begun; a transaction found already open is logged, rolled back and
    // begun anew. A state obtained here is given back when its transaction
    // cannot be begun.
    static TXState* Get(StringView stateName, TXState* state = nullptr,
                        bool startTransaction = false, bool reserved = false);
    // Ends the state's transaction (commit, or rollback on a live
    // connection) and, unless keepConnection, gives the state back; the
    // default state is left alone. A commit on a dead connection raises
    // EBrokenConnectionException; the state is given back in every case,
    // and a transaction that failed to commit is rolled back first. A commit
    // of a transaction that the server rolled back on its own (deadlock
    // victim) raises too.
    static void Drop(TXState* state, bool commit, bool keepConnection = false);
    // The shared read-only state.
    static TXState* GetDefaultState();
    // Makes sure the state is alive (reconnecting if not), then BeginTrans.
    void StartTransaction(StringView stateName);

protected:
    TXState() = default;
};

// A pool item holding one connection state; destroying it closes the
// connection.
class TStateItem : public TPoolableItem {
public:
    explicit TStateItem(std::unique_ptr<TPoolMeta> meta);
    ~TStateItem() override;
    // None while the item is being created.
    [[nodiscard]] TXState* DbState() const { return FDbState.get(); }

private:
    friend class TStateCollection;
    std::unique_ptr<TXState> FDbState;
};

class TStateCollection : public TPoolableCollection {
public:
    static constexpr int kCapacity = 30;
    static constexpr StringView kReadOnlyStateName = u"ReadOnlyState";

    TStateCollection();
    // Stops the recycle thread, broadcasts message 42 (while the
    // broadcaster exists) with the states still open, then closes them.
    ~TStateCollection() override;

    // Prepares the user list: creates it on first use; a non-empty
    // connection string ("Name=Value;Name=Value", split strictly at ";",
    // empty parts skipped) selects or adds the matching user; otherwise an
    // empty list reads one user from the user file. A connection string
    // with a part that is no Name=Value pair, or without HostName and
    // Database, is refused (ETesvoraException) and changes nothing.
    void Init(TPoolType poolType, StringView dbUserFilePath, StringView connectionString);

    // The default state ("ReadOnlyState"; in single-user mode the shared
    // writeable "SingleUserMode_" + database name).
    [[nodiscard]] TXState* Get(TDbAccessProviderType provider);
    // A named (range) or reserved (singleton) state, in use from now on.
    [[nodiscard]] TXState* Get(StringView name, bool reserved, TDbAccessProviderType provider);
    // A state for a meta made by Read, Reserve or Write.
    [[nodiscard]] TXState* Get(std::unique_ptr<TPoolMeta> itemMeta, TDbAccessProviderType provider,
                               bool notify);

    // Metas for explicit connection parameters: a shared singleton named
    // "ReadOnly"; a reserved singleton; a plain range (count 0, not
    // recyclable, no periods).
    [[nodiscard]] std::unique_ptr<TPoolMeta> Read(StringView serverName, StringView databaseName,
                                                  StringView userName, StringView password);
    [[nodiscard]] std::unique_ptr<TPoolMeta> Reserve(StringView instanceName, StringView serverName,
                                                     StringView databaseName, StringView userName,
                                                     StringView password);
    [[nodiscard]] std::unique_ptr<TPoolMeta> Write(StringView usedByName, StringView serverName,
                                                   StringView databaseName, StringView userName,
                                                   StringView password);

    // Gives a state back; ETesvoraException while it holds an open
    // transaction on the server (the state stays in use).
    void Return(TDbState& state);
    using TPoolableCollection::Return;

    // Closes named, recyclable states released 31 or more whole minutes ago.
    void Recycle() override;

    [[nodiscard]] TDbUserCollection* DBUserList() const { return FDbUserList.get(); }
    [[nodiscard]] bool SingleUserMode() const { return FSingleUserMode; }
    void SetSingleUserMode(bool value) { FSingleUserMode = value; }
    // Starts a thread that runs the recycle pass about every five minutes
    // on the main thread (see TRecyclableThread); none runs unless asked.
    void StartRecyclableThread(unsigned stepMilliseconds = 1000, unsigned stepsPerPass = 300);
    // Stops the recycle thread and broadcasts message 42; once.
    void BeforeDestruction() override;

private:
    [[nodiscard]] TDbUser& CurrentUser() const;
    void PrepareMeta(TPoolMeta& meta, TDbAccessProviderType provider) const;
    [[nodiscard]] TXState* Obtain(std::unique_ptr<TPoolMeta> meta, bool& created);
    [[nodiscard]] TXState& CreateState(std::unique_ptr<TPoolMeta> meta);
    void BroadcastNewState(TXState& state, int countBefore) const;

    std::unique_ptr<TDbUserCollection> FDbUserList;
    std::unique_ptr<TRecyclableThread> FRecyclableThread;
    bool FSingleUserMode = false;
    bool FClosingAnnounced = false;
};

// A new, unconnected SQL Server connection state (db/PSQLConnection.h), the
// one kind of state the collection makes.
[[nodiscard]] std::unique_ptr<TXState> CreateConnectionState();

// The process-wide state collection: the pool's collection of that class,
// or none once the pool is gone.
[[nodiscard]] TStateCollection* StateCollection();

// A state held for one scope: Get in the constructor; Drop(commit) ends it.
// Leaving the scope without Drop drops the state with the scope's exit
// choice (roll back unless told to commit) and never raises: the error that
// left the scope is the one its caller learns of.
class TScopedXState {
public:
    // What leaving the scope without Drop does with the state's transaction.
    enum class TOnExit { Rollback, Commit };

    TScopedXState(StringView stateName, bool startTransaction, bool reserved = false,
                  TOnExit onExit = TOnExit::Rollback);
    // The caller's state when one is given: used as it is (no transaction
    // is begun) and never dropped here, it stays the caller's. Without one,
    // a state of the scope's own as above.
    TScopedXState(TXState* given, StringView stateName, bool startTransaction,
                  bool reserved = false, TOnExit onExit = TOnExit::Rollback);
    TScopedXState(const TScopedXState&) = delete;
    TScopedXState& operator=(const TScopedXState&) = delete;
    ~TScopedXState();

    [[nodiscard]] TXState& operator*() const { return *FState; }
    [[nodiscard]] TXState* operator->() const { return FState; }
    [[nodiscard]] TXState* Get() const { return FState; }
    // TXState::Drop of a state of the scope's own; the scope no longer holds
    // the state afterwards, also when Drop raises.
    void Drop(bool commit);
    // Drops the state now as leaving the scope would: with the exit choice,
    // swallowing what the drop raises. For a handler that must know the
    // transaction ended before it goes on.
    void Leave() noexcept;

private:
    TXState* FState;
    bool FOwned;
    TOnExit FOnExit;
};

} // namespace tesvora
