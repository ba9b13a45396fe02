/*
 * Reads the database connection parameters from the UserId.Sys ini file and keeps every user in a
 * collection with one current user. When no path is given, Create searches the candidate folders
 * for the file. It then appends a TDbUserSys, which makes it current, and reads host and database
 * from the section that the pool type selects. The login comes from the file, or else from the
 * process-wide default, which is an override or the environment. If a read fails, Create removes
 * the new user and restores the previous current index. Sync reuses a matching user or appends a
 * new one.
 */
#include "db/DbUserSys.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "db/DbBroadcast.h"
#include "platform/Environment.h"
#include "platform/Folders.h"
#include "util/Exceptions.h"
#include "util/StringCL.h"
#include "util/Win32CL.h"

namespace tesvora {

namespace {

constexpr StringView kUserFileName = u"UserId.Sys";

String EnvironmentValue(StringView name) {
    return platform::EnvironmentVariable(name).value_or(String());
}

void LogDbUserFile(StringView path, TPoolType poolType) {
    LogDbInfo(u"TDbUserSys.Create.GetDbUserFilePath", u"DbUserFileName;PoolType",
              {String(path), static_cast<int>(poolType)});
}

struct TDefaultLogin {
    String UserName;
    String Password;
};

// Function-local static, so there is one override per process. While it is empty, the login comes
// from the environment variables.
std::optional<TDefaultLogin>& DefaultLoginOverride() {
    static std::optional<TDefaultLogin> login;
    return login;
}

// The folder part of a path, with its trailing backslash.
String ExtractFilePath(StringView path) {
    // Cuts after the last backslash or colon, so "C:\App\Tes.exe" gives "C:\App\" and "C:Tes.exe"
    // gives "C:". A path with neither gives an empty folder, so the candidate becomes the bare
    // file name.
    const size_t sep = path.find_last_of(u"\\:");
    return sep == StringView::npos ? String() : String(path.substr(0, sep + 1));
}

struct TSectionKeys {
    StringView Section;
    StringView HostKey;
    StringView DatabaseKey;
};

// ptCustom and ptNoHistory name no keys, so Create leaves host and database empty and throws.
std::optional<TSectionKeys> KeysFor(TPoolType poolType) {
    switch (poolType) {
    case TPoolType::ptNormal:
        return TSectionKeys{u"Database", u"ServerName", u"DatabaseName"};
    case TPoolType::ptInterface:
        return TSectionKeys{u"Database", u"ServerName", u"IntDatabaseName"};
    case TPoolType::ptTesvoraOnline:
        return TSectionKeys{u"Online", u"ServerName", u"DatabaseName"};
    case TPoolType::ptCustom:
    case TPoolType::ptNoHistory:
        break;
    }
    return std::nullopt;
}

// The configured login unless the file gives a non-empty value.
String LoginValue(const TIniFileReader& ini, StringView key, const String& fallback) {
    // Always reads the Database section, even for ptTesvoraOnline, whose host and database come
    // from Online.
    String value = ini.ReadString(u"Database", key);
    return value.empty() ? fallback : value;
}

} // namespace

void SetDefaultDbLogin(String userName, String password) {
    DefaultLoginOverride() = TDefaultLogin{std::move(userName), std::move(password)};
}

void ResetDefaultDbLogin() {
    DefaultLoginOverride().reset();
}

String DefaultDbUserName() {
    const auto& login = DefaultLoginOverride();
    // A set override replaces both values together, even when its user name is empty.
    return login ? login->UserName : EnvironmentValue(u"TESVORA_DB_USER_NAME");
}

String DefaultDbPassword() {
    const auto& login = DefaultLoginOverride();
    return login ? login->Password : EnvironmentValue(u"TESVORA_DB_PASSWORD");
}

// --- TDbUser -----------------------------------------------------------------

String TDbUser::DatabaseName() const {
    return TString::StripBrackets(FParams.Value(u"Database"));
}

String TDbUser::ServerName() const {
    return TString::StripBrackets(FParams.Value(u"HostName"));
}

// --- search for the user file --------------------------------------------------

std::vector<String> DbUserFileCandidates(StringView executablePath, StringView modulePath,
                                         StringView homeFolder) {
    const String exeFolder = ExtractFilePath(executablePath);
    // The search order is the executable folder, the module folder, the executable's parent, then
    // TESVORA_HOME. An unset TESVORA_HOME gives "\UserId.Sys".
    return {exeFolder + String(kUserFileName), ExtractFilePath(modulePath) + String(kUserFileName),
            exeFolder + u"..\\" + String(kUserFileName),
            String(homeFolder) + u"\\" + String(kUserFileName)};
}

std::vector<String> DbUserFileCandidates() {
    return DbUserFileCandidates(platform::ExecutablePath(), TWin32CL::GetModuleName(),
                                EnvironmentValue(u"TESVORA_HOME"));
}

String FindDbUserFile(const std::vector<String>& candidates) {
    for (const String& candidate : candidates) {
        // The error_code overload makes an unreachable path count as absent instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(platform::NativePath(candidate), ec))
            return candidate;
    }
    return String();
}

// --- TDbUserSys --------------------------------------------------------------

TDbUserSys::TDbUserSys(std::unique_ptr<TIniFileReader> ini) : FIniUserID(std::move(ini)) {
    // Points into the reader this object owns, so Sections() stays valid as long as the user
    // lives.
    FSections = FIniUserID.get();
}

TDbUserSys* TDbUserSys::Create(TDbUserCollection& collection, StringView dbUserFilePath,
                               TPoolType poolType) {
    String path(dbUserFilePath);
    if (path.empty()) {
        path = FindDbUserFile(DbUserFileCandidates());
        // Throws only when there is no current user to fall back on. Otherwise the empty path
        // leads to a nullptr result below, with the collection untouched.
        if (path.empty() && collection.CurrentDbUser() == nullptr)
            throw Exception(u"TDbUserSys.Create.GetDbUserFilePath: UserID.sys file not found in "
                            u"folder, parent folder or 'TESVORA_HOME' Env var!");
    }
    if (path.empty())
        return nullptr;
    LogDbUserFile(path, poolType);

    // Saved before Add, which makes the new user current, so that RemoveLast can restore this
    // index.
    const int previousIndex = collection.Index();
    // The static_cast is valid because the object just added is a TDbUserSys.
    auto& user = static_cast<TDbUserSys&>(collection.Add(
        std::unique_ptr<TDbUser>(new TDbUserSys(std::make_unique<TIniFileReader>(path)))));
    try {
        const TIniFileReader& ini = user.IniUserID();
        String host, database;
        if (const auto keys = KeysFor(poolType)) {
            host = ini.ReadString(keys->Section, keys->HostKey);
            database = ini.ReadString(keys->Section, keys->DatabaseKey);
        }
        user.FParams.SetValue(u"HostName", host);
        user.FParams.SetValue(u"Database", database);
        // For example, ptCustom leaves both values empty, and the message ends "(HostName=;
        // Database=)".
        if (host.empty() || database.empty())
            throw ETesvoraException(user.ClassName(), u"Create",
                                    u"Required UserId.Sys information is missing!\r(HostName=" +
                                        host + u"; Database=" + database + u")");
        // A non-empty UserName or PassWord in the file wins; an empty or missing one falls back to
        // the default login.
        user.FParams.SetValue(u"User_Name", LoginValue(ini, u"UserName", DefaultDbUserName()));
        user.FParams.SetValue(u"Password", LoginValue(ini, u"PassWord", DefaultDbPassword()));
    } catch (...) {
        // Not kept as the current user: later connections would go to the
        // driver's default server and the login's default database.
        collection.RemoveLast(previousIndex);
        throw;
    }
    return &user;
}

// --- TDbUserCollection ---------------------------------------------------------

TDbUser& TDbUserCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw ERangeError(u"TDbUserCollection.Items: index out of range");
    return *FItems[static_cast<size_t>(index)];
}

