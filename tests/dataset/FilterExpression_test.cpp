/*
 * Checks that filter text selects the right rows of a four-row settings dataset, that unreadable
 * text is refused with an exact message, and that the parsed tree has the expected shape. For each
 * accepted case, Matches finds the rows twice: once by calling Accepts on every stored record, and
 * once by SelectRows over column snapshots built from the same records. The two lists must agree
 * before they are compared with the expected list. A separate test turns a dataset's filter on,
 * switches it and turns it off, and edits a record at each step. It checks that only accepted
 * records keep valid bookmarks and that RecordCount follows.
 */
#include "dataset/FilterExpression.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dataset/ClientDataSet.h"
#include "dataset/ColumnSnapshot.h"

namespace tesvora {
namespace {

// Settings rows as the hotel setup filters them.
class FilterExpressionTest : public ::testing::Test {
protected:
    // The rows are, by 1-based position: 1 is 12/Hansen/10.5/active/DBL, 2 is
    // -666/O'Brien/-2/inactive/SGL, 3 is 7/hanna/active with Null Amount and Room Type, and 4 is
    // 12/inactive/0/DBL with a Null Name. Every expected row list below refers to these positions.
    void SetUp() override {
        FRows.FieldDefs().Add(u"HotelSetUpNumber", ftInteger);
        FRows.FieldDefs().Add(u"Name", ftString, 30);
        FRows.FieldDefs().Add(u"Amount", ftCurrency);
        FRows.FieldDefs().Add(u"Active", ftBoolean);
        FRows.FieldDefs().Add(u"Room Type", ftString, 10);
        FRows.CreateDataSet();
        Add(12, u"Hansen", u"10.5", true, u"DBL");
        Add(-666, u"O'Brien", u"-2", false, u"SGL");
        Add(7, u"hanna", nullptr, true, nullptr);
        Add(12, nullptr, u"0", false, u"DBL");
    }

    // A null pointer skips the field, so that row holds a Null there, while number and active are
    // always set.
    void Add(int number, const char16_t* name, const char16_t* amount, bool active,
             const char16_t* room) {
        FRows.Append();
        FRows.Fields(0).SetAsInteger(number);
        if (name)
            FRows.Fields(1).SetAsString(name);
        if (amount)
            FRows.Fields(2).SetAsString(amount);
        FRows.Fields(3).SetAsBoolean(active);
        if (room)
            FRows.Fields(4).SetAsString(room);
        FRows.Post();
    }

    // The 1-based positions of the rows the expression accepts: "1,4".
    // Row by row and column by column must agree.
    std::string Matches(StringView text, TFilterOptions options = 0) {
        // The expression is parsed against FRows's field definitions here, so a name error or a
        // type error is thrown at construction, before any row is tested.
        TFilterExpression expression(text, FRows, options);
        // TPeek only re-exposes the protected Records, so both paths read every stored record
        // regardless of any filter on the dataset.
        const auto& records = static_cast<TPeek&>(FRows).Records();
        std::string byRow, byColumn;
        for (size_t i = 0; i < records.size(); ++i)
            if (expression.Accepts(*records[i]))
                byRow += (byRow.empty() ? "" : ",") + std::to_string(i + 1);
        TColumnSnapshot snapshot;
        std::vector<uint8_t> mask;
        // SelectRows asks for each column it needs by slot and layout, and the callback builds
        // that column from the records through the snapshot. The mask ends with one byte per
        // record, nonzero where the record is accepted.
        expression.SelectRows(
            records.size(),
            [&](int slot, TColumnLayout layout) -> const TColumn& {
                return snapshot.Column(slot, layout, records, 1);
            },
            mask);
        for (size_t i = 0; i < mask.size(); ++i)
            if (mask[i])
                byColumn += (byColumn.empty() ? "" : ",") + std::to_string(i + 1);
        EXPECT_EQ(byColumn, byRow) << ToUtf8(text);
        // "-" stands for no accepted row, so an empty result reads plainly in the case table.
        return byRow.empty() ? "-" : byRow;
    }

