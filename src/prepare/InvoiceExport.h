// Preparing an invoice export object (TInvoiceAndCustomerExport): the common
// initialisation and the export folder of the debtor file, from the debtor
// folder settings (hsExportPathDebitorDay, hsExportPathDebitorPeriod) chosen
// and created as for the bookkeeping file (prepare/ExportFolder.h). The
// fields of each debtor line are the host's to fill.
//
// Failure: never raises; false when the common initialisation failed (logged
// there) or a folder setting could not be read ("Error : Cannot Initiate
// Invoice Export. - ", logged and shown).
// Threads: main thread only.
#pragma once

#include "export/ExportRecords.h"
#include "util/Types.h"

namespace tesvora {

class TXState;

bool InitValues(TInvoiceAndCustomerExport& XP, TXState* State, bool PeriodPath, TDateTime ForDate);

} // namespace tesvora
