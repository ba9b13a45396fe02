// Date-times in the embedded database: the one text form they are stored
// in, and the temporary triggers that rewrite other forms into it.
#include <algorithm>
#include <cstdio>

#include "db/driver/ClientText.h"
#include "db/driver/sqlite/SqliteInternal.h"
#include "util/DateTime.h"

namespace tesvora {

namespace dbdriver {

// The result always has the same fixed shape, "YYYY-MM-DD HH:MM:SS.mmm", which IsCanonicalDateTime
// checks. Bound parameters and the triggers both use it.
String DateTimeText(TDateTime value) {
    const TDateParts d = DecodeDate(value);
    const TTimeParts t = DecodeTime(value);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.Year, d.Month,
                  d.Day, t.Hour, t.Minute, t.Second, t.MilliSecond);
    return Ascii(buffer);
}

// "YYYY-MM-DD[( |T)HH:MM[:SS[.f...]]]" or "HH:MM[:SS[.f...]]".
std::optional<TDateTime> ParseDateTime(StringView text) {
    size_t pos = 0;
    // It reads exactly `digits` digits and fails on a short text or a non-digit.
    auto number = [&](size_t digits, int& out) {
        if (pos + digits > text.size())
            return false;
        out = 0;
        for (size_t i = 0; i < digits; ++i) {
            const Char c = text[pos + i];
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        pos += digits;
        return true;
    };
    auto expect = [&](Char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };
    TDateParts date;
    TTimeParts time;
    bool hasDate = false;
    // A date part is tried only when there are at least ten characters and a '-' at index 4;
    // otherwise the text must be a time. A date alone encodes midnight.
    if (text.size() >= 10 && text[4] == u'-') {
        if (!number(4, date.Year) || !expect(u'-') || !number(2, date.Month) || !expect(u'-') ||
            !number(2, date.Day) || !IsValidDate(date.Year, date.Month, date.Day))
            return std::nullopt;
        hasDate = true;
        if (pos == text.size())
            return EncodeDate(date.Year, date.Month, date.Day);
        if (!expect(u' ') && !expect(u'T'))
            return std::nullopt;
    }
    if (!number(2, time.Hour) || !expect(u':') || !number(2, time.Minute))
        return std::nullopt;
    if (expect(u':')) {
        if (!number(2, time.Second))
            return std::nullopt;
        if (expect(u'.')) {
            // The first fraction digit adds hundreds of milliseconds, the second tens and the
            // third units. From the fourth on, scale is 0, so ".5" gives 500 and ".1234" gives
            // 123.
            int scale = 100;
            bool any = false;
            while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                time.MilliSecond += (text[pos] - u'0') * scale;
                scale /= 10;
                ++pos;
                any = true;
            }
            if (!any)
                return std::nullopt;
        }
    }
    // Trailing text or an out-of-range time fails, and so does a fraction with no digits.
    if (pos != text.size() || time.Hour > 23 || time.Minute > 59 || time.Second > 59)
        return std::nullopt;
    if (!hasDate)
        return EncodeTime(time.Hour, time.Minute, time.Second, time.MilliSecond);
    return EncodeDateTime(date, time);
}

// Exactly the stored form: such text in a column without a declared type
// is a datetime (getdate(), MAX(datetime column)).
bool IsCanonicalDateTime(StringView text) {
    // The shape check keeps a date alone, a 'T' separator or a missing fraction out of the
    // canonical form. The parse then rejects shapes with impossible values, such as month 13.
    static constexpr StringView shape = u"dddd-dd-dd dd:dd:dd.ddd";
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= u'0' && text[i] <= u'9';
        if (shape[i] == u'd' ? !digit : text[i] != shape[i])
            return false;
    }
    return ParseDateTime(text).has_value();
}

} // namespace dbdriver

using dbdriver::QuotedName;
using dbdriver::TStmt;
using dbdriver::UpperText;
using dbdriver::Utf16;

