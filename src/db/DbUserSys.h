// The database users: where the hotel database is and with which login.
//
// The facts come from the ini file "UserId.Sys" (section Database or Online,
// by pool type), found beside the host executable, beside this library, in
// the executable's parent folder or in the folder named by TESVORA_HOME, in
// that order. A TDbUserCollection keeps every user read or added and one
// current user, whose parameters new connections copy.
//
// Lifetime: users belong to their collection and live as long as it; states
// keep plain pointers to them. Not thread-safe: used from the main thread.
#pragma once

#include <memory>
#include <vector>

#include "db/IniFileReader.h"
#include "db/NameValueList.h"
#include "util/Component.h"
#include "util/Types.h"

namespace tesvora {

// Which section and keys of the user file describe the database.
enum class TPoolType { ptNormal, ptInterface, ptTesvoraOnline, ptCustom, ptNoHistory };

// The login used when the user file leaves UserName or PassWord out or
// empty. It is configuration, not code: SetDefaultDbLogin sets it for the
// process; without that it is read from the environment variables
// TESVORA_DB_USER_NAME and TESVORA_DB_PASSWORD (empty when unset).
void SetDefaultDbLogin(String userName, String password);
// Back to the environment variables.
void ResetDefaultDbLogin();
[[nodiscard]] String DefaultDbUserName();
[[nodiscard]] String DefaultDbPassword();

class TDbUserCollection;

// One database user: the connection parameters HostName, Database,
// User_Name and Password, stored as given (brackets included).
class TDbUser : public TObject {
public:
    TDbUser(const TDbUser&) = delete;
    TDbUser& operator=(const TDbUser&) = delete;
    ~TDbUser() override = default;

    [[nodiscard]] TNameValueList& Params() { return FParams; }
    [[nodiscard]] const TNameValueList& Params() const { return FParams; }
    // The user file this user was read from; none for a user added by Sync.
    [[nodiscard]] const TIniFileReader* Sections() const { return FSections; }
    // The collection the user belongs to.
    [[nodiscard]] TDbUserCollection* Collection() const { return FCollection; }

    // Database and HostName without any "[" or "]".
    [[nodiscard]] String DatabaseName() const;
    [[nodiscard]] String ServerName() const;

protected:
    friend class TDbUserCollection;
    TDbUser() = default;
    explicit TDbUser(TNameValueList params) : FParams(std::move(params)) {}

    TNameValueList FParams;
    const TIniFileReader* FSections = nullptr;
    TDbUserCollection* FCollection = nullptr;
};

// A user read from the user file; it owns the opened file (IniUserID), which
// Sections() shows.
class TDbUserSys : public TDbUser {
public:
    // Reads one user into the collection and makes it current. An empty
    // path means that the file is searched for; a given path is used as it
    // stands (a missing file reads as empty). Returns the new user, or none
    // when no file was found while the collection already has a current
    // user (the collection is then left as it was).
    //
    // Throws Exception when no file is found and there is no current user,
    // and ETesvoraException when HostName or Database is missing for the
    // pool type; in both cases the collection is left as it was.
    static TDbUserSys* Create(TDbUserCollection& collection, StringView dbUserFilePath,
                              TPoolType poolType);

    [[nodiscard]] const TIniFileReader& IniUserID() const { return *FIniUserID; }

private:
    explicit TDbUserSys(std::unique_ptr<TIniFileReader> ini);
    std::unique_ptr<TIniFileReader> FIniUserID;
};

class TDbUserCollection {
public:
    TDbUserCollection() = default;
    TDbUserCollection(const TDbUserCollection&) = delete;
    TDbUserCollection& operator=(const TDbUserCollection&) = delete;

    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    [[nodiscard]] TDbUser& Items(int index) const;
    // The index of the current user; -1 while there is none.
    [[nodiscard]] int Index() const { return FIndex; }
    // The current user, or none.
    [[nodiscard]] TDbUser* CurrentDbUser() const;

    // Makes the first user whose Params hold every line of params current
    // (names without regard to case, values exactly), appending a new user
    // with a copy of params when none does. Returns the current index.
    int Sync(const TNameValueList& params);
    // The index of the user Sync would make current, or -1.
    [[nodiscard]] int IndexOfMatch(const TNameValueList& params) const;

    // Appends a user and makes it current.
    TDbUser& Add(std::unique_ptr<TDbUser> user);
    // The user file of the first user read from one, or none: where users
    // without a file of their own find the client settings.
    [[nodiscard]] const TIniFileReader* FirstUserFile() const;

private:
    friend class TDbUserSys;
    // Removes the last user and restores the previous current index; undoes
    // an Add whose user turned out unusable.
    void RemoveLast(int previousIndex);

    std::vector<std::unique_ptr<TDbUser>> FItems;
    int FIndex = -1;
};

// The candidate paths of the user file, in search order, for an executable
// path, this library's module path and the value of TESVORA_HOME.
[[nodiscard]] std::vector<String>
DbUserFileCandidates(StringView executablePath, StringView modulePath, StringView homeFolder);
// The same for the running process.
[[nodiscard]] std::vector<String> DbUserFileCandidates();
// The first candidate that exists as a file, or empty.
[[nodiscard]] String FindDbUserFile(const std::vector<String>& candidates);

} // namespace tesvora
