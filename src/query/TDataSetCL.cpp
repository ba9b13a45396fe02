/*
 * Static helpers over datasets: server catalogue lookups for columns and objects, blob copies
 * between fields and streams, and turning rows into CSV lines, joined text or keyed value lists.
 * Column lookups go through a process-wide cache keyed by upper-cased field and table name, so
 * each pair costs one query. Object lookups are not cached. Most walkers move the dataset's cursor
 * and leave it at Eof. Several disable controls through a scope guard that re-enables them on
 * every exit, exceptions included.
 */
#include "query/TDataSetCL.h"

#include <array>
#include <iostream>
#include <iterator>

#include "dataset/DataSetText.h"
#include "query/ExtQuery.h"
#include "util/StringCL.h"

namespace tesvora {

namespace {

// Indexed by TSQLObjectType, so the order follows that enum. SQLObjectTypeCode reads it with at(),
// which throws std::out_of_range past the 13 entries.
constexpr std::array<StringView, 13> kObjectTypeCodes = {
    u"C", u"D", u"F", u"L", u"P", u"PK", u"RF", u"S", u"TR", u"U", u"UQ", u"V", u"X"};

// The column types ToCSVFieldStrings writes; a column of any other type is left out of both the
// header and the rows.
bool IsCsvType(TFieldType type) {
    switch (type) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftBytes:
    case ftAutoInc:
    case ftWideString:
    case ftLargeint:
    case ftTimeStamp:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftExtended:
        return true;
    default:
        return false;
    }
}

// Disables a dataset's controls for a scope.
class TControlsOff {
public:
    // Pairing disable and enable in constructor and destructor keeps them balanced when the walk
    // throws; copying is deleted so the enable runs once.
    explicit TControlsOff(TDataSet& ds) : FDataSet(ds) { FDataSet.DisableControls(); }
    ~TControlsOff() { FDataSet.EnableControls(); }
    TControlsOff(const TControlsOff&) = delete;
    TControlsOff& operator=(const TControlsOff&) = delete;

private:
    TDataSet& FDataSet;
};

} // namespace

StringView SQLObjectTypeCode(TSQLObjectType type) {
    return kObjectTypeCodes.at(type);
}

// --- the field-exists cache -------------------------------------------------------------

String TTDataSet::TFieldExistsSQLCache::Key(StringView AFieldName, StringView ATableName) {
    // Upper-casing makes lookups case-insensitive: ('Name','Guest') and ('NAME','guest') share the
    // key 'NAME;GUEST'.
    return dbtext::UpperCase(String(AFieldName) + u";" + String(ATableName));
}

TTDataSet::TFieldExistsSQLState
TTDataSet::TFieldExistsSQLCache::Check(StringView AFieldName, StringView ATableName) const {
    const String key = Key(AFieldName, ATableName);
    // A linear scan; a pair never recorded answers fessNotInCache, so the caller asks the server.
    for (const auto& [cached, exists] : FCache)
        if (cached == key)
            return exists ? fessAlive : fessDead;
    return fessNotInCache;
}

void TTDataSet::TFieldExistsSQLCache::AddField(StringView AFieldName, StringView ATableName,
                                               bool AExists) {
    const String key = Key(AFieldName, ATableName);
    // An existing key is overwritten, so each pair has at most one entry.
    for (auto& [cached, exists] : FCache)
        if (cached == key) {
            exists = AExists;
            return;
        }
    FCache.emplace_back(key, AExists);
}

TTDataSet::TFieldExistsSQLCache& TTDataSet::FieldExistsSQLCache() {
    // Made on first use and released at exit, which is start-up to shutdown
    // for any caller; only the main thread uses it.
    static TFieldExistsSQLCache cache;
    return cache;
}

// Answers from the cache when it can; otherwise it queries once and stores the answer, false as
// well as true. Nothing here refreshes a stored answer.
bool TTDataSet::CheckIfFieldExistsSQL(StringView AFieldName, StringView ATableName) {
    TFieldExistsSQLCache& cache = FieldExistsSQLCache();
    switch (cache.Check(AFieldName, ATableName)) {
    case fessAlive:
        return true;
    case fessDead:
        return false;
    case fessNotInCache:
        break;
    }
    TExtSQLQuery query;
    query.SQL().Add(u"/*TTDataSet.CheckIfFieldExistsSQL*/ SELECT DISTINCT c.Name FROM SysColumns "
                    u"c WITH (NOLOCK) JOIN SysObjects o WITH (NOLOCK) ON c.ID = o.ID");
    query.SQL().Add(u"WHERE o.Name = :TableName AND c.Name = :FieldName");
    query.Params().ParamByName(u"TableName").SetAsString(String(ATableName));
    query.Params().ParamByName(u"FieldName").SetAsString(String(AFieldName));
    query.Open();
    // A row with a non-null Name means the column exists; no row means it does not.
    const bool exists = !query.IsEmpty() && !query.FieldByName(u"Name").IsNull();
    query.Close();
    cache.AddField(AFieldName, ATableName, exists);
    return exists;
}

