// TValueList: the value list of a table attribute. Each entry is a text and
// the integer it stands for; a query writes the integers as an IN list, the
// diagnostics show the texts. A value type: copying copies the entries.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "util/Types.h"

namespace tesvora {

struct TValueItem {
    String Text;
    int32_t Value = 0;
    friend bool operator==(const TValueItem&, const TValueItem&) = default;
};

class TValueList {
public:
    TValueList() = default;
    TValueList(std::initializer_list<TValueItem> items) : FItems(items) {}

    void Add(String text, int32_t value) { FItems.push_back({std::move(text), value}); }
    // An entry whose text is the number itself.
    void AddValue(int32_t value);
    void Clear() { FItems.clear(); }

    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    [[nodiscard]] bool Empty() const { return FItems.empty(); }
    // The entry at `index`; ERangeError "List index out of bounds (n)" outside.
    [[nodiscard]] const TValueItem& At(int index) const;
    [[nodiscard]] auto begin() const { return FItems.begin(); }
    [[nodiscard]] auto end() const { return FItems.end(); }

    // The texts joined by commas; a text that holds a blank, a control
    // character, a comma or a double quote is put in double quotes (inner
    // quotes doubled), and a list of one empty text reads "".
    [[nodiscard]] String CommaText() const;

    friend bool operator==(const TValueList&, const TValueList&) = default;

private:
    std::vector<TValueItem> FItems;
};

} // namespace tesvora
