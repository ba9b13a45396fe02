// TFieldName and TFieldNames: a list of field names, as ";"-separated text
// or item by item. Look-ups ignore case.
#pragma once

#include <vector>

#include "util/Types.h"

namespace tesvora {

class TFieldName {
public:
    explicit TFieldName(String fieldName = {}) : FFieldName(std::move(fieldName)) {}
    [[nodiscard]] const String& FieldName() const { return FFieldName; }
    void SetFieldName(String value) { FFieldName = std::move(value); }

private:
    String FFieldName;
};

class TFieldNames {
public:
    TFieldNames() = default;
    // The names of a ";"-separated list (blanks around names removed, empty
    // parts skipped).
    explicit TFieldNames(StringView fieldNames) { Parse(fieldNames); }

    TFieldName& Add(StringView fieldName);
    // Position of the name, without regard to case; -1 when absent.
    [[nodiscard]] int IndexOf(StringView fieldName) const;
    // Replaces the list with the names of a ";"-separated text.
    void Parse(StringView fieldNames);
    // The names joined with ";".
    [[nodiscard]] String Names() const;

    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    // ERangeError outside the list.
    [[nodiscard]] TFieldName& operator[](int index);
    [[nodiscard]] const TFieldName& operator[](int index) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<TFieldName> FItems;
};

} // namespace tesvora