// Not cached: every call queries the catalogue for the name and the type's code.
bool TTDataSet::SQLObjectExists(StringView AObjectName, TSQLObjectType AObjectType) {
    TExtSQLQuery query;
    query.SQL().Add(u"/*TTDataSet.SQLObjectExists*/ SELECT COUNT(*) FROM SysObjects WITH (NOLOCK)");
    query.SQL().Add(u"WHERE Name = :Name AND xtype = :xtype");
    query.Params().ParamByName(u"Name").SetAsString(String(AObjectName));
    query.Params().ParamByName(u"xtype").SetAsString(String(SQLObjectTypeCode(AObjectType)));
    query.Open();
    const bool exists =
        !query.IsEmpty() && query.FieldCount() > 0 && query.Fields(0).AsInteger() > 0;
    query.Close();
    return exists;
}

// --- blobs ------------------------------------------------------------------------------

bool TTDataSet::CopyBlob(TField& AFromField, TField& AToField) {
    AToField.SetValue(AFromField.Value());
    return true;
}

// Writes the field's text as two bytes per character, low byte first (0x0041 becomes 41 00). It
// then rewinds both the read and the write positions, so the caller reads the stream from its
// start.
bool TTDataSet::LoadFromBlob(TField* AField, std::iostream* Stream) {
    if (AField == nullptr || Stream == nullptr)
        return false;
    const String text = AField->AsString();
    for (Char c : text) {
        const char bytes[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        Stream->write(bytes, 2);
    }
    Stream->seekg(0);
    Stream->seekp(0);
    return true;
}

bool TTDataSet::SaveToBlob(std::iostream* Stream, TField* AField) {
    if (AField == nullptr || Stream == nullptr)
        return false;
    Stream->seekg(0);
    // Reads everything from the stream's start to its end.
    const std::string bytes{std::istreambuf_iterator<char>(*Stream),
                            std::istreambuf_iterator<char>()};
    String text;
    // The reverse of LoadFromBlob: bytes 41 00 42 00 give two characters. A trailing odd byte is
    // dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<Char>(static_cast<uint8_t>(bytes[i]) |
                                  (static_cast<uint8_t>(bytes[i + 1]) << 8));
    AField->SetAsString(text);
    return true;
}

// --- names ------------------------------------------------------------------------------

bool TTDataSet::CheckIfFieldExists(StringView AFieldName, const TDataSet& ADataSet) {
    // Looks at created fields; CheckIfFieldDefExists looks at field definitions instead.
    return ADataSet.FindField(AFieldName) != nullptr;
}

bool TTDataSet::CheckIfFieldDefExists(StringView AFieldName, const TDataSet& ADataSet) {
    return ADataSet.FieldDefs().IndexOf(AFieldName) >= 0;
}

// --- texts and lists --------------------------------------------------------------------

void TTDataSet::ToCSVFieldStrings(TDataSet& ADataSet, std::vector<String>& AStrings,
                                  StringView ASeparator) {
    // Starts at the current record, not the first. It writes nothing, not even the header, when
    // the dataset is closed or already at Eof.
    if (!ADataSet.Active() || ADataSet.Eof())
        return;
    TControlsOff off(ADataSet);
    std::vector<int> columns;
    std::vector<String> names;
    // A column is kept when its definition has a listed type and a field exists at that index.
    // Values are later read with Fields(i), so field i is taken to match definition i.
    for (int i = 0; i < ADataSet.FieldDefs().Count(); ++i)
        if (IsCsvType(ADataSet.FieldDefs()[i].DataType) && i < ADataSet.FieldCount()) {
            columns.push_back(i);
            names.push_back(ADataSet.FieldDefs()[i].Name);
        }
    // The header joins the kept names; each later line joins one record's values in the same
    // order.
    AStrings.push_back(Join(names, ASeparator));
    for (; !ADataSet.Eof(); ADataSet.Next()) {
        std::vector<String> values;
        for (int i : columns) {
            const TField& field = ADataSet.Fields(i);
            // A Boolean column always reads True or False; Null reads as
            // False, as the field's Boolean value does.
            if (field.DataType() == ftBoolean)
                values.push_back(field.AsBoolean() ? u"True" : u"False");
            else
                values.push_back(dbtext::Trim(field.AsString()));
        }
        AStrings.push_back(Join(values, ASeparator));
    }
}

String TTDataSet::ToString(TDataSet& ADataset, StringView AFieldName) {
    // Concatenates the field's text over every row with no separator; a closed dataset gives an
    // empty string.
    if (!ADataset.Active())
        return {};
    const TField& field = ADataset.FieldByName(AFieldName);
    String out;
    for (ADataset.First(); !ADataset.Eof(); ADataset.Next())
        out += field.AsString();
    return out;
}

