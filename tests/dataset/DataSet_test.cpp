/*
 * Exercises TDataSet through two kinds of dataset: a TRowsDataSet subclass that loads fixed rows
 * and counts opens and closes, and plain in-memory tables built from FieldDefs. The cases cover
 * opening and closing with default or persistent fields, moving the cursor, refused operations and
 * their error texts, how fields convert what is put in, locate, lookup and bookmarks, lookup
 * fields, the order of events, a failed open, and refresh. Render moves the cursor to Eof, so
 * callers reposition before reading again.
 */
#include "dataset/DataSet.h"

#include <gtest/gtest.h>

#include "ErrorText.h"
#include "util/DateTime.h"
#include "util/FormatSettings.h"

namespace tesvora {
namespace {

// A dataset that reads fixed rows when it opens, as a query does.
class TRowsDataSet : public TDataSet {
public:
    TRowsDataSet(TFieldDefs defs, std::vector<std::vector<Variant>> rows)
        : FDefs(std::move(defs)), FRows(std::move(rows)) {}
    // Refresh is checked through these counters: a refresh raises Opens to 2.
    int Opens = 0, Closes = 0;

protected:
    void InternalOpen() override {
        ++Opens;
        // Assigning the stored definitions on every open lets a reopen start from the same
        // columns.
        FieldDefs() = FDefs;
        for (const auto& row : FRows)
            AddLoadedRecord(row);
    }
    void InternalClose() override { ++Closes; }

private:
    TFieldDefs FDefs;
    std::vector<std::vector<Variant>> FRows;
};

TFieldDefs AccountDefs() {
    TFieldDefs defs;
    // The trailing true marks the field required, which is why a Post without it fails in the
    // required-field test.
    defs.Add(u"AccountNumber", ftString, 20, true);
    defs.Add(u"AccountType", ftInteger);
    defs.Add(u"Amount", ftCurrency);
    return defs;
}

// The Nulls sit in an integer column and a currency column, so rendering and Locate both meet Null
// outside text.
std::unique_ptr<TRowsDataSet> Accounts() {
    return std::make_unique<TRowsDataSet>(
        AccountDefs(), std::vector<std::vector<Variant>>{
                           {Variant(u"1000"), Variant(int32_t{1}), Variant(Currency::FromUnits(5))},
                           {Variant(u"2000"), Variant(int32_t{7}), Variant::Null()},
                           {Variant(u"3000"), Variant::Null(), Variant(Currency::Parse("-2.5"))}});
}

// Every record from the current one to the end as "a,b,c|...".
std::string Render(TDataSet& ds) {
    // Null is printed as <null> so it cannot be confused with an empty string.
    std::string out;
    for (; !ds.Eof(); ds.Next()) {
        if (!out.empty())
            out += "|";
        for (int i = 0; i < ds.FieldCount(); ++i)
            out += (i ? "," : "") + (ds.Fields(i).IsNull() ? std::string("<null>")
                                                           : ToUtf8(ds.Fields(i).AsString()));
    }
    return out;
}

TEST(DataSet, OpensWithDefaultFieldsAndWalksTheRows) {
    auto ds = Accounts();
    ds->Open();
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_TRUE(ds->DefaultFields());
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_TRUE(ds->Bof());
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(Render(*ds), "1000,1,5|2000,7,<null>|3000,<null>,-2.5");
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 3); // the cursor stays on the last record at the end
    ds->Prior();
    // Field names are matched without regard to case.
    EXPECT_EQ(ds->FieldByName(u"accountnumber").AsString(), u"2000");
    ds->Close();
    EXPECT_EQ(ds->FieldCount(), 0); // default fields go with the close
    EXPECT_EQ(ds->Opens, 1);
    EXPECT_EQ(ds->Closes, 1);
}

TEST(DataSet, EmptyResultIsBofAndEofAndReadsNullAsDefaults) {
    TRowsDataSet ds(AccountDefs(), {});
    ds.Open();
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.IsEmpty());
    // With no records, RecNo is -1 and the typed getters below return their type's zero value
    // instead of failing.
    EXPECT_EQ(ds.RecNo(), -1);
    TField& type = ds.FieldByName(u"AccountType");
    EXPECT_TRUE(type.IsNull());
    EXPECT_EQ(type.AsInteger(), 0);
    EXPECT_EQ(type.AsString(), u"");
    EXPECT_FALSE(type.AsBoolean());
    EXPECT_EQ(type.AsFloat(), 0.0);
    EXPECT_EQ(ds.FieldByName(u"Amount").AsCurrency(), Currency());
}

