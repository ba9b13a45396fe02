#include "util/IntegerCL.h"

#include "util/Exceptions.h"

namespace tesvora {

int32_t TInteger::VarToIntDef(const Variant& AValue, int32_t ADefaultValue) {
    if (AValue.IsNullOrEmpty())
        return ADefaultValue;
    if (AValue.Type() == TVarType::String && AValue.AsString().empty())
        return ADefaultValue;
    try {
        return AValue.AsInteger();
    } catch (const Exception&) {
        // EConvertError for text that is no number, a range error for a
        // value beyond 32 bits: both mean "no usable integer".
        return ADefaultValue;
    }
}

} // namespace tesvora
