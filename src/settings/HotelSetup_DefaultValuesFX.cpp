#include "settings/HotelSetup_DefaultValuesFX.h"

#include <vector>

#include "db/XState.h"
#include "settings/HotelSetupKL.h"
#include "settings/SetupQueries.h"

namespace tesvora {

namespace {

struct TDefaultRow {
    int32_t Number = 0;
    String SearchKey;
    String DefaultValue;
    friend bool operator==(const TDefaultRow&, const TDefaultRow&) = default;
};

// The rows the table should hold: every member but the placeholder, under
// its name without the prefix (not its search key).
std::vector<TDefaultRow> CatalogueRows() {
    std::vector<TDefaultRow> rows;
    rows.reserve(Setting.size() - 1);
    for (std::size_t i = 1; i < Setting.size(); ++i) {
        const auto s = static_cast<TSetting>(i);
        rows.push_back(
            {static_cast<int32_t>(i), String(SettingName(s).substr(2)), Setting[s].Default});
    }
    return rows;
}

std::vector<TDefaultRow> StoredRows(TXState* state) {
    std::vector<TDefaultRow> rows;
    THotelSetup_DefaultValuesFX query(state);
    query.Open();
    for (; !query.Eof(); query.Next())
        rows.push_back({query.Properties().GetNumber(), query.Properties().GetSearchKey(),
                        query.Properties().GetDefaultValue()});
    query.Close();
    return rows;
}

void Rewrite(TXState* state, const std::vector<TDefaultRow>& rows) {
    {
        TExtSQLQuery clear(state);
        clear.SQL().Add(u"/*THotelSetup_DefaultValuesFX.StoreDefaultValues*/DELETE FROM "
                        u"HotelSetup_DefaultValues");
        clear.ExecSQL();
    }
    for (const TDefaultRow& row : rows) {
        THotelSetup_DefaultValuesFX insert(state);
        insert.Insert();
        insert.Properties().SetNumber(row.Number);
        insert.Properties().SetSearchKey(row.SearchKey);
        insert.Properties().SetDefaultValue(row.DefaultValue);
        insert.ExecSQL(false, true);
    }
}

} // namespace

THotelSetup_DefaultValuesFX::THotelSetup_DefaultValuesFX(TXState* state)
    : TBaseHotelSetup_DefaultValuesFX(state) {
    SetName(u"HotelSetup_DefaultValues");
}

void THotelSetup_DefaultValuesFX::StoreDefaultValues() {
    TScopedXState state(u"StoreHotelSetup_DefaultValues", true);
    // Compared row by row rather than as one concatenated text, so that a
    // key and a default that run into each other cannot pass for another
    // pair.
    const std::vector<TDefaultRow> wanted = CatalogueRows();
    if (StoredRows(state.Get()) != wanted)
        Rewrite(state.Get(), wanted);
    state.Drop(true);
}

} // namespace tesvora