TEST(DataSet, MissingFieldNamesTheDataSet) {
    auto ds = Accounts();
    ds->Open();
    EXPECT_EQ(ErrorOf([&] { (void)ds->FieldByName(u"Missing"); }), "Field 'Missing' not found");
    ds->SetName(u"Accounts");
    // Once the dataset has a name, error texts are prefixed with it.
    EXPECT_EQ(ErrorOf([&] { (void)ds->FieldByName(u"Missing"); }),
              "Accounts: Field 'Missing' not found");
    EXPECT_EQ(ds->FindField(u"Missing"), nullptr);
}

TEST(DataSet, PersistentFieldsAreBoundByNameAndSurviveClose) {
    auto ds = Accounts();
    TFieldDef def;
    def.Name = u"AccountType";
    def.DataType = ftInteger;
    TField& type = ds->CreateField(def);
    // The differently cased name finds the field already created, so the same field is returned
    // instead of a second one.
    EXPECT_EQ(&ds->CreateField(TFieldDef{u"ACCOUNTTYPE", ftInteger}), &type); // reused
    ds->Open();
    EXPECT_FALSE(ds->DefaultFields());
    // One persistent field replaces the three default columns.
    EXPECT_EQ(ds->FieldCount(), 1);
    ds->Next();
    EXPECT_EQ(type.AsInteger(), 7);
    ds->Close();
    EXPECT_EQ(ds->FieldCount(), 1);
    EXPECT_TRUE(type.IsNull()); // closed: no record

    TRowsDataSet other(AccountDefs(), {});
    other.CreateField(TFieldDef{u"NotAColumn", ftInteger});
    // Persistent fields are bound by name at open; one with no column makes the open fail and
    // leaves the dataset closed.
    EXPECT_EQ(ErrorOf([&] { other.Open(); }), "Field 'NotAColumn' not found");
    EXPECT_FALSE(other.Active());
}

TEST(DataSet, InMemoryTableEditsInsertsAndDeletes) {
    TDataSet table;
    table.FieldDefs().Add(u"Id", ftInteger);
    table.FieldDefs().Add(u"Name", ftString, 10);
    table.Open();
    for (int i = 1; i <= 3; ++i) {
        table.Append();
        table.FieldByName(u"Id").SetAsInteger(i);
        table.FieldByName(u"Name").SetAsString(u"n" + Ascii(std::to_string(i)));
        table.Post();
    }
    table.First();
    table.Next();
    // The rows become 1, 9, 2, 3. Cancel drops the Last edit, so Delete on the third row removes
    // Id 2 and lands on Id 3.
    table.Insert(); // before the second record
    table.FieldByName(u"Id").SetAsInteger(9);
    table.Post();
    EXPECT_EQ(table.RecNo(), 2);
    table.Last();
    table.Edit();
    table.FieldByName(u"Name").SetAsString(u"changed");
    table.Cancel();
    table.First();
    table.Next();
    table.Next();
    table.Delete(); // the record with Id 2
    EXPECT_EQ(table.FieldByName(u"Id").AsInteger(), 3);
    table.First();
    EXPECT_EQ(Render(table), "1,n1|9,<null>|3,n3");
}

