// A query whose rows are taken from the database cursor one at a time.
//
// TBaseQuery's Open reads the whole result into memory; a day of a million
// postings would then be held in full before its first line is written.
// TRowStream opens the statement on a cursor of its connection and shows
// exactly one row: after Open the dataset is empty, each NextRow replaces
// the row before it with the next one of the cursor, and the fields (made
// from the result's columns, as TBaseQuery makes them) read the current row
// as usual. There is no way back: First, Prior and RecNo are not meaningful,
// RowNumber counts the rows taken so far.
//
// Failure: the client's errors (EDbClientError) propagate from Open and
// NextRow as the driver raises them.
#pragma once

#include <memory>
#include <vector>

#include "db/BaseQuery.h"
#include "db/driver/DbClient.h"

namespace tesvora::tools {

class TRowStream final : public TBaseQuery {
public:
    using TBaseQuery::TBaseQuery;
    ~TRowStream() override;

    // The next row of the cursor becomes the current one; false at the end
    // (the dataset is empty then).
    bool NextRow();
    // The rows taken by NextRow since Open; the current row's number.
    [[nodiscard]] size_t RowNumber() const { return FRowNumber; }

protected:
    void InternalOpen() override;
    void InternalClose() override;

private:
    std::unique_ptr<TDbCursor> FCursor;
    std::vector<TFieldStorage> FStorage;
    TDbRow FRow;
    size_t FRowNumber = 0;
};

} // namespace tesvora::tools
