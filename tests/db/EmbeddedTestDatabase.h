// An embedded database for tests of behaviour: a new database file made
// with the test's statements, and a user file whose states reach it.
#pragma once

#include <initializer_list>

#include "DbTestSupport.h"
#include "db/driver/sqlite/SqliteDbClient.h"

namespace tesvora::testing {

// Makes "hotel.db" in `folder` with `statements` (run one by one through
// the embedded driver), sets `databaseFile` to its path and returns the
// path of the user file written beside it.
inline String CreateEmbeddedDatabase(const TTempFolder& folder,
                                     std::initializer_list<StringView> statements,
                                     String& databaseFile) {
    RegisterSqliteDbClient();
    databaseFile = platform::FrameworkPath(folder.Path() / "hotel.db");
    auto client = CreateDbClient(u"sqlite");
    client->Open(TDbParams{{String(dbparam::Database), databaseFile},
                           {String(dbparam::CreateDatabase), u"1"}});
    for (StringView sql : statements)
        (void)client->Execute(sql);
    client->Close();
    return folder.Write("UserId.Sys", "[Database]\nServerName=local\nDatabaseName=" +
                                          ToUtf8(databaseFile) + "\n[DbClient]\nDriver=sqlite\n");
}

} // namespace tesvora::testing