String TTDataSet::ToStringByHelper(TDataSet& ADataset, TDataSet& AHelper, StringView FKFieldName,
                                   StringView HelperPKFieldName, StringView HelperResultFieldName) {
    if (!ADataset.Active())
        return {};
    const TField& key = ADataset.FieldByName(FKFieldName);
    String out;
    // Locates each row's integer key in the helper and appends the helper's result field. A row
    // without a match adds nothing, and the helper's cursor is moved.
    for (ADataset.First(); !ADataset.Eof(); ADataset.Next())
        if (AHelper.Locate(HelperPKFieldName, {Variant(int32_t{key.AsInteger()})}))
            out += AHelper.FieldByName(HelperResultFieldName).AsString();
    return out;
}

// Each special entry has its own value from -1 to -4; the first three share the text '<None>' and
// differ only by value.
TValueItem TTDataSet::SpecialEntry(TExtQueryAsStringsType type) {
    switch (type) {
    case eqastNone:
        return {u"<None>", -1};
    case eqastEmpty:
        return {u"<None>", -2};
    case eqastDefault:
        return {u"<None>", -3};
    case eqastAll:
        return {u"<All>", -4};
    }
    return {};
}

void TTDataSet::ToStrings(TDataSet& ADataSet, StringView AKeyField, StringView AResultField,
                          TValueList& AStrings, bool FromFirst, bool ClearStrings, bool ACharKey,
                          StringView ASortFieldName, StringView AResultField2,
                          TExtQueryAsStringsTypes ATypes) {
    if (!ADataSet.Active())
        return;
    if (ClearStrings)
        AStrings.Clear();
    TControlsOff off(ADataSet);
    if (FromFirst)
        ADataSet.First();
    // Special entries come before the rows in this fixed order, whichever of them ATypes holds.
    for (TExtQueryAsStringsType type : {eqastNone, eqastEmpty, eqastDefault, eqastAll})
        if (ATypes.Contains(type)) {
            TValueItem item = SpecialEntry(type);
            AStrings.Add(std::move(item.Text), item.Value);
        }
    const TField& result = ADataSet.FieldByName(AResultField);
    const TField* sort = ASortFieldName.empty() ? nullptr : &ADataSet.FieldByName(ASortFieldName);
    const TField* result2 = AResultField2.empty() ? nullptr : &ADataSet.FieldByName(AResultField2);
    const TField* key = AKeyField.empty() ? nullptr : &ADataSet.FieldByName(AKeyField);
    for (; !ADataSet.Eof(); ADataSet.Next()) {
        String text = result.AsString();
        if (sort != nullptr)
            text = TString::LeftPadStr(sort->AsString(), u' ', 3) + u". " + text;
        if (result2 != nullptr)
            text += u" " + result2->AsString();
        // Without a key field every value is 0. With ACharKey the value is the low byte of the key
        // text's first character ('A' gives 65), and a row with empty key text is skipped.
        // Otherwise the key's integer is used.
        if (key == nullptr) {
            AStrings.Add(std::move(text), 0);
        } else if (ACharKey) {
            const String keyText = key->AsString();
            if (!keyText.empty())
                AStrings.Add(std::move(text), keyText.front() & 0xFF);
        } else {
            AStrings.Add(std::move(text), key->AsInteger());
        }
    }
}

// A fresh list with no special entries, sort field or second result; the caller owns it.
std::unique_ptr<TValueList> TTDataSet::ToStringList(TDataSet& ADataSet, StringView AKeyField,
                                                    StringView AResultField, bool FromFirst) {
    auto list = std::make_unique<TValueList>();
    ToStrings(ADataSet, AKeyField, AResultField, *list, FromFirst, true);
    return list;
}

// Moves entries whose value matches a row's pointer field to the front, in row order, and
// unmatched entries follow in their old order. Values 3,1,2 with rows 2 then 3 give 2,3,1. A
// closed dataset is opened and left open.
void TTDataSet::SortByDataset(TDataSet& ADataSet, TValueList& AStrings,
                              StringView APointerFieldName) {
    if (!ADataSet.Active())
        ADataSet.Open();
    std::vector<TValueItem> items(AStrings.begin(), AStrings.end());
    size_t target = 0;
    const TField& pointer = ADataSet.FieldByName(APointerFieldName);
    for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next()) {
        const int32_t value = pointer.AsInteger();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].Value == value) {
                TValueItem moved = std::move(items[i]);
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                // target counts entries already placed; min keeps the insert position inside the
                // vector.
                const size_t place = std::min(target, items.size());
                items.insert(items.begin() + static_cast<std::ptrdiff_t>(place), std::move(moved));
                ++target;
                break;
            }
    }
    AStrings.Clear();
    for (TValueItem& item : items)
        AStrings.Add(std::move(item.Text), item.Value);
}

void TTDataSet::FilterSetAndEnable(TClientDataSet& ADataSet, StringView AFilter,
                                   bool ALocateFirstRow) {
    // Filtering goes off before the new text is set and back on after it, so the new filter
    // applies when it resumes. ALocateFirstRow then moves to the first visible row.
    ADataSet.SetFiltered(false);
    ADataSet.SetFilter(String(AFilter));
    ADataSet.SetFiltered(true);
    if (ALocateFirstRow)
        ADataSet.First();
}

} // namespace tesvora
