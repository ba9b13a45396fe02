/*
 * Exercises the TTDataSet helpers on an in-memory client dataset of rooms, and its catalogue
 * lookups on the recording driver, whose recorded statements and parameters the tests read back.
 * TRooms builds the six columns and appends complete rows, and Items flattens a value list into
 * "Text=Value" pairs joined by "|" so that one string comparison checks a whole list. The tests
 * cover value lists built from rows, CSV lines, joined texts and sorting, blob text streamed in
 * and out, and the per-field and per-object server lookups together with the cache that remembers
 * their answers.
 */
#include "query/TDataSetCL.h"

#include <gtest/gtest.h>

#include <sstream>

#include "db/QueryTestSupport.h"

namespace tesvora {
namespace {

using testing::TRecordingHotel;

// Rooms: Id, Code, Name, Sort, Free, Memo.
class TRooms : public TClientDataSet {
public:
    // The definitions are added before CreateDataSet builds the dataset from them, and the tests
    // rely on this order, e.g. the CSV header "Id;Code;Name;Sort;Free".
    TRooms() {
        FieldDefs().Add(u"Id", ftInteger);
        FieldDefs().Add(u"Code", ftString, 5);
        FieldDefs().Add(u"Name", ftString, 20);
        FieldDefs().Add(u"Sort", ftInteger);
        FieldDefs().Add(u"Free", ftBoolean);
        FieldDefs().Add(u"Memo", ftMemo);
        CreateDataSet();
    }
    // Each call appends and posts one whole row; Memo always gets the same text, so the blob test
    // has a memo value to overwrite.
    void Row(int id, const char16_t* code, const char16_t* name, int sort, bool free) {
        Append();
        FieldByName(u"Id").SetAsInteger(id);
        FieldByName(u"Code").SetAsString(code);
        FieldByName(u"Name").SetAsString(name);
        FieldByName(u"Sort").SetAsInteger(sort);
        FieldByName(u"Free").SetAsBoolean(free);
        FieldByName(u"Memo").SetAsString(u"long text");
        Post();
    }
};

// Entries keep the list's order, e.g. "Rooms=4|Hall=9", so a changed order fails the comparison.
std::string Items(const TValueList& list) {
    std::string out;
    for (const TValueItem& item : list)
        out += (out.empty() ? "" : "|") + ToUtf8(item.Text) + "=" + std::to_string(item.Value);
    return out;
}

TEST(TDataSetCLTest, ToStringsWithSortFieldCharKeyAndSpecialEntries) {
    TRooms rooms;
    rooms.Row(4, u"B", u"Rooms", 7, true);
    rooms.Row(9, u"", u"Hall", 12, false);
    TValueList list;
    // With Code as the key field, the row with Code "B" gets the value 66, the character code of
    // 'B', and a text prefixed by its Sort value; the Hall row, whose Code is empty, gets no
    // entry; the special entries come first.
    TTDataSet::ToStrings(rooms, u"Code", u"Name", list, true, true, true, u"Sort", u"",
                         {eqastAll, eqastNone});
    EXPECT_EQ(Items(list), "<None>=-1|<All>=-4|  7. Rooms=66");
    // The list is not cleared, so the new entries follow the earlier ones; Code is appended to
    // each name, which leaves "Hall " with a trailing space for the empty code.
    TTDataSet::ToStrings(rooms, u"Id", u"Name", list, true, false, false, {}, u"Code");
    EXPECT_EQ(Items(list), "<None>=-1|<All>=-4|  7. Rooms=66|Rooms B=4|Hall =9");
    // The returned list is owned by the caller and holds plain names keyed by Id.
    auto made = TTDataSet::ToStringList(rooms, u"Id", u"Name");
    EXPECT_EQ(Items(*made), "Rooms=4|Hall=9");
}

TEST(TDataSetCLTest, CsvLinesOfTheSimpleColumns) {
    TRooms rooms;
    rooms.Row(4, u"B", u" Rooms ", 7, true);
    rooms.Row(9, u"", u"Hall", 12, false);
    rooms.Append(); // every value Null: a Boolean still reads False
    rooms.FieldByName(u"Id").SetAsInteger(10);
    rooms.Post();
    std::vector<String> lines;
    rooms.First();
    // Reading starts at the current row, which is why First is called; the name " Rooms " comes
    // out trimmed, and the Memo column is absent from both header and rows.
    TTDataSet::ToCSVFieldStrings(rooms, lines, u";");
    std::string text;
    for (const String& line : lines)
        text += ToUtf8(line) + "\n";
    EXPECT_EQ(text, "Id;Code;Name;Sort;Free\n4;B;Rooms;7;True\n9;;Hall;12;False\n10;;;;False\n");
    lines.clear();
    TTDataSet::ToCSVFieldStrings(rooms, lines, u";"); // at its end now
    EXPECT_TRUE(lines.empty());
}

TEST(TDataSetCLTest, TextsAndSorting) {
    TRooms rooms;
    rooms.Row(4, u"B", u"Rooms", 7, true);
    rooms.Row(9, u"C", u"Hall", 12, false);
    // The values are joined with no separator: "B" + "C" gives "BC".
    EXPECT_EQ(ToUtf8(TTDataSet::ToString(rooms, u"Code")), "BC");
    TRooms helper;
    helper.Row(12, u"X", u"twelve", 0, false);
    helper.Row(7, u"Y", u"seven", 0, false);
    // Each row's Sort is looked up in the helper's Id column and that row's Name is taken: 7 gives
    // "seven", 12 gives "twelve".
    EXPECT_EQ(ToUtf8(TTDataSet::ToStringByHelper(rooms, helper, u"Sort", u"Id", u"Name")),
              "seventwelve");
    TValueList list{{u"hall", 9}, {u"other", 1}, {u"rooms", 4}};
    // Entries follow the dataset's row order of Id (4, then 9); the value 1 matches no row and
    // ends up last.
    TTDataSet::SortByDataset(rooms, list, u"Id");
    EXPECT_EQ(Items(list), "rooms=4|hall=9|other=1");
    // The name is matched without regard to case.
    EXPECT_TRUE(TTDataSet::CheckIfFieldExists(u"name", rooms));
    EXPECT_FALSE(TTDataSet::CheckIfFieldExists(u"Nom", rooms));
    EXPECT_TRUE(TTDataSet::CheckIfFieldDefExists(u"MEMO", rooms));
}

TEST(TDataSetCLTest, BlobTextThroughAStream) {
    TRooms rooms;
    rooms.Row(4, u"B", u"Zimmer \u00e6", 7, true);
    std::stringstream stream;
    // "Zimmer æ" is eight UTF-16 code units, so the stream receives 16 bytes.
    ASSERT_TRUE(TTDataSet::LoadFromBlob(&rooms.FieldByName(u"Name"), &stream));
    EXPECT_EQ(stream.str().size(), 16u) << "two bytes per code unit";
    // The row is put in edit mode before SaveToBlob writes into Memo; Cancel at the end drops the
    // change.
    rooms.Edit();
    ASSERT_TRUE(TTDataSet::SaveToBlob(&stream, &rooms.FieldByName(u"Memo")));
    EXPECT_EQ(rooms.FieldByName(u"Memo").AsString(), u"Zimmer \u00e6");
    // A null field or stream answers false.
    EXPECT_FALSE(TTDataSet::LoadFromBlob(nullptr, &stream));
    EXPECT_FALSE(TTDataSet::SaveToBlob(nullptr, &rooms.FieldByName(u"Memo")));
    // CopyBlob copies Memo's content into Name, so Name now shows the text loaded from the stream.
    ASSERT_TRUE(TTDataSet::CopyBlob(rooms.FieldByName(u"Memo"), rooms.FieldByName(u"Name")));
    EXPECT_EQ(rooms.FieldByName(u"Name").AsString(), u"Zimmer \u00e6");
    rooms.Cancel();
}

TEST(TDataSetCLTest, FieldExistsIsAskedOncePerFieldAndTable) {
    TRecordingHotel hotel;
    // The transaction-count probe gets 0.
    hotel.Recording().Answer(u"@@trancount", TDbReply::Value(Variant(int32_t{0})));
    TDbResult found;
    found.Columns = {{u"Name", TDbDataType::String, 128}};
    found.Rows = {{Variant(u"Rooms")}};
    // Only SysColumns statements are answered here: a row when the FieldName parameter is "Rooms",
    // otherwise an empty result with the same columns.
    hotel.Recording().AnswerWith([&](const TDbRecordedCall& call) -> std::optional<TDbReply> {
        if (call.Sql.find(u"SysColumns") == String::npos)
            return std::nullopt;
        for (const TDbStatementParam& p : call.Params)
            if (p.Name == u"FieldName" && p.Value.AsString() == u"Rooms")
                return TDbReply::Result(found);
        return TDbReply::Result({found.Columns, {}});
    });
    hotel.Recording().ClearCalls();
    EXPECT_TRUE(TTDataSet::CheckIfFieldExistsSQL(u"Rooms", u"Hotel_CL"));
    // Field and table compare without case, so this call is served from the cache and sends no
    // statement.
    EXPECT_TRUE(TTDataSet::CheckIfFieldExistsSQL(u"ROOMS", u"hotel_cl")) << "one entry";
    EXPECT_FALSE(TTDataSet::CheckIfFieldExistsSQL(u"x", u"y_CL"));
    // A "not found" answer is cached as well, so the second call sends nothing.
    EXPECT_FALSE(TTDataSet::CheckIfFieldExistsSQL(u"X", u"y_CL")) << "negative answers are kept";
    int asked = 0;
    for (const TDbRecordedCall& call : hotel.Recording().Calls())
        if (call.Sql.find(u"SysColumns") != String::npos) {
            ++asked;
            EXPECT_EQ(ToUtf8(call.Sql),
                      "/*TTDataSet.CheckIfFieldExistsSQL*/ SELECT DISTINCT c.Name FROM SysColumns "
                      "c WITH (NOLOCK) JOIN SysObjects o WITH (NOLOCK) ON c.ID = o.ID\r\n"
                      "WHERE o.Name = :TableName AND c.Name = :FieldName");
        }
    // Two statements reached the server, one per field and table pair once case is ignored.
    EXPECT_EQ(asked, 2);
    // The cache tells a found pair (alive) from a pair known to be absent (dead) and from one
    // never asked.
    EXPECT_EQ(TTDataSet::FieldExistsSQLCache().Check(u"rooms", u"HOTEL_CL"), TTDataSet::fessAlive);
    EXPECT_EQ(TTDataSet::FieldExistsSQLCache().Check(u"x", u"Y_CL"), TTDataSet::fessDead);
    EXPECT_EQ(TTDataSet::FieldExistsSQLCache().Check(u"z", u"Y_CL"), TTDataSet::fessNotInCache);
}

TEST(TDataSetCLTest, ObjectExistsPassesNameAndTypeAsParameters) {
    TRecordingHotel hotel;
    hotel.Recording().Answer(u"@@trancount", TDbReply::Value(Variant(int32_t{0})));
    hotel.Recording().Answer(u"SysObjects", TDbReply::Value(Variant(int32_t{1})));
    hotel.Recording().ClearCalls();
    // The name, with its quote and semicolons, arrives unchanged as the Name parameter, with xtype
    // "P" for a stored procedure.
    EXPECT_TRUE(TTDataSet::SQLObjectExists(u"x'; DROP TABLE y; --", sotStoredProcedure));
    bool seen = false;
    for (const TDbRecordedCall& call : hotel.Recording().Calls())
        if (call.Sql.find(u"SysObjects") != String::npos) {
            seen = true;
            EXPECT_EQ(testing::ParamText(call.Params), "Name=x'; DROP TABLE y; --, xtype=P");
        }
    EXPECT_TRUE(seen);
    // Object kinds map to the catalogue's type codes, e.g. an extended stored procedure to "X" and
    // a trigger to "TR".
    EXPECT_EQ(ToUtf8(String(SQLObjectTypeCode(sotExtendedStoredProcedure))), "X");
    EXPECT_EQ(ToUtf8(String(SQLObjectTypeCode(sotTrigger))), "TR");
}

} // namespace
} // namespace tesvora
