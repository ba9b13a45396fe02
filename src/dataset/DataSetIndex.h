// Indexes of a client dataset: sort orders by field lists.
//
// TIndexDef describes an index as the user names it: fields (";"-list),
// options, and which of its fields sort descending or without regard to
// case. TIndexKey is the same bound to the open dataset's record slots; it
// orders records and searches a sorted view. Only the active index orders
// the view; a unique index is checked on every post whether active or not.
//
// Thread use: the dataset's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

struct TRecord;
class TDataSet;

enum TIndexOption : uint8_t {
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,      // every field descending
    ixCaseInsensitive = 8, // every text field without regard to case
};
using TIndexOptions = uint8_t;

struct TIndexDef {
    String Name;
    String Fields;
    TIndexOptions Options = 0;
    // Fields (";"-list, a subset of Fields) that sort descending / compare
    // text without regard to case, beyond what Options says for all.
    String DescFields;
    String CaseInsFields;
};

class TIndexKey {
public:
    struct TPart {
        int Slot = -1;
        bool Descending = false;
        bool CaseInsensitive = false;
        String FieldName;
    };

    TIndexKey() = default;
    // Binds `def` to the fields of the open `dataSet`; EDatabaseError for a
    // field that does not exist or has no stored value.
    TIndexKey(const TIndexDef& def, const TDataSet& dataSet);

    [[nodiscard]] bool Empty() const { return FParts.empty(); }
    [[nodiscard]] const std::vector<TPart>& Parts() const { return FParts; }
    [[nodiscard]] bool Unique() const { return FUnique; }
    [[nodiscard]] const String& Name() const { return FName; }

    // Negative, 0 or positive as `a` sorts before, with or after `b`.
    [[nodiscard]] int Compare(const TRecord& a, const TRecord& b) const;
    // The same against search values for the first `values.size()` parts;
    // with `partialLast` the last value is compared with the record's text
    // cut to the value's length (so all records starting with it are equal).
    [[nodiscard]] int CompareTo(const TRecord& record, const std::vector<const Variant*>& values,
                                bool partialLast) const;

private:
    std::vector<TPart> FParts;
    bool FUnique = false;
    String FName;
};

} // namespace tesvora