TEST(DataSet, NavigatingAwayPostsAChangedRecord) {
    TDataSet table;
    table.FieldDefs().Add(u"Id", ftInteger);
    table.Open();
    table.Append();
    table.FieldByName(u"Id").SetAsInteger(1);
    // Moving away posts the new record because it has a value.
    table.First(); // posts
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.RecordCount(), 1);
    table.Append();
    // An appended record with nothing set is dropped instead of posted.
    table.First(); // nothing typed: the new record is dropped
    EXPECT_EQ(table.RecordCount(), 1);
}

TEST(DataSet, WrongStateAndReadOnlyAreRefused) {
    auto ds = Accounts();
    ds->SetName(u"Q");
    EXPECT_EQ(ErrorOf([&] { ds->Edit(); }), "Q: Cannot perform this operation on a closed dataset");
    ds->Open();
    EXPECT_EQ(ErrorOf([&] { ds->FieldByName(u"AccountType").SetAsInteger(3); }),
              "Q: Dataset not in edit or insert mode");
    ds->SetReadOnly(true);
    EXPECT_EQ(ErrorOf([&] { ds->Edit(); }), "Q: Cannot modify a read-only dataset");
    // RecordCount stays 3 because the refused Delete removed nothing.
    EXPECT_EQ(ErrorOf([&] { ds->Delete(); }), "Q: Cannot modify a read-only dataset");
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST(DataSet, RequiredFieldKeepsTheRecordInInsertMode) {
    auto ds = Accounts();
    ds->Open();
    ds->Append();
    ds->FieldByName(u"AccountType").SetAsInteger(4);
    EXPECT_EQ(ErrorOf([&] { ds->Post(); }), "Field 'AccountNumber' must have a value");
    // A failed Post stays in insert mode with the values already set, so the caller can fill the
    // missing field and post again.
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(ds->FieldByName(u"AccountType").AsInteger(), 4); // nothing typed is lost
    ds->FieldByName(u"AccountNumber").SetAsString(u"4000");
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 4);
}

struct TConversionCase {
    const char* Label;
    TFieldType Type;
    int Size;
    Variant Input;
    const char* Expected; // AsString after setting, or the error message
};

TEST(DataSet, FieldsConvertWhatIsPutIn) {
    // The format settings are fixed only for this test's scope, so date and number text does not
    // depend on the settings in effect elsewhere.
    TScopedFormatSettings fs(TFormatSettings{u'.', u',', u'-', u':', u"yyyy-mm-dd"});
    // Each Expected value is what the code gives. For example, 2.6 rounds to 3, 40000 is outside
    // the small-int range, the memo ignores its size of 3, and 2024-02-30 fails as a date.
    const TConversionCase cases[] = {
        {"text into integer", ftInteger, 0, Variant(u" 42 "), "42"},
        {"bad text into integer", ftInteger, 0, Variant(u"4x"),
         "'4x' is not a valid integer value"},
        {"empty text into integer is null", ftInteger, 0, Variant(u""), "<null>"},
        {"small int range", ftSmallint, 0, Variant(int32_t{40000}),
         "40000 is not a valid value for field 'F'. The allowed range is -32768 to 32767"},
        {"byte range", ftByte, 0, Variant(int32_t{-1}),
         "-1 is not a valid value for field 'F'. The allowed range is 0 to 255"},
        {"float rounds into integer", ftInteger, 0, Variant(2.6), "3"},
        {"integer into text", ftString, 10, Variant(int32_t{7}), "7"},
        {"text too long", ftString, 3, Variant(u"abcd"),
         "Value of field 'F' is too long (4 characters, at most 3)"},
        {"memo is unbounded", ftMemo, 3, Variant(u"abcdef"), "abcdef"},
        {"boolean from text", ftBoolean, 0, Variant(u"yes"), "True"},
        {"bad boolean", ftBoolean, 0, Variant(u"maybe"),
         "'maybe' is not a valid boolean value for field 'F'"},
        {"currency from text", ftCurrency, 0, Variant(u"12.345"), "12.345"},
        {"bad float", ftFloat, 0, Variant(u"1,2,3"), "'1,2,3' is not a valid floating point value"},
        {"date from iso text", ftDate, 0, Variant(u"2024-02-29 13:45"), "2024-02-29"},
        {"date time from iso text", ftDateTime, 0, Variant(u"2024-02-29 13:45"),
         "2024-02-29 13:45:00"},
        {"bad date", ftDateTime, 0, Variant(u"2024-02-30"),
         "'2024-02-30' is not a valid date and time"},
        {"large int", ftLargeint, 0, Variant(u"9000000000"), "9000000000"},
    };
    for (const auto& c : cases) {
        // A new table for each case means an error thrown in one case leaves nothing behind for
        // the next; the field is named F to match the error texts.
        TDataSet table;
        table.FieldDefs().Add(u"F", c.Type, c.Size);
        table.Open();
        table.Append();
        std::string got;
        try {
            table.Fields(0).SetValue(c.Input);
            got = table.Fields(0).IsNull() ? "<null>" : ToUtf8(table.Fields(0).AsString());
        } catch (const Exception& e) {
            got = ToUtf8(e.Message());
        }
        EXPECT_EQ(got, c.Expected) << c.Label;
    }
}

