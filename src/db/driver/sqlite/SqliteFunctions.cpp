// The functions the driver registers with SQLite: the server's system
// variables and clock, its LIKE, and the T-SQL string functions the engine
// lacks or runs differently.
#include <algorithm>
#include <string>
#include <string_view>

#include "db/driver/ClientText.h"
#include "db/driver/sqlite/SqliteInternal.h"
#include "util/DateTime.h"

namespace tesvora {

using dbdriver::DateTimeText;
using dbdriver::IsCanonicalDateTime;
using dbdriver::ParseDateTime;
using dbdriver::UpperText;
using dbdriver::Utf16;

namespace {

TSqliteDbClient& Self(sqlite3_context* context) {
    return *static_cast<TSqliteDbClient*>(sqlite3_user_data(context));
}

void ResultText(sqlite3_context* context, const String& text) {
    sqlite3_result_text16(context, text.data(), int(text.size() * sizeof(Char)), SQLITE_TRANSIENT);
}

String ArgText(sqlite3_value* value) {
    return Utf16(sqlite3_value_text16(value), sqlite3_value_bytes16(value));
}

void GetDateFunction(sqlite3_context* context, int, sqlite3_value**) {
    ResultText(context, DateTimeText(Now()));
}
void TranCountFunction(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_int(context, Self(context).TranCount());
}
void SpidFunction(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_int(context, Self(context).Spid());
}
void RowCountFunction(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_int64(context, Self(context).LastRowCount());
}
void ErrorFunction(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_int(context, Self(context).LastError());
}
void IdentityFunction(sqlite3_context* context, int, sqlite3_value**) {
    const std::optional<int64_t> identity = Self(context).LastIdentity();
    if (!identity)
        return sqlite3_result_null(context);
    sqlite3_result_int64(context, *identity);
}

// Date-time text in another form than the stored one ("2014-11-05",
// "2014-11-05T08:00", "20141105"), or nullopt.
std::optional<String> CanonicalDateTime(sqlite3_value* value) {
    // "20141105" arrives as a number: the column's numeric affinity made it
    // one (a number of days that large is no date on the server).
    const int type = sqlite3_value_type(value);
    const bool digits8 = type == SQLITE_INTEGER && sqlite3_value_int64(value) >= 10000101 &&
                         sqlite3_value_int64(value) <= 99991231;
    if (type != SQLITE_TEXT && !digits8)
        return std::nullopt;
    const String text = ArgText(value);
    if (IsCanonicalDateTime(text))
        return std::nullopt;
    std::optional<TDateTime> parsed;
    const bool digitsOnly = text.size() == 8 && std::all_of(text.begin(), text.end(), [](Char c) {
                                return c >= u'0' && c <= u'9';
                            });
    if (digitsOnly)
        parsed =
            ParseDateTime(text.substr(0, 4) + u"-" + text.substr(4, 2) + u"-" + text.substr(6, 2));
    else
        parsed = ParseDateTime(text);
    if (!parsed)
        return std::nullopt;
    return DateTimeText(*parsed);
}
// tesvora_datetime(x): x in the stored date-time form when it is date-time
// text in another form; otherwise x unchanged.
void DateTimeFunction(sqlite3_context* context, int, sqlite3_value** args) {
    if (const std::optional<String> text = CanonicalDateTime(args[0]))
        return ResultText(context, *text);
    sqlite3_result_value(context, args[0]);
}
// tesvora_datetime_other(x): 1 when tesvora_datetime(x) would change x.
void DateTimeOtherFunction(sqlite3_context* context, int, sqlite3_value** args) {
    sqlite3_result_int(context, CanonicalDateTime(args[0]).has_value() ? 1 : 0);
}

// A comparison of a date-time column with a date-time parameter (bound in
// the stored form) by value rather than as text: a value stored in another
// form ("2014-11-06 00:00:00", as another program may write it) compares as
// text before "2014-11-06 00:00:00.000" although it is the same moment. The
// translation turns "column < :p" into
//   column < tesvora_dt_bound(:p, '<') AND tesvora_dt_compare(column, :p, '<')
// (SqliteRewriter.cpp): the first part keeps the column's index in
// use, the second decides.

// The comparison operator of a text argument: 0 <, 1 <=, 2 >, 3 >=; -1 else.
int CompareOperator(sqlite3_value* value) {
    const auto* op = sqlite3_value_text(value);
    if (op == nullptr)
        return -1;
    const std::string_view text(reinterpret_cast<const char*>(op));
    return text == "<" ? 0 : text == "<=" ? 1 : text == ">" ? 2 : text == ">=" ? 3 : -1;
}

// The parameter's text when it is a date-time in the stored form.
std::optional<std::string_view> StoredFormArg(sqlite3_value* value) {
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const std::string_view text(bytes, static_cast<size_t>(sqlite3_value_bytes(value)));
    static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd.ddd";
    if (text.size() != shape.size())
        return std::nullopt;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i])
            return std::nullopt;
    }
    return text;
}

