// Validation of TString: card numbers, EAN codes, e-mail addresses, number
// lists and character checks.
#include "util/StringCL.h"

#include "util/StringCLPrivate.h"

namespace tesvora {

namespace {

// Row count shared by CardLengths and CreditCardTable, whose rows match by index; it also marks
// that no row was found.
constexpr size_t CardRows = 30;

// Valid number lengths of each card table row, in table order.
struct TCardLengths {
    int First = 0;
    int Second = 0;
    // A zero length is refused, so an unused Second of 0 never matches.
    [[nodiscard]] bool Accepts(size_t length) const {
        return length != 0 &&
               (length == static_cast<size_t>(First) || length == static_cast<size_t>(Second));
    }
};

// Row i holds the valid lengths for row i of CreditCardTable: row 16, prefix "4", accepts 13 or 16
// digits.
const TCardLengths CardLengths[CardRows] = {
    {},   {},   {14}, {14}, {14},     {14},     {14},     {14},     {15},     {14},
    {14}, {15}, {15}, {14}, {13, 16}, {13, 16}, {13, 16}, {13, 16}, {16},     {16},
    {16}, {16}, {16}, {16}, {16},     {16},     {16, 19}, {16, 19}, {16, 19}, {16, 19},
};

bool IsDigit(Char c) {
    return c >= u'0' && c <= u'9';
}

// Doubles every second digit from the right and takes 9 off results above 9; "79927398713" sums to
// 70 and passes.
bool PassesLuhn(StringView digits) {
    int sum = 0;
    bool doubled = false;
    for (size_t i = digits.size(); i-- > 0;) {
        int d = digits[i] - u'0';
        if (doubled) {
            d *= 2;
            if (d >= 10)
                d -= 9;
        }
        sum += d;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

// Returns false so that each check can refuse in a single return statement.
bool Refuse(String& message, StringView reason) {
    message = String(u"Wrong creditcard number:\r\r") + String(reason);
    return false;
}

// The characters of an unquoted local part of an e-mail address.
constexpr TSysCharSet AtomChars = TSysCharSet(u"!*+-=?")
                                      .IncludeRange(u'#', u'\'')
                                      .IncludeRange(u'0', u'9')
                                      .IncludeRange(u'A', u'Z')
                                      .IncludeRange(u'^', u'~')
                                      .IncludeRange(128, 255);

bool IsLabelChar(Char c) {
    return IsDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

enum class TMailState {
    Begin,
    Atom,
    Quoted,
    QuotedPair,
    QuoteEnd,
    LocalPeriod,
    ExpectingLabel,
    Label,
    Hyphen,
    Invalid
};

// Advances the scanner by one character; labels goes up at each dot after the '@', so it counts
// the domain's labels.
TMailState NextMailState(TMailState state, Char c, int& labels) {
    using S = TMailState;
    switch (state) {
    case S::Begin:
    case S::LocalPeriod:
        if (AtomChars.Contains(c))
            return S::Atom;
        // The local part and each dot-separated piece of it must start with an atom character or a
        // quote, so leading or doubled dots fail.
        return c == u'"' ? S::Quoted : S::Invalid;
    case S::Atom:
        if (c == u'@')
            return S::ExpectingLabel;
        if (c == u'.')
            return S::LocalPeriod;
        return AtomChars.Contains(c) ? S::Atom : S::Invalid;
    case S::Quoted:
        if (c == u'"')
            return S::QuoteEnd;
        if (c == u'\\')
            return S::QuotedPair;
        // Inside quotes, any code unit up to 255 except CR is allowed, and a backslash lets the
        // next character through unchecked.
        return c <= 255 && c != u'\r' ? S::Quoted : S::Invalid;
    case S::QuotedPair:
        return S::Quoted;
    case S::QuoteEnd:
        if (c == u'@')
            return S::ExpectingLabel;
        return c == u'.' ? S::LocalPeriod : S::Invalid;
    case S::ExpectingLabel:
        return IsLabelChar(c) ? S::Label : S::Invalid;
    case S::Label:
        if (c == u'.') {
            ++labels;
            return S::ExpectingLabel;
        }
        if (c == u'-')
            return S::Hyphen;
        return IsLabelChar(c) ? S::Label : S::Invalid;
    case S::Hyphen:
        if (c == u'-')
            return S::Hyphen;
        // A domain label may hold hyphens inside but cannot end on one, because Hyphen is not an
        // accepting state.
        return IsLabelChar(c) ? S::Label : S::Invalid;
    case S::Invalid:
        break;
    }
    return S::Invalid;
}

} // namespace

// Built once on first use; its rows are indexed in step with CardLengths.
const std::vector<TCreditCardRecord>& TString::CreditCardTable() {
    static const std::vector<TCreditCardRecord> table = {
        {u"2014", u"enRoute"},
        {u"2149", u"enRoute"},
        {u"300", u"Diners Club/Carte Blanche"},
        {u"301", u"Diners Club/Carte Blanche"},
        {u"302", u"Diners Club/Carte Blanche"},
        {u"303", u"Diners Club/Carte Blanche"},
        {u"304", u"Diners Club/Carte Blanche"},
        {u"305", u"Diners Club/Carte Blanche"},
        {u"34", u"American Express"},
        {u"361480", u"Diners Club (DK)"},
        {u"36", u"Diners Club/Carte Blanche"},
        {u"3747", u"American Express (DK)"},
        {u"37", u"American Express"},
        {u"38", u"Diners Club/Carte Blanche"},
        {u"4571", u"VISA/Dankort"},
        {u"417500", u"VISA Electron (DK)"},
        {u"4", u"VISA"},
        {u"5019", u"Dankort"},
        {u"5100", u"Mastercard/Eurocard"},
        {u"51", u"Mastercard"},
        {u"52", u"Mastercard"},
        {u"53", u"Mastercard"},
        {u"541303", u"Mastercard/Eurocard"},
        {u"54", u"Mastercard"},
        {u"55", u"Mastercard"},
        {u"6011", u"Discover"},
        {u"6304", u"Irish laser"},
        {u"6706", u"Irish laser"},
        {u"6771", u"Irish laser"},
        {u"6709", u"Irish laser"},
    };
    return table;
}

// Spaces and hyphens are ignored, and a number that is empty after that is accepted with an empty
// MessageText. The checks run in order: digits, card type, at most 28 digits, length, then
// checksum. The first failure sets the message, and success sets it to the card name.
bool TString::ValidCreditCard(StringView CardNumber, String& MessageText) {
    MessageText.clear();
    String number;
    for (Char c : CardNumber)
        if (c != u' ' && c != u'-')
            number.push_back(c);
    if (number.empty())
        return true;
    for (Char c : number)
        if (!IsDigit(c))
            return Refuse(MessageText, u"Invalid characters in cardnumber!");

    // The last row whose prefix fits decides, so a general prefix listed
    // after a special one takes the number.
    const auto& table = CreditCardTable();
    size_t row = CardRows;
    for (size_t i = 0; i < table.size(); ++i)
        if (StringView(number).starts_with(table[i].Prefix))
            row = i;
    if (row == CardRows)
        return Refuse(MessageText, u"Unknown Card Type!");
    if (number.size() > 28)
        return Refuse(MessageText, u"Length is too long!");
    if (number.size() < 12 || !CardLengths[row].Accepts(number.size()))
        return Refuse(MessageText, u"Length is incorrect!");
    if (!PassesLuhn(number))
        return Refuse(MessageText, u"Bad checksum!");
    MessageText = String(table[row].Name);
    return true;
}

// Requires the exact length and digits only; an empty EAN with Len 0 passes.
bool TString::ValidEANNumber(StringView EAN, int Len) {
    return Len >= 0 && EAN.size() == static_cast<size_t>(Len) && IsNumeric(EAN);
}

// Fails only when AValue is shorter than AValidLength, or when the surplus leading digits are not
// all zeros and stripping isn't forced. With 4 valid, "001234" becomes "1234", while "121234"
// fails unless forced and then becomes "1234". With no surplus, AValue is left unchanged.
bool TString::ValidateEAN(String& AValue, int AValidLength, bool ForceStripPrefixChars) {
    if (AValidLength < 0 || AValue.size() < static_cast<size_t>(AValidLength))
        return false;
    const String digits = ExtractNumbers(AValue);
    const auto valid = static_cast<size_t>(AValidLength);
    if (digits.size() <= valid)
        return true;
    const size_t excess = digits.size() - valid;
    // For all zeros, find_first_not_of returns npos, which is also at least excess.
    const bool zeros = digits.find_first_not_of(u'0') >= excess;
    if (!zeros && !ForceStripPrefixChars)
        return false;
    AValue = digits.substr(excess);
    return true;
}

bool TString::ValidEmailAddress(StringView emailAddress) {
    TMailState state = TMailState::Begin;
    // Starts at 1 for the first label, so 2 means one dot in the domain.
    int labels = 1;
    for (Char c : emailAddress) {
        state = NextMailState(state, c, labels);
        if (state == TMailState::Invalid)
            return false;
    }
    return state == TMailState::Label && labels >= 2;
}

// Keeps, in order, the fields that parse as non-negative ints: "1,x,-2, 3" gives "1, 3". The blank
// stays because TryStrToInt skips leading blanks.
String TString::ValidNumberCSV(StringView Value, Char Separator) {
    String result;
    bool any = false;
    for (const String& part : Explode(Value, Separator)) {
        if (strings::StrToIntDef(part, -1) < 0)
            continue;
        if (any)
            result.push_back(Separator);
        result += part;
        any = true;
    }
    return result;
}

bool TString::ValidFileName(StringView AFileName) {
    static constexpr TSysCharSet Invalid(u"\"*/:<>?\\|");
    for (Char c : AFileName)
        if (Invalid.Contains(c))
            return false;
    return true;
}

bool TString::ValidateString(StringView AStr, const TSysCharSet& AValidChars) {
    for (Char c : AStr)
        if (!AValidChars.Contains(c))
            return false;
    return true;
}

// An empty string counts as numeric.
bool TString::IsNumeric(StringView AStr) {
    for (Char c : AStr)
        if (!IsDigit(c))
            return false;
    return true;
}

// True when no character repeats; each character is compared with all later ones.
bool TString::Unique(StringView AString) {
    for (size_t i = 0; i < AString.size(); ++i)
        if (AString.find(AString[i], i + 1) != StringView::npos)
            return false;
    return true;
}

} // namespace tesvora
