// The SQL Server connection state: TDbState on a raw database client
// (db/driver/DbClient.h).
//
// Every statement the state sends on its own starts with a comment tag naming
// the sending class and operation ("/*TPSQLConnection.SetLockTimeOut*/..."),
// which shows in the server's activity monitoring.
//
// Which client driver carries the connection is a service parameter of the
// user file: section [DbClient], key Driver ("odbc" when absent). The other
// keys of that section are passed to the driver as they stand (LoginTimeout,
// OdbcDriver, Odbc.<keyword>, ...); they cannot replace the server, database
// or login. A user without a file of its own (added for explicit connection
// parameters) takes the section of the first user read from a file; its own
// parameters (a connection string may carry Driver and the like) come last
// and win.
//
// Transactions: at most one, held by the state and begun at the
// read-uncommitted isolation level; nested levels on save points through
// NestedTran(). A commit or rollback that fails on a lost connection raises
// EBrokenConnectionException, as every other call does that finds the
// connection lost (db/ClientCall.h). A commit that fails on a live connection rolls
// back what the server kept open and raises the server's error; a commit of
// a transaction that the server already rolled back (deadlock victim) raises
// instead of passing.
#pragma once

#include <functional>
#include <memory>

#include "db/XState.h"
#include "db/driver/DbClient.h"

namespace tesvora {

// Nested levels on SQL Server save points named Level0, Level1, ...
class TPDbxNestedTransaction : public TNestedTransaction {
public:
    explicit TPDbxNestedTransaction(TDbState& state) : FState(state) {}
    // ETesvoraException outside a transaction (nothing is sent).
    void BeginTran() override;
    // Sends nothing: the outer commit commits every level.
    void Commit() override;
    // Rolls back to the newest save point (only while the transaction is
    // open and, on servers after 2000, not doomed) and forgets it, also when
    // the roll-back fails.
    void Rollback() override;

    // The roll-back batch for a save point, lines separated by CR.
    [[nodiscard]] static String RollbackScript(StringView savePointName);

private:
    TDbState& FState;
};

// The SQL Server Native Client of this machine: "sqlncli" + N + ".dll" for
// the lowest N from 10 to 20 whose registry key "SOFTWARE\Microsoft\Microsoft
// SQL Server Native Client N.0" exists under HKEY_LOCAL_MACHINE; empty when
// none does (always on POSIX, which has no registry). Chosen once, on first
// use.
[[nodiscard]] const String& VendorLib();
// The choice for a given test of keys.
[[nodiscard]] String ChooseVendorLib(const std::function<bool(StringView key)>& keyExists);

class TPSQLConnection : public TXState {
public:
    static constexpr StringView kServiceSection = u"DbClient";

    TPSQLConnection();
    // Closes the connection (its result sets first); an open transaction is
    // not committed.
    ~TPSQLConnection() override;

    void SetConnected(bool value) override;
    [[nodiscard]] bool GetConnected() const override;
    // The parameters as "Name=Value;..." with the password masked.
    [[nodiscard]] String GetConnectString() const override;
    // Replaces the parameters from "Name=Value;..." (split strictly at ";").
    void SetConnectString(StringView value) override;
    void SetParams(const TNameValueList& value) override;
    [[nodiscard]] const TNameValueList& GetParams() const override { return FParams; }

    // Writeable := !readOnly; every parameter line with "[" and "]" removed;
    // the connection's name. lockTimeOut is not used (the defaults set 2000).
    void SetupConnection(StringView connectionName, const TNameValueList& params, bool readOnly,
                         uint16_t lockTimeOut) override;
    [[nodiscard]] const String& ConnectionName() const { return FConnectionName; }
    // SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED and SET LOCK_TIMEOUT
    // 2000, when connected.
    void SetExplicitDefaults() override;
    void SetLockTimeOut(uint16_t value) override;

    void BeginTrans() override;
    void Commit() override;
    void RollBack() override;
    [[nodiscard]] bool InTransaction() const override;
    [[nodiscard]] int TransactionCount() override;
    // Always ETesvoraException: the client has no asynchronous calls.
    void Cancel() override;
    void Reconnect() override;
    // Rows affected, or -1.
    int Execute(StringView sql) override;

    [[nodiscard]] TDateTime GetServerDateTime() override;
    // Asked once per connection and cached.
    [[nodiscard]] int GetSPID() override;
    [[nodiscard]] TDbClientConnection* GetSQLConnection() const override {
        return FSQLConnection.get();
    }
    [[nodiscard]] TNestedTransaction& NestedTran() override;

    // The client parameters an Open uses: the driver, the other keys of the
    // service section, then the connection parameters. Where the registry
    // exists and an ODBC connection names neither OdbcDriver nor OdbcDsn, the
    // Native Client's ODBC driver ("SQL Server Native Client N.0", with
    // VendorLib) is taken, else the "SQL Server" driver every Windows has.
    [[nodiscard]] TDbParams ClientParams() const;

private:
    // The user file whose service section holds the client settings.
    [[nodiscard]] const TIniFileReader* ClientSettingsFile() const;
    void SendStatement(StringView sql);
    void ReleaseTransaction();
    // Rolls back what the client still holds after a failed commit, then
    // forgets the transaction.
    void EndFailedTransaction() noexcept;

    int FSPID = 0;
    std::unique_ptr<TDbClientConnection> FSQLConnection;
    // Whether a transaction is held (the client has no transaction object).
    bool FTransaction = false;
    std::unique_ptr<TPDbxNestedTransaction> FNestedTransaction;
    TNameValueList FParams;
    String FConnectionName;
    // A lock time-out other than the defaults', to be restored after a
    // reconnect.
    bool FLockTimeOutChanged = false;
};

} // namespace tesvora
