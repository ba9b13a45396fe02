/*
 * Implements the value list's numeric add, its checked indexing and its comma-joined rendering,
 * where CommaText puts an entry in quotes only when NeedsQuotes finds a blank, a control
 * character, a comma or a double quote.
 */
#include "dictionary/ValueList.h"

#include <string>

#include "util/Exceptions.h"

namespace tesvora {

namespace {
bool NeedsQuotes(const String& text) {
    for (Char c : text)
        if (c <= u' ' || c == u',' || c == u'"')
            return true;
    return false;
}
} // namespace

void TValueList::AddValue(int32_t value) {
    Add(Ascii(std::to_string(value)), value);
}

const TValueItem& TValueList::At(int index) const {
    if (index < 0 || index >= Count())
        throw ERangeError(u"List index out of bounds (" + Ascii(std::to_string(index)) + u")");
    return FItems[static_cast<size_t>(index)];
}

String TValueList::CommaText() const {
    // A lone empty text would otherwise join to nothing, the same as an empty list, so it is
    // written as a pair of double quotes.
    if (FItems.size() == 1 && FItems.front().Text.empty())
        return u"\"\"";
    String out;
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i > 0)
            out += u',';
        const String& text = FItems[i].Text;
        out += NeedsQuotes(text) ? QuotedWith(text, u'"') : text;
    }
    return out;
}

} // namespace tesvora
