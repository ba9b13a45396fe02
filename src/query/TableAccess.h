// TTableAccess: the base of the per-table access classes, which expose the
// columns of a table as typed properties over a table-driven query.
//
// An access object reads and writes through its query: while the query is
// open, the current row; while it is closed, the filter values of the
// query's table definition. It holds nothing but the query, which owns it.
//
// The per-table classes are generated at build time for the tables listed
// in data/schema/AccessClasses.txt: for a table X, "query/XAccess_gen.h"
// holds TXAccess, with Get<Column>/Set<Column> for every column that has a
// name constant in the dictionary, typed by the column's kind (texts String,
// integer kinds int32_t, Boolean bool, time stamps TDateTime, decimals and
// money Currency, floats double, binaries TBytes), and TBaseXFX, the query
// on X's definition that owns one as Properties():
//
//   TBaseLogTesvoraFX q(state);
//   q.Properties().SetUserIdNumber(12);      // closed: a filter value
//   q.Open();                                 // ... WHERE UserIdNumber=:UserIdNumber
//   String text = q.Properties().GetText();   // open: the current row
//
// Failure: the query's errors (ExtQuery.h): a column missing from the open
// dataset raises EDatabaseError; a closed setter for a name that the
// definition lacks raises "<class>.SetValues: Attribute '<name>' doesn't
// exist! (Value = <value>)", a closed getter the definition's missing-item
// error.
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
