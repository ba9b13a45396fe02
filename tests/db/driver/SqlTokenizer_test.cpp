// The T-SQL tokenizer: every kind, the values it reads, and that the
// tokens give the input back.
#include "db/driver/SqlTokenizer.h"

#include <gtest/gtest.h>

#include "db/driver/DbClient.h"

namespace tesvora::dbdriver {
namespace {

// Gives each token kind the short tag used in the expected strings below, so a case can be read as
// "kind(value)"; "?" appears only for a value outside the listed kinds.
std::string KindName(TSqlTokenKind kind) {
    switch (kind) {
    case TSqlTokenKind::Whitespace:
        return "ws";
    case TSqlTokenKind::LineComment:
        return "line";
    case TSqlTokenKind::BlockComment:
        return "block";
    case TSqlTokenKind::Word:
        return "word";
    case TSqlTokenKind::QuotedIdentifier:
        return "qid";
    case TSqlTokenKind::String:
        return "str";
    case TSqlTokenKind::NationalString:
        return "nstr";
    case TSqlTokenKind::Number:
        return "num";
    case TSqlTokenKind::Parameter:
        return "param";
    case TSqlTokenKind::Variable:
        return "var";
    case TSqlTokenKind::SystemVariable:
        return "sysvar";
    case TSqlTokenKind::Operator:
        return "op";
    }
    return "?";
}

// Significant tokens as "kind(value)" separated by blanks.
std::string Render(StringView sql) {
    std::string text;
    // Whitespace and comments are not significant and so leave no trace, and only the first token
    // goes in without a leading blank: "a, b" renders as "word(a) op(,) word(b)".
    for (const TSqlToken& t : TokenizeSql(sql))
        if (t.IsSignificant())
            text += (text.empty() ? "" : " ") + KindName(t.Kind) + "(" + ToUtf8(t.Value()) + ")";
    return text;
}

TEST(SqlTokenizer, ReadsEveryKind) {
    struct TCase {
        const char16_t* Sql;
        const char* Expected;
    };
    const TCase cases[] = {
        {u"SELECT a,b FROM dbo.T",
         "word(SELECT) word(a) op(,) word(b) word(FROM) word(dbo) op(.) word(T)"},
        {u"[Odd ]] name] \"Dq \"\" x\"", "qid(Odd ] name) qid(Dq \" x)"},
        {u"'it''s' N'\u00e6' n'x'", "str(it's) nstr(\u00e6) nstr(x)"},
        {u"12 1.5 .5 1e3 2E-2 0x1F 3.",
         "num(12) num(1.5) num(.5) num(1e3) num(2E-2) num(0x1F) num(3.)"},
        {u":Id=:p_2 @Version @@TRANCOUNT",
         "param(Id) op(=) param(p_2) var(Version) sysvar(TRANCOUNT)"},
        {u"a<>b<=c>=d!=e!<f!>g x::int master..t",
         "word(a) op(<>) word(b) op(<=) word(c) op(>=) word(d) op(!=) word(e) op(!<) word(f) "
         "op(!>) word(g) word(x) op(::) word(int) word(master) op(..) word(t)"},
        {u"#tmp ##global", "word(#tmp) word(##global)"},
        {u"a -- :no\r\nb /* x /* nested */ :no */ c", "word(a) word(b) word(c)"},
        {u"x: 10", "word(x) op(:) num(10)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Render(c.Sql), c.Expected) << ToUtf8(c.Sql);
}

TEST(SqlTokenizer, TokensGiveTheInputBack) {
    const String sql = u"/*TExtQuery.CreateSQL*/ SELECT * FROM dbo.Hotel WITH (NOLOCK) \r\n"
                       u"WHERE [Name] = N'\u00c6''s' AND Id IN (:a,:b) -- end";
    String joined;
    size_t offset = 0;
    // Each token must start where the previous one ended, so the tokens have no gaps or overlaps,
    // and their texts joined must give the input back unchanged, CRLF and the doubled quote
    // included.
    for (const TSqlToken& t : TokenizeSql(sql)) {
        EXPECT_EQ(t.Offset, offset);
        offset += t.Text.size();
        joined += t.Text;
    }
    EXPECT_EQ(ToUtf8(joined), ToUtf8(sql));
}

TEST(SqlTokenizer, ParameterNamesInOrderWithRepeats) {
    // ':x' sits inside a string literal and is not a parameter. :Name is listed once for each time
    // it occurs, in the order the parameters appear.
    const auto names =
        SqlParameterNames(TokenizeSql(u"IsNull(a, :Name) = :Name AND b = ':x' AND c = :c"));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(ToUtf8(names[0] + u"," + names[1] + u"," + names[2]), "Name,Name,c");
}

TEST(SqlTokenizer, UnterminatedTextIsAnErrorWithItsPosition) {
    struct TCase {
        const char16_t* Sql;
        const char* Message;
    };
    const TCase cases[] = {
        {u"SELECT 'abc", "Unterminated string at position 8 of the statement"},
        {u"SELECT [abc", "Unterminated bracketed identifier at position 8 of the statement"},
        {u"SELECT \"abc", "Unterminated quoted identifier at position 8 of the statement"},
        {u"SELECT /* a /* b */", "Unterminated comment at position 8 of the statement"},
    };
    for (const TCase& c : cases) {
        try {
            (void)TokenizeSql(c.Sql);
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << "no error for " << ToUtf8(c.Sql);
        } catch (const EDbClientError& e) {
            EXPECT_EQ(e.Kind(), TDbErrorKind::Usage);
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
}

} // namespace
} // namespace tesvora::dbdriver
