// Table and attribute definitions: the in-memory description of the tables
// of the hotel database.
//
// A TTableDef is a table name and an ordered list of TAttribute objects that
// it owns. An attribute is a column of the table, a lookup (a column of
// another table shown through link columns), a relation (a link to another
// table that shows nothing) or a value-only entry that carries a filter
// value. Queries take a private copy of a definition (CopyForQuery) and use
// its attributes twice: as column metadata for fields and statements, and as
// the filter state that becomes the WHERE and ORDER BY clauses.
//
// A TDatabaseDef owns a list of table definitions. The process-wide one, with
// the whole hotel schema, is GlobalDatabaseDef() (TesvoraDef.h).
//
// Every look-up by name ignores case; when two attributes share a name the
// first one counts. Definitions are not synchronised: the global one is only
// read after it is built, and each query works on its own copy.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "dataset/FieldType.h"
#include "dictionary/ValueList.h"
#include "util/EnumSet.h"
#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

class TDataSet;

// How NULL takes part in an attribute's condition.
enum TNullInWhere : uint8_t { niwNone, niwOR, niwNAND, niwAND, niwNOR };

// The comparison of an attribute's condition; a set of them reads as one
// operator ([oiwGreaterThan, oiwEquals] is ">=").
enum TOperatorInWhere : uint8_t {
    oiwEquals,
    oiwNotEquals,
    oiwGreaterThan,
    oiwLessThan,
    oiwLIKE,
    oiwIN,
    oiwNotIN
};
using TOperatorInWhereSet = TEnumSet<TOperatorInWhere>;

class TAttribute {
public:
    // Precision -1, texts empty, numbers 0, flags false, FieldValue
    // unassigned, no value list, FieldNull niwNone, FieldOperator [oiwEquals].
    TAttribute() = default;
    TAttribute(const TAttribute&) = delete;
    TAttribute& operator=(const TAttribute&) = delete;

    // Copies the column metadata and link description (Original, FieldName,
    // DataType, FieldSize, Required, Visible, KeyField, SortNumber,
    // GroupNumber, KeyNames, FKeyNames, FTableName, ResultField, IsSpecial,
    // IsCurrency, Precision) and resets the filter state: FieldValue Null,
    // FieldNull niwNone, FieldOperator [oiwEquals], no BasicTab. The value
    // list, the prefix and Syncronized stay as they are.
    void Assign(const TAttribute& source);

    // FieldValue Null, FieldNull niwNone, FieldOperator [oiwEquals]; a full
    // clear also resets SortNumber to 0.
    void Clear(bool AFullClear);

    // A lookup shows column ResultField of table FTableName.
    [[nodiscard]] bool IsLookup() const { return !ResultField.empty(); }
    // A relation links KeyNames to FKeyNames of FTableName and shows nothing.
    [[nodiscard]] bool IsRelation() const {
        return DataType == ftUnknown && !KeyNames.empty() && ResultField.empty();
    }

    // A column of the table itself: statements qualify it with "dbo." and the
    // table name unless a prefix is set.
    bool Original = false;
    String FieldName;
    TFieldType DataType = ftUnknown; // ftUnknown marks a relation
    // Characters for strings (-1 unbounded), decimals for currency and
    // decimal types, else the column's storage size in bytes.
    int32_t FieldSize = 0;
    bool Required = false;
    bool Visible = false;
    bool KeyField = false;
    // Place in ORDER BY: 0 not sorted, ordered by absolute value, negative
    // sorts descending.
    int32_t SortNumber = 0;
    int32_t GroupNumber = 0;
    // The filter or parameter value of the next statement. Null or
    // unassigned: no value.
    Variant FieldValue;
    // Values for an IN list; absent until given.
    std::unique_ptr<TValueList> FieldValues;
    TNullInWhere FieldNull = niwNone;
    TOperatorInWhereSet FieldOperator{oiwEquals};
    // Alias written before the column instead of "dbo." + table.
    String FieldNamePrefix;
    // Lookups and relations: this table's link columns and the other
    // table's, ";"-separated in the same order; the other table ("virtuel"
    // for a lookup on an in-memory dataset); the column a lookup shows.
    String KeyNames;
    String FKeyNames;
    String FTableName;
    String ResultField;
    // The dataset serving a lookup, or the detail query of a relation; set
    // at run time, not owned.
    TDataSet* BasicTab = nullptr;
    // IsCurrency and Precision apply to the field created for the attribute.
    bool IsSpecial = false;
    bool IsCurrency = false;
    int32_t Precision = -1; // negative: the field's default
    // A relation's values reflect the master query's current row.
    bool Syncronized = false;
};