// tesvora_dt_bound(p, op): for a date-time parameter, a text bound that
// every form of every moment that passes "op p" passes as well (the date
// alone from below, the date and '~' from above); any other p unchanged.
void DateTimeBoundFunction(sqlite3_context* context, int, sqlite3_value** args) {
    const int op = CompareOperator(args[1]);
    const std::optional<std::string_view> p = StoredFormArg(args[0]);
    if (!p || op < 0)
        return sqlite3_result_value(context, args[0]);
    const std::string bound = std::string(p->substr(0, 10)) + (op <= 1 ? "~" : "");
    sqlite3_result_text(context, bound.data(), int(bound.size()), SQLITE_TRANSIENT);
}

// tesvora_dt_compare(x, p, op): "x op p" by value when p is a date-time
// parameter and x a date-time in any form; 1 where the bound alone decides
// (p no date-time), NULL for a NULL x, and a comparison as text for text
// that is no date-time.
void DateTimeCompareFunction(sqlite3_context* context, int, sqlite3_value** args) {
    const int op = CompareOperator(args[2]);
    const std::optional<std::string_view> p = StoredFormArg(args[1]);
    if (!p || op < 0)
        return sqlite3_result_int(context, 1);
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    std::string stored;
    if (const std::optional<std::string_view> x = StoredFormArg(args[0])) {
        stored = *x;
    } else if (const std::optional<String> other = CanonicalDateTime(args[0])) {
        stored = ToUtf8(*other);
    } else if (sqlite3_value_type(args[0]) == SQLITE_TEXT) {
        stored.assign(reinterpret_cast<const char*>(sqlite3_value_text(args[0])),
                      static_cast<size_t>(sqlite3_value_bytes(args[0])));
    } else {
        return sqlite3_result_int(context, 1); // a number or blob: the bound decides
    }
    const int order = stored.compare(*p);
    const bool result = op == 0   ? order < 0
                        : op == 1 ? order <= 0
                        : op == 2 ? order > 0
                                  : order >= 0;
    sqlite3_result_int(context, result ? 1 : 0);
}

// Case folding as the server's case-insensitive collation does it, for the
// letters of Latin-1 as well as ASCII.
Char LikeFold(Char c) {
    return FoldUpper(c, TCaseFold::Latin1);
}

