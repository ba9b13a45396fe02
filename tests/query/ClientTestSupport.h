// An embedded hotel database with one small table for client dataset tests:
// dbo.Guest (Id identity key, Name required, Rooms, Code unique), the user
// file that points the framework's states at it, and a fresh pool.
#pragma once

#include <string>

#include "db/DbTestSupport.h"
#include "db/XState.h"
#include "query/BasicClient.h"
#include "query/ExtQuery.h"
#include "tools/hoteldb/HotelDatabase.h"

namespace tesvora::testing {

inline constexpr const char* kGuestTable =
    "CREATE TABLE Guest (Id INTEGER PRIMARY KEY, Name VARCHAR(40) NOT NULL, Rooms INTEGER, "
    "Code VARCHAR(10) UNIQUE);";

// The definition of dbo.Guest as the dictionary describes a table.
inline std::unique_ptr<TTableDef> GuestDef() {
    auto def = std::make_unique<TTableDef>(u"Guest");
    def->Add(u"Id", ftAutoInc, 4, false, true, true, 1, 0, u"", u"", u"", u"");
    def->Add(u"Name", ftString, 40, true, true, false, 0, 0, u"", u"", u"", u"");
    def->Add(u"Rooms", ftInteger, 4, false, true, false, 0, 0, u"", u"", u"", u"");
    def->Add(u"Code", ftString, 10, false, true, false, 0, 0, u"", u"", u"", u"");
    return def;
}

// The rows of a result as "a:b:c" joined with " | "; NULL reads "-".
inline std::string RowsText(const TDbResult& result) {
    std::string out;
    for (const TDbRow& row : result.Rows) {
        if (!out.empty())
            out += " | ";
        for (size_t i = 0; i < row.size(); ++i)
            out += (i ? ":" : "") + ToUtf8(row[i].IsNull() ? String(u"-") : row[i].AsString());
    }
    return out;
}

class TEmbeddedHotel {
public:
    // `seed`: statements run after the table is made.
    explicit TEmbeddedHotel(const std::string& seed = {})
        : FDatabase(FFolder.Path() / "db" / "hotel.db") {
        hoteldb::CreateHotelDatabase(FDatabase, kGuestTable, seed);
        hoteldb::WriteUserFile(FFolder.Path() / "home", FDatabase);
        FHome = std::make_unique<TScopedEnv>("TESVORA_HOME", (FFolder.Path() / "home").string());
        FreshPool();
    }
    ~TEmbeddedHotel() {
        FreshPool();
        FHome.reset();
    }
    TEmbeddedHotel(const TEmbeddedHotel&) = delete;
    TEmbeddedHotel& operator=(const TEmbeddedHotel&) = delete;

    [[nodiscard]] String DatabasePath() const { return platform::FrameworkPath(FDatabase); }

    // A connection of its own, beside the framework's.
    [[nodiscard]] std::unique_ptr<TDbClientConnection> Connect() const {
        return OpenDbClient({{u"Driver", u"sqlite"}, {u"Database", DatabasePath()}});
    }

    // The rows of dbo.Guest read through a fresh connection (RowsText).
    [[nodiscard]] std::string Guests() const {
        return RowsText(
            Connect()->Query(u"SELECT Id, Name, Rooms, Code FROM dbo.Guest ORDER BY Id"));
    }

private:
    TTempFolder FFolder;
    std::filesystem::path FDatabase;
    std::unique_ptr<TScopedEnv> FHome;
};

// A query on dbo.Guest with its client made.
inline std::unique_ptr<TExtQuery> GuestQuery(TXState* state) {
    auto q = std::make_unique<TExtQuery>(state);
    auto def = GuestDef();
    q->SetTableDef(def.get());
    (void)q->Client();
    return q;
}

} // namespace tesvora::testing