namespace {

bool IsDateTimeType(StringView declared) {
    // Substring matching makes DATE, TIME, DATETIME and TIMESTAMP all count.
    const String t = UpperText(declared);
    return t.find(u"DATE") != String::npos || t.find(u"TIME") != String::npos;
}

// The rows of a one- or two-column query as texts.
std::vector<std::pair<String, String>> TextRows(sqlite3* db, StringView sql, StringView arg) {
    // A query that fails to prepare yields no rows. `arg` is bound to the first marker only when
    // it is not empty, and a one-column query gets an empty second text.
    std::vector<std::pair<String, String>> rows;
    TStmt stmt;
    const String text(sql);
    if (sqlite3_prepare16_v2(db, text.data(), int(text.size() * sizeof(Char)), &stmt.Handle,
                             nullptr) != SQLITE_OK)
        return rows;
    const String value(arg);
    if (!arg.empty())
        sqlite3_bind_text16(stmt.Handle, 1, value.data(), int(value.size() * sizeof(Char)),
                            SQLITE_TRANSIENT);
    while (sqlite3_step(stmt.Handle) == SQLITE_ROW) {
        auto column = [&](int i) {
            return Utf16(sqlite3_column_text16(stmt.Handle, i),
                         sqlite3_column_bytes16(stmt.Handle, i));
        };
        rows.emplace_back(column(0), sqlite3_column_count(stmt.Handle) > 1 ? column(1) : String());
    }
    return rows;
}

} // namespace

void TSqliteDbClient::InstallDateTimeTriggers() noexcept {
    // Date-times are stored in one form, the one parameters are bound in, so
    // that "= date" also finds a midnight written as "2014-11-05" by a
    // statement's own text. Temporary triggers of this connection rewrite
    // other forms after every insert and update.
    for (const auto& [trigger, unused] :
         TextRows(FDb,
                  u"SELECT name, '' FROM temp.sqlite_master WHERE type = 'trigger' AND "
                  u"substr(name, 1, 11) = 'tesvora_dt_'",
                  {})) {
        // Triggers left from an earlier install on this connection are dropped first, so that the
        // CREATE statements below do not meet an existing name.
        const std::string drop = "DROP TRIGGER IF EXISTS temp." + ToUtf8(QuotedName(trigger));
        sqlite3_exec(FDb, drop.c_str(), nullptr, nullptr, nullptr);
    }
    // All tables of the dbo schema are taken, except SQLite's own sqlite_ tables.
    const auto tables = TextRows(FDb,
                                 u"SELECT name, '' FROM dbo.sqlite_master WHERE type = 'table' AND "
                                 u"substr(name, 1, 7) <> 'sqlite_'",
                                 {});
    // These are unquoted names gathered across all tables, each name once even when several tables
    // have it.
    std::vector<String> dateTimeColumns;
    for (const auto& [table, unused] : tables) {
        std::vector<String> columns;
        for (const auto& [name, type] :
             TextRows(FDb, u"SELECT name, type FROM pragma_table_info(?1, 'dbo')", table))
            if (IsDateTimeType(type)) {
                columns.push_back(QuotedName(name));
                if (std::find(dateTimeColumns.begin(), dateTimeColumns.end(), name) ==
                    dateTimeColumns.end())
                    dateTimeColumns.push_back(name);
            }
        if (columns.empty())
            continue;
        String set, when, list;
        for (const String& c : columns) {
            // For date-time columns A and B, this builds SET "A" = tesvora_datetime("A"), "B" =
            // tesvora_datetime("B"). The trigger fires WHEN tesvora_datetime_other(NEW."A") OR
            // tesvora_datetime_other(NEW."B").
            set += (set.empty() ? u"" : u", ") + c + u" = tesvora_datetime(" + c + u")";
            when +=
                (when.empty() ? u"" : u" OR ") + String(u"tesvora_datetime_other(NEW.") + c + u")";
            list += (list.empty() ? u"" : u", ") + c;
        }
        // The rewrite touches only the inserted or updated row, found by its rowid.
        const String body = u" WHEN " + when + u" BEGIN UPDATE " + QuotedName(table) + u" SET " +
                            set + u" WHERE rowid = NEW.rowid; END";
        const String on = u" ON dbo." + QuotedName(table);
        // The insert trigger runs after every insert, and the update trigger only when one of the
        // date-time columns is named in the UPDATE. Errors from sqlite3_exec are not looked at.
        for (const String& sql : {u"CREATE TEMP TRIGGER " + QuotedName(u"tesvora_dt_i_" + table) +
                                      u" AFTER INSERT" + on + body,
                                  u"CREATE TEMP TRIGGER " + QuotedName(u"tesvora_dt_u_" + table) +
                                      u" AFTER UPDATE OF " + list + on + body})
            sqlite3_exec(FDb, ToUtf8(sql).c_str(), nullptr, nullptr, nullptr);
    }
    // Other programs store date-times in other forms, which the triggers
    // never see: comparisons with parameters go by value instead.
    std::sort(dateTimeColumns.begin(), dateTimeColumns.end());
    // The sorted, de-duplicated names go to the statement cache.
    FStatements.SetDateTimeColumns(std::move(dateTimeColumns));
}

} // namespace tesvora
