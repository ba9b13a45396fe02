/*
 * Reads and writes the per-hotel value rows of settings. Reads build their statement text from the
 * setting row and customer numbers and take the first column of the first row. A customer of 0 or
 * less reads the setting row's own KeyValue in HotelSetup, while a hotel reads through the link
 * table. Writes use the generated query class with parameters.
 */
#include "settings/HotelSetupValueFX.h"

#include "settings/SetupQueries.h"

namespace tesvora {

namespace {

// The FROM part shared by both reads; the setting row and hotel are part of the join condition.
// For example, setting row 12 and hotel 5 give "... AND HotelSetupNumber=12 AND CustomerNumber=5".
String ValueJoin(int32_t setupNumber, int32_t customerNumber) {
    return u"FROM HotelSetupValue  WITH (NOLOCK) INNER JOIN HotelSetupValueXTab  WITH (NOLOCK) ON "
           u"PK_ValueNumber=FK_ValueNumber AND HotelSetupNumber=" +
           setup::Number(setupNumber) + u" AND CustomerNumber=" + setup::Number(customerNumber);
}

} // namespace

bool THotelSetupValueFX::GetValue(TXState* AState, int32_t AHotelSetupNumber,
                                  int32_t ACustomerNumber, String& Value) {
    // Both 0 and -1 take the first branch, so either one answers the value for all hotels.
    const String sql =
        ACustomerNumber <= 0
            ? u"/*THotelSetupValueFX.GetValue*/SELECT KeyValue FROM HotelSetup  WITH (NOLOCK) "
              u"WHERE HotelSetUpNumber=" +
                  setup::Number(AHotelSetupNumber)
            : u"/*THotelSetupValueFX.GetValue*/SELECT KeyValue " +
                  ValueJoin(AHotelSetupNumber, ACustomerNumber);
    Variant value;
    // Only the first row is read; false means no row at all, which differs from a row with an
    // empty value.
    if (!setup::SelectFirstValue(AState, sql, value))
        return false;
    Value = value.AsString();
    return true;
}

bool THotelSetupValueFX::GetValueNumber(TXState* AState, int32_t AHotelSetupNumber,
                                        int32_t ACustomerNumber, int32_t& ValueNumber) {
    Variant value;
    if (!setup::SelectFirstValue(AState,
                                 u"/*THotelSetupValueFX.GetValueNumber*/SELECT PK_ValueNumber " +
                                     ValueJoin(AHotelSetupNumber, ACustomerNumber),
                                 value))
        return false;
    ValueNumber = value.AsInteger();
    return true;
}

int32_t THotelSetupValueFX::AppendValue(TXState* AState, StringView AKeyValue) {
    return setup::InsertWithIdentity<THotelSetupValueFX>(
        AState, u"THotelSetupValueFX", u"AppendValue",
        [&](THotelSetupValueFX& q) { q.Properties().SetKeyValue(AKeyValue); });
}

bool THotelSetupValueFX::EditValue(TXState* AState, int32_t AValueNumber, StringView AKeyValue) {
    THotelSetupValueFX query(AState);
    query.Properties().SetPK_ValueNumber(AValueNumber);
    query.Edit(); // the condition so far; the values from here on are the new ones
    query.Properties().SetKeyValue(AKeyValue);
    // The count of changed rows is 0 when no row has that number, which makes the result false.
    return query.ExecSQL(false, true) > 0;
}

} // namespace tesvora
