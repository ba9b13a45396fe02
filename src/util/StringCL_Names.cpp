// Names and numbers of TString.
#include "util/StringCL.h"

#include "util/StringCLPrivate.h"

namespace tesvora {

namespace {

struct TNameToken {
    Char Letter;
    StringView Name;
};

// 1-based position of the first occurrence of c in s, 0 when absent.
size_t FirstPos(StringView s, Char c) {
    size_t p = s.find(c);
    return p == StringView::npos ? 0 : p + 1;
}

// The text strictly between the 1-based positions from and to (empty when the
// span is empty or reversed).
StringView Between(StringView s, size_t from, size_t to) {
    if (to <= from + 1)
        return {};
    return s.substr(from, to - from - 1);
}

String JoinWithoutFormat(StringView first, StringView last, StringView middle) {
    String result(first);
    if (!middle.empty() && !first.empty() && !last.empty()) {
        result.append(u" ").append(middle).append(u" ").append(last);
    } else if (!first.empty()) {
        result.append(u" ").append(last);
    } else {
        result = String(last);
    }
    return result;
}

} // namespace

String TString::FormatFullName(StringView AFormat, StringView AFirstName, StringView ALastName,
                               StringView AMiddleName) {
    const String upper = strings::UpperAZ(AFormat);
    TNameToken tokens[3];
    size_t count = 0;
    for (Char c : upper) {
        if (count == 3)
            break;
        if (c == u'F')
            tokens[count++] = {c, AFirstName};
        else if (c == u'L')
            tokens[count++] = {c, ALastName};
        else if (c == u'M')
            tokens[count++] = {c, AMiddleName};
    }
    if (count == 0)
        return strings::TrimControl(JoinWithoutFormat(AFirstName, ALastName, AMiddleName));

    // Literal text in front of the first letter and behind the first
    // occurrence of the last letter frames the whole name.
    StringView format = upper;
    const size_t start = FirstPos(format, tokens[0].Letter);
    StringView prefix = format.substr(0, start - 1);
    format.remove_prefix(start - 1);
    StringView suffix;
    const size_t end = FirstPos(format, tokens[count - 1].Letter);
    if (end < format.size()) {
        suffix = format.substr(end);
        format = format.substr(0, end);
    }

    String result(prefix);
    for (size_t i = 0; i < count; ++i) {
        if (tokens[i].Name.empty())
            continue;
        const size_t at = FirstPos(format, tokens[i].Letter);
        // A separator belongs to the name behind it, measured from the letter
        // before it even when that name was empty.
        result += i == 0 ? Between(format, 0, at)
                         : Between(format, FirstPos(format, tokens[i - 1].Letter), at);
        result += tokens[i].Name;
    }
    result += suffix;
    return strings::TrimControl(result);
}

} // namespace tesvora
