// GetNextNumber of the embedded engine: draws the next number of a number
// series (table IdentityFields) the way the hotel database's procedure does
// on SQL Server (data/sql/GetNextNumber.sql).
//
// Parameters, by name: TableName (the series), Increase (at least 1),
// HotelCustomerNumber (-1: the series for all hotels; default -1),
// LoginPkDepartment (-1: for all departments; default -1), AChangeDate
// ("yyyymmdd", default today); output Identity, the new number.
//
// The series row is the one of that name and hotel customer number for the
// department, or, when the department has no series of its own, the one for
// all departments. Rows of one series that differ only in their ChangeDate
// (two workstations that both created a missing series) count as one: the new
// number is the highest of them plus the increase, written into the row that
// held the highest, so no number is ever answered twice.
//
// Uniqueness between processes: the driver runs every procedure call in a
// transaction that takes the database's write lock before the first read
// (BEGIN IMMEDIATE, waiting up to the busy time-out), so the read and the
// update of a series are never interleaved with another writer's.
#include <limits>
#include <optional>
#include <string>

#include "db/driver/sqlite/SqliteProcedures.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"

namespace tesvora {

namespace {

struct TSeriesRow {
    int64_t RowId = 0;
    int64_t Identity = 0;
};

[[noreturn]] void Refuse(StringView text) {
    throw EDbClientError(TDbErrorKind::Statement, u"GetNextNumber",
                         {{u"42000", 50000, String(text)}}, u"GetNextNumber");
}

String TrimRight(String text) {
    while (!text.empty() && text.back() == u' ')
        text.pop_back();
    return text;
}

// "yyyymmdd" as a date; the call is refused for anything else.
TDateTime ChangeDate(const Variant& value) {
    if (value.IsNullOrEmpty())
        return Date();
    const String text = value.AsString();
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    size_t at = 0;
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < widths[p]; ++i, ++at) {
            if (at >= text.size() || text[at] < u'0' || text[at] > u'9')
                Refuse(u"AChangeDate '" + text + u"' is not a date as yyyymmdd");
            parts[p] = parts[p] * 10 + (text[at] - u'0');
        }
    if (at != text.size() || !IsValidDate(parts[0], parts[1], parts[2]))
        Refuse(u"AChangeDate '" + text + u"' is not a date as yyyymmdd");
    return EncodeDate(parts[0], parts[1], parts[2]);
}

std::optional<TSeriesRow> FindSeries(TSqliteDbClient& db, const String& series, int32_t hotel,
                                     int32_t department) {
    const TDbResult found =
        db.Query(u"SELECT TOP 1 rowid, IdentityField FROM dbo.IdentityFields"
                 u" WHERE DBTableName = :TableName AND HotelCustomerNumber = :Hotel"
                 u" AND FkDepartment = :Department ORDER BY IdentityField DESC",
                 {{u"TableName", Variant(series)},
                  {u"Hotel", Variant(hotel)},
                  {u"Department", Variant(department)}});
    if (found.Rows.empty())
        return std::nullopt;
    return TSeriesRow{found.Rows[0][0].AsInt64(), found.Rows[0][1].AsInt64()};
}

} // namespace

void SqliteGetNextNumber(TSqliteProcedureCall& call) {
    const String series = TrimRight(call.Input(u"TableName").AsString());
    const Variant increaseValue = call.Input(u"Increase");
    const int32_t hotel = call.InputOr(u"HotelCustomerNumber", Variant(-1)).AsInteger();
    const int32_t department = call.InputOr(u"LoginPkDepartment", Variant(-1)).AsInteger();
    const TDateTime changeDate = ChangeDate(call.InputOr(u"AChangeDate", Variant::Null()));
    if (increaseValue.IsNull() || increaseValue.AsInt64() < 1)
        Refuse(u"Increase must be 1 or more for number series '" + series + u"'");
    const int64_t increase = increaseValue.AsInt64();

    TSqliteDbClient& db = call.Connection();
    std::optional<TSeriesRow> row = FindSeries(db, series, hotel, department);
    if (!row && department != -1)
        row = FindSeries(db, series, hotel, -1);
    if (!row)
        Refuse(u"Number series '" + series + u"' for hotel customer " +
               FromUtf8(std::to_string(hotel)) + u" does not exist");
    const int64_t next = row->Identity + increase;
    if (next > std::numeric_limits<int32_t>::max())
        Refuse(u"Number series '" + series + u"' for hotel customer " +
               FromUtf8(std::to_string(hotel)) + u" is exhausted");
    const int64_t updated =
        db.Execute(u"UPDATE dbo.IdentityFields SET IdentityField = :Next, ChangeDate = :ChangeDate"
                   u" WHERE rowid = :RowId",
                   {{u"Next", Variant(int32_t(next))},
                    {u"ChangeDate", Variant::FromDateTime(changeDate)},
                    {u"RowId", Variant(row->RowId)}});
    if (updated != 1)
        Refuse(u"Number series '" + series + u"' changed while it was drawn from");
    call.SetOutput(u"Identity", Variant(int32_t(next)));
}

} // namespace tesvora