TDbUser* TDbUserCollection::CurrentDbUser() const {
    // An FIndex of -1, or one past the end after a change in size, yields nullptr rather than an
    // invalid access.
    return FIndex >= 0 && FIndex < Count() ? FItems[static_cast<size_t>(FIndex)].get() : nullptr;
}

TDbUser& TDbUserCollection::Add(std::unique_ptr<TDbUser> user) {
    // The back-pointer is set before ownership moves into the vector.
    user->FCollection = this;
    FItems.push_back(std::move(user));
    FIndex = Count() - 1;
    return *FItems.back();
}

const TIniFileReader* TDbUserCollection::FirstUserFile() const {
    // Skips users added by Sync, whose Sections() is null.
    for (const auto& user : FItems)
        if (user->Sections() != nullptr)
            return user->Sections();
    return nullptr;
}

void TDbUserCollection::RemoveLast(int previousIndex) {
    // Only Create calls this, right after its own Add, so the last item is the user it just
    // appended.
    FItems.pop_back();
    FIndex = previousIndex;
}

int TDbUserCollection::IndexOfMatch(const TNameValueList& params) const {
    for (int i = 0; i < Count(); ++i) {
        const TNameValueList& own = FItems[static_cast<size_t>(i)]->Params();
        bool matches = true;
        // The loop stops at the first parameter that is missing or differs. An empty params list
        // matches the first user.
        for (int p = 0; p < params.Count() && matches; ++p) {
            const int at = own.IndexOfName(params.Name(p));
            matches = at >= 0 && own.ValueFromIndex(at) == params.ValueFromIndex(p);
        }
        if (matches)
            return i;
    }
    return -1;
}

int TDbUserCollection::Sync(const TNameValueList& params) {
    if (const int at = IndexOfMatch(params); at >= 0) {
        FIndex = at;
        return FIndex;
    }
    // When no user matches, a plain TDbUser without a file is appended, and Add sets FIndex to
    // Count() - 1.
    Add(std::unique_ptr<TDbUser>(new TDbUser(params)));
    return FIndex;
}

} // namespace tesvora
