#pragma once
// The engine's one float-to-integer conversion in the processor's current
// rounding mode, the mode the scripts share (the frame step sets it toward
// zero; some script functions change it).
#include <cmath>
#include <cstdint>

namespace vantrel {

// NaN, infinities and values outside the signed 32-bit range give INT32_MIN,
// the "integer indefinite" the game's processor gave; C leaves it undefined.
inline int32_t roundToInt32(float v)
{
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
    return int32_t(std::lrintf(v));
}

} // namespace vantrel
