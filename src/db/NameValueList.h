// An ordered list of "name=value" lines: the parameter lists of database
// users, pool metas and connections.
//
// Names are compared without regard to ASCII case; values and whole lines are
// compared exactly. The name of a line is the text before its first "=", so
// a value may itself hold "=" characters. The list is a value type: copies
// are independent.
#pragma once

#include <vector>

#include "util/Types.h"

namespace tesvora {

class TNameValueList {
public:
    TNameValueList() = default;

    [[nodiscard]] int Count() const { return static_cast<int>(FLines.size()); }
    [[nodiscard]] bool Empty() const { return FLines.empty(); }
    [[nodiscard]] const std::vector<String>& Lines() const { return FLines; }
    [[nodiscard]] const String& Line(int index) const;

    // The text before the first "=", or empty for a line without one.
    [[nodiscard]] String Name(int index) const;
    // The text after the first "=", or empty for a line without one.
    [[nodiscard]] String ValueFromIndex(int index) const;

    // Index of the first line of that name, -1 when there is none.
    [[nodiscard]] int IndexOfName(StringView name) const;
    [[nodiscard]] bool HasName(StringView name) const { return IndexOfName(name) >= 0; }
    // The value of the first line of that name; empty when there is none.
    [[nodiscard]] String Value(StringView name) const;

    // Replaces the value of the first line of that name, or appends a line.
    void SetValue(StringView name, StringView value);
    // Removes the first line of that name; false when there was none.
    bool Remove(StringView name);
    void Add(StringView name, StringView value);
    void AddLine(StringView line) { FLines.emplace_back(line); }
    void Clear() { FLines.clear(); }

    // Every line followed by CR LF, the form used in messages.
    [[nodiscard]] String Text() const;
    // Text() with the values of secret lines (passwords) replaced by "***",
    // for every message or log line that shows parameters.
    [[nodiscard]] String MaskedText() const;
    // "name=value; name=value" on one line, secrets masked.
    [[nodiscard]] String MaskedInline() const;

    // True for names whose values must never be shown (the client's rule:
    // Password, PWD, anything naming a password or secret).
    [[nodiscard]] static bool IsSecretName(StringView name);
    // ASCII case-insensitive comparison, the rule for parameter names.
    [[nodiscard]] static bool SameName(StringView a, StringView b);

    friend bool operator==(const TNameValueList&, const TNameValueList&) = default;

private:
    [[nodiscard]] String MaskedLine(int index) const;
    std::vector<String> FLines;
};

} // namespace tesvora
