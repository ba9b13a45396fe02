/*
 * Tests the table definition classes. TTableDef is an ordered list of TAttribute entries, found by
 * name regardless of case with the first match winning. It has several Add forms: column,
 * currency, attribute copy, single value and value list. New names append with their own defaults,
 * while an existing name changes only part of the entry. Tests also cover per-attribute filter
 * state (value, value list, null mode, operator, prefix) and how Clear, ClearValues and
 * CopyForQuery reset it. Further tests cover lookup attributes bound to a dataset, by-name and
 * by-index accessors with their error messages, TDatabaseDef table lookup, TValueList::CommaText
 * and SameName.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "dataset/DataSet.h"
#include "dictionary/TableDef.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

// One line per attribute with every field that Add and Assign touch, so
// that a test compares the whole state of a definition at once.
std::string Render(const TTableDef& def) {
    std::string out = ToUtf8(def.TableName()) + "\n";
    for (const TAttribute& a : def) {
        out += ToUtf8(a.FieldName) + " " + ToUtf8(String(FieldTypeName(a.DataType))) + " " +
               std::to_string(a.FieldSize);
        // Flags print only when set and precision and value always print, so an unset precision of
        // -1 stays visible.
        out += a.Original ? " orig" : "";
        out += a.Required ? " req" : "";
        out += a.Visible ? " vis" : "";
        out += a.KeyField ? " key" : "";
        out += a.SortNumber ? " sort=" + std::to_string(a.SortNumber) : "";
        out += a.GroupNumber ? " group=" + std::to_string(a.GroupNumber) : "";
        out += a.KeyNames.empty() ? "" : " keys=" + ToUtf8(a.KeyNames);
        out += a.FKeyNames.empty() ? "" : " fkeys=" + ToUtf8(a.FKeyNames);
        out += a.FTableName.empty() ? "" : " ftable=" + ToUtf8(a.FTableName);
        out += a.ResultField.empty() ? "" : " result=" + ToUtf8(a.ResultField);
        out += a.IsSpecial ? " special" : "";
        out += a.IsCurrency ? " currency" : "";
        out += " prec=" + std::to_string(a.Precision);
        out += a.Syncronized ? " sync" : "";
        out += " value=" + ToUtf8(a.FieldValue.DebugText());
        // A present but empty list prints as "list=", which tells a cleared list apart from no
        // list at all.
        out += a.FieldValues ? " list=" + ToUtf8(a.FieldValues->CommaText()) : "";
        out += a.FieldNull != niwNone ? " null=" + std::to_string(a.FieldNull) : "";
        // The operator set prints as its bits only when it differs from the default {oiwEquals}.
        out += a.FieldOperator == TOperatorInWhereSet{oiwEquals}
                   ? ""
                   : " op=" + std::to_string(a.FieldOperator.Bits());
        out += a.FieldNamePrefix.empty() ? "" : " prefix=" + ToUtf8(a.FieldNamePrefix);
        out += "\n";
    }
    return out;
}

// A small Accounts definition, built with the column form.
class AccountsDef : public ::testing::Test {
protected:
    void SetUp() override {
        // Column form arguments are name, type, size, required, visible, key, sort, group, key
        // names, foreign key names, foreign table and result field. A new attribute gets Original
        // set and Precision 0.
        def.Add(u"AccountNumber", ftInteger, 4, true, false, true, 0, 0, u"", u"", u"", u"");
        def.Add(u"AccountText", ftString, 50, false, true, false, 0, 0, u"", u"", u"", u"");
        def.Add(u"Date", ftTimeStamp, 8, true, false, true, 0, 0, u"", u"", u"", u"");
    }
    TTableDef def{u"Accounts"};
};

TEST(Attribute, NewAttributeDefaults) {
    TAttribute a;
    EXPECT_EQ(a.Precision, -1);
    EXPECT_FALSE(a.IsSpecial || a.IsCurrency || a.Original || a.Visible || a.Required ||
                 a.KeyField || a.Syncronized);
    EXPECT_TRUE(a.FieldValue.IsEmpty());
    EXPECT_EQ(a.FieldValues, nullptr);
    EXPECT_EQ(a.FieldNull, niwNone);
    EXPECT_EQ(a.FieldOperator, TOperatorInWhereSet{oiwEquals});
    EXPECT_EQ(a.DataType, ftUnknown);
    EXPECT_EQ(a.BasicTab, nullptr);
}

// Assign copies the descriptive fields but resets the filter state. The target ends with Null
// value, no list and default null mode and operator. It keeps its own Syncronized (true from the
// value form) and FieldNamePrefix, and BasicTab is cleared.
TEST(Attribute, AssignCopiesMetadataAndResetsFilterState) {
    TAttribute source;
    source.Original = true;
    source.FieldName = u"Amount";
    source.DataType = ftCurrency;
    source.FieldSize = 4;
    source.Required = source.Visible = source.KeyField = true;
    source.SortNumber = -2;
    source.GroupNumber = 3;
    source.KeyNames = u"K";
    source.FKeyNames = u"FK";
    source.FTableName = u"Other";
    source.ResultField = u"Text";
    source.IsSpecial = source.IsCurrency = true;
    source.Precision = 10;
    source.FieldValue = Variant(int32_t{5});
    source.FieldValues = std::make_unique<TValueList>(TValueList{{u"1", 1}});
    source.FieldNull = niwOR;
    source.FieldOperator = {oiwLIKE};
    source.FieldNamePrefix = u"a";
    source.Syncronized = false;
    // The pointer is only compared, never dereferenced; any non-null value shows that Assign
    // clears it.
    source.BasicTab = reinterpret_cast<TDataSet*>(&source);

    TTableDef def(u"T");
    def.Add(u"Placeholder", Variant(int32_t{0})); // a value-only attribute: Syncronized
    TAttribute& target = def.At(0);
    target.FieldNamePrefix = u"keep";
    target.Assign(source);

    EXPECT_EQ(Render(def), "T\n"
                           "Amount ftCurrency 4 orig req vis key sort=-2 group=3 keys=K fkeys=FK "
                           "ftable=Other result=Text special currency prec=10 sync value=Null "
                           "prefix=keep\n");
    EXPECT_EQ(target.BasicTab, nullptr);
    EXPECT_EQ(target.FieldValues, nullptr) << "the value list is not copied";
}

// Clear(false) resets value, null mode and operator but keeps SortNumber. Only Clear(true) zeroes
// it as well.
TEST(Attribute, ClearKeepsSortNumberUnlessFull) {
    TAttribute a;
    a.SortNumber = 3;
    a.FieldValue = Variant(int32_t{1});
    a.FieldNull = niwAND;
    a.FieldOperator = {oiwGreaterThan};
    a.Clear(false);
    EXPECT_EQ(a.SortNumber, 3);
    EXPECT_TRUE(a.FieldValue.IsNull());
    EXPECT_EQ(a.FieldNull, niwNone);
    EXPECT_EQ(a.FieldOperator, TOperatorInWhereSet{oiwEquals});
    a.Clear(true);
    EXPECT_EQ(a.SortNumber, 0);
}

TEST_F(AccountsDef, ColumnFormAppendsWithSpecifiedDefaults) {
    // Appending returns the new index, 3 after the three attributes from SetUp.
    EXPECT_EQ(def.Add(u"Balance", ftSmallint, 2, false, true, false, -1, 2, u"K1;K2", u"F1;F2",
                      u"Other", u"Res"),
              3);
    EXPECT_EQ(Render(def), "Accounts\n"
                           "AccountNumber ftInteger 4 orig req key prec=0 value=Null\n"
                           "AccountText ftString 50 orig vis prec=0 value=Null\n"
                           "Date ftTimeStamp 8 orig req key prec=0 value=Null\n"
                           "Balance ftSmallint 2 orig vis sort=-1 group=2 keys=K1;K2 "
                           "fkeys=F1;F2 ftable=Other result=Res prec=0 value=Null\n");
}

// On an existing name, matched regardless of case, only DataType, KeyNames and FKeyNames change.
// Size stays 4, and flags, sort, group, foreign table, result and the value 12 stay too, while the
// returned index is the existing one.
TEST_F(AccountsDef, ColumnFormOnExistingNameChangesOnlyTypeAndLinks) {
    def.SetValues(u"AccountNumber", Variant(int32_t{12}));
    EXPECT_EQ(
        def.Add(u"accountnumber", ftString, 99, false, true, false, 5, 5, u"A", u"B", u"X", u"Y"),
        0);
    EXPECT_EQ(Render(def), "Accounts\n"
                           "AccountNumber ftString 4 orig req key keys=A fkeys=B prec=0 value=12\n"
                           "AccountText ftString 50 orig vis prec=0 value=Null\n"
                           "Date ftTimeStamp 8 orig req key prec=0 value=Null\n");
    EXPECT_EQ(def.Count(), 3);
}

TEST_F(AccountsDef, CurrencyFormMarksTheAttributeSpecial) {
    // Currency form adds the currency flag and a precision in front of the column form's
    // arguments; a new attribute is also marked special.
    int index =
        def.Add(u"Bank", true, 10, ftCurrency, 4, false, true, false, 0, 0, u"", u"", u"", u"");
    EXPECT_EQ(index, 3);
    const TAttribute& a = def.At(index);
    EXPECT_TRUE(a.IsSpecial);
    EXPECT_TRUE(a.IsCurrency);
    EXPECT_EQ(a.Precision, 10);
    // On an existing name the column form's rule holds, then the flags apply.
    EXPECT_EQ(
        def.Add(u"ACCOUNTTEXT", false, 2, ftMemo, 16, true, false, true, 0, 0, u"", u"", u"", u""),
        1);
    EXPECT_EQ(def.At(1).DataType, ftMemo);
    // Size stays 50 as in the column form, while IsSpecial, IsCurrency and Precision are
    // overwritten: flags true,false and precision 2.
    EXPECT_EQ(def.At(1).FieldSize, 50);
    EXPECT_TRUE(def.At(1).IsSpecial);
    EXPECT_FALSE(def.At(1).IsCurrency);
    EXPECT_EQ(def.At(1).Precision, 2);
}

TEST_F(AccountsDef, AttributeFormCopiesUnderNewOrOwnName) {
    TTableDef other(u"Other");
    other.Add(u"Name", true, 3, ftString, 30, true, true, true, 4, 0, u"a", u"b", u"T", u"R");
    other.At(0).FieldValue = Variant(String(u"x"));
    other.At(0).FieldNamePrefix = u"p";

    // An empty name takes the source's name. The copy is not Original, its value resets to Null
    // and the source's prefix is not carried over.
    EXPECT_EQ(def.Add(other.At(0), u""), 3);
    EXPECT_EQ(def.Add(other.At(0), u"Alias"), 4);
    std::string rendered = Render(def);
    EXPECT_NE(rendered.find("Name ftString 30 req vis key sort=4 keys=a fkeys=b ftable=T "
                            "result=R special currency prec=3 value=Null\n"),
              std::string::npos)
        << rendered;
    EXPECT_NE(rendered.find("Alias ftString 30 req vis key sort=4"), std::string::npos);

    // An existing name takes type and links and loses IsSpecial.
    EXPECT_EQ(def.Add(other.At(0), u"accounttext"), 1);
    EXPECT_EQ(def.At(1).DataType, ftString);
    EXPECT_EQ(def.At(1).FieldSize, 50);
    EXPECT_EQ(def.At(1).KeyNames, u"a");
    EXPECT_EQ(def.At(1).FKeyNames, u"b");
    EXPECT_TRUE(def.At(1).Original);
    EXPECT_FALSE(def.At(1).IsSpecial);
}

TEST_F(AccountsDef, ValueFormSetsOrAppends) {
    // Setting a value on an existing attribute leaves Syncronized false. A new name appends an
    // Original, Syncronized attribute of type ftUnknown with precision -1.
    EXPECT_EQ(def.Add(u"ACCOUNTNUMBER", Variant(int32_t{7})), 0);
    EXPECT_EQ(def.Values(u"AccountNumber"), Variant(int32_t{7}));
    EXPECT_FALSE(def.At(0).Syncronized);

    EXPECT_EQ(def.Add(u"Extra", Variant(String(u"v"))), 3);
    const TAttribute& a = def.At(3);
    EXPECT_TRUE(a.Original);
    EXPECT_TRUE(a.Syncronized);
    EXPECT_EQ(a.DataType, ftUnknown);
    EXPECT_EQ(a.FieldValue, Variant(String(u"v")));
    EXPECT_EQ(a.Precision, -1);
}

TEST_F(AccountsDef, ListFormCopiesTheList) {
    TValueList list;
    list.AddValue(1);
    list.AddValue(2);
    EXPECT_EQ(def.Add(u"AccountNumber", list), 0);
    // Growing the caller's list after Add shows that the attribute holds its own copy.
    list.AddValue(3);
    ASSERT_NE(def.At(0).FieldValues, nullptr);
    EXPECT_EQ(def.At(0).FieldValues->CommaText(), u"1,2") << "a copy, not the caller's list";

    TValueList other{{u"9", 9}};
    EXPECT_EQ(def.Add(u"accountnumber", other), 0);
    EXPECT_EQ(def.At(0).FieldValues->CommaText(), u"9") << "replaces the existing entries";

    // A new name copies the list as it is at that moment, now three entries.
    EXPECT_EQ(def.Add(u"Hotels", list), 3);
    EXPECT_TRUE(def.At(3).Original);
    EXPECT_TRUE(def.At(3).Syncronized);
    EXPECT_EQ(def.At(3).FieldValues->CommaText(), u"1,2,3");
}

TEST_F(AccountsDef, AddLookupOnAnInMemoryDataset) {
    TDataSet countries;
    countries.FieldDefs().Add(u"Number", ftInteger, 4, true);
    countries.FieldDefs().Add(u"Name", ftString, 30);

    // Arguments are the new name, the dataset, key names, foreign key names and the result field.
    // Type and size come from the result field found in the dataset's definitions regardless of
    // case ("name" finds Name, ftString 30). The foreign table is "virtuel", BasicTab points at
    // the dataset and the returned reference is the appended entry.
    TAttribute& a = def.AddLookup(u"CountryName", countries, u"CountryNumber", u"Number", u"name");
    EXPECT_EQ(&a, &def.At(3));
    EXPECT_EQ(a.BasicTab, &countries);
    EXPECT_EQ(Render(def).substr(Render(def).find("CountryName")),
              "CountryName ftString 30 keys=CountryNumber fkeys=Number ftable=virtuel "
              "result=name prec=0 value=Null\n");

    // The dataset's open fields count as well as its definitions.
    countries.Open();
    TAttribute& again =
        def.AddLookup(u"CountryNumber2", countries, u"CountryNumber", u"Number", u"Number");
    EXPECT_EQ(again.DataType, ftInteger);
    EXPECT_EQ(again.FieldSize, 4);

    // A result field the dataset lacks throws before anything is appended.
    EXPECT_THROW(def.AddLookup(u"Other", countries, u"A", u"B", u"Missing"), Exception);
    EXPECT_EQ(def.Exist(u"Other"), -1) << "nothing added for a missing field";
}

TEST_F(AccountsDef, ExistAndDeleteAttribute) {
    EXPECT_EQ(def.Exist(u"date"), 2);
    EXPECT_EQ(def.Exist(u"Missing"), -1);
    // DeleteAttribute returns the removed index or -1, and later attributes move down one place,
    // so Date goes from 2 to 1.
    EXPECT_EQ(def.DeleteAttribute(u"ACCOUNTTEXT"), 1);
    EXPECT_EQ(def.DeleteAttribute(u"AccountText"), -1);
    EXPECT_EQ(def.Count(), 2);
    EXPECT_EQ(def.Exist(u"Date"), 1);
}

TEST_F(AccountsDef, FirstOfTwoEqualNamesCounts) {
    // A second attribute is renamed to differ from Date only in case; writes by name reach only
    // the first, at index 2.
    def.Add(TAttribute{}, u"");
    def.At(3).FieldName = u"DATE";
    def.SetValues(u"date", Variant(int32_t{1}));
    EXPECT_EQ(def.At(2).FieldValue, Variant(int32_t{1}));
    EXPECT_TRUE(def.At(3).FieldValue.IsNull());
}

TEST_F(AccountsDef, ByNameAccessorsReadAndWrite) {
    def.SetValues(u"accounttext", Variant(String(u"Cash")));
    def.SetNullExt(u"ACCOUNTTEXT", niwNOR);
    // The operator set compares equal regardless of the order its members were given.
    def.SetOperatorExt(u"AccountText", {oiwGreaterThan, oiwEquals});
    EXPECT_EQ(def.Values(u"AccountText"), Variant(String(u"Cash")));
    EXPECT_EQ(def.NullExt(u"accountText"), niwNOR);
    EXPECT_EQ(def.OperatorExt(u"accounttext"), (TOperatorInWhereSet{oiwEquals, oiwGreaterThan}));
    EXPECT_EQ(def.Item(u"ACCOUNTTEXT").FieldName, u"AccountText");

    def.SetValuesIdx(2, Variant(int32_t{4}));
    EXPECT_EQ(def.ValuesIdx(2), Variant(int32_t{4}));
    EXPECT_EQ(def.Values(u"Date"), Variant(int32_t{4}));
}

// Every by-name accessor, reading and writing, reports a missing attribute
// with the same message.
TEST_F(AccountsDef, MissingAttributeMessage) {
    // The message names both the table and the requested attribute, the same for every accessor
    // below.
    const std::u16string expected =
        u"TTableDef.GetItem: TableDef 'Accounts' does not contain an item named 'Missing'!";
    // A const reference reaches the const Item overload.
    const TTableDef& constDef = def;
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"Item", [&] { (void)def.Item(u"Missing"); }},
        {"Item const", [&] { (void)constDef.Item(u"Missing"); }},
        {"Values", [&] { (void)def.Values(u"Missing"); }},
        {"SetValues", [&] { def.SetValues(u"Missing", Variant(int32_t{1})); }},
        {"NullExt", [&] { (void)def.NullExt(u"Missing"); }},
        {"SetNullExt", [&] { def.SetNullExt(u"Missing", niwOR); }},
        {"OperatorExt", [&] { (void)def.OperatorExt(u"Missing"); }},
        {"SetOperatorExt", [&] { def.SetOperatorExt(u"Missing", {oiwLIKE}); }},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << " did not raise";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), expected) << c.name;
        }
    }
    // Had SetValues written before raising, "value=1" would appear.
    EXPECT_EQ(Render(def).find("value=1"), std::string::npos) << "nothing was changed";
}

TEST_F(AccountsDef, ValuesIdxOutsideTheListRaisesTheIndexError) {
    // -1, the count 3 and a far index all raise ERangeError with the index in the text; the setter
    // raises too.
    for (int index : {-1, 3, 100}) {
        try {
            (void)def.ValuesIdx(index);
            ADD_FAILURE() << index;
        } catch (const ERangeError& e) {
            EXPECT_EQ(e.Message(),
                      u"List index out of bounds (" + Ascii(std::to_string(index)) + u")");
        }
        EXPECT_THROW(def.SetValuesIdx(index, Variant(int32_t{1})), ERangeError);
    }
}

TEST_F(AccountsDef, KeyFieldNames) {
    // Key attribute names are joined with ';' in list order. A definition without keys gives an
    // empty string.
    EXPECT_EQ(def.GetKeyFieldNames(), u"AccountNumber;Date");
    TTableDef none(u"None");
    none.Add(u"A", ftInteger, 4, false, true, false, 0, 0, u"", u"", u"", u"");
    EXPECT_EQ(none.GetKeyFieldNames(), u"");
}

TEST_F(AccountsDef, AssignedFieldValues) {
    struct Case {
        const char* label;
        std::function<void(TTableDef&)> put;
        std::u16string expected;
    } cases[] = {
        {"nothing assigned", [](TTableDef&) {}, u"Accounts params: "},
        {"one value", [](TTableDef& d) { d.SetValues(u"AccountNumber", Variant(int32_t{12})); },
         u"Accounts params: AccountNumber=12;\r\n"},
        {"values in list order",
         [](TTableDef& d) {
             d.SetValues(u"Date", Variant(String(u"x")));
             d.SetValues(u"AccountNumber", Variant(int32_t{1}));
         },
         u"Accounts params: AccountNumber=1;\r\nDate=x;\r\n"},
        {"a value list without a value",
         [](TTableDef& d) {
             d.Add(u"AccountText", TValueList{{u"a b", 1}, {u"c", 2}, {u"say \"hi\"", 3}});
         },
         u"Accounts params: AccountText=\"a b\",c,\"say \"\"hi\"\"\";\r\n"},
        {"a value wins over the list",
         [](TTableDef& d) {
             d.Add(u"AccountText", TValueList{{u"1", 1}});
             d.SetValues(u"AccountText", Variant(String(u"v")));
         },
         u"Accounts params: AccountText=v;\r\n"},
        {"an empty list is no value", [](TTableDef& d) { d.Add(u"AccountText", TValueList{}); },
         u"Accounts params: "},
        {"bytes give their size, never an error",
         [](TTableDef& d) {
             d.SetValues(u"AccountText", Variant(TBytes{1, 2, 3}));
         },
         u"Accounts params: AccountText=(3 bytes);\r\n"},
    };
    for (const Case& c : cases) {
        TTableDef copy;
        // Each case starts from a fresh copy without filter state, so no case sees another's
        // values.
        copy.CopyForQuery(def);
        c.put(copy);
        EXPECT_EQ(copy.GetAssignedFieldValues(), c.expected) << c.label;
    }
}

TEST_F(AccountsDef, ClearValuesPrefixesAndConvert) {
    def.Add(u"AccountText", TValueList{{u"1", 1}});
    def.SetValues(u"AccountNumber", Variant(int32_t{1}));
    def.At(0).SortNumber = 2;
    def.SetNullExt(u"Date", niwAND);
    def.PrefixAllAttr(u"a");
    EXPECT_EQ(def.At(1).FieldNamePrefix, u"a");

    // ClearValues(false) keeps sort numbers like Clear(false). ClearValues(true) then zeroes them
    // and also clears the null mode, while a value list is emptied but kept, as "list=" shows.
    def.ClearValues(false);
    EXPECT_EQ(def.At(0).SortNumber, 2);
    def.ClearValues(true);
    def.ClearPrefixes();
    // Convert is static and sets type and size on the given attribute in place.
    TTableDef::Convert(def.At(2), ftDateTime, 8);
    EXPECT_EQ(Render(def), "Accounts\n"
                           "AccountNumber ftInteger 4 orig req key prec=0 value=Null\n"
                           "AccountText ftString 50 orig vis prec=0 value=Null list=\n"
                           "Date ftDateTime 8 orig req key prec=0 value=Null\n");
}

TEST_F(AccountsDef, CopyForQueryStartsWithoutFilterState) {
    def.SetValues(u"AccountNumber", Variant(int32_t{3}));
    def.Add(u"AccountText", TValueList{{u"1", 1}});
    def.At(1).FieldNamePrefix = u"p";
    def.At(1).SortNumber = 1;
    def.SetOperatorExt(u"Date", {oiwLessThan});

    TTableDef copy(u"Old");
    copy.Add(u"Stale", Variant(int32_t{1}));
    // CopyForQuery replaces the target's name and attributes outright, so Stale disappears. It
    // copies SortNumber (sort=1) and drops the value, list, prefix and operator.
    copy.CopyForQuery(def);
    EXPECT_EQ(Render(copy), "Accounts\n"
                            "AccountNumber ftInteger 4 orig req key prec=0 value=Null\n"
                            "AccountText ftString 50 orig vis sort=1 prec=0 value=Null\n"
                            "Date ftTimeStamp 8 orig req key prec=0 value=Null\n");
    EXPECT_EQ(def.Values(u"AccountNumber"), Variant(int32_t{3})) << "the source is unchanged";

    // Copying onto itself must not empty the list: the three attributes remain.
    copy.CopyForQuery(copy);
    EXPECT_EQ(copy.Count(), 3);
}

TEST(DatabaseDef, TableByNameIgnoresCase) {
    TDatabaseDef db;
    // Add takes ownership and returns the stored table, so the reference stays valid after later
    // Adds.
    TTableDef& accounts = db.Add(std::make_unique<TTableDef>(u"Accounts"));
    db.Add(std::make_unique<TTableDef>(u"Countries"));
    db.Add(std::make_unique<TTableDef>(u"ACCOUNTS"));
    // Lookup ignores case and returns the first of two equal names. A prefix or an empty name
    // finds nothing, and At past the end raises ERangeError.
    EXPECT_EQ(db.TableByName(u"ACCOUNTS"), &accounts) << "the first of equal names";
    EXPECT_EQ(db.TableByName(u"countries"), &db.At(1));
    EXPECT_EQ(db.TableByName(u"Account"), nullptr);
    EXPECT_EQ(db.TableByName(u""), nullptr);
    EXPECT_EQ(db.Count(), 3);
    EXPECT_THROW((void)db.At(3), ERangeError);
}

TEST(ValueList, CommaText) {
    struct Case {
        TValueList list;
        std::u16string expected;
    } cases[] = {
        {{}, u""},
        {{{u"", 0}}, u"\"\""},
        {{{u"1", 1}, {u"", 0}, {u"2", 2}}, u"1,,2"},
        {{{u"a,b", 0}}, u"\"a,b\""},
        {{{u"tab\there", 0}}, u"\"tab\there\""},
        {{{u"\u00e6\u00f8\u00e5", 0}}, u"\u00e6\u00f8\u00e5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.list.CommaText(), c.expected) << ToUtf8(c.expected);
}

TEST(SameName, FoldsAsciiAndLatin1) {
    EXPECT_TRUE(SameName(u"AccountNumber", u"ACCOUNTNUMBER"));
    // Latin-1 letters fold like ASCII. × and ÷ sit at case-pair positions but are not letters, so
    // they stay distinct, and a prefix is no match.
    EXPECT_TRUE(SameName(u"\u00c6bler", u"\u00e6BLER"));
    EXPECT_FALSE(SameName(u"\u00d7", u"\u00f7"));
    EXPECT_FALSE(SameName(u"Account", u"Accounts"));
}

} // namespace
} // namespace tesvora
