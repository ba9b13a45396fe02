// TValidateDataSet: an in-memory table of validation errors. A row says that
// record RecNo of the dataset named DataSetName fails check ErrorCode;
// Fields names the fields concerned.
//
// Open from construction to destruction; rows stay until ErrorDeleteAll
// removes them. Owned by whoever made it (a module, TBaseMX). Thread use:
// the owner's thread.
#pragma once

#include "dataset/ClientDataSet.h"

namespace tesvora {

class TValidateDataSet : public TClientDataSet {
public:
    // Defines DataSetName (string 64), RecNo, ErrorCode (integers) and
    // Fields (string 255), all required, and opens the table.
    TValidateDataSet();

    // The columns of the current row.
    [[nodiscard]] String DataSetName() const;
    [[nodiscard]] int RecordNo() const;
    [[nodiscard]] int ErrorCode() const;
    [[nodiscard]] String ErrorFields() const;

    // Appends a row unless one with the same name, number and code exists.
    void ErrorAdd(StringView ADataSetName, int ARecordNo, int AErrorCode, StringView AFields);
    // Exact, case-sensitive match on name, number and code; the row found
    // becomes current.
    bool ErrorExist(StringView ADataSetName, int ARecordNo, int AErrorCode);
    // Any row of that name and number (it becomes current).
    bool ErrorsExist(StringView ADataSetName, int ARecordNo);
    // Removes the rows of that name and number; answers how many. The table
    // is unfiltered afterwards, also on failure.
    int ErrorDeleteAll(StringView ADataSetName, int ARecordNo);
};

} // namespace tesvora