// One attribute of a generated table definition, added with the column form
// of TTableDef::Add (or its currency-and-precision form when IsSpecial).
struct TAttributeRow {
    std::u16string_view FieldName;
    TFieldType DataType = ftUnknown;
    int32_t FieldSize = 0;
    bool Required = false;
    bool Visible = false;
    bool KeyField = false;
    int32_t SortNumber = 0;
    int32_t GroupNumber = 0;
    std::u16string_view KeyNames;
    std::u16string_view FKeyNames;
    std::u16string_view FTableName;
    std::u16string_view ResultField;
    bool IsSpecial = false;
    bool IsCurrency = false;
    int32_t Precision = 0;
};

class TTableDef {
    using TList = std::vector<std::unique_ptr<TAttribute>>;

public:
    explicit TTableDef(String ATableName = {});
    virtual ~TTableDef();
    TTableDef(const TTableDef&) = delete;
    TTableDef& operator=(const TTableDef&) = delete;

    [[nodiscard]] const String& TableName() const { return FTableName; }
    void SetTableName(String ATableName) { FTableName = std::move(ATableName); }

    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    // The attribute at `index`; ERangeError "List index out of bounds (n)".
    [[nodiscard]] TAttribute& At(int index);
    [[nodiscard]] const TAttribute& At(int index) const;

    // Column form. When an attribute of that name exists, only its DataType,
    // KeyNames and FKeyNames are replaced. Otherwise a new attribute is
    // appended: Original true, the given values, FieldValue Null, niwNone,
    // [oiwEquals], no value list, IsSpecial and IsCurrency false, Precision 0.
    // Returns the attribute's index.
    int Add(StringView AFieldName, TFieldType ADataType, int32_t ASize, bool ARequired,
            bool AVisible, bool AKeyField, int32_t ASortNumber, int32_t AGroupNumber,
            StringView AKeyNames, StringView AFKeyNames, StringView AFTableName,
            StringView AResultField);
    // Column form, then IsSpecial true and IsCurrency and Precision as given.
    int Add(StringView AFieldName, bool AIsCurrency, int32_t APrecision, TFieldType ADataType,
            int32_t ASize, bool ARequired, bool AVisible, bool AKeyField, int32_t ASortNumber,
            int32_t AGroupNumber, StringView AKeyNames, StringView AFKeyNames,
            StringView AFTableName, StringView AResultField);
    // Copies an attribute of another definition under ANewFieldName (its own
    // name when empty). An existing attribute of that name takes DataType,
    // KeyNames and FKeyNames from AAttribute and loses IsSpecial; otherwise an
    // Assign'ed copy is appended with Original false.
    int Add(const TAttribute& AAttribute, StringView ANewFieldName = {});
    // Sets the value of an existing attribute, or appends a value-only
    // attribute (Original true, Syncronized true) carrying it.
    int Add(StringView AFieldName, const Variant& AValue);
    // Gives an existing attribute a copy of the list, or appends a value-only
    // attribute (Original true, Syncronized true) with a copy.
    int Add(StringView AFieldName, const TValueList& AValues);

    // A lookup on an in-memory dataset: the column form with the data type
    // and size of LookupDataSet's field (or field definition)
    // ALookupResultFieldName, hidden, optional, FTableName "virtuel" and
    // ResultField ALookupResultFieldName; then BasicTab is the dataset (not
    // owned) and Original false. The dataset's error for a missing field
    // propagates and leaves the definition unchanged.
    TAttribute& AddLookup(StringView AFieldName, TDataSet& LookupDataSet, StringView AKeyFieldNames,
                          StringView ALookupKeyFieldNames, StringView ALookupResultFieldName);

    // Index of the attribute named AFieldName, -1 if none.
    [[nodiscard]] int Exist(StringView AFieldName) const;
    // Removes the attribute; the index it had, -1 if none.
    int DeleteAttribute(StringView AFieldName);

