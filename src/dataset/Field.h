// Fields of a dataset: the column descriptions (TFieldDef, TFieldDefs) and
// the typed view of one column of the current record (TField).
//
// A field belongs to exactly one dataset, which owns it. Data fields read
// and write a column of the dataset's records; internal-calculation fields
// keep a value of their own in each record; lookup fields show a column of
// another dataset found through key columns. Every value is a Variant in the
// storage kind of the field's type (text, integer, Boolean, float, Currency,
// date-time, bytes), so that what a field holds does not depend on the type
// of the value that was put in.
//
// Reading a Null through a typed getter gives empty text, 0, 0.0 or false;
// Value and IsNull tell Null apart. Setting a value that the field's type
// cannot hold (text that is no number, an integer outside a small-integer
// range, text longer than the field) raises and leaves the record unchanged.
//
// Thread use: like its dataset, a field belongs to the thread that uses the
// dataset; nothing here is locked.
#pragma once

#include <cstdint>
#include <vector>

#include "dataset/DataSetError.h"
#include "dataset/FieldType.h"
#include "util/Currency.h"
#include "util/Exceptions.h"
#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

class TDataSet;

// Where a field's value comes from.
enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

// How changes to a field reach the server when a provider writes them back
// by key: written (InUpdate), used to find the row (InWhere), part of the
// key (InKey), or left out of the client's data (Hidden).
enum TProviderFlag : uint8_t { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
using TProviderFlags = uint8_t;

// How a field keeps its value; decided by the field type.
enum class TFieldStorage : uint8_t {
    Text,
    Integer,
    Int64,
    Boolean,
    Float,
    Currency,
    DateTime,
    Bytes,
    Any
};

[[nodiscard]] TFieldStorage FieldStorageOf(TFieldType type, int size = 0);

// The description of one column of a result or an in-memory table.
struct TFieldDef {
    String Name;
    TFieldType DataType = ftUnknown;
    // Characters for text types, decimals for BCD types, otherwise 0 or the
    // column's storage size.
    int Size = 0;
    bool Required = false;
    // Numeric precision; 0 leaves the type's default.
    int Precision = 0;
};

// An ordered list of column descriptions; names are unique without regard
// to case.
class TFieldDefs {
public:
    // Raises EDatabaseError "Duplicate field name 'X'" when the name exists.
    TFieldDef& Add(String name, TFieldType dataType, int size = 0, bool required = false);
    TFieldDef& Add(TFieldDef def);
    void Clear() { FItems.clear(); }
    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    [[nodiscard]] bool Empty() const { return FItems.empty(); }
    // ERangeError for an index outside the list.
    [[nodiscard]] const TFieldDef& operator[](int index) const;
    // Position of the definition named `name`, -1 when there is none.
    [[nodiscard]] int IndexOf(StringView name) const;
    [[nodiscard]] const TFieldDef* Find(StringView name) const;
    [[nodiscard]] auto begin() const { return FItems.begin(); }
    [[nodiscard]] auto end() const { return FItems.end(); }

private:
    std::vector<TFieldDef> FItems;
};

class TField {
public:
    // Fields are made by their dataset (TDataSet::CreateField or its
    // default fields); the dataset owns them.
    TField(TDataSet& dataSet, TFieldDef def, TFieldKind kind);
    virtual ~TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    [[nodiscard]] TDataSet& DataSet() const { return FDataSet; }
    [[nodiscard]] const String& FieldName() const { return FDef.Name; }
    [[nodiscard]] TFieldType DataType() const { return FDef.DataType; }
    [[nodiscard]] int Size() const { return FDef.Size; }
    [[nodiscard]] TFieldKind FieldKind() const { return FKind; }
    [[nodiscard]] TFieldStorage Storage() const { return FStorage; }
    // Position among the dataset's fields.
    [[nodiscard]] int Index() const;
    // Where the value sits in the dataset's records; -1 while the dataset
    // is closed and for lookup fields.
    [[nodiscard]] int ValueSlot() const { return FSlot; }

    [[nodiscard]] bool Required() const { return FDef.Required; }
    void SetRequired(bool value) { FDef.Required = value; }
    [[nodiscard]] bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
    [[nodiscard]] bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    // Display of numeric fields as money, and their precision (-1: default).
    [[nodiscard]] bool IsCurrency() const { return FCurrency; }
    void SetCurrency(bool value) { FCurrency = value; }
    [[nodiscard]] int Precision() const { return FDef.Precision; }
    void SetPrecision(int value) { FDef.Precision = value; }

    [[nodiscard]] TProviderFlags ProviderFlags() const { return FProviderFlags; }
    void SetProviderFlags(TProviderFlags value) { FProviderFlags = value; }

    // Lookup fields: this dataset's KeyFields (";"-list) are matched with
    // LookupKeyFields of LookupDataSet, whose LookupResultField is shown.
    // The lookup dataset is not owned.
    struct TLookup {
        TDataSet* DataSet = nullptr;
        String KeyFields, LookupKeyFields, ResultField;
    };
    [[nodiscard]] const TLookup& Lookup() const { return FLookup; }
    void SetLookup(TLookup lookup) { FLookup = std::move(lookup); }

    // May the value be changed now? A read-only field, a lookup field and a
    // field of a dataset that refuses changes may not.
    [[nodiscard]] virtual bool CanModify() const;

    // --- values of the current record ------------------------------------
    [[nodiscard]] Variant Value() const;
    void SetValue(const Variant& value);
    [[nodiscard]] bool IsNull() const { return Value().IsNullOrEmpty(); }
    void Clear() { SetValue(Variant::Null()); }

    [[nodiscard]] String AsString() const;
    void SetAsString(StringView value);
    [[nodiscard]] int32_t AsInteger() const;
    void SetAsInteger(int32_t value) { SetValue(Variant(value)); }
    [[nodiscard]] int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t value) { SetValue(Variant(value)); }
    [[nodiscard]] double AsFloat() const;
    void SetAsFloat(double value) { SetValue(Variant(value)); }
    [[nodiscard]] Currency AsCurrency() const;
    void SetAsCurrency(Currency value) { SetValue(Variant(value)); }
    [[nodiscard]] TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value) { SetValue(Variant::FromDateTime(value)); }
    [[nodiscard]] bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(Variant(value)); }
    [[nodiscard]] TBytes AsBytes() const;
    void SetAsBytes(TBytes value) { SetValue(Variant(std::move(value))); }

    // `value` converted to what this field stores: the conversion that
    // SetValue applies. Raises EConvertError or ERangeError as SetValue does.
    [[nodiscard]] Variant Convert(const Variant& value) const;

private:
    friend class TDataSet;
    [[noreturn]] void AccessError(const char16_t* typeName) const;

    TDataSet& FDataSet;
    TFieldDef FDef;
    TFieldKind FKind;
    TFieldStorage FStorage;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FCurrency = false;
    TProviderFlags FProviderFlags = pfInUpdate | pfInWhere;
    TLookup FLookup;
    // Position of the value in the dataset's records; -1 for lookup fields
    // and while the dataset is closed.
    int FSlot = -1;
};

// Text of a value as a field of `type` shows it: dates by the short date
// format, times by the long time format, date-times by "c"; Booleans as
// "True"/"False"; bytes as ANSI text.
[[nodiscard]] String FieldValueText(const Variant& value, TFieldType type);

} // namespace tesvora