TEST(DataSet, TypedGettersReadAcrossKinds) {
    TDataSet table;
    table.FieldDefs().Add(u"Text", ftString, 20);
    table.FieldDefs().Add(u"When", ftDateTime);
    table.Open();
    table.Append();
    table.FieldByName(u"Text").SetAsString(u"17");
    // Text that parses as a number can be read as an integer or a currency. Text that does not
    // parse, and a date time, are refused as integers.
    EXPECT_EQ(table.FieldByName(u"Text").AsInteger(), 17);
    EXPECT_EQ(table.FieldByName(u"Text").AsCurrency(), Currency::FromUnits(17));
    table.FieldByName(u"Text").SetAsString(u"abc");
    EXPECT_EQ(ErrorOf([&] { (void)table.FieldByName(u"Text").AsInteger(); }),
              "'abc' is not a valid integer value");
    table.FieldByName(u"When").SetAsDateTime(EncodeDate(2024, 1, 2) + 0.5);
    EXPECT_DOUBLE_EQ(table.FieldByName(u"When").AsDateTime(), EncodeDate(2024, 1, 2) + 0.5);
    EXPECT_EQ(ErrorOf([&] { (void)table.FieldByName(u"When").AsInteger(); }),
              "Cannot access field 'When' as type Integer");
}

TEST(DataSet, LocateLookupAndBookmarks) {
    auto ds = Accounts();
    ds->Open();
    // The text "7" matches the integer 7.
    EXPECT_TRUE(ds->Locate(u"AccountType", {Variant(u"7")})); // text finds the integer
    EXPECT_EQ(ds->FieldByName(u"AccountNumber").AsString(), u"2000");
    TBookmark mark = ds->GetBookmark();
    EXPECT_FALSE(ds->Locate(u"AccountNumber", {Variant(u"9")}));
    EXPECT_EQ(ds->RecNo(), 2); // a failed search does not move
    EXPECT_TRUE(
        ds->Locate(u"AccountNumber;AccountType", {Variant(u"3"), Variant::Null()}, loPartialKey));
    EXPECT_EQ(ds->RecNo(), 3);
    ds->GotoBookmark(mark);
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->Lookup(u"AccountType", {Variant(int32_t{1})}, u"AccountNumber"),
              Variant(u"1000"));
    // Lookup returns the value without moving the cursor off record 2.
    EXPECT_EQ(ds->RecNo(), 2);
    ds->Delete();
    // Deleting the bookmarked record makes the bookmark invalid and GotoBookmark fail.
    EXPECT_FALSE(ds->BookmarkValid(mark));
    EXPECT_EQ(ErrorOf([&] { ds->GotoBookmark(mark); }), "Record not found");
    // The number of values must equal the number of key fields.
    EXPECT_EQ(ErrorOf([&] { ds->Locate(u"AccountType", {}); }),
              "Locate: 1 key fields but 0 values");
}

