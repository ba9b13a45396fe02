/*
 * Stores each entry as a whole "name=value" string and splits it at the first "=" every time it is
 * read. Lookups scan the lines in order and compare names with SameName, so the first match wins
 * and lines without "=" are never found by name. The masked outputs replace the value of any line
 * whose name TDbParams counts as secret.
 */
#include "db/NameValueList.h"

#include "db/driver/DbClient.h"
#include "util/Exceptions.h"
#include "util/TextCompare.h"

namespace tesvora {

namespace {

constexpr StringView kMask = u"***";

} // namespace

const String& TNameValueList::Line(int index) const {
    // Name and ValueFromIndex also go through Line, so a bad index throws ERangeError from them
    // too.
    if (index < 0 || index >= Count())
        throw ERangeError(u"TNameValueList.Line: index out of range");
    return FLines[static_cast<size_t>(index)];
}

String TNameValueList::Name(int index) const {
    const String& line = Line(index);
    const size_t eq = line.find(u'=');
    return eq == String::npos ? String() : line.substr(0, eq);
}

String TNameValueList::ValueFromIndex(int index) const {
    const String& line = Line(index);
    const size_t eq = line.find(u'=');
    return eq == String::npos ? String() : line.substr(eq + 1);
}

bool TNameValueList::SameName(StringView a, StringView b) {
    return SameText(a, b, TCaseFold::Ascii);
}

int TNameValueList::IndexOfName(StringView name) const {
    for (int i = 0; i < Count(); ++i) {
        const String& line = FLines[static_cast<size_t>(i)];
        const size_t eq = line.find(u'=');
        // The name part is not trimmed, so "Host =x" is found only as "Host " with its trailing
        // blank.
        if (eq != String::npos && SameName(StringView(line).substr(0, eq), name))
            return i;
    }
    return -1;
}

String TNameValueList::Value(StringView name) const {
    const int i = IndexOfName(name);
    return i < 0 ? String() : ValueFromIndex(i);
}

// The whole line is rebuilt with the caller's spelling of the name: SetValue("pwd", "x") on
// "PWD=y" leaves "pwd=x" in the same place.
void TNameValueList::SetValue(StringView name, StringView value) {
    const int i = IndexOfName(name);
    String line = String(name) + u"=" + String(value);
    if (i < 0)
        FLines.push_back(std::move(line));
    else
        FLines[static_cast<size_t>(i)] = std::move(line);
}

bool TNameValueList::Remove(StringView name) {
    const int i = IndexOfName(name);
    if (i < 0)
        return false;
    FLines.erase(FLines.begin() + i);
    return true;
}

// No check for duplicates: a second Add of the same name is kept but is shadowed by the first in
// every lookup.
void TNameValueList::Add(StringView name, StringView value) {
    FLines.push_back(String(name) + u"=" + String(value));
}

bool TNameValueList::IsSecretName(StringView name) {
    return TDbParams::IsSecretName(name);
}

String TNameValueList::MaskedLine(int index) const {
    // Not bounds-checked; it is called only from the loops below, with indexes from 0 to Count() -
    // 1.
    const String& line = FLines[static_cast<size_t>(index)];
    const size_t eq = line.find(u'=');
    if (eq == String::npos || !IsSecretName(StringView(line).substr(0, eq)))
        return line;
    // Keeps the name and the "=": "Password=abc" becomes "Password=***".
    return line.substr(0, eq + 1) + String(kMask);
}

String TNameValueList::Text() const {
    String text;
    for (const String& line : FLines)
        text += line + u"\r\n";
    return text;
}

String TNameValueList::MaskedText() const {
    String text;
    for (int i = 0; i < Count(); ++i)
        text += MaskedLine(i) + u"\r\n";
    return text;
}

String TNameValueList::MaskedInline() const {
    String text;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0)
            text += u"; ";
        text += MaskedLine(i);
    }
    return text;
}

} // namespace tesvora
