// The numeric helpers of the game object framework. Every float-to-integer
// conversion here runs in the processor's current rounding mode, which the
// frame step sets toward zero and some script functions change; arithmetic is
// in single precision, the frame's working precision.
#pragma once

#include "rounding.h"

#include <cstdint>

namespace vantrel {

// v in the current rounding mode (roundToInt32(float) is in rounding.h); NaN,
// infinities and values outside the signed 32-bit range give INT32_MIN.
int32_t roundToInt32(double v);
// The low 32 bits of v converted to a 64-bit integer in the current mode
// (0 for NaN, infinities and values outside the 64-bit range).
int32_t roundLow32(float v);

// These four set the rounding mode for their conversion and leave it set.
int32_t float2IntNear(float v);
int32_t float2IntUp(float v);
int32_t float2IntDown(float v);
float floatWeight(float a, float b, float c);

float floatTrim(float a, float b);

struct Spring {
    float position, speed;
};
Spring stiffCalc(float o, float u, int32_t t, float w, float k, float posEps, float limit, float speedEps);

struct Vec2 {
    float x, y;
};
// False for a vector without length (zero or NaN).
bool vecMakeLen(Vec2 v, float len, Vec2 &out);
Vec2 vecRotate(Vec2 v, float angle);

} // namespace vantrel
