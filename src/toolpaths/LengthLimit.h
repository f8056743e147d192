#pragma once
// The bounds of a length field: millimetres, and the field's own bounds in inches, which are not
// the millimetre ones converted.

#include "base/numeric.h"

#include <algorithm>

struct LengthLimit
{
    vx::NumberRange mm;
    double lowInch = 0.0;
    double highInch = 0.0;

    // Every length the field accepts in either unit, in millimetres: what a saved design may hold.
    constexpr vx::NumberRange eitherUnit() const
    {
        return {std::min(mm.low, lowInch * 25.4), std::max(mm.high, highInch * 25.4), mm.fallback};
    }
};
