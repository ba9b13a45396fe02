/*
 * Pools database connection states. A TStateCollection sets up its database user list on first
 * use, from a connection string or a user file. It turns each request into a pool meta that
 * carries the user's connection parameters plus the provider name, then either hands back a
 * matching free TStateItem or creates one around a new TXState, removing it again if setup fails.
 * TXState::Get and TXState::Drop pair obtaining a state and beginning its transaction with
 * finishing the transaction and returning the state, and TScopedXState ties that pair to a scope.
 * A recycle pass deletes free recyclable ranges after 31 idle minutes, and broadcasts announce new
 * states and the closing of all of them.
 */
#include "db/XState.h"

#include <cmath>

#include "db/DbBroadcast.h"
#include "db/Pool.h"
#include "notify/TesvoraBroadcaster.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"

namespace tesvora {

namespace {

// The provider is stored as an ordinary meta parameter, so it takes part in the equal-parameter
// matching and states of different providers never serve each other; CreateState strips it before
// the parameters reach the connection.
constexpr StringView kProviderParam = u"DbAccessProvider";
// Passed to SetupConnection for every new connection state.
constexpr uint16_t kLockTimeOut = 2000;
// Idle minutes after which the recycle pass closes a named state, whatever
// periods its range carries.
constexpr long long kRecycleMinutes = 31;

// Folds only ASCII a to z, so BroadcastNewState's "MSDB" test also catches "msdb" or "MsDb".
String UpperAscii(StringView text) {
    String out(text);
    for (Char& c : out)
        if (c >= u'a' && c <= u'z')
            c = static_cast<Char>(c - u'a' + u'A');
    return out;
}

// Whole minutes between two moments.
long long MinutesBetween(TDateTime a, TDateTime b) {
    // The TDateTime difference is in days; times 86,400,000 gives milliseconds, rounded, then
    // integer division truncates to whole minutes. Example: 0.0215 days gives 1,857,600 ms and 30
    // minutes, because 30.96 is cut down. fabs makes the argument order irrelevant.
    const long long ms = std::llround(std::fabs(a - b) * 86400000.0);
    return ms / 60000;
}

// Runs before Init or any meta is made, so an unsupported provider changes nothing.
void RequireSupportedProvider(TDbAccessProviderType provider) {
    if (provider != TDbAccessProviderType::daptDbx)
        throw ETesvoraException(u"TStateCollection", u"Get",
                                u"Database access provider '" + DbAccessProviderName(provider) +
                                    u"' is not supported; connection states exist only for "
                                    u"'Dbx'.");
}

// "Name=Value;Name=Value", split strictly at ";" (blanks and quotes are
// part of names and values); empty parts are skipped. A part without "="
// or a name given twice is refused: bad input gets a clear error rather than
// a user made of guesses.
TNameValueList ParseConnectionString(StringView text) {
    TNameValueList params;
    size_t pos = 0;
    int part = 0;
    // Using <= lets the last part, which has no trailing ";", be read; after it pos becomes size +
    // 1 and the loop ends. Example "A=1;;B=2" gives "A=1", an empty piece that is skipped, and
    // "B=2".
    while (pos <= text.size()) {
        size_t end = text.find(u';', pos);
        if (end == StringView::npos)
            end = text.size();
        const StringView piece = text.substr(pos, end - pos);
        pos = end + 1;
        if (piece.empty())
            continue;
        // Only non-empty pieces are counted, so in "A=1;;B" the error names part 2.
        ++part;
        // eq == 0 also refuses a part such as "=x", which has no name.
        const size_t eq = piece.find(u'=');
        // The part itself is not shown: it may be a piece of a password.
        if (eq == StringView::npos || eq == 0)
            throw ETesvoraException(u"TStateCollection", u"Init",
                                    u"Connection string part " + IntText(part) +
                                        u" is not a Name=Value pair.");
        const StringView name = piece.substr(0, eq);
        // The duplicate test uses only the text before the first "=".
        if (params.HasName(name))
            throw ETesvoraException(u"TStateCollection", u"Init",
                                    u"Connection string names " + String(name) + u" twice.");
        params.AddLine(piece);
    }
    return params;
}

// Selects the user of a connection string: a subset ("Database=X") selects
// the user it matches; a new user needs the server and the database, or its
// connections would reach the driver's default server and database.
void SyncConnectionString(TDbUserCollection& users, StringView text) {
    const TNameValueList params = ParseConnectionString(text);
    // HostName and Database are demanded only when no existing user matches; a subset that matches
    // a user passes as it is.
    if (users.IndexOfMatch(params) < 0) {
        const String host = params.Value(u"HostName");
        const String database = params.Value(u"Database");
        if (host.empty() || database.empty())
            throw ETesvoraException(u"TStateCollection", u"Init",
                                    u"Required ConnectionString information is missing!\r"
                                    u"(HostName=" +
                                        host + u"; Database=" + database + u")");
    }
    (void)users.Sync(params);
}

} // namespace

// These texts are also the values stored under kProviderParam, and CreateState compares against
// the "Dbx" text, so the two must stay equal. "Unknown" covers values outside the enum.
String DbAccessProviderName(TDbAccessProviderType provider) {
    switch (provider) {
    case TDbAccessProviderType::daptDbx:
        return u"Dbx";
    case TDbAccessProviderType::daptAdo:
        return u"Ado";
    }
    return u"Unknown";
}

// --- TStateItem ------------------------------------------------------------------

TStateItem::TStateItem(std::unique_ptr<TPoolMeta> meta) : TPoolableItem(std::move(meta)) {}

TStateItem::~TStateItem() = default;

// --- TStateCollection ------------------------------------------------------------

TStateCollection::TStateCollection() : TPoolableCollection(kCapacity) {}

// Closing is announced and the recycle thread stopped before the states are destroyed. The user
// list goes last, after the states that were handed pointers to its users.
TStateCollection::~TStateCollection() {
    try {
        BeforeDestruction();
    } catch (...) {
        // Destruction goes on: the states must be closed in any case.
    }
    ClearItems();
    FDbUserList.reset();
}

// The flag is set before the work, so a failing broadcast is not repeated when the destructor
// calls this again.
void TStateCollection::BeforeDestruction() {
    if (FClosingAnnounced)
        return;
    FClosingAnnounced = true;
    // Resetting the thread stops it and waits for it, so no recycle pass arrives after the
    // announcement.
    FRecyclableThread.reset();
    BroadcastDbEvent(BroadcastMsg::StatesClosing, static_cast<TStateCollection*>(this));
}

void TStateCollection::Init(TPoolType poolType, StringView dbUserFilePath,
                            StringView connectionString) {
    // Every Get calls Init. After the first call, an empty connection string with a non-empty list
    // does nothing, while a connection string is synced on every call.
    const bool created = !FDbUserList;
    if (created)
        FDbUserList = std::make_unique<TDbUserCollection>();
    try {
        if (!connectionString.empty())
            SyncConnectionString(*FDbUserList, connectionString);
        else if (FDbUserList->Count() == 0)
            (void)TDbUserSys::Create(*FDbUserList, dbUserFilePath, poolType);
    } catch (...) {
        // A list that came to nothing is made again by the next call.
        if (created)
            FDbUserList.reset();
        // A list that existed before this call is kept as it is; only one made here is discarded.
        throw;
    }
    // Logs only in the call that made the list.
    if (created)
        if (const TDbUser* user = FDbUserList->CurrentDbUser())
            LogDbInfo(ClassName() + u".Init", u"ServerName;DatabaseName",
                      {user->ServerName(), user->DatabaseName()});
}

TDbUser& TStateCollection::CurrentUser() const {
    TDbUser* user = FDbUserList ? FDbUserList->CurrentDbUser() : nullptr;
    if (user == nullptr)
        throw ETesvoraException(ClassName(), u"Get", u"No database user is selected.");
    return *user;
}

// A request without HostName gets the current user's whole parameter list, which replaces any
// other parameters it had; CurrentUser throws when no user is selected. The provider is set in
// either case.
void TStateCollection::PrepareMeta(TPoolMeta& meta, TDbAccessProviderType provider) const {
    if (!meta.Params().HasName(u"HostName"))
        meta.Params() = CurrentUser().Params();
    meta.Params().SetValue(kProviderParam, DbAccessProviderName(provider));
}

// Get takes the request by reference: on a hit it is released, on a miss it is still held and
// moves into CreateState. created tells the caller which happened.
TXState* TStateCollection::Obtain(std::unique_ptr<TPoolMeta> meta, bool& created) {
    std::unique_ptr<TPoolMeta> request = std::move(meta);
    if (TPoolableItem* item =
            TPoolableCollection::Get(ItemClass<TStateItem>(u"TStateItem"), request)) {
        created = false;
        return static_cast<TStateItem&>(*item).DbState();
    }
    created = true;
    return &CreateState(std::move(request));
}

// The user is read before Add, which can throw ERangeError when the collection refuses the item.
// It may be null, and then the host and database check is skipped.
TXState& TStateCollection::CreateState(std::unique_ptr<TPoolMeta> meta) {
    TDbUser* user = FDbUserList ? FDbUserList->CurrentDbUser() : nullptr;
    auto& item = static_cast<TStateItem&>(Add(std::make_unique<TStateItem>(std::move(meta))));
    try {
        const TNameValueList& metaParams = item.PoolMeta().Params();
        if (user != nullptr && metaParams.HasName(u"HostName") && metaParams.HasName(u"Database")) {
            const String host = metaParams.Value(u"HostName");
            const String database = metaParams.Value(u"Database");
            const String userHost = user->Params().Value(u"HostName");
            const String userDatabase = user->Params().Value(u"Database");
            // Explicit HostName and Database in the meta must equal the current user's; the throw
            // reaches the catch below, which removes the new item.
            if (host != userHost || database != userDatabase)
                throw ETesvoraException(
                    u"TStateItem", u"Create",
                    u"DbUser at current index does not mach metadata (Meta: Host=" + host +
                        u"; Db=" + database + u"; DbUser: Index=" + IntText(FDbUserList->Index()) +
                        u"; Host=" + userHost + u"; Db=" + userDatabase + u")");
        }
        TNameValueList params = metaParams;
        const String provider = params.Value(kProviderParam);
        if (provider != DbAccessProviderName(TDbAccessProviderType::daptDbx))
            throw ETesvoraException(u"TStateItem", u"Create",
                                    u"No connection class for database access provider '" +
                                        provider + u"'; only 'Dbx' is supported.");
        params.Remove(kProviderParam);
        // The connection gets the item ID as its name and is read-only only for the
        // kReadOnlyStateName instance.
        std::unique_ptr<TXState> state = CreateConnectionState();
        state->SetPoolStateItem(&item);
        state->SetDbUser(user);
        state->SetupConnection(IntText(item.ID()), params,
                               item.PoolMeta().InstanceName() == kReadOnlyStateName, kLockTimeOut);
        // The state is moved into the item before connecting, so a failure in SetConnected or
        // SetExplicitDefaults is cleaned up by Remove together with the item.
        item.FDbState = std::move(state);
        item.FDbState->SetConnected(true);
        item.FDbState->SetExplicitDefaults();
    } catch (...) {
        // Nothing half-made stays in the pool.
        Remove(item);
        throw;
    }
    return *item.FDbState;
}

void TStateCollection::BroadcastNewState(TXState& state, int countBefore) const {
    // Announces only when the collection grew since the caller's count. It skips a current
    // database named MSDB in any ASCII case, and throws when no user is selected.
    if (Count() <= countBefore)
        return;
    if (UpperAscii(CurrentUser().Params().Value(u"Database")) == u"MSDB")
        return;
    BroadcastDbEvent(BroadcastMsg::StateConnected, static_cast<TDbState*>(&state));
}

// The shared default state, named per database in single-user mode and otherwise
// kReadOnlyStateName; it is never broadcast.
TXState* TStateCollection::Get(TDbAccessProviderType provider) {
    RequireSupportedProvider(provider);
    Init(TPoolType::ptNormal, u"", u"");
    std::unique_ptr<TPoolMeta> meta =
        FSingleUserMode ? Meta().Singleton(u"SingleUserMode_" + CurrentUser().DatabaseName(), true)
                        : Meta().Singleton(kReadOnlyStateName, true);
    PrepareMeta(*meta, provider);
    bool created = false;
    return Obtain(std::move(meta), created);
}

TXState* TStateCollection::Get(StringView name, bool reserved, TDbAccessProviderType provider) {
    RequireSupportedProvider(provider);
    // Counted before Init, so a state created later in this call is seen as growth.
    const int countBefore = Count();
    Init(TPoolType::ptNormal, u"", u"");
    // Single-user mode ignores name and reserved and returns the shared default state.
    if (FSingleUserMode)
        return Get(provider);
    std::unique_ptr<TPoolMeta> meta;
    if (reserved) {
        meta = Meta().Singleton(name, false);
    } else {
        // maxCount 0 with keep 30 and expire 60 minutes passes the factory's checks; Recycle
        // applies its own 31-minute limit anyway.
        auto range = Meta().Range(name, 0, true, 30, 60);
        // Each release of such a state runs a recycle pass at once. The handler captures the
        // collection, and the meta lives in one of its items.
        range->OnRangeMinPeriodKeepEvent = [this](TPoolMetaRange&) { DoRecycle(); };
        meta = std::move(range);
    }
    PrepareMeta(*meta, provider);
    const String instanceName = meta->InstanceName();
    bool created = false;
    TXState* state = Obtain(std::move(meta), created);
    // Not announced when the instance is named "SingleUserMode".
    if (created && instanceName != u"SingleUserMode")
        BroadcastNewState(*state, countBefore);
    return state;
}

TXState* TStateCollection::Get(std::unique_ptr<TPoolMeta> itemMeta, TDbAccessProviderType provider,
                               bool notify) {
    RequireSupportedProvider(provider);
    // A null meta throws before Init, so the user list stays untouched.
    if (!itemMeta)
        throw ETesvoraException(ClassName(), u"Get", u"Invalid Pool Meta Data! Validation failed");
    const int countBefore = Count();
    Init(TPoolType::ptNormal, u"", u"");
    if (FSingleUserMode)
        return Get(provider);
    (void)FDbUserList->Sync(itemMeta->Params());
    itemMeta->Params().SetValue(kProviderParam, DbAccessProviderName(provider));
    bool created = false;
    TXState* state = Obtain(std::move(itemMeta), created);
    if (created && notify)
        BroadcastNewState(*state, countBefore);
    return state;
}

namespace {
void FillConnectionParams(TPoolMeta& meta, StringView server, StringView database,
                          StringView userName, StringView password) {
    meta.Params().SetValue(u"HostName", server);
    meta.Params().SetValue(u"Database", database);
    meta.Params().SetValue(u"User_Name", userName);
    meta.Params().SetValue(u"Password", password);
}
} // namespace

// Read, Reserve and Write build requests with explicit connection parameters, for use with the
// meta Get. Read is a shared singleton named "ReadOnly", Reserve a reserved singleton, and Write a
// range with no recycling and maxCount 0.
std::unique_ptr<TPoolMeta> TStateCollection::Read(StringView serverName, StringView databaseName,
                                                  StringView userName, StringView password) {
    auto meta = Meta().Singleton(u"ReadOnly", true);
    FillConnectionParams(*meta, serverName, databaseName, userName, password);
    return meta;
}

std::unique_ptr<TPoolMeta> TStateCollection::Reserve(StringView instanceName, StringView serverName,
                                                     StringView databaseName, StringView userName,
                                                     StringView password) {
    auto meta = Meta().Singleton(instanceName, false);
    FillConnectionParams(*meta, serverName, databaseName, userName, password);
    return meta;
}

std::unique_ptr<TPoolMeta> TStateCollection::Write(StringView usedByName, StringView serverName,
                                                   StringView databaseName, StringView userName,
                                                   StringView password) {
    auto meta = Meta().Range(usedByName, 0, false, 0, 0);
    FillConnectionParams(*meta, serverName, databaseName, userName, password);
    return meta;
}

void TStateCollection::Return(TDbState& state) {
    // A state with an open transaction is refused. A state with no item, or with an item from
    // another collection, is ignored.
    if (state.InTransaction() && state.TransactionCount() > 0)
        throw ETesvoraException(ClassName(), u"Return",
                                u"You cannot drop a state (" + state.Title() +
                                    u") which is in a transaction!");
    if (TPoolableItem* item = state.PoolStateItem(); item != nullptr && Contains(*item))
        TPoolableCollection::Return(*item);
}

void TStateCollection::Recycle() {
    const TDateTime now = Now();
    // Going backwards keeps Delete(i) from shifting items not yet visited.
    for (int i = Count() - 1; i >= 0; --i) {
        const auto* range = dynamic_cast<const TPoolMetaRange*>(&Items(i).PoolMeta());
        if (range == nullptr || !range->Recyclable() || range->InUse())
            continue;
        // Example: a state released at 10:00 is kept at 10:30:59, because that is 30 minutes, and
        // deleted by a pass at 10:31.
        if (MinutesBetween(now, range->StateChanged()) >= kRecycleMinutes)
            Delete(i);
    }
}

void TStateCollection::StartRecyclableThread(unsigned stepMilliseconds, unsigned stepsPerPass) {
    // A second call does nothing while a thread exists.
    if (FRecyclableThread)
        return;
    FRecyclableThread = std::make_unique<TRecyclableThread>(*this, stepMilliseconds, stepsPerPass);
    FRecyclableThread->Start();
}

TStateCollection* StateCollection() {
    TPool* pool = Pool();
    // Null once the pool has shut down; the callers check for it.
    return pool != nullptr ? &pool->GetCollection<TStateCollection>() : nullptr;
}

// --- TXState ---------------------------------------------------------------------

TXState* TXState::Get(StringView stateName, TXState* state, bool startTransaction, bool reserved) {
    // Only a state this call obtained is handed back on failure; a state passed in stays with its
    // caller.
    const bool obtained = state == nullptr;
    if (obtained) {
        TStateCollection* collection = StateCollection();
        if (collection == nullptr)
            throw ETesvoraException(u"TXState", u"Get",
                                    u"The object pool has been shut down; no state can be had.");
        state = collection->Get(stateName, reserved, TDbAccessProviderType::daptDbx);
    }
    if (!startTransaction)
        return state;
    try {
        // A leftover transaction is logged and rolled back so that BeginTrans starts clean.
        if (state->InTransaction()) {
            const TPoolableItem* item = state->PoolStateItem();
            LogDbError(u"TXState.Get State.InTransaction discovered, should not be possible!",
                       u"StateNameOld, StateNameNew",
                       {item ? item->PoolMeta().InstanceNameOld() : String(),
                        item ? item->PoolMeta().InstanceName() : String()});
            state->RollBack();
        }
        state->BeginTrans();
    } catch (...) {
        // A state that cannot begin its transaction is not kept from others.
        if (obtained)
            if (TStateCollection* collection = StateCollection())
                try {
                    collection->Return(*state);
                } catch (...) {
                }
        throw;
    }
    return state;
}

void TXState::Drop(TXState* state, bool commit, bool keepConnection) {
    // A null state and the state titled kReadOnlyStateName are left alone.
    if (state == nullptr || state->Title() == TStateCollection::kReadOnlyStateName)
        return;
    // The first error is kept and thrown only after the cleanup below, so a failed commit still
    // leads to a rollback and to the state's return.
    std::exception_ptr error;
    try {
        if (state->InTransaction()) {
            if (commit) {
                if (!state->IsAlive())
                    throw EBrokenConnectionException(u"TXState", u"Drop",
                                                     u"Broken connection (Commit failed)");
                state->Commit();
            } else if (state->IsAlive()) {
                state->RollBack();
            }
        } else if (commit) {
            // A transaction that the server rolled back on its own is
            // reported by the commit instead of passing for committed.
            state->Commit();
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Nothing stays open for the next user: what failed to commit is rolled
    // back, and a transaction lost with its connection is forgotten.
    if (state->InTransaction()) {
        try {
            state->RollBack();
        } catch (...) {
        }
    }
    // keepConnection keeps the state with its caller after the transaction is finished.
    if (!keepConnection)
        if (TStateCollection* collection = StateCollection()) {
            try {
                collection->Return(*state);
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
    if (error)
        std::rethrow_exception(error);
}

TXState* TXState::GetDefaultState() {
    TStateCollection* collection = StateCollection();
    if (collection == nullptr)
        throw ETesvoraException(u"TXState", u"GetDefaultState",
                                u"The object pool has been shut down; no state can be had.");
    return collection->Get(TDbAccessProviderType::daptDbx);
}

// A dead connection is reconnected before the transaction begins.
void TXState::StartTransaction(StringView /*stateName*/) {
    if (!IsAlive())
        Reconnect();
    BeginTrans();
}

// --- TScopedXState ---------------------------------------------------------------

TScopedXState::TScopedXState(StringView stateName, bool startTransaction, bool reserved,
                             TOnExit onExit)
    : FState(TXState::Get(stateName, nullptr, startTransaction, reserved)), FOwned(true),
      FOnExit(onExit) {}

// A given state is borrowed: FOwned is false and Drop never returns it. Only a state this scope
// obtained goes back to the pool.
TScopedXState::TScopedXState(TXState* given, StringView stateName, bool startTransaction,
                             bool reserved, TOnExit onExit)
    : FState(given != nullptr ? given
                              : TXState::Get(stateName, nullptr, startTransaction, reserved)),
      FOwned(given == nullptr), FOnExit(onExit) {}

TScopedXState::~TScopedXState() {
    Leave();
}

void TScopedXState::Drop(bool commit) {
    // FState is cleared first, so the destructor cannot drop the state again after an explicit
    // Drop, even one that threw.
    TXState* state = FState;
    FState = nullptr;
    if (FOwned)
        TXState::Drop(state, commit);
}

void TScopedXState::Leave() noexcept {
    if (FState == nullptr)
        return;
    try {
        // The exit policy picks commit or rollback; a borrowed state is only released by the
        // scope.
        Drop(FOnExit == TOnExit::Commit);
    } catch (...) {
        // Leaving a scope must not throw; the state has been given back.
    }
}

} // namespace tesvora
