// TInteger: class-level operations on integer values that arrive as
// variants (field values, settings) or may be negative.
//
// Stateless; safe from any thread. Nothing here raises for a value that
// does not convert: the caller's default is the answer then.
#pragma once

#include <cstdint>

#include "util/BaseCL.h"
#include "util/Variant.h"

namespace tesvora {

class TInteger : public TBaseCL {
public:
    // Null, unassigned or empty text: ADefaultValue. Anything else converted
    // to an integer (text as a whole number, Booleans as -1/0, floats
    // rounded); a value that does not convert or does not fit gives
    // ADefaultValue.
    [[nodiscard]] static int32_t VarToIntDef(const Variant& AValue, int32_t ADefaultValue);
    // 0 for a negative value, else the value.
    [[nodiscard]] static int32_t NegAsZero(int32_t AValue) { return AValue < 0 ? 0 : AValue; }
};

} // namespace tesvora
