/*
 * Implements the attribute and table definitions and the database definition that holds them.
 * Every by-name access goes through Exist or TableByName: a linear scan with SameName that stops
 * at the first match. The Add overloads merge into an attribute that already has the name, so a
 * repeated name never makes a second entry. Index access is bounds-checked and throws ERangeError.
 * CopyForQuery builds a query's copy through Assign, which keeps the metadata and resets the
 * filter state.
 */
#include "dictionary/TableDef.h"

#include <string>

#include "dataset/DataSet.h"
#include "util/Exceptions.h"
#include "util/TextCompare.h"

namespace tesvora {

namespace {
// The message carries the bad index; for example, At(5) on a list of three attributes reports
// "(5)".
[[noreturn]] void IndexError(int index) {
    throw ERangeError(u"List index out of bounds (" + Ascii(std::to_string(index)) + u")");
}

// A value's text for diagnostics; the text must come out whatever the value
// holds, because it goes into the message of an error already under way.
String DiagnosticText(const Variant& value) {
    // A bytes value is reported by its length only; 12 bytes read "(12 bytes)", so no binary
    // content reaches the message.
    if (value.Type() == TVarType::Bytes)
        return u"(" + Ascii(std::to_string(value.AsBytes().size())) + u" bytes)";
    return value.AsString();
}
} // namespace

// Latin-1 case folding: "Zimmer" and "ZIMMER" count as the same name in every look-up of this
// file.
bool SameName(StringView a, StringView b) {
    return SameText(a, b, TCaseFold::Latin1);
}

// --- TAttribute -------------------------------------------------------------

void TAttribute::Assign(const TAttribute& source) {
    Original = source.Original;
    FieldName = source.FieldName;
    DataType = source.DataType;
    FieldSize = source.FieldSize;
    Required = source.Required;
    Visible = source.Visible;
    KeyField = source.KeyField;
    SortNumber = source.SortNumber;
    GroupNumber = source.GroupNumber;
    KeyNames = source.KeyNames;
    FKeyNames = source.FKeyNames;
    FTableName = source.FTableName;
    ResultField = source.ResultField;
    IsSpecial = source.IsSpecial;
    IsCurrency = source.IsCurrency;
    Precision = source.Precision;
    FieldValue = Variant::Null();
    FieldNull = niwNone;
    FieldOperator = {oiwEquals};
    BasicTab = nullptr;
}

// The value list is not touched here; ClearValues empties it as a separate step.
void TAttribute::Clear(bool AFullClear) {
    FieldValue = Variant::Null();
    FieldNull = niwNone;
    FieldOperator = {oiwEquals};
    if (AFullClear)
        SortNumber = 0;
}

// --- TTableDef --------------------------------------------------------------

TTableDef::TTableDef(String ATableName) : FTableName(std::move(ATableName)) {}

TTableDef::~TTableDef() = default;

TAttribute& TTableDef::At(int index) {
    if (index < 0 || index >= Count())
        IndexError(index);
    return *FItems[static_cast<size_t>(index)];
}

const TAttribute& TTableDef::At(int index) const {
    if (index < 0 || index >= Count())
        IndexError(index);
    return *FItems[static_cast<size_t>(index)];
}

// The returned reference stays valid after later appends, because a reallocation of FItems moves
// only the owning pointers, not the attributes.
TAttribute& TTableDef::Append() {
    FItems.push_back(std::make_unique<TAttribute>());
    return *FItems.back();
}

int TTableDef::Add(StringView AFieldName, TFieldType ADataType, int32_t ASize, bool ARequired,
                   bool AVisible, bool AKeyField, int32_t ASortNumber, int32_t AGroupNumber,
                   StringView AKeyNames, StringView AFKeyNames, StringView AFTableName,
                   StringView AResultField) {
    // For a repeated name only the type and the link names change. Size, flags, sort and group
    // numbers, FTableName and ResultField of the first attribute stay as they are.
    int index = Exist(AFieldName);
    if (index >= 0) {
        TAttribute& existing = *FItems[static_cast<size_t>(index)];
        existing.DataType = ADataType;
        existing.KeyNames = String(AKeyNames);
        existing.FKeyNames = String(AFKeyNames);
        return index;
    }
    TAttribute& a = Append();
    a.Original = true;
    a.FieldName = String(AFieldName);
    a.DataType = ADataType;
    a.FieldSize = ASize;
    a.Required = ARequired;
    a.Visible = AVisible;
    a.KeyField = AKeyField;
    a.SortNumber = ASortNumber;
    a.GroupNumber = AGroupNumber;
    a.KeyNames = String(AKeyNames);
    a.FKeyNames = String(AFKeyNames);
    a.FTableName = String(AFTableName);
    a.ResultField = String(AResultField);
    a.FieldValue = Variant::Null();
    // Precision here is 0, not the -1 of a fresh TAttribute; the currency form overwrites it
    // afterwards.
    a.Precision = 0;
    return Count() - 1;
}

int TTableDef::Add(StringView AFieldName, bool AIsCurrency, int32_t APrecision,
                   TFieldType ADataType, int32_t ASize, bool ARequired, bool AVisible,
                   bool AKeyField, int32_t ASortNumber, int32_t AGroupNumber, StringView AKeyNames,
                   StringView AFKeyNames, StringView AFTableName, StringView AResultField) {
    // This goes through the column form first, so the merge rule for an existing name still
    // applies. The result is then marked special whichever path Add took, overwriting IsCurrency
    // and Precision.
    int index = Add(AFieldName, ADataType, ASize, ARequired, AVisible, AKeyField, ASortNumber,
                    AGroupNumber, AKeyNames, AFKeyNames, AFTableName, AResultField);
    TAttribute& a = *FItems[static_cast<size_t>(index)];
    a.IsSpecial = true;
    a.IsCurrency = AIsCurrency;
    a.Precision = APrecision;
    return index;
}

int TTableDef::Add(const TAttribute& AAttribute, StringView ANewFieldName) {
    // Copy the name first: AAttribute may be an attribute of this definition.
    String name(ANewFieldName.empty() ? StringView(AAttribute.FieldName) : ANewFieldName);
    // The look-up uses the target name, so copying an attribute under a new name appends even when
    // the source's own name exists here.
    int index = Exist(name);
    if (index >= 0) {
        TAttribute& existing = *FItems[static_cast<size_t>(index)];
        existing.DataType = AAttribute.DataType;
        existing.KeyNames = AAttribute.KeyNames;
        existing.FKeyNames = AAttribute.FKeyNames;
        existing.IsSpecial = false;
        return index;
    }
    auto copy = std::make_unique<TAttribute>();
    copy->Assign(AAttribute);
    copy->Original = false;
    // The name is set after Assign, so the copy carries the target name rather than the source's.
    copy->FieldName = std::move(name);
    FItems.push_back(std::move(copy));
    return Count() - 1;
}

// An existing attribute changes only its value. A new one keeps DataType ftUnknown and empty link
// names, so it counts as neither a relation nor a lookup.
int TTableDef::Add(StringView AFieldName, const Variant& AValue) {
    int index = Exist(AFieldName);
    if (index >= 0) {
        FItems[static_cast<size_t>(index)]->FieldValue = AValue;
        return index;
    }
    TAttribute& a = Append();
    a.Original = true;
    a.Syncronized = true;
    a.FieldName = String(AFieldName);
    a.FieldValue = AValue;
    return Count() - 1;
}

int TTableDef::Add(StringView AFieldName, const TValueList& AValues) {
    int index = Exist(AFieldName);
    if (index >= 0) {
        TAttribute& existing = *FItems[static_cast<size_t>(index)];
        // An existing list object is reused by assignment; only an attribute without a list gets a
        // new one.
        if (existing.FieldValues)
            *existing.FieldValues = AValues;
        else
            existing.FieldValues = std::make_unique<TValueList>(AValues);
        return index;
    }
    TAttribute& a = Append();
    a.Original = true;
    a.Syncronized = true;
    a.FieldName = String(AFieldName);
    a.FieldValues = std::make_unique<TValueList>(AValues);
    return Count() - 1;
}

void TTableDef::AddRows(std::span<const TAttributeRow> ARows) {
    // This reserves for the worst case; rows whose names already exist merge, so fewer attributes
    // may be appended.
    FItems.reserve(FItems.size() + ARows.size());
    for (const TAttributeRow& r : ARows) {
        // IsSpecial rows take the currency-and-precision form; the others end with IsCurrency
        // false and Precision 0, or keep the values of an existing attribute.
        if (r.IsSpecial)
            Add(r.FieldName, r.IsCurrency, r.Precision, r.DataType, r.FieldSize, r.Required,
                r.Visible, r.KeyField, r.SortNumber, r.GroupNumber, r.KeyNames, r.FKeyNames,
                r.FTableName, r.ResultField);
        else
            Add(r.FieldName, r.DataType, r.FieldSize, r.Required, r.Visible, r.KeyField,
                r.SortNumber, r.GroupNumber, r.KeyNames, r.FKeyNames, r.FTableName, r.ResultField);
    }
}

TAttribute& TTableDef::AddLookup(StringView AFieldName, TDataSet& LookupDataSet,
                                 StringView AKeyFieldNames, StringView ALookupKeyFieldNames,
                                 StringView ALookupResultFieldName) {
    // A created field of that name is preferred; the field definition is used only when no such
    // field is found.
    TFieldType type = ftUnknown;
    int size = 0;
    if (const TField* field = LookupDataSet.FindField(ALookupResultFieldName)) {
        type = field->DataType();
        size = field->Size();
    } else if (const TFieldDef* def = LookupDataSet.FieldDefs().Find(ALookupResultFieldName)) {
        type = def->DataType;
        size = def->Size;
    } else {
        (void)LookupDataSet.FieldByName(ALookupResultFieldName); // raises the dataset's error
    }
    int index = Add(AFieldName, type, size, false, false, false, 0, 0, AKeyFieldNames,
                    ALookupKeyFieldNames, u"virtuel", ALookupResultFieldName);
    // Add may return an existing attribute of that name, in which case BasicTab and Original are
    // overwritten on it.
    TAttribute& a = *FItems[static_cast<size_t>(index)];
    a.BasicTab = &LookupDataSet;
    a.Original = false;
    return a;
}

// The scan runs in list order and returns at the first match, so the cost grows with the number of
// attributes.
int TTableDef::Exist(StringView AFieldName) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameName(FItems[i]->FieldName, AFieldName))
            return static_cast<int>(i);
    return -1;
}

