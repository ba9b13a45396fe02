// Stripping and cleaning of TString.
#include "util/StringCL.h"

#include "util/StringCLPrivate.h"

namespace tesvora {

namespace {

// The space counts as invalid here, unlike in the set used by ValidFileName.
constexpr TSysCharSet InvalidFileChars(u" \"*/:<>?\\|");
constexpr TSysCharSet InvalidComponentNameChars = TSysCharSet(InvalidFileChars).Include(u"-.");
// The characters that survive QualifyString, with the Danish, Norwegian and
// Swedish letters Å Æ Ö Ø å æ ö ø.
constexpr TSysCharSet QualifyChars =
    TSysCharSet(u"*+-/")
        .IncludeRange(u'0', u'9')
        .IncludeRange(u'A', u'Z')
        .IncludeRange(u'a', u'z')
        .Include(u"\u00C5\u00C6\u00D6\u00D8\u00E5\u00E6\u00F6\u00F8");

// Each member becomes the whole replacement, so an empty replacement deletes and a longer one
// expands.
String ReplaceMembers(StringView value, const TSysCharSet& members, StringView replacement) {
    String out;
    out.reserve(value.size());
    for (Char c : value) {
        if (members.Contains(c))
            out += replacement;
        else
            out.push_back(c);
    }
    return out;
}

void ReplaceEvery(String& text, StringView what, StringView with) {
    // Searching resumes behind the inserted text, so a replacement that contains what is not
    // expanded again.
    for (size_t at = text.find(what); at != String::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

bool IsHtmlBlankFollower(Char c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u'<';
}

} // namespace

String TString::StripBrackets(StringView AString) {
    String out;
    for (Char c : AString)
        if (c != u'[' && c != u']')
            out.push_back(c);
    return out;
}

String TString::StripInvalidFileChars(StringView Value, StringView AReplaceChar) {
    return ReplaceMembers(Value, InvalidFileChars, AReplaceChar);
}

String TString::StripInvalidComponentNameChars(StringView Value, StringView AReplaceChar) {
    return ReplaceMembers(Value, InvalidComponentNameChars, AReplaceChar);
}

// Uses only the first character of AReplaceChar; an empty one drops invalid characters.
String TString::StripInvalidChars(StringView AString, const TSysCharSet& AValidChars,
                                  StringView AReplaceChar) {
    String out;
    out.reserve(AString.size());
    for (Char c : AString) {
        if (AValidChars.Contains(c))
            out.push_back(c);
        else if (!AReplaceChar.empty())
            out.push_back(AReplaceChar.front());
    }
    return out;
}

// Drops leading ALeadingChar characters and keeps the next character unchecked; after that,
// invalid characters become the whole AReplaceChar. With digits valid, '0' as the leading
// character and "" as the replacement, "00A1-2" gives "A12".
String TString::StripInvalidChars(StringView AString, const TSysCharSet& AValidChars,
                                  bool AOnlyLeading, Char ALeadingChar, StringView AReplaceChar) {
    if (!AOnlyLeading)
        return StripInvalidChars(AString, AValidChars, AReplaceChar);
    String out;
    size_t i = 0;
    while (i < AString.size() && AString[i] == ALeadingChar)
        ++i;
    if (i < AString.size())
        out.push_back(AString[i++]);
    for (; i < AString.size(); ++i) {
        if (AValidChars.Contains(AString[i]))
            out.push_back(AString[i]);
        else
            out += AReplaceChar;
    }
    return out;
}

String TString::StripInvalidSQLChars(StringView Value) {
    String out;
    for (Char c : Value)
        if (c != u'"' && c != u'\'')
            out.push_back(c);
    return out;
}

// Drops text from '<' to '>': "a  b <i>c</i>" gives "a bc".
String TString::StripHTMLTags(StringView AHTML) {
    String out;
    bool inTag = false;
    for (size_t i = 0; i < AHTML.size(); ++i) {
        const Char c = AHTML[i];
        // Line breaks are dropped everywhere, inside tags too.
        if (c == u'\n' || c == u'\r')
            continue;
        if (c == u'<') {
            inTag = true;
        } else if (c == u'>') {
            inTag = false;
        } else if (!inTag) {
            // Runs of blanks collapse to their last one, and blanks in front
            // of a tag or line break vanish.
            const bool blank = c == u'\t' || c == u' ';
            if (!(blank && i + 1 < AHTML.size() && IsHtmlBlankFollower(AHTML[i + 1])))
                out.push_back(c);
        }
    }
    ReplaceEvery(out, u"&quot;", u"\"");
    ReplaceEvery(out, u"&apos;", u"'");
    ReplaceEvery(out, u"&gt;", u">");
    ReplaceEvery(out, u"&lt;", u"<");
    // &amp; is decoded last, so "&amp;lt;" ends as "&lt;" rather than "<".
    ReplaceEvery(out, u"&amp;", u"&");
    return out;
}

// Escaped backslashes and braces keep their character, and bare braces stay in the text:
// "{\b1;bold}" gives "{bold}".
String TString::StripRTFTags(StringView ARTF) {
    String out;
    for (size_t i = 0; i < ARTF.size(); ++i) {
        const Char c = ARTF[i];
        if (c != u'\\') {
            out.push_back(c);
            continue;
        }
        if (i + 1 < ARTF.size() &&
            (ARTF[i + 1] == u'\\' || ARTF[i + 1] == u'{' || ARTF[i + 1] == u'}')) {
            out.push_back(ARTF[++i]);
            continue;
        }
        // A control word runs up to and including the next ";".
        const size_t end = ARTF.find(u';', i + 1);
        // Without a ';', the rest of the text is dropped.
        i = end == StringView::npos ? ARTF.size() : end;
    }
    return out;
}

String TString::QualifyString(StringView AStr) {
    return FastKeepChars(AStr, QualifyChars);
}

String TString::ExtractNumbers(StringView AStr) {
    static constexpr TSysCharSet Digits = TSysCharSet().IncludeRange(u'0', u'9');
    return FastKeepChars(AStr, Digits);
}

// Sizes the buffer to the input once and shrinks it at the end, so the copy never has to grow it.
String TString::FastKeepChars(StringView AText, const TSysCharSet& AChars) {
    String out(AText.size(), u'\0');
    size_t length = 0;
    for (Char c : AText)
        if (AChars.Contains(c))
            out[length++] = c;
    out.resize(length);
    return out;
}

String TString::TrimTrailingLineFeed(StringView AString) {
    // Removes only one trailing CR LF pair; a lone "\n" or "\r" stays.
    if (AString.ends_with(u"\r\n"))
        AString.remove_suffix(2);
    return String(AString);
}

String TString::RightTrimChars(StringView S, StringView Chars) {
    while (!S.empty() && Chars.find(S.back()) != StringView::npos)
        S.remove_suffix(1);
    return String(S);
}

// Keeps what follows the first '_'; a mask without one comes back whole.
String TString::RemoveCountryCodeFromPhoneMask(StringView APhoneMask) {
    const size_t at = APhoneMask.find(u'_');
    return String(at == StringView::npos ? APhoneMask : APhoneMask.substr(at + 1));
}

// Text made only of blanks and control characters also counts as empty; other text comes back
// trimmed.
String TString::Empty(StringView AStr) {
    String trimmed = strings::TrimControl(AStr);
    return trimmed.empty() ? String(u"(Empty)") : trimmed;
}

// Keeps 8 (ASCII backspace), the comma and digits; any other key is cleared to 0.
void TString::NumKeyCommaOnly(Char& Key) {
    if (Key != 8 && Key != u',' && (Key < u'0' || Key > u'9'))
        Key = 0;
}

} // namespace tesvora
