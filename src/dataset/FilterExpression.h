// TFilterExpression: the filter text of a dataset, parsed once and
// evaluated against each record.
//
// The language, as the framework and its users write it:
//   HotelSetUpNumber=12            comparisons = <> != < > <= >=
//   Name = 'O''Brien'              text in single (or double) quotes
//   Amount >= -2.5                 numbers, with sign and decimals
//   (A=1 OR B<>2) AND NOT C=3      AND, OR, NOT, parentheses
//   Remark IS NULL, Remark IS NOT NULL, Remark = NULL, Remark <> NULL
//   [Field name]=1                 field names with blanks in brackets
//   Name = 'Ha*'                   a trailing * compares the leading part
// Keywords are case-insensitive; field names are matched without regard to
// case. AND binds tighter than OR; NOT applies to the term after it.
//
// Constants are converted to the type of the field they are compared with
// when the filter is parsed, so evaluation compares stored values in place
// and allocates nothing. A comparison with a Null value is false (only the
// null tests see Nulls).
//
// Failure: parsing raises EDatabaseError with the position and what was
// expected ("Filter: 'Name =' at 7: value expected"), for an unknown field,
// and for a constant that the field's type cannot hold. Evaluation does not
// raise.
//
// Thread use: a parsed expression is immutable; it may be evaluated from
// any thread as long as its dataset's fields stay as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dataset/Field.h"
#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

struct TRecord;
struct TColumn;
enum class TColumnLayout : uint8_t;
class TDataSet;

// Filter options: text comparisons without regard to case; no leading-part
// comparison for a trailing '*'.
enum TFilterOption : uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = uint8_t;

class TFilterExpression {
public:
    // Parses `text` against the fields of the open `dataSet`.
    TFilterExpression(StringView text, const TDataSet& dataSet, TFilterOptions options = 0);

    // Whether the record passes. An empty text accepts every record.
    [[nodiscard]] bool Accepts(const TRecord& record) const;
    // The same for `rows` rows at once, column by column: `mask[i]` is 1
    // when row i passes. `column(slot, layout)` gives the snapshot column
    // of a field (ColumnSnapshot.h). `scratch` holds the masks of the inner
    // AND/OR levels; a caller that filters again and again passes the same
    // one, so that a pass allocates nothing (without it, it allocates per
    // level, never per row).
    using TColumnLookup = std::function<const TColumn&(int slot, TColumnLayout layout)>;
    using TMaskStack = std::vector<std::vector<uint8_t>>;
    void SelectRows(size_t rows, const TColumnLookup& column, std::vector<uint8_t>& mask,
                    TMaskStack* scratch = nullptr) const;
    // The expression as a tree, for tests: "and(eq(Name,'A'),isnull(B))".
    [[nodiscard]] String Describe() const;

    enum class TOp : uint8_t { Eq, Ne, Lt, Gt, Le, Ge };
    enum class TKind : uint8_t { Compare, IsNull, NotNull, And, Or, Not, Constant };
    // One operand of a comparison: a field's slot, or a constant.
    struct TOperand {
        int Slot = -1;
        bool Integers = false; // a field that stores 32-bit integers
        bool Texts = false;    // a field that stores text
        Variant Value;
        String Name; // field name, for Describe
    };
    struct TNode {
        TKind Kind = TKind::Constant;
        TOp Op = TOp::Eq;
        bool Partial = false;      // text compared as a leading part
        bool Truth = true;         // Constant
        int Left = -1, Right = -1; // child nodes (And, Or, Not)
        TOperand A, B;             // Compare: A op B; null tests: A
    };

private:
    friend class TFilterParser;
    TFilterExpression() = default;
    [[nodiscard]] bool Eval(int node, const TRecord& record) const;
    [[nodiscard]] bool CompareCells(const TNode& node, const Variant& a, const Variant& b) const;
    void EvalRows(int node, size_t rows, const TColumnLookup& column, std::vector<uint8_t>& mask,
                  TMaskStack& scratch, size_t depth) const;
    void CompareRows(const TNode& node, size_t rows, const TColumnLookup& column,
                     std::vector<uint8_t>& mask) const;
    [[nodiscard]] String DescribeNode(int node) const;

    std::vector<TNode> FNodes;
    int FRoot = -1;
    bool FCaseInsensitive = false;
};

} // namespace tesvora