// Only the first attribute of that name is removed, and every later attribute moves down one
// index.
int TTableDef::DeleteAttribute(StringView AFieldName) {
    int index = Exist(AFieldName);
    if (index >= 0)
        FItems.erase(FItems.begin() + index);
    return index;
}

void TTableDef::MissingItem(StringView FieldName) const {
    throw Exception(u"TTableDef.GetItem: TableDef '" + FTableName +
                    u"' does not contain an item named '" + String(FieldName) + u"'!");
}

TAttribute& TTableDef::Item(StringView FieldName) {
    int index = Exist(FieldName);
    if (index < 0)
        MissingItem(FieldName);
    return *FItems[static_cast<size_t>(index)];
}

const TAttribute& TTableDef::Item(StringView FieldName) const {
    int index = Exist(FieldName);
    if (index < 0)
        MissingItem(FieldName);
    return *FItems[static_cast<size_t>(index)];
}

// The returned reference points into the attribute and is valid only until that attribute is
// deleted or CopyForQuery replaces the list.
const Variant& TTableDef::Values(StringView FieldName) const {
    return Item(FieldName).FieldValue;
}

void TTableDef::SetValues(StringView FieldName, const Variant& AValue) {
    Item(FieldName).FieldValue = AValue;
}

// The index is checked by At, so a bad index raises ERangeError rather than the missing-name
// Exception.
const Variant& TTableDef::ValuesIdx(int Index) const {
    return At(Index).FieldValue;
}