    struct TPeek : TClientDataSet {
        using TDataSet::Records;
    };

    TClientDataSet FRows;
};

struct TMatchCase {
    const char16_t* Text;
    const char* Rows;
    TFilterOptions Options = 0;
};

// Examples traced against the rows: 'Han*' is a prefix match, so only Hansen passes, and hanna
// joins only with foCaseInsensitive; with foNoPartialCompare nothing matches. A comparison with a
// Null is false, so "Name <> 'Hansen'" gives 2,3 but not 4, while "= NULL" acts as IS NULL.
// "Amount < 0.5" gives 2 (-2) and 4 (0) but not row 3's Null. AND binds tighter than OR, so row 3,
// being active, drops out of the unbracketed case. Empty or blank text accepts all rows.
TEST_F(FilterExpressionTest, SelectsTheRowsTheTextDescribes) {
    const TMatchCase cases[] = {
        {u"HotelSetUpNumber=12", "1,4"},
        {u"HotelSetUpNumber=-666", "2"},
        {u"HotelSetUpNumber = - 666", "2"},
        {u"hotelsetupnumber<>12", "2,3"},
        {u"HotelSetUpNumber != 12", "2,3"},
        {u"HotelSetUpNumber > 7", "1,4"},
        {u"HotelSetUpNumber >= 7", "1,3,4"},
        {u"HotelSetUpNumber < 7", "2"},
        {u"HotelSetUpNumber <= 7", "2,3"},
        {u"HotelSetUpNumber = '12'", "1,4"}, // text converted to the field's type
        {u"Name = 'Hansen'", "1"},
        {u"Name = \"Hansen\"", "1"},
        {u"Name = 'O''Brien'", "2"},
        {u"Name = 'hansen'", "-"},
        {u"Name = 'hansen'", "1", foCaseInsensitive},
        {u"Name = 'Han*'", "1"},
        {u"Name = 'han*'", "1,3", foCaseInsensitive},
        {u"Name = 'Han*'", "-", foNoPartialCompare},
        {u"Name > 'H'", "1,2,3"},
        {u"Name >= 'hANS'", "1,2", foCaseInsensitive},
        {u"Name < 'hanSEN'", "3", foCaseInsensitive},
        {u"Name <> 'Han*'", "2,3"},
        {u"Name > 'Hans*'", "2,3"},
        {u"Name <= 'hans*'", "1,3", foCaseInsensitive},
        {u"Name < 'O''Brien'", "1"},
        {u"Name <= 'O''Brie'", "1"},
        {u"Name > 'O''Brie'", "2,3"},
        {u"Amount > 0", "1"},
        {u"Amount = 10.5", "1"},
        {u"Amount < 0.5", "2,4"},
        {u"Name IS NULL", "4"},
        {u"Name IS NOT NULL", "1,2,3"},
        {u"Name = NULL", "4"},
        {u"Name <> NULL", "1,2,3"},
        {u"NULL = Amount", "3"},
        {u"Name <> 'Hansen'", "2,3"}, // a Null compares false
        {u"Active", "1,3"},
        {u"NOT Active", "2,4"},
        {u"Active = False", "2,4"},
        {u"HotelSetUpNumber=12 AND Active", "1"},
        {u"HotelSetUpNumber=7 OR HotelSetUpNumber=-666", "2,3"},
        {u"HotelSetUpNumber=12 OR HotelSetUpNumber=7 AND Active = FALSE", "1,4"},
        {u"(HotelSetUpNumber=12 OR HotelSetUpNumber=7) AND Active = FALSE", "4"},
        {u"NOT (HotelSetUpNumber=12) and not Name is null", "2,3"},
        {u"(Name='Hansen') AND (HotelSetUpNumber=12)", "1"},
        {u"[Room Type] = 'DBL'", "1,4"},
        {u"HotelSetUpNumber = Amount", "-"},
        {u"1 = 1", "1,2,3,4"},
        {u"'a' = 'b'", "-"},
        {u"TRUE", "1,2,3,4"},
        {u"", "1,2,3,4"},
        {u"   ", "1,2,3,4"},
    };
    // Every case is parsed anew against the same four unchanged rows.
    for (const auto& c : cases)
        EXPECT_EQ(Matches(c.Text, c.Options), c.Rows) << ToUtf8(c.Text);
}

struct TErrorCase {
    const char16_t* Text;
    const char* Message;
};

TEST_F(FilterExpressionTest, RefusesTextItCannotRead) {
    // The name set here is the "Settings:" prefix of each message. Positions are 1-based character
    // offsets: "HotelSetUpNumber=" is 17 characters, so the missing value is reported at 18, and
    // "(HotelSetUpNumber=12" is 20 characters, so the missing parenthesis is at 21.
    FRows.SetName(u"Settings");
    const TErrorCase cases[] = {
        {u"Missing=1", "Settings: Filter: 'Missing=1' at 1: field 'Missing' not found"},
        {u"HotelSetUpNumber=", "Settings: Filter: 'HotelSetUpNumber=' at 18: value expected"},
        {u"HotelSetUpNumber 12", "Settings: Filter: 'HotelSetUpNumber 12' at 18: comparison "
                                 "operator expected"},
        {u"Name = 'open", "Settings: Filter: 'Name = 'open' at 8: closing quote missing"},
        {u"(HotelSetUpNumber=12", "Settings: Filter: '(HotelSetUpNumber=12' at 21: closing "
                                  "parenthesis expected"},
        {u"HotelSetUpNumber=12)", "Settings: Filter: 'HotelSetUpNumber=12)' at 20: AND, OR or "
                                  "end of text expected"},
        {u"HotelSetUpNumber=12 AND", "Settings: Filter: 'HotelSetUpNumber=12 AND' at 24: field "
                                     "or value expected"},
        {u"HotelSetUpNumber='x'", "Settings: Filter: 'HotelSetUpNumber='x'' at 18: 'x' is not a "
                                  "valid integer value (field 'HotelSetUpNumber')"},
        {u"Name > NULL", "Settings: Filter: 'Name > NULL' at 6: NULL can only be compared with = "
                         "or <>"},
        {u"Name IS 5", "Settings: Filter: 'Name IS 5' at 9: NULL expected after IS"},
        {u"Name ! 'a'", "Settings: Filter: 'Name ! 'a'' at 6: unknown operator '!'"},
        {u"Name = 'a' ; 1", "Settings: Filter: 'Name = 'a' ; 1' at 12: unexpected character ';'"},
        {u"[Room Type = 1", "Settings: Filter: '[Room Type = 1' at 1: closing bracket missing"},
        {u"12abc = 1", "Settings: Filter: '12abc = 1' at 3: operator expected after a number"},
    };
    for (const auto& c : cases) {
        // The message stays "<no error>" when the text parses, so a case that should fail but
        // doesn't shows up in the mismatch. Only EDatabaseError is caught, and any other exception
        // fails the test.
        std::string message = "<no error>";
        try {
            TFilterExpression expression(c.Text, FRows);
        } catch (const EDatabaseError& e) {
            message = ToUtf8(e.Message());
        }
        EXPECT_EQ(message, c.Message) << ToUtf8(c.Text);
    }
}

// Describe prints the tree in prefix form. A bare boolean field becomes eq(Active,True), a
// trailing star becomes eqprefix with the star dropped, and "= NULL" becomes isnull. A comparison
// of two constants is folded, so 2 < 1 prints as false.
TEST_F(FilterExpressionTest, ParsesIntoTheExpectedTree) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"HotelSetUpNumber=12 OR Name='x' AND NOT Active",
         u"or(eq(HotelSetUpNumber,12),and(eq(Name,'x'),not(eq(Active,True))))"},
        {u"Name='Ha*' AND Amount IS NOT NULL", u"and(eqprefix(Name,'Ha'),notnull(Amount))"},
        {u"Name = NULL OR 2 < 1", u"or(isnull(Name),false)"},
    };
    for (const auto& [text, tree] : cases)
        EXPECT_EQ(ToUtf8(TFilterExpression(text, FRows).Describe()), ToUtf8(tree)) << ToUtf8(text);
}

