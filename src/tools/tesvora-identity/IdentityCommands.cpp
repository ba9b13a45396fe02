#include "IdentityCommands.h"

#include <memory>
#include <ostream>

#include "db/XState.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"

namespace tesvora::tools {

namespace {

String Number(int64_t value) {
    return FromUtf8(std::to_string(value));
}

String SeriesText(TIdentityType series, int32_t hotel) {
    return u"Number series " + String(IdentitySeriesName(series)) +
           (hotel == -1 ? String(u" for all hotels") : u" for hotel customer " + Number(hotel));
}

} // namespace

TIdentityType SeriesByName(const std::string& name) {
    const std::optional<TIdentityType> series = IdentityTypeByName(FromUtf8(name));
    if (!series)
        throw Exception(u"Unknown series '" + FromUtf8(name) +
                        u"' (give a series name such as BILLIDENTITY or a member name such as "
                        u"idtBill)");
    return *series;
}

void NextCommand(std::ostream& out, TIdentityType series, int32_t count, int32_t hotel,
                 bool autoCreate, uint16_t lockTimeOut) {
    if (count < 1)
        throw Exception(u"--count must be 1 or more");
    if (!autoCreate && !TIdentityFX::IdentityExists(series, hotel))
        throw Exception(SeriesText(series, hotel) +
                        u" does not exist (create it, or draw with --auto-create)");
    TScopedXState state(u"tesvora-identity", false);
    state->SetLockTimeOut(lockTimeOut);
    for (int32_t i = 0; i < count; ++i) {
        // Once a number came, the series exists: no further check is needed.
        const int32_t number = autoCreate && i == 0
                                   ? TIdentityFX::GetNextAutoCreate(series, hotel, state.Get())
                                   : TIdentityFX::GetNext(series, 1, hotel, -1, Now(), state.Get());
        out << number << '\n';
    }
    out.flush();
    state.Drop(true);
}

bool ExistsCommand(std::ostream& out, TIdentityType series, int32_t hotel) {
    const bool exists = TIdentityFX::IdentityExists(series, hotel);
    out << (exists ? "yes" : "no") << '\n';
    return exists;
}

void CreateCommand(std::ostream& out, TIdentityType series, int32_t hotel, int32_t start) {
    if (TIdentityFX::IdentityExists(series, hotel))
        throw Exception(SeriesText(series, hotel) + u" exists already");
    TIdentityFX::CreateIdentity(series, hotel, start, nullptr);
    out << ToUtf8(SeriesText(series, hotel)) << " created; the next number is "
        << int64_t{start} + 1 << '\n';
}

void ListCommand(std::ostream& out) {
    TIdentityFX query;
    query.SetOrderBySQL(u"ORDER BY DBTableName, HotelCustomerNumber, FkDepartment, ChangeDate");
    query.Open();
    out << "series\thotel customer\tdepartment\tlast number\tchanged\n";
    for (; !query.Eof(); query.Next()) {
        TIdentityFieldsAccess& row = query.Properties();
        out << ToUtf8(row.GetDBTableName()) << '\t' << row.GetHotelCustomerNumber() << '\t'
            << row.GetFkDepartment() << '\t' << row.GetIdentityField() << '\t'
            << ToUtf8(FormatDateTime(u"yyyy-mm-dd", row.GetChangeDate())) << '\n';
    }
    query.Close();
}

} // namespace tesvora::tools
