// TStringListFX: statement fragments of a table-driven query (its statement
// head and its caller WHERE lines). Every change marks the owning query's
// statement as changed, so the next open or execution builds it again.
#pragma once

#include "db/BaseQuery.h"

namespace tesvora {

class TExtQuery;

class TStringListFX : public TSQLStrings {
public:
    // The list belongs to `query` and lives as long as it.
    explicit TStringListFX(TExtQuery& query) : FQuery(query) {}

protected:
    void Changed() override;

private:
    TExtQuery& FQuery;
};

} // namespace tesvora
