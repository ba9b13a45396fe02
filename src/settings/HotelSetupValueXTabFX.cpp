/*
 * Inserts the link rows that tie a setting row and a hotel to a value row. It also prepares the
 * setup browser's detail query of all hotel values.
 */
#include "settings/HotelSetupValueXTabFX.h"

namespace tesvora {

void THotelSetupValueXTabFX::AppendValue(TXState* AState, int32_t AHotelSetupNumber,
                                         int32_t ACustomerNumber, int32_t AValueNumber) {
    THotelSetupValueXTabFX query(AState);
    // Insert puts the query in insert mode before the columns are set; the row count from ExecSQL
    // is ignored, while errors propagate.
    query.Insert();
    query.Properties().SetHotelSetupNumber(AHotelSetupNumber);
    query.Properties().SetCustomerNumber(ACustomerNumber);
    query.Properties().SetFK_ValueNumber(AValueNumber);
    query.ExecSQL(false, true);
}

void THotelSetupValueXTabFX::SelectForHotelSearchDetail() {
    SelectSQL().Clear();
    SelectSQL().Add(u"/*THotelSetupFX.SelectForHotelSearchDetail*/SELECT HotelSetupValue.KeyValue, "
                    u"Customer.LastName, HotelSetup.HotelSetupNumber");
    SelectSQL().Add(u"FROM HotelSetupValueXTab WITH (NOLOCK)");
    SelectSQL().Add(u"INNER JOIN HotelSetupValue WITH (NOLOCK) ON HotelSetupValue.PK_ValueNumber = "
                    u"HotelSetupValueXTab.FK_ValueNumber");
    SelectSQL().Add(u"INNER JOIN HotelSetup WITH (NOLOCK) ON HotelSetup.HotelSetupNumber = "
                    u"HotelSetupValueXTab.HotelSetupNumber");
    // As an inner join, this drops any value whose customer number has no Customer row from the
    // detail.
    SelectSQL().Add(u"INNER JOIN Customer WITH (NOLOCK) ON Customer.CustomerNumber = "
                    u"HotelSetupValueXTab.CustomerNumber");
    SetOrderBySQL(u"ORDER BY Customer.HotelNumber");
}

} // namespace tesvora