void TTableDef::SetValuesIdx(int Index, const Variant& AValue) {
    At(Index).FieldValue = AValue;
}

TNullInWhere TTableDef::NullExt(StringView FieldName) const {
    return Item(FieldName).FieldNull;
}

void TTableDef::SetNullExt(StringView FieldName, TNullInWhere AValue) {
    Item(FieldName).FieldNull = AValue;
}

TOperatorInWhereSet TTableDef::OperatorExt(StringView FieldName) const {
    return Item(FieldName).FieldOperator;
}

void TTableDef::SetOperatorExt(StringView FieldName, TOperatorInWhereSet AValue) {
    Item(FieldName).FieldOperator = AValue;
}

void TTableDef::ClearValues(bool AFullClear) {
    for (auto& a : FItems) {
        a->Clear(AFullClear);
        if (a->FieldValues)
            a->FieldValues->Clear();
    }
}

void TTableDef::ClearPrefixes() {
    for (auto& a : FItems)
        a->FieldNamePrefix.clear();
}

void TTableDef::PrefixAllAttr(StringView APrefix) {
    for (auto& a : FItems)
        a->FieldNamePrefix = String(APrefix);
}

// Only the type and size change; IsCurrency, Precision and every other field stay as they were.
void TTableDef::Convert(TAttribute& AAttribute, TFieldType AFieldType, int32_t AFieldSize) {
    AAttribute.DataType = AFieldType;
    AAttribute.FieldSize = AFieldSize;
}

