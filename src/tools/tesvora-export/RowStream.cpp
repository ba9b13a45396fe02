/*
 * A forward-only row stream over a database cursor: opening runs the query with the dataset's
 * parameters and builds one field definition and storage slot per column, and NextRow fetches one
 * row at a time into a single reused record.
 */
#include "RowStream.h"

namespace tesvora::tools {

TRowStream::~TRowStream() {
    Close();
}

void TRowStream::InternalOpen() {
    TDbClientConnection& connection = RequireConnection();
    const TDbStatementParams params = Params().ToStatementParams();
    FCursor = connection.OpenQuery(CommandText(), params);
    FieldDefs().Clear();
    FStorage.clear();
    for (const TDbColumn& column : FCursor->Columns()) {
        const TFieldDef& def = FieldDefs().Add(DefOfColumn(column, FieldDefs()));
        FStorage.push_back(FieldStorageOf(def.DataType, def.Size));
    }
    FRowNumber = 0;
}

void TRowStream::InternalClose() {
    FCursor.reset();
    FStorage.clear();
}

bool TRowStream::NextRow() {
    CheckActive();
    if (!FCursor || !FCursor->Fetch(FRow)) {
        ClearRecords();
        return false;
    }
    // The bound stops at the shorter of row and storage, so an extra value in either is left
    // unconverted.
    for (size_t i = 0; i < FRow.size() && i < FStorage.size(); ++i)
        FRow[i] = ToStorage(std::move(FRow[i]), FStorage[i]);
    ++FRowNumber;
    // Only the first row adds a record; every later row swaps its values into that same record.
    if (TRecord* current = CurrentRecord()) {
        // The one record is reused: its values are swapped with the row's,
        // whose buffer the next Fetch fills again.
        current->Values.swap(FRow);
        RecordChanged(*current);
    } else {
        AddLoadedRecord(std::move(FRow));
        FRow.clear();
        RebuildView();
    }
    return true;
}

} // namespace tesvora::tools
