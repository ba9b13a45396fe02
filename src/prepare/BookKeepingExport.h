// Preparing a bookkeeping export object (TBookKeepingExport): the common
// initialisation, the export folder, and the account line Acc of each
// journal line taken from the current row of the host's postings.
//
// InitAccountInfo reads these fields of the row (by name): AccountNumber,
// VATValueNumberOnAccount, AccountText, Code, DateStamp, ExportAccountNumber,
// HotelNumber, ExportProjectCodeNumber (optional), ExportDepartmentNumber,
// TransactionDepartment, and with the project system ProjectCode and
// AltResno. Texts go through the comma filter where the journal shows them.
// The amounts are not part of the row's account information: the host sets
// Acc.SumAmount and Acc.SumVAT itself.
//
// Failure: never raises. InitValues answers false when the common
// initialisation failed (logged there; Acc untouched) or a folder setting
// could not be read ("Error : Cannot Initiate Invoice Export. - ", logged and
// shown; Acc cleared). InitAccountInfo answers false for a missing field or
// a value that cannot be read ("Error : Cannot Initiate Account Info. - ",
// logged and shown), Acc keeping what was set before the error.
// Threads: main thread only.
#pragma once

#include "export/ExportRecords.h"
#include "util/Types.h"

namespace tesvora {

class TDataSet;
class TXState;

// The common initialisation, then the folder from the bookkeeping folder
// settings (the period folder when PeriodPath is true and it is set), then
// ClearAccountInfo.
bool InitValues(TBookKeepingExport& XP, TXState* State, bool PeriodPath, TDateTime ForDate);

// Acc back to an empty line ("0" account numbers, hotel and project -1,
// department "0") and the VAT sums to 0.
void ClearAccountInfo(TBookKeepingExport& XP);

// Acc from the current row of DS; true on success.
bool InitAccountInfo(TBookKeepingExport& XP, const TDataSet& DS);

} // namespace tesvora
