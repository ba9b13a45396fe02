// Statement parameters: the typed values that travel beside a statement's
// text, never inside it.
//
// A statement names its parameters with markers ":Name"; TParams holds one
// TParam per name (compared without regard to case), so a name used twice in
// a statement carries one value. The typed setters fix the parameter's data
// type as well as its value (AsInteger makes an ftInteger parameter), which
// decides how the server receives it and how a Null is typed.
//
// Failure: ParamByName raises EDatabaseError "Parameter 'X' not found"; a
// parameter the statement uses but nobody gave a value raises "No value for
// parameter 'X'" before anything is sent.
#pragma once

#include <memory>
#include <vector>

#include "dataset/DataSetError.h"
#include "dataset/FieldType.h"
#include "db/driver/DbClient.h"
#include "util/Currency.h"
#include "util/Types.h"
#include "util/Variant.h"

namespace tesvora {

enum TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
    explicit TParam(String name, TFieldType dataType = ftUnknown, TParamType paramType = ptInput)
        : FName(std::move(name)), FDataType(dataType), FParamType(paramType) {}

    [[nodiscard]] const String& Name() const { return FName; }
    [[nodiscard]] TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value) { FDataType = value; }
    [[nodiscard]] TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType value) { FParamType = value; }

    // Unassigned until a value is put in; Null after Clear.
    [[nodiscard]] const Variant& Value() const { return FValue; }
    // Takes the type from the value when the parameter has none yet.
    void SetValue(const Variant& value);
    [[nodiscard]] bool IsNull() const { return FValue.IsNullOrEmpty(); }
    [[nodiscard]] bool Bound() const { return !FValue.IsEmpty(); }
    // Null, keeping the data type.
    void Clear() { FValue = Variant::Null(); }

    void SetAsString(String value) { Set(ftString, Variant(std::move(value))); }
    void SetAsInteger(int32_t value) { Set(ftInteger, Variant(value)); }
    void SetAsSmallInt(int16_t value) { Set(ftSmallint, Variant(int32_t{value})); }
    void SetAsWord(uint16_t value) { Set(ftWord, Variant(int32_t{value})); }
    void SetAsByte(uint8_t value) { Set(ftByte, Variant(int32_t{value})); }
    void SetAsLargeInt(int64_t value) { Set(ftLargeint, Variant(value)); }
    void SetAsBoolean(bool value) { Set(ftBoolean, Variant(value)); }
    void SetAsFloat(double value) { Set(ftFloat, Variant(value)); }
    void SetAsCurrency(Currency value) { Set(ftCurrency, Variant(value)); }
    void SetAsBCD(Currency value) { Set(ftBCD, Variant(value)); }
    void SetAsFMTBCD(Currency value) { Set(ftFMTBcd, Variant(value)); }
    void SetAsDate(TDateTime value) { Set(ftDate, Variant::FromDateTime(value)); }
    void SetAsTime(TDateTime value) { Set(ftTime, Variant::FromDateTime(value)); }
    void SetAsDateTime(TDateTime value) { Set(ftDateTime, Variant::FromDateTime(value)); }
    void SetAsSQLTimeStamp(TDateTime value) { Set(ftTimeStamp, Variant::FromDateTime(value)); }
    void SetAsBlob(TBytes value) { Set(ftBlob, Variant(std::move(value))); }

    [[nodiscard]] String AsString() const { return FValue.AsString(); }
    [[nodiscard]] int32_t AsInteger() const { return IsNull() ? 0 : FValue.AsInteger(); }
    [[nodiscard]] double AsFloat() const { return IsNull() ? 0 : FValue.AsFloat(); }
    [[nodiscard]] Currency AsCurrency() const {
        return IsNull() ? Currency() : FValue.AsCurrency();
    }
    [[nodiscard]] bool AsBoolean() const { return !IsNull() && FValue.AsBoolean(); }
    [[nodiscard]] TDateTime AsDateTime() const { return IsNull() ? 0 : FValue.AsDateTime(); }

    // "Name=value" with the value's text, "Name=Null" or "Name=<unassigned>":
    // the parameter in an error message.
    [[nodiscard]] String DebugText() const;

private:
    void Set(TFieldType type, Variant value) {
        FDataType = type;
        FValue = std::move(value);
    }

    String FName;
    TFieldType FDataType;
    TParamType FParamType;
    Variant FValue;
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams& other);
    TParams& operator=(const TParams& other);

    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    // ERangeError outside the list.
    [[nodiscard]] TParam& operator[](int index) const;
    [[nodiscard]] TParam* FindParam(StringView name) const;
    [[nodiscard]] TParam& ParamByName(StringView name) const;
    // The parameter of that name, created (untyped, unassigned) when missing.
    TParam& CreateParam(StringView name, TFieldType dataType = ftUnknown,
                        TParamType paramType = ptInput);
    void Clear() { FItems.clear(); }

    // Makes the list match the markers of `sql`: a parameter per distinct
    // name in order of first use; the values of names that stay are kept.
    void UpdateFromSQL(StringView sql);

    // The names of the markers of `sql`, each once, in order of first use.
    // Markers inside strings, quoted names and comments are text.
    [[nodiscard]] static std::vector<String> ParseSQL(StringView sql);

    // The values for the client. Every parameter must have been given a
    // value (EDatabaseError "No value for parameter 'X'").
    [[nodiscard]] TDbStatementParams ToStatementParams() const;

    // "Name=value; Name=value" for error messages.
    [[nodiscard]] String DebugText() const;

    [[nodiscard]] auto begin() const { return FItems.begin(); }
    [[nodiscard]] auto end() const { return FItems.end(); }

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

// The client's column type for a field type, and the field type that a
// client column becomes in a dataset.
[[nodiscard]] TDbDataType DbDataTypeOf(TFieldType type);
[[nodiscard]] TFieldType FieldTypeOf(TDbDataType type);

} // namespace tesvora
