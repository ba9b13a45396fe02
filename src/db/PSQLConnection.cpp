/*
 * Connects to SQL Server through a TDbClientConnection chosen by driver name, and keeps the
 * state's own transaction flag in step with what the client reports. ClientParams merges the user
 * file's service section, the connection parameters and an ODBC driver found in the registry;
 * SetConnected and Reconnect open with that result. Transactions depend on FTransaction together
 * with the client's InTransaction and IsBroken, so a broken or server-ended transaction is noticed
 * before commit. Reconnect reopens the session and then sends the isolation level and lock
 * time-out again; nested levels are save points kept by TPDbxNestedTransaction.
 */
#include "db/PSQLConnection.h"

#include <climits>

#include "db/ClientCall.h"
#include "platform/Registry.h"
#include "util/Exceptions.h"
#include "util/StringCL.h"

namespace tesvora {

namespace {

// In milliseconds, as SET LOCK_TIMEOUT takes it.
constexpr uint16_t kDefaultLockTimeOut = 2000;

// Names the service section may not set: they come from the user only.
bool IsConnectionParamName(StringView name) {
    return TNameValueList::SameName(name, dbparam::Driver) ||
           TNameValueList::SameName(name, dbparam::HostName) ||
           TNameValueList::SameName(name, dbparam::Database) ||
           TNameValueList::SameName(name, dbparam::UserName) ||
           TNameValueList::SameName(name, dbparam::Password);
}

} // namespace

// --- the SQL Server client of the machine ------------------------------------------

namespace {
constexpr int kFirstNativeClient = 10;
constexpr int kLastNativeClient = 20;

String NativeClientKey(int version) {
    return u"SOFTWARE\\Microsoft\\Microsoft SQL Server Native Client " + IntText(version) + u".0";
}
} // namespace

// Versions are tried from lowest to highest and the first key found wins: with keys for 11 and 12
// present, the result is "sqlncli11.dll".
String ChooseVendorLib(const std::function<bool(StringView key)>& keyExists) {
    for (int version = kFirstNativeClient; version <= kLastNativeClient; ++version)
        if (keyExists(NativeClientKey(version)))
            return u"sqlncli" + IntText(version) + u".dll";
    return String();
}

const String& VendorLib() {
    // A function-local static is initialised once, on the first call, so later registry changes
    // are not seen for the rest of the process.
    static const String vendorLib = ChooseVendorLib([](StringView key) {
        return platform::RegistryKeyExists(platform::RegistryRoot::LocalMachine, key);
    });
    return vendorLib;
}

// --- TPDbxNestedTransaction ----------------------------------------------------

void TPDbxNestedTransaction::BeginTran() {
    if (!FState.InTransaction())
        throw ETesvoraException(ClassName(), u"BeginTran",
                                u"Begin Nested Transaction require State.InTransaction = true.");
    String name = u"Level" + IntText(Count());
    // The server-side @@trancount check skips the save point when no transaction is open. The name
    // is pushed only after Execute returns, so a failed statement leaves the list unchanged.
    FState.Execute(u"/*" + ClassName() +
                   u".BeginTran*/IF (SELECT @@trancount) >= 1 Save Transaction " + name);
    FNames.push_back(std::move(name));
}

void TPDbxNestedTransaction::Commit() {
    // Nothing is released on the server here; only the newest name is dropped, and an empty list
    // is left alone.
    if (!FNames.empty())
        FNames.pop_back();
}

String TPDbxNestedTransaction::RollbackScript(StringView savePointName) {
    const String name(savePointName);
    // The batch looks for '2000' in @@version. On other servers it skips the roll-back when
    // XACT_STATE() is -1, the state in which SQL Server allows only a full roll-back.
    return u"/* TPDbxNestedTransaction.Rollback*/DECLARE @Version VARCHAR(60), @IX INT\r"
           u"SELECT @Version = @@version\r"
           u"SELECT @IX =CHARINDEX('2000', @Version)\r"
           u"IF @IX = 0\r"
           u"BEGIN\r"
           u"  IF (SELECT @@trancount) >= 1 AND XACT_STATE() <> -1 Rollback Transaction " +
           name +
           u"\r"
           u"END\r"
           u"  ELSE IF (SELECT @@trancount) >= 1 Rollback Transaction " +
           name;
}

void TPDbxNestedTransaction::Rollback() {
    if (FNames.empty())
        return;
    try {
        FState.Execute(RollbackScript(FNames.back()));
    } catch (...) {
        // The name is dropped on both paths, so a failed roll-back never leaves a stale save point
        // for the next Rollback to aim at.
        FNames.pop_back();
        throw;
    }
    FNames.pop_back();
}

// --- TPSQLConnection -----------------------------------------------------------

std::unique_ptr<TXState> CreateConnectionState() {
    return std::make_unique<TPSQLConnection>();
}

TPSQLConnection::TPSQLConnection() = default;

TPSQLConnection::~TPSQLConnection() {
    if (FSQLConnection) {
        FSQLConnection->CloseResultSets();
        FSQLConnection->Close();
    }
}

bool TPSQLConnection::GetConnected() const {
    return FSQLConnection && FSQLConnection->Connected();
}

const TIniFileReader* TPSQLConnection::ClientSettingsFile() const {
    // The user's own file comes first; a user without one takes the first user file of its
    // collection. With no user at all, there are no service settings.
    if (DbUser() == nullptr)
        return nullptr;
    if (DbUser()->Sections() != nullptr)
        return DbUser()->Sections();
    return DbUser()->Collection() != nullptr ? DbUser()->Collection()->FirstUserFile() : nullptr;
}

TDbParams TPSQLConnection::ClientParams() const {
    TDbParams params;
    params.Set(dbparam::Driver, u"odbc");
    // Later Set calls overwrite earlier ones, so the order is: "odbc", then the service section,
    // then FParams. A section holding Driver=, HostName=x and LoginTimeout=5 adds only
    // LoginTimeout, and a Driver line in FParams beats them all.
    if (const TIniFileReader* file = ClientSettingsFile()) {
        const TNameValueList settings = file->ReadSectionValues(kServiceSection);
        for (int i = 0; i < settings.Count(); ++i) {
            const String name = settings.Name(i);
            if (TNameValueList::SameName(name, dbparam::Driver)) {
                if (!settings.ValueFromIndex(i).empty())
                    params.Set(dbparam::Driver, settings.ValueFromIndex(i));
            } else if (!IsConnectionParamName(name)) {
                params.Set(name, settings.ValueFromIndex(i));
            }
        }
    }
    for (int i = 0; i < FParams.Count(); ++i)
        params.Set(FParams.Name(i), FParams.ValueFromIndex(i));
    // Applies only to an ODBC driver (compared without case) that names neither OdbcDriver nor
    // OdbcDsn, and only where a registry exists.
    if (TNameValueList::SameName(params.Value(dbparam::Driver), u"odbc") &&
        !params.Has(dbparam::OdbcDriver) && !params.Has(dbparam::OdbcDsn) &&
        platform::RegistryAvailable()) {
        const String& vendorLib = VendorLib();
        if (vendorLib.empty()) {
            params.Set(dbparam::OdbcDriver, u"SQL Server");
        } else {
            // "sqlncliNN.dll" is the driver "SQL Server Native Client NN.0".
            const String version = vendorLib.substr(7, vendorLib.size() - 7 - 4);
            params.Set(dbparam::OdbcDriver, u"SQL Server Native Client " + version + u".0");
            params.Set(u"VendorLib", vendorLib);
        }
    }
    return params;
}

void TPSQLConnection::SetConnected(bool value) {
    if (!value) {
        if (FSQLConnection) {
            FSQLConnection->CloseResultSets();
            FSQLConnection->Close();
        }
        ReleaseTransaction();
        // The SPID cache is cleared so that GetSPID asks the next session for its own.
        FSPID = 0;
        return;
    }
    // An open connection is kept as it is: changed parameters take effect only after a close or
    // Reconnect.
    if (GetConnected())
        return;
    const TDbParams params = ClientParams();
    const String driver = params.Value(dbparam::Driver);
    // The client object outlives reconnects (queries hold it); a new one is
    // made only for the first open or another driver.
    if (!FSQLConnection || !TNameValueList::SameName(FSQLConnection->DriverName(), driver))
        FSQLConnection = CreateDbClient(driver);
    // Reset before Open, so an Open that throws leaves no transaction flag or SPID from the
    // earlier session.
    ReleaseTransaction();
    FSPID = 0;
    FSQLConnection->Open(params);
}

String TPSQLConnection::GetConnectString() const {
    return FParams.MaskedInline();
}

void TPSQLConnection::SetConnectString(StringView value) {
    TNameValueList params;
    size_t pos = 0;
    // Empty pieces are skipped: "A=1;;B=2;" gives the lines A=1 and B=2, and an empty string gives
    // no lines. Pieces are not trimmed.
    while (pos <= value.size()) {
        size_t end = value.find(u';', pos);
        if (end == StringView::npos)
            end = value.size();
        if (end > pos)
            params.AddLine(value.substr(pos, end - pos));
        pos = end + 1;
    }
    SetParams(params);
}

void TPSQLConnection::SetParams(const TNameValueList& value) {
    FParams = value;
}

void TPSQLConnection::SetupConnection(StringView connectionName, const TNameValueList& params,
                                      bool readOnly, uint16_t /*lockTimeOut*/) {
    SetWriteable(!readOnly);
    FParams.Clear();
    // SetValue merges repeated names: "A=1" then "a=2" leave the single line "a=2" where A was.
    for (int i = 0; i < params.Count(); ++i)
        FParams.SetValue(params.Name(i), TString::StripBrackets(params.ValueFromIndex(i)));
    FConnectionName = String(connectionName);
}

void TPSQLConnection::SendStatement(StringView sql) {
    if (!FSQLConnection)
        throw ETesvoraException(ClassName(), u"Execute", u"The connection has never been opened.");
    (void)ClientCall([&] { return FSQLConnection->Execute(sql); });
}

// Does nothing while closed. The change flag is cleared because the session now runs at the
// default time-out.
void TPSQLConnection::SetExplicitDefaults() {
    if (!GetConnected())
        return;
    SendStatement(u"/*" + ClassName() +
                  u".SetConnectionDefaults*/SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED");
    SendStatement(u"/*" + ClassName() + u".SetConnectionDefaults*/SET LOCK_TIMEOUT " +
                  IntText(kDefaultLockTimeOut));
    FLockTimeOut = kDefaultLockTimeOut;
    FLockTimeOutChanged = false;
}

void TPSQLConnection::SetLockTimeOut(uint16_t value) {
    // The fields are set before the statement is sent, so a value whose SET fails is still
    // restored by the next Reconnect. SetLockTimeOut(2000) clears the flag.
    FLockTimeOut = value;
    FLockTimeOutChanged = value != kDefaultLockTimeOut;
    SendStatement(u"/*" + ClassName() + u".SetLockTimeOut*/SET LOCK_TIMEOUT " + IntText(value));
}

int TPSQLConnection::Execute(StringView sql) {
    if (!FSQLConnection)
        throw ETesvoraException(ClassName(), u"Execute", u"The connection has never been opened.");
    const int64_t rows = ClientCall([&] { return FSQLConnection->Execute(sql); });
    // Clamps large counts to INT_MAX; -1 passes through unchanged.
    return rows > INT_MAX ? INT_MAX : static_cast<int>(rows);
}

void TPSQLConnection::ReleaseTransaction() {
    // Only local bookkeeping: nothing is sent to the server.
    FTransaction = false;
    if (FNestedTransaction)
        FNestedTransaction->Clear();
}

bool TPSQLConnection::InTransaction() const {
    // A transaction lost with a broken connection still counts until it is
    // ended: its commit must fail rather than pass for done.
    return FTransaction && FSQLConnection &&
           (FSQLConnection->InTransaction() || FSQLConnection->IsBroken());
}

int TPSQLConnection::TransactionCount() {
    if (!GetConnected())
        return -1;
    // Any failure of the query is swallowed and reads as -1, the same as a closed connection.
    try {
        const Variant count =
            FSQLConnection->QueryValue(u"/*TBaseQuery.TransactionCount*/SELECT @@trancount");
        return count.AsInteger();
    } catch (...) {
        return -1;
    }
}

void TPSQLConnection::BeginTrans() {
    if (FTransaction) {
        // A transaction that is still held and live makes this call a no-op, so at most one
        // transaction exists.
        if (FSQLConnection && FSQLConnection->InTransaction() && !FSQLConnection->IsBroken())
            return;
        // The connection lost the transaction it held (closed, broken, or
        // ended by the server).
        ReleaseTransaction();
    }
    if (!FSQLConnection)
        throw ETesvoraException(ClassName(), u"BeginTrans",
                                u"The connection has never been opened.");
    // A transaction an earlier user could not end is not this user's.
    if (FSQLConnection->InTransaction() && !FSQLConnection->IsBroken())
        ClientCall([&] { FSQLConnection->Rollback(); });
    // If the begin fails on a dead connection, the state reconnects and tries once more through
    // ClientCall; a second failure propagates.
    try {
        FSQLConnection->BeginTransaction();
    } catch (...) {
        // Raised also on a live connection: ignored, the caller's writes would
        // run without the transaction that its roll-back relies on.
        if (IsAlive())
            throw;
        Reconnect();
        ClientCall([&] { FSQLConnection->BeginTransaction(); });
    }
    // Set only after a begin has succeeded, so a failed BeginTrans leaves no transaction held.
    FTransaction = true;
}

void TPSQLConnection::EndFailedTransaction() noexcept {
    // SQL Server keeps a transaction whose commit failed open (doomed): it is
    // rolled back here so that the pool never hands it to the next user.
    if (FSQLConnection && FSQLConnection->InTransaction() && !FSQLConnection->IsBroken()) {
        try {
            FSQLConnection->Rollback();
        } catch (...) {
            // BeginTrans rolls back what is still left.
        }
    }
    ReleaseTransaction();
}

void TPSQLConnection::Commit() {
    // A read-only state or one without a transaction commits nothing and raises nothing.
    if (!Writeable() || !FTransaction)
        return;
    if (FSQLConnection && !FSQLConnection->InTransaction() && !FSQLConnection->IsBroken()) {
        // The server ended the transaction on its own (a deadlock victim):
        // none of its work was kept, which a commit must not hide.
        ReleaseTransaction();
        throw ETesvoraException(ClassName(), u"Commit",
                                u"The server rolled the transaction back before the commit "
                                u"(deadlock victim or fatal error); nothing was committed.");
    }
    try {
        FSQLConnection->Commit();
    } catch (const std::exception& e) {
        // The doomed transaction is ended before the error is judged, on both the live and the
        // broken path.
        EndFailedTransaction();
        if (IsAlive())
            throw;
        // The message is taken before Reconnect, which can replace the client the error came from.
        const String reason = ExceptionMessage(e);
        try {
            Reconnect();
        } catch (...) {
            // The commit failure is the news (it names what was lost); the
            // reconnect's own refusal would hide it. The state stays closed.
        }
        throw EBrokenConnectionException(ClassName(), u"StateTransactionEnd",
                                         u"Broken connection (Commit failed)" + reason);
    }
    ReleaseTransaction();
}

void TPSQLConnection::RollBack() {
    // Without a held transaction nothing is sent. On failure the flag is released before either
    // error is raised.
    if (!FTransaction)
        return;
    try {
        FSQLConnection->Rollback();
    } catch (...) {
        ReleaseTransaction();
        if (IsAlive())
            throw;
        throw EBrokenConnectionException(ClassName(), u"StateTransactionEnd",
                                         u"Broken connection (Commit failed)");
    }
    ReleaseTransaction();
}

void TPSQLConnection::Cancel() {
    throw ETesvoraException(
        ClassName(), u"Cancel",
        u"Unsupported method. DBX does not support asynchronuos communication.");
}

void TPSQLConnection::Reconnect() {
    // The old session is closed and the state reset first, so SetConnected(true) below sees a
    // closed client and really opens a new session.
    if (FSQLConnection) {
        FSQLConnection->CloseResultSets();
        FSQLConnection->Close();
    }
    ReleaseTransaction();
    FSPID = 0;
    SetConnected(true);
    TDbState::Reconnect();
    // When reconnecting is not allowed, the fresh session is closed again before the error is
    // raised.
    if (!ReconnectAllowed()) {
        FSQLConnection->Close();
        throw EBrokenConnectionException(
            ClassName(), u"Reconnect",
            u"Reconnect not allowed while NightAudit or Webupdate is running.");
    }
    // A new session starts with the server's defaults: restore ours.
    const uint16_t lockTimeOut = FLockTimeOut;
    const bool changed = FLockTimeOutChanged;
    SetExplicitDefaults();
    if (changed)
        SetLockTimeOut(lockTimeOut);
}

TDateTime TPSQLConnection::GetServerDateTime() {
    if (!FSQLConnection)
        throw ETesvoraException(ClassName(), u"GetServerDateTime",
                                u"The connection has never been opened.");
    return ClientCall([&] {
               return FSQLConnection->QueryValue(
                   u"/*TSQLQuery.GetServerDateTime*/ SELECT getdate()");
           })
        .AsDateTime();
}

int TPSQLConnection::GetSPID() {
    // 0 means "not asked yet"; a null or empty answer leaves it 0, so the next call asks again.
    if (FSPID == 0 && FSQLConnection) {
        const Variant spid = ClientCall(
            [&] { return FSQLConnection->QueryValue(u"/*TSQLQuery.SetSPID*/SELECT @@spid"); });
        if (!spid.IsNullOrEmpty())
            FSPID = spid.AsInteger();
    }
    return FSPID;
}

TNestedTransaction& TPSQLConnection::NestedTran() {
    // Made on first use and bound to this state; ReleaseTransaction clears it, but the object
    // itself is kept across reconnects.
    if (!FNestedTransaction)
        FNestedTransaction = std::make_unique<TPDbxNestedTransaction>(*this);
    return *FNestedTransaction;
}

} // namespace tesvora
