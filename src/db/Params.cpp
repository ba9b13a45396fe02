/*
 * Holds the parameters that travel beside a statement and turns them into the client's form. Each
 * TParam keeps a name, a field type and a variant value, and takes its type from the first value
 * assigned when it has none yet. TParams owns its parameters and finds them by name without regard
 * to case. UpdateFromSQL rebuilds the list from the markers the SQL tokenizer finds and keeps the
 * values of names that stay. ToStatementParams then requires every parameter to hold a value and
 * maps each field type through DbDataTypeOf.
 */
#include "db/Params.h"

#include "dataset/DataSetText.h"
#include "dataset/Field.h"
#include "db/driver/SqlTokenizer.h"

namespace tesvora {

namespace {
// Gives the field type SetValue infers from a variant's kind; any other kind gives ftUnknown,
// which leaves the parameter untyped so a later value can still type it.
TFieldType TypeOfValue(const Variant& value) {
    switch (value.Type()) {
    case TVarType::Boolean:
        return ftBoolean;
    case TVarType::Integer:
        return ftInteger;
    case TVarType::Int64:
        return ftLargeint;
    case TVarType::Double:
        return ftFloat;
    case TVarType::Currency:
        return ftCurrency;
    case TVarType::DateTime:
        return ftDateTime;
    case TVarType::String:
        return ftString;
    case TVarType::Bytes:
        return ftBlob;
    default:
        return ftUnknown;
    }
}
} // namespace

void TParam::SetValue(const Variant& value) {
    // The type is inferred only while the parameter is untyped: after SetAsInteger fixed
    // ftInteger, assigning a string value keeps ftInteger.
    if (FDataType == ftUnknown)
        FDataType = TypeOfValue(value);
    FValue = value;
}

String TParam::DebugText() const {
    if (FValue.IsEmpty())
        return FName + u"=<unassigned>";
    if (FValue.IsNull())
        return FName + u"=Null";
    // The value's text depends on the data type, so the same variant may print differently under
    // different field types.
    return FName + u"=" + FieldValueText(FValue, FDataType);
}

TParams::TParams(const TParams& other) {
    *this = other;
}

TParams& TParams::operator=(const TParams& other) {
    // Without the guard, self-assignment would clear the very list it is about to copy; each
    // TParam is copied into its own new object, so the two lists share none.
    if (this != &other) {
        FItems.clear();
        for (const auto& p : other.FItems)
            FItems.push_back(std::make_unique<TParam>(*p));
    }
    return *this;
}

TParam& TParams::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw ERangeError(u"List index out of bounds (" + Ascii(std::to_string(index)) + u")");
    return *FItems[static_cast<size_t>(index)];
}

