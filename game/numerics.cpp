/*
 * Converts floats to integers in whichever rounding mode is current, and builds small weight,
 * spring and vector helpers on single-precision maths. In roundToInt32 and roundLow32 a range
 * check comes first, so NaN and huge values get a fixed result. The float2Int calls and
 * floatWeight change the mode for the code that runs after them, floatTrim included.
 */
#include "numerics.h"

#include <cfenv>
#include <cmath>

namespace vantrel {

int32_t roundToInt32(double v)
{
    // Written as a negation so that NaN, which fails both comparisons, leaves here too. With a
    // 64-bit long, 2147483647.5 passes but may round up to 2147483648, which the check on r turns
    // into INT32_MIN.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    const long r = std::lrint(v);
    return r >= INT32_MIN && r <= INT32_MAX ? int32_t(r) : INT32_MIN;
}

int32_t roundLow32(float v)
{
    if (!(v >= -9223372036854775808.0f && v < 9223372036854775808.0f)) return 0;
    return int32_t(uint32_t(uint64_t(std::llrintf(v))));
}

namespace {

int32_t inMode(int mode, float v)
{
    std::fesetround(mode);
    return roundToInt32(v);
}

} // namespace

int32_t float2IntNear(float v) { return inMode(FE_TONEAREST, v); }
int32_t float2IntUp(float v) { return inMode(FE_UPWARD, v); }
int32_t float2IntDown(float v) { return inMode(FE_DOWNWARD, v); }

float floatWeight(float a, float b, float c)
{
    const float t = a / b + 0.5f;
    const float n = float(inMode(FE_TONEAREST, t));
    return (t * n - n * n * 0.5f) * (b * c);
}

// Cuts a to a multiple of b: 7 and 2 give 3.5, which becomes 3 toward zero, then 6.
float floatTrim(float a, float b) { return float(roundLow32(a / b)) * b; }

Spring stiffCalc(float o, float u, int32_t t, float w, float k, float posEps, float limit, float speedEps)
{
    const float T = float(uint32_t(t));
    const float theta = T * w;
    const float s = std::sin(theta), c = std::cos(theta);
    const float e = std::exp(T * k);
    float v = e * ((u * k / w - o * w) * s + (o * k + u) * c);
    float p = o * c + (u / w) * s;
    const float m = p < limit ? p : limit;
    if (m < -limit)
        p = -limit;
    else if (!(p < limit))
        p = limit;
    if (std::fabs(v) <= speedEps && std::fabs(p) <= posEps) p = v = 0;
    return {p, v};
}

bool vecMakeLen(Vec2 v, float len, Vec2 &out)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(l > 0)) return false;
    const float f = len / l;
    out = {v.x * f, v.y * f};
    return true;
}

Vec2 vecRotate(Vec2 v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c + v.y * s, v.y * c - v.x * s};
}

} // namespace vantrel
