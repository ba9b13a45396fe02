// TTableAccess: the base of the per-table access classes, which expose the
// columns of a table as typed properties over a table-driven query.
//
// An access object reads and writes through its query: while the query is
// open, the current row; while it is closed, the filter values of the
// query's table definition. It holds nothing but the query, which owns it.
#pragma once

namespace tesvora {

class TExtQuery;

class TTableAccess {
public:
    explicit TTableAccess(TExtQuery& owner) : FExtQuery(&owner) {}
    virtual ~TTableAccess() = default;
    TTableAccess(const TTableAccess&) = delete;
    TTableAccess& operator=(const TTableAccess&) = delete;

    [[nodiscard]] TExtQuery& ExtQuery() const { return *FExtQuery; }

protected:
    TExtQuery* FExtQuery;
};

} // namespace tesvora