// Switching from one filter to another keeps each record's place in the
// view exact: the records a filter accepts are found by bookmark, no other.
TEST(FilterView, SwitchingFiltersShowsExactlyTheAcceptedRecords) {
    // There are 100 records whose Hotel is the id mod 7. The bookmark of each is taken right after
    // its post, and hotels mirrors every Hotel value so that expected can recompute the accepted
    // set after edits.
    TClientDataSet cds;
    cds.FieldDefs().Add(u"Id", ftInteger);
    cds.FieldDefs().Add(u"Hotel", ftInteger);
    cds.CreateDataSet();
    std::vector<int> hotels;
    std::vector<TBookmark> marks;
    for (int i = 0; i < 100; ++i) {
        cds.Append();
        cds.Fields(0).SetAsInteger(i);
        cds.Fields(1).SetAsInteger(i % 7);
        cds.Post();
        hotels.push_back(i % 7);
        marks.push_back(cds.GetBookmark());
    }
    // A record counts as shown when its bookmark is valid under the current filter. RecordCount is
    // appended in brackets, so membership and count are both checked.
    auto shown = [&] {
        std::string ids;
        for (size_t i = 0; i < marks.size(); ++i)
            if (cds.BookmarkValid(marks[i]))
                ids += std::to_string(i) + " ";
        return ids + "(" + std::to_string(cds.RecordCount()) + ")";
    };
    auto expected = [&](const std::function<bool(int id, int hotel)>& accepts) {
        std::string ids;
        int count = 0;
        for (size_t i = 0; i < hotels.size(); ++i)
            if (accepts(static_cast<int>(i), hotels[i])) {
                ids += std::to_string(i) + " ";
                ++count;
            }
        return ids + "(" + std::to_string(count) + ")";
    };
    struct TStep {
        const char16_t* Filter; // none: filtering off
        std::function<bool(int, int)> Accepts;
    };
    const TStep steps[] = {
        {u"Hotel=1", [](int, int h) { return h == 1; }},
        {u"Hotel=2", [](int, int h) { return h == 2; }},
        {u"Hotel<3", [](int, int h) { return h < 3; }},
        {nullptr, [](int, int) { return true; }},
        {u"Hotel=1 OR Id>=90", [](int id, int h) { return h == 1 || id >= 90; }},
        {u"Hotel=2", [](int, int h) { return h == 2; }},
        {u"NOT Hotel=2", [](int, int h) { return h != 2; }},
    };
    // The steps run in order on one dataset, so each filter sees the edits that earlier steps
    // made.
    for (const TStep& step : steps) {
        if (step.Filter == nullptr) {
            cds.SetFiltered(false);
        } else {
            cds.SetFilter(step.Filter);
            cds.SetFiltered(true);
        }
        EXPECT_EQ(shown(), expected(step.Accepts)) << ToUtf8(step.Filter ? step.Filter : u"off");
        // A record edited out of the filter leaves the view; the next
        // filter sees its new value.
        ASSERT_GT(cds.RecordCount(), 0);
        cds.First();
        // Ids run from 0 to 99 in insertion order, so the Id value indexes the mirror directly.
        int& hotel = hotels[static_cast<size_t>(cds.Fields(0).AsInteger())];
        // The mirror is updated before the edit, so expected already holds the new value. A 2
        // becomes 5 and anything else becomes 2. Under Hotel=1, for example, id 1 becomes 2,
        // leaves the view, and must then appear under the next step, Hotel=2.
        hotel = hotel == 2 ? 5 : 2;
        cds.Edit();
        cds.Fields(1).SetAsInteger(hotel);
        cds.Post();
        EXPECT_EQ(shown(), expected(step.Accepts))
            << "after an edit, " << ToUtf8(step.Filter ? step.Filter : u"off");
    }
}

} // namespace
} // namespace tesvora