    // The attribute named FieldName. A missing name raises Exception
    // "TTableDef.GetItem: TableDef '<table>' does not contain an item named
    // '<name>'!", as do all by-name accessors below.
    [[nodiscard]] TAttribute& Item(StringView FieldName);
    [[nodiscard]] const TAttribute& Item(StringView FieldName) const;

    [[nodiscard]] const Variant& Values(StringView FieldName) const;
    void SetValues(StringView FieldName, const Variant& AValue);
    [[nodiscard]] const Variant& ValuesIdx(int Index) const;
    void SetValuesIdx(int Index, const Variant& AValue);
    [[nodiscard]] TNullInWhere NullExt(StringView FieldName) const;
    void SetNullExt(StringView FieldName, TNullInWhere AValue);
    [[nodiscard]] TOperatorInWhereSet OperatorExt(StringView FieldName) const;
    void SetOperatorExt(StringView FieldName, TOperatorInWhereSet AValue);

    // Clear(AFullClear) on every attribute; every value list is emptied.
    void ClearValues(bool AFullClear);
    void ClearPrefixes();
    void PrefixAllAttr(StringView APrefix);
    static void Convert(TAttribute& AAttribute, TFieldType AFieldType, int32_t AFieldSize);

    // Names of the key attributes in list order, joined by ";".
    [[nodiscard]] String GetKeyFieldNames() const;
    // The filter state for error messages: the table name, " params: ", then
    // one line per attribute with a value ("Name=value;") or, without a
    // value, with a non-empty value list ("Name=a,b;"), each ended by CR LF.
    [[nodiscard]] String GetAssignedFieldValues() const;

    // Makes this definition a query's private copy of ASource: its own
    // attributes are dropped, an Assign'ed copy of every attribute of ASource
    // is appended in order and the table name taken over. The copy starts
    // with no values, niwNone, [oiwEquals] and no lookup datasets.
    void CopyForQuery(const TTableDef& ASource);

    // Iteration over the attributes in list order.
    template <class TAttr, class TIt> class TIterator {
    public:
        explicit TIterator(TIt it) : FIt(it) {}
        TAttr& operator*() const { return **FIt; }
        TAttr* operator->() const { return FIt->get(); }
        TIterator& operator++() {
            ++FIt;
            return *this;
        }
        friend bool operator==(const TIterator&, const TIterator&) = default;

    private:
        TIt FIt;
    };
    [[nodiscard]] auto begin() { return TIterator<TAttribute, TList::iterator>(FItems.begin()); }
    [[nodiscard]] auto end() { return TIterator<TAttribute, TList::iterator>(FItems.end()); }
    [[nodiscard]] auto begin() const {
        return TIterator<const TAttribute, TList::const_iterator>(FItems.begin());
    }
    [[nodiscard]] auto end() const {
        return TIterator<const TAttribute, TList::const_iterator>(FItems.end());
    }

protected:
    // Appends generated attribute rows in order.
    void AddRows(std::span<const TAttributeRow> ARows);

private:
    [[noreturn]] void MissingItem(StringView FieldName) const;
    TAttribute& Append();

    String FTableName;
    TList FItems;
};

class TDatabaseDef {
public:
    TDatabaseDef() = default;
    virtual ~TDatabaseDef();
    TDatabaseDef(const TDatabaseDef&) = delete;
    TDatabaseDef& operator=(const TDatabaseDef&) = delete;

    [[nodiscard]] const String& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(String AName) { FDatabaseName = std::move(AName); }

    [[nodiscard]] int Count() const { return static_cast<int>(FTables.size()); }
    [[nodiscard]] TTableDef& At(int index);
    [[nodiscard]] const TTableDef& At(int index) const;

    // Appends a table definition, which the database definition then owns.
    template <class TDef> TDef& Add(std::unique_ptr<TDef> ATableDef) {
        TDef& def = *ATableDef;
        FTables.push_back(std::move(ATableDef));
        return def;
    }

    // The first table definition whose name equals ATableName without regard
    // to case; none when there is no such table.
    [[nodiscard]] TTableDef* TableByName(StringView ATableName);
    [[nodiscard]] const TTableDef* TableByName(StringView ATableName) const;

private:
    String FDatabaseName;
    std::vector<std::unique_ptr<TTableDef>> FTables;
};

// Comparison of two names without regard to case (ASCII and Latin-1
// letters), as every look-up of the dictionary does.
[[nodiscard]] bool SameName(StringView a, StringView b);

} // namespace tesvora
