// The link between a master query's rows and the rows of one of its nested
// fields, declared where the nested field is defined: the ftDataSet
// attribute of the master's table definition names the master's key
// columns in KeyNames, the detail's link columns in FKeyNames (";"-lists,
// taken pairwise) and the detail table in FTableName:
//
//   def.Add(u"Lines", ftDataSet, 0, false, true, false, 0, 0,
//           u"Id", u"GuestId", u"Visit", u"");
//
// With a link, a master's client reads the field's rows when it opens, a
// nested row takes its master row's key values when it is made, and the
// apply writes nested inserts with the key the server gave their master.
// A nested attribute without KeyNames declares no link: its rows are the
// caller's to link, and nothing is read for them.
#pragma once

#include <optional>
#include <vector>

#include "dictionary/TableDef.h"
#include "util/Types.h"

namespace tesvora {

struct TNestedLink {
    String FieldName;
    std::vector<String> MasterFields;
    std::vector<String> DetailFields;
    String TableName;
    // The attribute that declares it; its BasicTab may name the detail query.
    const TAttribute* Attribute = nullptr;
};

// The link declared for nested field `fieldName`; none when the definition
// has no such nested attribute or it declares no link. Exception when the
// two lists do not pair up.
[[nodiscard]] std::optional<TNestedLink> NestedLinkOf(const TTableDef& def, StringView fieldName);
// Every link the definition declares, in attribute order.
[[nodiscard]] std::vector<TNestedLink> NestedLinks(const TTableDef& def);

} // namespace tesvora
