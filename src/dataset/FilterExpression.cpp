/*
 * Compiles a dataset filter text into a flat list of nodes and answers it either for one record at
 * a time or for many rows of column snapshots at once. TFilterParser tokenizes the text, parses it
 * by recursive descent and appends nodes to the target expression, each parent after its children,
 * which it refers to by index. Field operands are resolved to the field's value slot at parse
 * time, and constants are converted to that field's storage kind, so evaluation only reads slots
 * and compares. Eval and Accepts walk the nodes for one TRecord; SelectRows, EvalRows and
 * CompareRows build a byte mask of 0 or 1 per row, with loops specialised for integer and text
 * columns against a constant. Describe renders the nodes in prefix form.
 */
#include "dataset/FilterExpression.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <type_traits>

#include "dataset/ColumnSnapshot.h"
#include "dataset/DataSet.h"
#include "dataset/DataSetText.h"
#include "dataset/ValueCompare.h"

namespace tesvora {

namespace {

// End is appended once after the real tokens; the parser checks for it before reading values, and
// errors about a missing part point at its position.
enum class TTokenKind : uint8_t { Name, Text, Number, Operator, Open, Close, End };

// Bracketed is set for a [name] token, so that a bracketed name is never read as a keyword: [Not]
// names a field.
struct TToken {
    TTokenKind Kind = TTokenKind::End;
    String Text;
    size_t Position = 0; // 1-based, for messages
    bool Bracketed = false;
};

// A name starts with an ASCII letter, an underscore or any code unit from 0xC0 up.
bool IsNameStart(Char c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0xC0;
}

// Later characters may also be digits or '.', so Orders.Total is a single name token.
bool IsNameChar(Char c) {
    return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.';
}

bool IsDigit(Char c) {
    return c >= u'0' && c <= u'9';
}

// Renders a 1-based position for error messages.
String Number(size_t n) {
    return Ascii(std::to_string(n));
}

} // namespace

// Turns the filter text into a node list: a tokenizer and a recursive
// descent parser over or-expr := and-expr {OR and-expr}; and-expr :=
// not-expr {AND not-expr}; not-expr := NOT not-expr | term.
class TFilterParser {
public:
    // The parser writes straight into the node list and root of `target`; `text` is kept only as a
    // view, so it must outlive Parse.
    TFilterParser(StringView text, const TDataSet& dataSet, TFilterOptions options,
                  TFilterExpression& target)
        : FText(text), FDataSet(dataSet), FOptions(options), FTarget(target) {}

    // An empty or all-blank text yields only the End token, so no node is added and no root is
    // set.
    void Parse() {
        Tokenize();
        if (FTokens.size() == 1) // only the end
            return;
        FTarget.FRoot = ParseOr();
        // Leftover tokens fail here; in "A = 1 B = 2" the error points at B.
        if (Peek().Kind != TTokenKind::End)
            Fail(Peek(), u"AND, OR or end of text expected");
    }

private:
    using TNode = TFilterExpression::TNode;
    using TKind = TFilterExpression::TKind;
    using TOp = TFilterExpression::TOp;
    using TOperand = TFilterExpression::TOperand;

    // Every parse error raises through the dataset's DatabaseError, giving the quoted filter text
    // and a 1-based position; for "A = " the message ends with "at 5: value expected", the
    // position of the End token.
    [[noreturn]] void Fail(size_t position, StringView what) const {
        FDataSet.DatabaseError(u"Filter: " + dbtext::Quoted(FText) + u" at " + Number(position) +
                               u": " + String(what));
    }
    [[noreturn]] void Fail(const TToken& token, StringView what) const {
        Fail(token.Position, what);
    }