TParam* TParams::FindParam(StringView name) const {
    for (const auto& p : FItems)
        if (dbtext::SameText(p->Name(), name))
            return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(StringView name) const {
    TParam* p = FindParam(name);
    if (p == nullptr)
        throw EDatabaseError(u"Parameter '" + String(name) + u"' not found");
    return *p;
}

TParam& TParams::CreateParam(StringView name, TFieldType dataType, TParamType paramType) {
    // An existing parameter comes back unchanged: the given data and parameter types do not
    // overwrite its own.
    if (TParam* existing = FindParam(name))
        return *existing;
    FItems.push_back(std::make_unique<TParam>(String(name), dataType, paramType));
    return *FItems.back();
}

std::vector<String> TParams::ParseSQL(StringView sql) {
    std::vector<String> names;
    // Names come from the token stream, so markers inside strings or comments never appear;
    // duplicates are dropped case-insensitively and the first spelling is kept, e.g. ":Id ... :ID"
    // gives ["Id"].
    for (const String& name : dbdriver::SqlParameterNames(dbdriver::TokenizeSql(sql))) {
        bool seen = false;
        for (const String& n : names)
            seen = seen || dbtext::SameText(n, name);
        if (!seen)
            names.push_back(name);
    }
    return names;
}

void TParams::UpdateFromSQL(StringView sql) {
    std::vector<std::unique_ptr<TParam>> items;
    for (const String& name : ParseSQL(sql)) {
        std::unique_ptr<TParam> param;
        // Moving an old parameter out leaves a null pointer behind, hence the `old &&` test;
        // because ParseSQL yields distinct names, each old parameter is taken at most once.
        for (auto& old : FItems)
            if (old && dbtext::SameText(old->Name(), name)) {
                param = std::move(old);
                break;
            }
        if (!param)
            param = std::make_unique<TParam>(name);
        items.push_back(std::move(param));
    }
    // Parameters whose names left the statement are destroyed here; e.g. [A=1, B=2] with ":B, :C"
    // becomes [B=2, C unassigned].
    FItems = std::move(items);
}

TDbStatementParams TParams::ToStatementParams() const {
    TDbStatementParams out;
    out.reserve(FItems.size());
    for (const auto& p : FItems) {
        // Bound means not empty, so a parameter cleared to Null passes and is sent as Null of its
        // data type.
        if (!p->Bound())
            throw EDatabaseError(u"No value for parameter '" + p->Name() + u"'");
        TDbStatementParam sp;
        sp.Name = p->Name();
        sp.Value = p->Value();
        sp.Type = DbDataTypeOf(p->DataType());
        out.push_back(std::move(sp));
    }
    return out;
}

String TParams::DebugText() const {
    String out;
    for (const auto& p : FItems) {
        if (!out.empty())
            out += u"; ";
        out += p->DebugText();
    }
    return out;
}

// Several field types fold into one client type; any type not listed becomes Unknown.
TDbDataType DbDataTypeOf(TFieldType type) {
    switch (type) {
    case ftString:
    case ftFixedChar:
        return TDbDataType::String;
    case ftWideString:
    case ftFixedWideChar:
        return TDbDataType::WideString;
    case ftMemo:
    case ftFmtMemo:
        return TDbDataType::Memo;
    case ftWideMemo:
        return TDbDataType::WideMemo;
    case ftBoolean:
        return TDbDataType::Boolean;
    case ftByte:
    case ftShortint:
        return TDbDataType::Byte;
    case ftSmallint:
    case ftWord:
        return TDbDataType::Smallint;
    case ftInteger:
    case ftAutoInc:
        return TDbDataType::Integer;
    case ftLargeint:
    case ftLongWord:
        return TDbDataType::Largeint;
    case ftFloat:
    case ftExtended:
    case ftSingle:
        return TDbDataType::Float;
    case ftCurrency:
        return TDbDataType::Currency;
    case ftBCD:
    case ftFMTBcd:
        return TDbDataType::Decimal;
    case ftDate:
        return TDbDataType::Date;
    case ftTime:
        return TDbDataType::Time;
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
    case ftTimeStampOffset:
        return TDbDataType::DateTime;
    case ftBytes:
        return TDbDataType::Bytes;
    case ftVarBytes:
        return TDbDataType::VarBytes;
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
        return TDbDataType::Blob;
    case ftGuid:
        return TDbDataType::Guid;
    default:
        return TDbDataType::Unknown;
    }
}

// Not the inverse of DbDataTypeOf: Currency and Decimal both give ftFMTBcd and DateTime gives
// ftTimeStamp, so ftCurrency round-trips to ftFMTBcd; Unknown leaves the switch and yields
// ftVariant.
TFieldType FieldTypeOf(TDbDataType type) {
    switch (type) {
    case TDbDataType::String:
        return ftString;
    case TDbDataType::WideString:
        return ftWideString;
    case TDbDataType::Memo:
        return ftMemo;
    case TDbDataType::WideMemo:
        return ftWideMemo;
    case TDbDataType::Boolean:
        return ftBoolean;
    case TDbDataType::Byte:
        return ftByte;
    case TDbDataType::Smallint:
        return ftSmallint;
    case TDbDataType::Integer:
        return ftInteger;
    case TDbDataType::Largeint:
        return ftLargeint;
    case TDbDataType::Float:
        return ftFloat;
    case TDbDataType::Currency:
    case TDbDataType::Decimal:
        return ftFMTBcd;
    case TDbDataType::Date:
        return ftDate;
    case TDbDataType::Time:
        return ftTime;
    case TDbDataType::DateTime:
        return ftTimeStamp;
    case TDbDataType::Bytes:
        return ftBytes;
    case TDbDataType::VarBytes:
        return ftVarBytes;
    case TDbDataType::Blob:
        return ftBlob;
    case TDbDataType::Guid:
        return ftGuid;
    case TDbDataType::Unknown:
        break;
    }
    return ftVariant;
}

} // namespace tesvora
