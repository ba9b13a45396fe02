/*
 * Prepares an invoice export object: first the common financial initialisation, then the debtor
 * export folder, chosen from the day or period setting.
 */
#include "prepare/InvoiceExport.h"

#include "log/FileLog.h"
#include "prepare/ExportFolder.h"
#include "prepare/FinancialExport.h"
#include "settings/HotelSetupKL.h"
#include "util/Exceptions.h"

namespace tesvora {

bool InitValues(TInvoiceAndCustomerExport& XP, TXState* State, bool PeriodPath, TDateTime ForDate) {
    // A failed common step has already logged its own message, so this returns without adding
    // another.
    if (!InitValues(static_cast<TFinancialExport&>(XP), State, PeriodPath, ForDate))
        return false;
    try {
        PrepareExportFolder(XP, hsExportPathDebitorDay, hsExportPathDebitorPeriod, PeriodPath);
        return true;
    } catch (const std::exception& e) {
        WriteLogAndShow(u"Error : Cannot Initiate Invoice Export. - " + ExceptionMessage(e));
        return false;
    }
}

} // namespace tesvora