// T-SQL LIKE: % any run, _ one character, [abc] [a-z] one of, [^abc] none
// of; letters compared without regard to case; `escape` makes the next
// character literal.
bool LikeMatch(StringView pattern, StringView text, std::optional<Char> escape) {
    size_t p = 0, t = 0;
    size_t starP = StringView::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const Char pc = pattern[p];
            if (escape && pc == *escape && p + 1 < pattern.size()) {
                if (LikeFold(pattern[p + 1]) == LikeFold(text[t])) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (pc == u'%') {
                starP = ++p;
                starT = t;
                continue;
            } else if (pc == u'_') {
                ++p;
                ++t;
                continue;
            } else if (pc == u'[') {
                const size_t close = pattern.find(u']', p + 2);
                if (close != StringView::npos) {
                    size_t k = p + 1;
                    const bool negate = pattern[k] == u'^';
                    if (negate)
                        ++k;
                    bool found = false;
                    const Char c = LikeFold(text[t]);
                    for (; k < close; ++k) {
                        if (k + 2 < close && pattern[k + 1] == u'-') {
                            found = found ||
                                    (c >= LikeFold(pattern[k]) && c <= LikeFold(pattern[k + 2]));
                            k += 2;
                        } else {
                            found = found || c == LikeFold(pattern[k]);
                        }
                    }
                    if (found != negate) {
                        p = close + 1;
                        ++t;
                        continue;
                    }
                } else if (LikeFold(text[t]) == u'[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else if (LikeFold(pc) == LikeFold(text[t])) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP == StringView::npos)
            return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}
// like(pattern, text[, escape]): the engine's LIKE operator.
void LikeFunction(sqlite3_context* context, int argc, sqlite3_value** args) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(args[i]) == SQLITE_NULL)
            return sqlite3_result_null(context);
    std::optional<Char> escape;
    if (argc > 2) {
        const String e = ArgText(args[2]);
        if (e.size() != 1)
            return sqlite3_result_error(context, "ESCAPE takes one character", -1);
        escape = e[0];
    }
    sqlite3_result_int(context, LikeMatch(ArgText(args[0]), ArgText(args[1]), escape) ? 1 : 0);
}

void VersionFunction(sqlite3_context* context, int, sqlite3_value**) {
    ResultText(context, u"Tesvora embedded database (SQLite " + Ascii(sqlite3_libversion()) + u")");
}
// LEN: characters without trailing blanks.
void LenFunction(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    String text = ArgText(args[0]);
    while (!text.empty() && text.back() == u' ')
        text.pop_back();
    sqlite3_result_int64(context, int64_t(text.size()));
}
void SpaceFunction(sqlite3_context* context, int, sqlite3_value** args) {
    const int64_t n = sqlite3_value_int64(args[0]);
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || n < 0 || n > 8000)
        return sqlite3_result_null(context);
    ResultText(context, String(size_t(n), u' '));
}
// CHARINDEX(needle, haystack[, start]): 1-based, 0 when absent, compared
// without regard to case as the server's default collation does.
void CharIndexFunction(sqlite3_context* context, int argc, sqlite3_value** args) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(args[i]) == SQLITE_NULL)
            return sqlite3_result_null(context);
    const String needle = UpperText(ArgText(args[0]));
    const String haystack = UpperText(ArgText(args[1]));
    const int64_t start = argc > 2 ? std::max<int64_t>(sqlite3_value_int64(args[2]), 1) : 1;
    if (needle.empty() || size_t(start - 1) > haystack.size())
        return sqlite3_result_int(context, 0);
    const size_t at = haystack.find(needle, size_t(start - 1));
    sqlite3_result_int64(context, at == String::npos ? 0 : int64_t(at) + 1);
}

} // namespace

void TSqliteDbClient::RegisterFunctions() {
    struct TFunction {
        const char* Name;
        int Args;
        void (*Call)(sqlite3_context*, int, sqlite3_value**);
        bool Deterministic;
    };
    static constexpr TFunction functions[] = {
        {"tesvora_getdate", 0, GetDateFunction, false},
        {"tesvora_trancount", 0, TranCountFunction, false},
        {"tesvora_spid", 0, SpidFunction, false},
        {"tesvora_rowcount", 0, RowCountFunction, false},
        {"tesvora_error", 0, ErrorFunction, false},
        {"tesvora_version", 0, VersionFunction, true},
        {"tesvora_identity", 0, IdentityFunction, false},
        {"tesvora_datetime", 1, DateTimeFunction, true},
        {"tesvora_datetime_other", 1, DateTimeOtherFunction, true},
        {"tesvora_dt_bound", 2, DateTimeBoundFunction, true},
        {"tesvora_dt_compare", 3, DateTimeCompareFunction, true},
        {"like", 2, LikeFunction, true},
        {"like", 3, LikeFunction, true},
        {"len", 1, LenFunction, true},
        {"space", 1, SpaceFunction, true},
        {"charindex", 2, CharIndexFunction, true},
        {"charindex", 3, CharIndexFunction, true},
    };
    for (const TFunction& f : functions)
        sqlite3_create_function_v2(FDb, f.Name, f.Args,
                                   SQLITE_UTF16 | (f.Deterministic ? SQLITE_DETERMINISTIC : 0),
                                   this, f.Call, nullptr, nullptr, nullptr);
}

} // namespace tesvora
