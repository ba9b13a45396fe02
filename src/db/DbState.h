// The abstract connection state: one connection to the hotel database with at
// most one open transaction, nested levels on save points, a read-only flag
// and reconnection after a broken connection.
//
// States are created by the state collection (db/XState.h), one per pooled
// state item, and handed to application code as TXState handles; nobody
// else creates or destroys them. Their lifetime is the pool item's.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/NameValueList.h"
#include "util/Component.h"
#include "util/Types.h"

namespace tesvora {

class TDbClientConnection;
class TDbState;
class TDbUser;
class TPoolableItem;

// The operations a connection offers to code that only needs the connection.
class IDbConnection {
public:
    virtual void SetConnected(bool value) = 0;
    [[nodiscard]] virtual bool GetConnected() const = 0;
    virtual void SetConnectString(StringView value) = 0;
    [[nodiscard]] virtual String GetConnectString() const = 0;
    virtual void SetParams(const TNameValueList& value) = 0;
    [[nodiscard]] virtual const TNameValueList& GetParams() const = 0;
    [[nodiscard]] virtual TDateTime GetServerDateTime() = 0;
    [[nodiscard]] virtual String Title() const = 0;
    virtual void Cancel() = 0;
    virtual void Commit() = 0;
    virtual void Reconnect() = 0;
    virtual void RollBack() = 0;
    virtual void BeginTrans() = 0;
    virtual int Execute(StringView sql) = 0;
    [[nodiscard]] virtual String GetDatabaseName() const = 0;
    [[nodiscard]] virtual String GetServerName() const = 0;
    [[nodiscard]] virtual bool InTransaction() const = 0;
    [[nodiscard]] virtual int TransactionCount() = 0;

protected:
    ~IDbConnection() = default;
};

// An ordered list of save-point names, newest last.
class TNestedTransaction : public TObject {
public:
    TNestedTransaction() = default;
    TNestedTransaction(const TNestedTransaction&) = delete;
    TNestedTransaction& operator=(const TNestedTransaction&) = delete;
    ~TNestedTransaction() override = default;

    // Opens a new level inside the state's transaction.
    virtual void BeginTran() = 0;
    // Ends the newest level, keeping its work for the outer commit.
    virtual void Commit() = 0;
    // Undoes the work of the newest level only.
    virtual void Rollback() = 0;

    [[nodiscard]] int Count() const { return static_cast<int>(FNames.size()); }
    [[nodiscard]] const std::vector<String>& Names() const { return FNames; }
    // Forgets every level (the transaction they lived in is gone).
    void Clear() { FNames.clear(); }

protected:
    std::vector<String> FNames;
};

// A component without owner: its lifetime is its pool item's.
class TDbState : public TComponent, public IDbConnection {
public:
    TDbState(const TDbState&) = delete;
    TDbState& operator=(const TDbState&) = delete;
    ~TDbState() override = default;

    // Whether Reconnect may keep a reopened connection; observers of the
    // reconnect broadcast (message 40) decide. False after construction.
    [[nodiscard]] bool ReconnectAllowed() const { return FReconnectAllowed; }
    void SetReconnectAllowed(bool value) { FReconnectAllowed = value; }
    [[nodiscard]] bool Writeable() const { return FWriteable; }
    virtual void SetWriteable(bool value) { FWriteable = value; }
    // The pool item holding this state, or none; not owned.
    [[nodiscard]] TPoolableItem* PoolStateItem() const { return FPoolStateItem; }
    void SetPoolStateItem(TPoolableItem* item) { FPoolStateItem = item; }
    [[nodiscard]] uint16_t LockTimeOut() const { return FLockTimeOut; }
    // Stores the value and sends it to the server.
    virtual void SetLockTimeOut(uint16_t value) = 0;
    // The user whose parameters the state was set up with; not owned.
    [[nodiscard]] TDbUser* DbUser() const { return FDbUser; }
    void SetDbUser(TDbUser* user) { FDbUser = user; }

    [[nodiscard]] bool Connected() const { return GetConnected(); }
    // The pool meta's instance name, or empty when the state is not pooled.
    [[nodiscard]] String Title() const override;

    [[nodiscard]] virtual int GetSPID() = 0;
    [[nodiscard]] virtual TDbClientConnection* GetSQLConnection() const = 0;
    [[nodiscard]] virtual TNestedTransaction& NestedTran() = 0;

    virtual void SetupConnection(StringView connectionName, const TNameValueList& params,
                                 bool readOnly, uint16_t lockTimeOut) = 0;
    // Sends the connection's session defaults; nothing in the base.
    virtual void SetExplicitDefaults() {}

    // The DbUser's DatabaseName / ServerName, empty without a user.
    [[nodiscard]] String GetDatabaseName() const override;
    [[nodiscard]] String GetServerName() const override;
    // A key of the DbUser's user file, or defaultValue when absent there;
    // empty when the state has no user or the user was not read from a file.
    [[nodiscard]] virtual String GetServiceParam(StringView sectionName, StringView keyName,
                                                 StringView defaultValue) const;
    // Reopens the connection and broadcasts message 40 (base: the broadcast).
    void Reconnect() override;
    // The server's open-transaction count; -1 when it cannot be asked.
    [[nodiscard]] int TransactionCount() override = 0;
    // TransactionCount is not -1.
    [[nodiscard]] virtual bool IsAlive();

protected:
    TDbState() = default;
    // Message 40 to the broadcaster, while it exists.
    void BroadcastReconnect();

    bool FReconnectAllowed = false;
    bool FWriteable = false;
    TPoolableItem* FPoolStateItem = nullptr;
    uint16_t FLockTimeOut = 0;
    TDbUser* FDbUser = nullptr;
};

} // namespace tesvora