TEST(DataSet, LookupFieldShowsTheOtherDataSetsColumn) {
    auto accounts = Accounts();
    accounts->Open();
    TDataSet lines;
    lines.FieldDefs().Add(u"Type", ftInteger);
    TField& type = lines.CreateField(TFieldDef{u"Type", ftInteger});
    TField& number = lines.CreateField(TFieldDef{u"Number", ftString, 20}, fkLookup);
    // The lines' Type is matched against the accounts' AccountType, and the field shows the
    // AccountNumber of the matching row.
    number.SetLookup({accounts.get(), u"Type", u"AccountType", u"AccountNumber"});
    lines.Open();
    lines.Append();
    type.SetAsInteger(7);
    EXPECT_EQ(number.AsString(), u"2000");
    type.SetAsInteger(5);
    // No account has type 5, so the lookup reads Null. A lookup field cannot be set directly.
    EXPECT_TRUE(number.IsNull());
    EXPECT_FALSE(number.CanModify());
}

TEST(DataSet, ReportsItsMomentsInOrder) {
    TDataSet table;
    table.FieldDefs().Add(u"Id", ftInteger);
    std::string log;
    const char* names[] = {"AfterCancel",   "AfterClose",   "AfterDelete", "AfterEdit",
                           "AfterInsert",   "AfterOpen",    "AfterPost",   "AfterRefresh",
                           "AfterScroll",   "BeforeCancel", "BeforeClose", "BeforeDelete",
                           "BeforeEdit",    "BeforeInsert", "BeforeOpen",  "BeforePost",
                           "BeforeRefresh", "BeforeScroll", "CalcFields",  "NewRecord"};
    // The loop pairs names with events by index, so names must list them in the order of the
    // TDataSetEvent values.
    for (int i = 0; i < DataSetEventCount; ++i)
        table.SetEvent(static_cast<TDataSetEvent>(i),
                       [&log, name = names[i]](TDataSet&) { log += std::string(name) + " "; });
    table.Open();
    table.Append();
    table.Fields(0).SetAsInteger(1);
    table.Post();
    table.Edit();
    table.Cancel();
    // Deleting the only record fires scroll events, because the cursor moves.
    table.Delete();
    table.Close();
    EXPECT_EQ(log, "BeforeOpen AfterOpen BeforeInsert BeforeScroll NewRecord AfterInsert "
                   "AfterScroll BeforePost AfterPost BeforeEdit AfterEdit BeforeCancel "
                   "AfterCancel BeforeDelete BeforeScroll AfterDelete AfterScroll BeforeClose "
                   "AfterClose ");
}

TEST(DataSet, FailedOpenLeavesItClosed) {
    class TFailing : public TDataSet {
    protected:
        void InternalOpen() override {
            FieldDefs().Add(u"A", ftInteger);
            throw EDatabaseError(u"server gone");
        }
    } ds;
    EXPECT_EQ(ErrorOf([&] { ds.Open(); }), "server gone");
    EXPECT_FALSE(ds.Active());
    // Field definitions added before the throw are discarded, so a failed open leaves no fields.
    EXPECT_EQ(ds.FieldCount(), 0);
}

TEST(DataSet, RecNoAndRefreshKeepThePosition) {
    auto ds = Accounts();
    ds->Open();
    ds->SetRecNo(3);
    EXPECT_EQ(ds->FieldByName(u"AccountNumber").AsString(), u"3000");
    // Refresh reopens the dataset (Opens becomes 2) and returns to record 3.
    ds->Refresh();
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(ds->Opens, 2);
    // Setting a record number past the last record fails with the record count in the message.
    EXPECT_EQ(ErrorOf([&] { ds->SetRecNo(4); }), "Record number 4 out of range (3 records)");
}

} // namespace
} // namespace tesvora
