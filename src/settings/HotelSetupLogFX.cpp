#include "settings/HotelSetupLogFX.h"

namespace tesvora {

void THotelSetupLogFX::Log(TXState* AState, int32_t AHotelSetupNumber, int32_t ACustomerNumber,
                           int32_t ALogNumber, StringView AKeyValue) {
    if (AHotelSetupNumber < 0)
        return;
    THotelSetupLogFX query(AState);
    query.Insert();
    query.Properties().SetHotelSetupNumber(AHotelSetupNumber);
    query.Properties().SetCustomerNumber(ACustomerNumber);
    query.Properties().SetLogNumber(ALogNumber);
    query.Properties().SetOldKeyValue(AKeyValue);
    query.ExecSQL(false, true);
}

void THotelSetupLogFX::SelectForHotelSearchLog() {
    SelectSQL().Clear();
    SelectSQL().Add(u"/*THotelSetupLogFX.SelectForHotelSearchLog*/SELECT LogTesvora.DateStamp, "
                    u"Personel.UserIdCode, LogTesvora.Text, Customer.LastName, "
                    u"HotelSetup.HotelSetupNumber");
    SelectSQL().Add(u"FROM LogTesvora  WITH (NOLOCK)");
    SelectSQL().Add(u"INNER JOIN HotelSetupLog  WITH (NOLOCK) ON HotelSetupLog.LogNumber = "
                    u"LogTesvora.LogNumber");
    SelectSQL().Add(u"INNER JOIN HotelSetup WITH (NOLOCK) ON HotelSetup.HotelSetupNumber = "
                    u"HotelSetupLog.HotelSetupNumber");
    SelectSQL().Add(u"INNER JOIN Personel WITH (NOLOCK) ON Personel.UserIdNumber = "
                    u"LogTesvora.UserIdNumber");
    SelectSQL().Add(u"LEFT OUTER JOIN Customer WITH (NOLOCK) ON Customer.CustomerNumber = "
                    u"HotelSetupLog.CustomerNumber");
    // Kept on purpose: without an order the server answers in any order; the
    // newest change comes first, of changes stamped in the same moment the one
    // logged last. As the custom order it follows any WHERE lines a caller adds.
    SetOrderBySQL(u"ORDER BY LogTesvora.DateStamp DESC, LogTesvora.LogNumber DESC");
}

} // namespace tesvora