// For example, key attributes Nr and Datum, in that order, give "Nr;Datum"; a table without key
// attributes gives an empty string.
String TTableDef::GetKeyFieldNames() const {
    String names;
    for (const auto& a : FItems) {
        if (!a->KeyField)
            continue;
        if (!names.empty())
            names += u';';
        names += a->FieldName;
    }
    return names;
}

// A single value takes precedence over the list, so an attribute with both shows only the value,
// e.g. "Zimmer params: Nr=12;" followed by CR LF.
String TTableDef::GetAssignedFieldValues() const {
    String text = FTableName + u" params: ";
    for (const auto& a : FItems) {
        if (!a->FieldValue.IsNullOrEmpty())
            text += a->FieldName + u"=" + DiagnosticText(a->FieldValue) + u";\r\n";
        else if (a->FieldValues && !a->FieldValues->Empty())
            text += a->FieldName + u"=" + a->FieldValues->CommaText() + u";\r\n";
    }
    return text;
}

void TTableDef::CopyForQuery(const TTableDef& ASource) {
    // The copies are made before the list is replaced, so ASource may be this.
    TList copies;
    copies.reserve(ASource.FItems.size());
    for (const auto& a : ASource.FItems) {
        auto copy = std::make_unique<TAttribute>();
        copy->Assign(*a);
        copies.push_back(std::move(copy));
    }
    // The old attributes are destroyed here, so references taken earlier from Item or At on this
    // definition are no longer valid.
    FItems = std::move(copies);
    // The name is read after the copies are made, which also holds when ASource is this
    // definition.
    FTableName = ASource.FTableName;
}

// --- TDatabaseDef -----------------------------------------------------------

TDatabaseDef::~TDatabaseDef() = default;

// This uses the same bounds check and error text as the attribute list.
TTableDef& TDatabaseDef::At(int index) {
    if (index < 0 || index >= Count())
        IndexError(index);
    return *FTables[static_cast<size_t>(index)];
}

const TTableDef& TDatabaseDef::At(int index) const {
    if (index < 0 || index >= Count())
        IndexError(index);
    return *FTables[static_cast<size_t>(index)];
}

// Unlike TTableDef::Item, a missing name is not an error here; the caller has to test for nullptr.
TTableDef* TDatabaseDef::TableByName(StringView ATableName) {
    for (auto& t : FTables)
        if (SameName(t->TableName(), ATableName))
            return t.get();
    return nullptr;
}

const TTableDef* TDatabaseDef::TableByName(StringView ATableName) const {
    for (const auto& t : FTables)
        if (SameName(t->TableName(), ATableName))
            return t.get();
    return nullptr;
}

} // namespace tesvora