    // --- tokens ---------------------------------------------------------------
    void Tokenize() {
        // Any code unit up to and including the space, control characters too, separates tokens.
        size_t i = 0;
        while (i < FText.size()) {
            const Char c = FText[i];
            if (c <= u' ') {
                ++i;
                continue;
            }
            TToken token;
            token.Position = i + 1;
            // A text constant may be quoted with ' or "; the same quote doubled stands for one, so
            // 'O''Brien' gives O'Brien.
            if (c == u'\'' || c == u'"') {
                token.Kind = TTokenKind::Text;
                ++i;
                for (;;) {
                    if (i >= FText.size())
                        Fail(token, u"closing quote missing");
                    if (FText[i] == c) {
                        if (i + 1 < FText.size() && FText[i + 1] == c) {
                            token.Text += c; // doubled quote
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    token.Text += FText[i++];
                }
            } else if (c == u'[') {
                token.Kind = TTokenKind::Name;
                token.Bracketed = true;
                const size_t close = FText.find(u']', i);
                if (close == StringView::npos)
                    Fail(token, u"closing bracket missing");
                token.Text = dbtext::Trim(FText.substr(i + 1, close - i - 1));
                i = close + 1;
            } else if (IsNameStart(c)) {
                token.Kind = TTokenKind::Name;
                while (i < FText.size() && IsNameChar(FText[i]))
                    token.Text += FText[i++];
            } else if (IsDigit(c) || (c == u'.' && i + 1 < FText.size() && IsDigit(FText[i + 1]))) {
                token.Kind = TTokenKind::Number;
                while (i < FText.size() && (IsDigit(FText[i]) || FText[i] == u'.'))
                    token.Text += FText[i++];
                // A letter right after a number, as in 12abc, fails here instead of being read as
                // two tokens.
                if (i < FText.size() && IsNameStart(FText[i]))
                    Fail(i + 1, u"operator expected after a number");
            } else if (c == u'(' || c == u')') {
                token.Kind = c == u'(' ? TTokenKind::Open : TTokenKind::Close;
                token.Text = String(1, c);
                ++i;
            } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!' || c == u'-' || c == u'+') {
                token.Kind = TTokenKind::Operator;
                token.Text = String(1, c);
                ++i;
                if (i < FText.size() && (c == u'<' || c == u'>' || c == u'!') &&
                    (FText[i] == u'=' || (c == u'<' && FText[i] == u'>')))
                    token.Text += FText[i++];
                // A '!' without a following '=' has no meaning.
                if (token.Text == u"!")
                    Fail(token, u"unknown operator '!'");
            } else {
                Fail(i + 1, u"unexpected character " + dbtext::Quoted(String(1, c)));
            }
            FTokens.push_back(std::move(token));
        }
        // The End token's position is just past the text, so errors about a missing part point
        // after the last character.
        TToken end;
        end.Position = FText.size() + 1;
        FTokens.push_back(std::move(end));
    }

    // FNext indexes FTokens; Take advances past the token it returns.
    const TToken& Peek() const { return FTokens[FNext]; }
    const TToken& Take() { return FTokens[FNext++]; }
    // A keyword matches only an unbracketed name, without regard to case.
    bool IsKeyword(const TToken& token, StringView word) const {
        return token.Kind == TTokenKind::Name && !token.Bracketed &&
               dbtext::SameText(token.Text, word);
    }
    bool TakeKeyword(StringView word) {
        if (!IsKeyword(Peek(), word))
            return false;
        ++FNext;
        return true;
    }

    // --- nodes ----------------------------------------------------------------
    int Add(TNode node) {
        FTarget.FNodes.push_back(std::move(node));
        return static_cast<int>(FTarget.FNodes.size()) - 1;
    }
    int Binary(TKind kind, int left, int right) {
        TNode node;
        node.Kind = kind;
        node.Left = left;
        node.Right = right;
        return Add(std::move(node));
    }

    // OR binds loosest and AND tighter, both from left to right: "A OR B AND C" builds
    // or(A,and(B,C)).
    int ParseOr() {
        int left = ParseAnd();
        while (TakeKeyword(u"OR"))
            left = Binary(TKind::Or, left, ParseAnd());
        return left;
    }
    int ParseAnd() {
        int left = ParseNot();
        while (TakeKeyword(u"AND"))
            left = Binary(TKind::And, left, ParseNot());
        return left;
    }
    // NOT takes the whole not-expression after it and may repeat; the Not node keeps its child in
    // Left and -1 in Right.
    int ParseNot() {
        if (TakeKeyword(u"NOT"))
            return Binary(TKind::Not, ParseNot(), -1);
        return ParseTerm();
    }

    // Field is set only for a field operand and IsNull only for the NULL keyword; Position locates
    // the operand for conversion errors.
    struct TParsedOperand {
        TOperand Operand;
        const TField* Field = nullptr;
        bool IsNull = false;
        size_t Position = 0;
    };

    // Consumes one operand; a sign directly before a number is folded into it, so "-5" is one
    // constant, while a sign before anything else fails.
    TParsedOperand ParseOperand() {
        const TToken& token = Take();
        TParsedOperand out;
        out.Position = token.Position;
        switch (token.Kind) {
        case TTokenKind::Text:
            out.Operand.Value = Variant(token.Text);
            return out;
        case TTokenKind::Number:
            out.Operand.Value = NumberValue(token, false);
            return out;
        case TTokenKind::Operator:
            if ((token.Text == u"-" || token.Text == u"+") && Peek().Kind == TTokenKind::Number) {
                out.Operand.Value = NumberValue(Take(), token.Text == u"-");
                return out;
            }
            break;
        case TTokenKind::Name:
            // NULL, TRUE and FALSE are constants only when they are not bracketed.
            if (IsKeyword(token, u"NULL")) {
                out.IsNull = true;
                out.Operand.Value = Variant::Null();
                return out;
            }
            if (IsKeyword(token, u"TRUE") || IsKeyword(token, u"FALSE")) {
                out.Operand.Value = Variant(IsKeyword(token, u"TRUE"));
                return out;
            }
            // A bare AND, OR, NOT or IS where an operand belongs is an error, not a field name.
            if (!token.Bracketed && (IsKeyword(token, u"AND") || IsKeyword(token, u"OR") ||
                                     IsKeyword(token, u"NOT") || IsKeyword(token, u"IS")))
                break;
            // The field must exist and have a value slot now, so lookup fields and fields of a
            // closed dataset are refused at parse time; the operand keeps slot, name and storage
            // flags, and evaluation never looks the field up again.
            out.Field = FDataSet.FindField(token.Text);
            if (out.Field == nullptr)
                Fail(token, u"field " + dbtext::Quoted(token.Text) + u" not found");
            if (out.Field->ValueSlot() < 0)
                Fail(token, u"field " + dbtext::Quoted(token.Text) + u" has no stored value");
            out.Operand.Slot = out.Field->ValueSlot();
            out.Operand.Integers = out.Field->Storage() == TFieldStorage::Integer;
            out.Operand.Texts = out.Field->Storage() == TFieldStorage::Text;
            out.Operand.Name = out.Field->FieldName();
            return out;
        default:
            break;
        }
        Fail(token, u"field or value expected");
    }

    // Without a dot the text is read as a 64-bit integer and stored as int32 when it fits: "-5"
    // gives int32 -5 and 3000000000 gives int64.
    Variant NumberValue(const TToken& token, bool negative) const {
        std::string narrow = ToUtf8(token.Text);
        if (negative)
            narrow.insert(narrow.begin(), '-');
        const char* end = narrow.data() + narrow.size();
        if (narrow.find('.') == std::string::npos) {
            int64_t whole = 0;
            auto [p, ec] = std::from_chars(narrow.data(), end, whole);
            if (ec == std::errc{} && p == end) {
                if (whole >= INT32_MIN && whole <= INT32_MAX)
                    return Variant(static_cast<int32_t>(whole));
                return Variant(whole);
            }
        }
        // Text with a dot, or a whole number too large for int64, is read as a double; anything
        // left unread, as in 1.2.3 stopping at its second dot, fails.
        double value = 0;
        auto [p, ec] = std::from_chars(narrow.data(), end, value);
        if (ec != std::errc{} || p != end)
            Fail(token, dbtext::Quoted(token.Text) + u" is not a number");
        return Variant(value);
    }

    // A constant in the form the field stores, so evaluation compares in place.
    void ConvertFor(const TParsedOperand& field, TParsedOperand& constant, bool& partial) {
        if (field.Field == nullptr || constant.Field != nullptr || constant.IsNull)
            return;
        Variant& value = constant.Operand.Value;
        // A text constant ending in '*' against a text field becomes a prefix test unless
        // foNoPartialCompare is set: 'Sm*' keeps 'Sm', sets `partial` and skips the field's
        // conversion.
        if (const String* text = value.GetIf<String>();
            text && !(FOptions & foNoPartialCompare) && !text->empty() && text->back() == u'*' &&
            field.Field->Storage() == TFieldStorage::Text) {
            partial = true;
            value = Variant(text->substr(0, text->size() - 1));
            return;
        }
        // Any other constant takes the field's storage through Convert, so '42' against an integer
        // field becomes 42; a conversion error is reported at the constant's position together
        // with the field's name.
        try {
            value = field.Field->Convert(value);
        } catch (const Exception& e) {
            Fail(constant.Position,
                 e.Message() + u" (field " + dbtext::Quoted(field.Field->FieldName()) + u")");
        }
    }

    int ParseTerm() {
        // A parenthesised expression returns its inner root; no node is added for the parentheses.
        if (Peek().Kind == TTokenKind::Open) {
            Take();
            const int inner = ParseOr();
            if (Peek().Kind != TTokenKind::Close)
                Fail(Peek(), u"closing parenthesis expected");
            Take();
            return inner;
        }
        TParsedOperand left = ParseOperand();
        if (TakeKeyword(u"IS")) {
            const bool negated = TakeKeyword(u"NOT");
            if (!TakeKeyword(u"NULL"))
                Fail(Peek(), u"NULL expected after IS");
            return NullTest(left, negated);
        }
        const TToken& op = Peek();
        // Without a comparison operator a term is either a bare Boolean field, read as field =
        // true, or a bare TRUE or FALSE constant; anything else fails at the token that follows.
        if (op.Kind != TTokenKind::Operator || op.Text == u"-" || op.Text == u"+") {
            // A Boolean field or constant stands for itself.
            if (left.Field != nullptr && left.Field->Storage() == TFieldStorage::Boolean) {
                TParsedOperand truth;
                truth.Operand.Value = Variant(true);
                return Compare(left, TOp::Eq, truth, false);
            }
            if (left.Field == nullptr && left.Operand.Value.GetIf<bool>()) {
                TNode node;
                node.Kind = TKind::Constant;
                node.Truth = *left.Operand.Value.GetIf<bool>();
                return Add(std::move(node));
            }
            Fail(op, u"comparison operator expected");
        }
        Take();
        if (Peek().Kind == TTokenKind::End)
            Fail(Peek(), u"value expected");
        TParsedOperand right = ParseOperand();
        const TOp kind = OpOf(op.Text);
        // NULL works only with = and <>, which become null tests: "A <> NULL" means "A IS NOT
        // NULL", and "NULL = NULL" becomes a true constant.
        if (left.IsNull || right.IsNull) {
            if (kind != TOp::Eq && kind != TOp::Ne)
                Fail(op, u"NULL can only be compared with = or <>");
            return NullTest(left.IsNull ? right : left, kind == TOp::Ne);
        }
        // Either side may be the field, so the conversion is tried both ways; at most one of the
        // two calls changes anything.
        bool partial = false;
        ConvertFor(left, right, partial);
        ConvertFor(right, left, partial);
        return Compare(left, kind, right, partial);
    }

    // The tokenizer yields only =, <, >, <=, >=, <>, != and signs, and ParseTerm refuses signs
    // before this, so only >= reaches the last line.
    static TOp OpOf(StringView text) {
        if (text == u"=")
            return TOp::Eq;
        if (text == u"<>" || text == u"!=")
            return TOp::Ne;
        if (text == u"<")
            return TOp::Lt;
        if (text == u">")
            return TOp::Gt;
        if (text == u"<=")
            return TOp::Le;
        return TOp::Ge;
    }

    // A constant is decided now: "5 IS NULL" gives false != false, that is false, and "NULL IS NOT
    // NULL" gives true != true, also false.
    int NullTest(const TParsedOperand& operand, bool negated) {
        TNode node;
        if (operand.Field == nullptr) {
            // NULL IS NULL, 5 IS NULL: known now.
            node.Kind = TKind::Constant;
            node.Truth = operand.IsNull != negated;
        } else {
            node.Kind = negated ? TKind::NotNull : TKind::IsNull;
            node.A = operand.Operand;
        }
        return Add(std::move(node));
    }

    // Two constants are folded: a probe expression holding only this node evaluates it once
    // against an empty record, since neither operand reads a slot, so 1 < 2 becomes a true
    // constant. The probe copies the case setting so that texts compare as they would later.
    int Compare(const TParsedOperand& left, TOp op, const TParsedOperand& right, bool partial) {
        TNode node;
        node.Kind = TKind::Compare;
        node.Op = op;
        node.Partial = partial;
        node.A = left.Operand;
        node.B = right.Operand;
        if (left.Field == nullptr && right.Field == nullptr) {
            // Two constants: the answer is known now.
            TFilterExpression probe;
            probe.FCaseInsensitive = FTarget.FCaseInsensitive;
            probe.FNodes.push_back(node);
            TRecord none;
            node.Truth = probe.Eval(0, none);
            node.Kind = TKind::Constant;
        }
        return Add(std::move(node));
    }

    StringView FText;
    const TDataSet& FDataSet;
    TFilterOptions FOptions;
    TFilterExpression& FTarget;
    std::vector<TToken> FTokens;
    // Index of the next unread token in FTokens.
    size_t FNext = 0;
};

// Parsing runs at once, so any filter error raises from the constructor.
TFilterExpression::TFilterExpression(StringView text, const TDataSet& dataSet,
                                     TFilterOptions options)
    : FCaseInsensitive((options & foCaseInsensitive) != 0) {
    TFilterParser(text, dataSet, options, *this).Parse();
}

// With no root every record passes.
bool TFilterExpression::Accepts(const TRecord& record) const {
    return FRoot < 0 || Eval(FRoot, record);
}

namespace {

// A slot below zero marks a constant, which carries its own value; otherwise the value is read
// from the record's slot.
const Variant& OperandValue(const TFilterExpression::TOperand& operand, const TRecord& record) {
    return operand.Slot < 0 ? operand.Value : SlotValue(record, operand.Slot);
}

using TOp = TFilterExpression::TOp;

// The answer of `Op` for a value against the constant: one table for the
// row-by-row evaluation and the column loops, which compare integers
// directly and everything else through an order of -1, 0 or 1.
template <TOp Op, class T> constexpr bool HoldsFor(T value, T constant) {
    if constexpr (Op == TOp::Eq)
        return value == constant;
    else if constexpr (Op == TOp::Ne)
        return value != constant;
    else if constexpr (Op == TOp::Lt)
        return value < constant;
    else if constexpr (Op == TOp::Gt)
        return value > constant;
    else if constexpr (Op == TOp::Le)
        return value <= constant;
    else
        return value >= constant;
}

// Compares an order with 0: Lt holds for -1, Ge for 0 or 1, Ne for -1 or 1.
template <TOp Op> constexpr bool Holds(int order) {
    return HoldsFor<Op>(order, 0);
}

// Calls `body` with the operator as a compile-time constant, so that each
// row loop is specialised for it.
template <class Body> void WithOp(TOp op, Body body) {
    switch (op) {
    case TOp::Eq:
        return body(std::integral_constant<TOp, TOp::Eq>{});
    case TOp::Ne:
        return body(std::integral_constant<TOp, TOp::Ne>{});
    case TOp::Lt:
        return body(std::integral_constant<TOp, TOp::Lt>{});
    case TOp::Gt:
        return body(std::integral_constant<TOp, TOp::Gt>{});
    case TOp::Le:
        return body(std::integral_constant<TOp, TOp::Le>{});
    case TOp::Ge:
        return body(std::integral_constant<TOp, TOp::Ge>{});
    }
}

} // namespace

// Walks the nodes recursively for one record; AND and OR skip their right side when the left one
// already decides.
bool TFilterExpression::Eval(int index, const TRecord& record) const {
    const TNode& node = FNodes[static_cast<size_t>(index)];
    switch (node.Kind) {
    case TKind::Constant:
        return node.Truth;
    case TKind::And:
        return Eval(node.Left, record) && Eval(node.Right, record);
    case TKind::Or:
        return Eval(node.Left, record) || Eval(node.Right, record);
    case TKind::Not:
        return !Eval(node.Left, record);
    case TKind::IsNull:
        return OperandValue(node.A, record).IsNullOrEmpty();
    case TKind::NotNull:
        return !OperandValue(node.A, record).IsNullOrEmpty();
    case TKind::Compare:
        break;
    }
    return CompareCells(node, OperandValue(node.A, record), OperandValue(node.B, record));
}

// Two int32 values are compared directly; otherwise a Null or empty value on either side makes
// every comparison false, <> included.
bool TFilterExpression::CompareCells(const TNode& node, const Variant& a, const Variant& b) const {
    int order;
    if (const int32_t* x = a.GetIf<int32_t>(); x && b.GetIf<int32_t>()) {
        const int32_t y = *b.GetIf<int32_t>();
        order = *x < y ? -1 : (*x > y ? 1 : 0);
    } else if (a.IsNullOrEmpty() || b.IsNullOrEmpty()) {
        return false;
    } else if (node.Partial) {
        const String* text = a.GetIf<String>();
        const String* prefix = b.GetIf<String>();
        if (text == nullptr || prefix == nullptr)
            return false;
        // A prefix match gives order 0, so = holds for 'Smith' against 'Sm'; otherwise the full
        // text order decides < and >.
        const bool starts = TextStartsWith(*text, *prefix, FCaseInsensitive);
        order = starts ? 0 : CompareText(*text, *prefix, FCaseInsensitive);
    } else {
        order = CompareValues(a, b, FCaseInsensitive);
    }
    bool holds = false;
    WithOp(node.Op, [&](auto op) { holds = Holds<decltype(op)::value>(order); });
    return holds;
}

// --- column by column ------------------------------------------------------------

namespace {

// Integers against a constant: one branch-free pass that the compiler
// vectorises. Rows of another kind are left 0 here (the caller compares
// them one by one).
template <TOp Op>
void IntegerRows(const int32_t* values, const uint8_t* kinds, size_t rows, int32_t constant,
                 uint8_t* out) {
    // Uses & rather than &&, so the loop has no branch; a row whose kind is not 0 gives 0 whatever
    // its value.
    for (size_t i = 0; i < rows; ++i)
        out[i] = static_cast<uint8_t>((kinds[i] == 0) & HoldsFor<Op>(values[i], constant));
}

// The order of a text against the constant, as CompareText (and, with
// `partial`, TextStartsWith) answer it. With `Fold` the constant is already
// folded and only the row's text is folded here, code unit by code unit.
template <bool Fold>
[[gnu::always_inline]] inline int TextOrder(StringView value, StringView constant, bool partial) {
    // With partial, a longer text whose start equals the constant orders as 0: 'Smith' against
    // 'Sm' gives 0, without partial 1, and 'Sa' against 'Sm' gives -1.
    const size_t common = std::min(value.size(), constant.size());
    size_t i = 0;
    if constexpr (!Fold) {
        // Texts of one column often share a long start: skip equal code
        // units four at a time.
        for (; i + 4 <= common; i += 4) {
            uint64_t a, b;
            std::memcpy(&a, value.data() + i, sizeof a);
            std::memcpy(&b, constant.data() + i, sizeof b);
            if (a != b)
                break;
        }
    }
    for (; i < common; ++i) {
        const Char c = Fold ? dbtext::FoldCase(value[i]) : value[i];
        if (c != constant[i])
            return c < constant[i] ? -1 : 1;
    }
    // A shorter text orders before the constant even with partial, so 'S' does not match the
    // prefix 'Sm'.
    if (value.size() < constant.size())
        return -1;
    return value.size() > constant.size() && !partial ? 1 : 0;
}

template <TOp Op, bool Fold>
void TextRows(const StringView* values, const uint8_t* kinds, size_t rows, StringView constant,
              bool partial, uint8_t* out) {
    // The row's kind is tested first, so a row of kind other than 0 is never read as text.
    for (size_t i = 0; i < rows; ++i)
        out[i] = static_cast<uint8_t>(kinds[i] == 0 &&
                                      Holds<Op>(TextOrder<Fold>(values[i], constant, partial)));
}

// Whether every byte of `mask` is `value`.
bool AllAre(const std::vector<uint8_t>& mask, size_t rows, uint8_t value) {
    // Only the first `rows` bytes are looked at, whatever the mask's size.
    return std::all_of(mask.begin(), mask.begin() + static_cast<ptrdiff_t>(rows),
                       [value](uint8_t m) { return m == value; });
}

} // namespace

// Fills `mask` with one byte per row, 1 where the row passes; `column` supplies a slot's values in
// the requested layout, and `scratch` may be passed again on later calls to reuse its masks.
void TFilterExpression::SelectRows(size_t rows, const TColumnLookup& column,
                                   std::vector<uint8_t>& mask, TMaskStack* scratch) const {
    if (FRoot < 0) {
        mask.assign(rows, 1);
        return;
    }
    TMaskStack local;
    TMaskStack& masks = scratch != nullptr ? *scratch : local;
    // Sized once: a level holds a reference into it while deeper levels run.
    if (masks.size() < FNodes.size())
        masks.resize(FNodes.size());
    EvalRows(FRoot, rows, column, mask, masks, 0);
}

// A left child and the child of NOT write into the caller's mask at the same depth; only a right
// child needs scratch[depth], and its own subtree uses deeper entries.
void TFilterExpression::EvalRows(int index, size_t rows, const TColumnLookup& column,
                                 std::vector<uint8_t>& mask, TMaskStack& scratch,
                                 size_t depth) const {
    const TNode& node = FNodes[static_cast<size_t>(index)];
    mask.resize(rows);
    switch (node.Kind) {
    case TKind::Constant:
        std::fill(mask.begin(), mask.end(), static_cast<uint8_t>(node.Truth));
        return;
    case TKind::And:
    case TKind::Or: {
        EvalRows(node.Left, rows, column, mask, scratch, depth);
        // The right side cannot change an answer that the left one decided
        // for every row.
        const uint8_t decided = node.Kind == TKind::And ? 0 : 1;
        // For AND a left side of all 0, and for OR one of all 1, makes the right side pointless,
        // so it is skipped.
        if (AllAre(mask, rows, decided))
            return;
        std::vector<uint8_t>& right = scratch[depth];
        EvalRows(node.Right, rows, column, right, scratch, depth + 1);
        uint8_t* out = mask.data();
        const uint8_t* other = right.data();
        if (node.Kind == TKind::And)
            for (size_t i = 0; i < rows; ++i)
                out[i] &= other[i];
        else
            for (size_t i = 0; i < rows; ++i)
                out[i] |= other[i];
        return;
    }
    case TKind::Not: {
        // Flipping the low bit inverts the answer because every mask byte is 0 or 1.
        EvalRows(node.Left, rows, column, mask, scratch, depth);
        uint8_t* out = mask.data();
        for (size_t i = 0; i < rows; ++i)
            out[i] ^= 1;
        return;
    }
    case TKind::IsNull:
    case TKind::NotNull: {
        // Null tests read the plain cells layout, one value per row.
        const TColumn& cells = column(node.A.Slot, TColumnLayout::Cells);
        const bool wanted = node.Kind == TKind::IsNull;
        for (size_t i = 0; i < rows; ++i)
            mask[i] = static_cast<uint8_t>(cells.Cells[i]->IsNullOrEmpty() == wanted);
        return;
    }
    case TKind::Compare:
        CompareRows(node, rows, column, mask);
        return;
    }
}

// Fast paths serve only a field on the left against a constant: an int32 constant with an
// Integer-storage field, or a text constant with a Text-storage field.
void TFilterExpression::CompareRows(const TNode& node, size_t rows, const TColumnLookup& column,
                                    std::vector<uint8_t>& mask) const {
    const bool fieldAgainstConstant = node.A.Slot >= 0 && node.B.Slot < 0;
    const int32_t* number = fieldAgainstConstant ? node.B.Value.GetIf<int32_t>() : nullptr;
    const String* text = fieldAgainstConstant ? node.B.Value.GetIf<String>() : nullptr;
    const TColumn* laidOut = nullptr;
    if (number != nullptr && node.A.Integers) {
        laidOut = &column(node.A.Slot, TColumnLayout::Integers);
        WithOp(node.Op, [&](auto op) {
            IntegerRows<decltype(op)::value>(laidOut->Ints.data(), laidOut->Kinds.data(), rows,
                                             *number, mask.data());
        });
    } else if (text != nullptr && node.A.Texts) {
        laidOut = &column(node.A.Slot, TColumnLayout::Texts);
        // Folded once here, not for every row.
        const String folded = FCaseInsensitive ? dbtext::UpperCase(*text) : String();
        WithOp(node.Op, [&](auto op) {
            constexpr TOp Op = decltype(op)::value;
            if (FCaseInsensitive)
                TextRows<Op, true>(laidOut->Texts.data(), laidOut->Kinds.data(), rows, folded,
                                   node.Partial, mask.data());
            else
                TextRows<Op, false>(laidOut->Texts.data(), laidOut->Kinds.data(), rows, *text,
                                    node.Partial, mask.data());
        });
    }
    // The fast loops answered only rows of kind 0; rows marked 2 are then answered one by one
    // through CompareCells, and HasOther tells whether the column has any.
    if (laidOut != nullptr) {
        if (laidOut->HasOther)
            for (size_t i = 0; i < rows; ++i)
                if (laidOut->Kinds[i] == 2)
                    mask[i] = CompareCells(node, *laidOut->Cells[i], node.B.Value);
        return;
    }
    // Everything else, such as a constant on the left, two fields or a floating-point constant, is
    // compared cell by cell.
    const TColumn* left = node.A.Slot >= 0 ? &column(node.A.Slot, TColumnLayout::Cells) : nullptr;
    const TColumn* right = node.B.Slot >= 0 ? &column(node.B.Slot, TColumnLayout::Cells) : nullptr;
    for (size_t i = 0; i < rows; ++i)
        mask[i] = CompareCells(node, left ? *left->Cells[i] : node.A.Value,
                               right ? *right->Cells[i] : node.B.Value);
}

// No root gives "true".
String TFilterExpression::Describe() const {
    return FRoot < 0 ? String(u"true") : DescribeNode(FRoot);
}

String TFilterExpression::DescribeNode(int index) const {
    const TNode& node = FNodes[static_cast<size_t>(index)];
    auto operand = [](const TOperand& o) -> String {
        if (o.Slot >= 0)
            return o.Name;
        if (o.Value.GetIf<String>())
            return dbtext::Quoted(o.Value.AsString());
        return o.Value.DebugText();
    };
    // Indexed by the operator's ordinal, so this table must keep TOp's order.
    static const char16_t* const ops[] = {u"eq", u"ne", u"lt", u"gt", u"le", u"ge"};
    switch (node.Kind) {
    case TKind::Constant:
        return node.Truth ? u"true" : u"false";
    case TKind::And:
        return u"and(" + DescribeNode(node.Left) + u"," + DescribeNode(node.Right) + u")";
    case TKind::Or:
        return u"or(" + DescribeNode(node.Left) + u"," + DescribeNode(node.Right) + u")";
    case TKind::Not:
        return u"not(" + DescribeNode(node.Left) + u")";
    case TKind::IsNull:
        return u"isnull(" + operand(node.A) + u")";
    case TKind::NotNull:
        return u"notnull(" + operand(node.A) + u")";
    case TKind::Compare:
        break;
    }
    // A prefix test adds "prefix" after the operator's name: "Name = 'Sm*'" is shown as eqprefix
    // with Name and the quoted 'Sm'.
    return String(ops[static_cast<int>(node.Op)]) + (node.Partial ? u"prefix(" : u"(") +
           operand(node.A) + u"," + operand(node.B) + u")";
}

} // namespace tesvora
