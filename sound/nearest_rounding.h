// The script thread runs with rounding toward zero, which it sets every frame
// and which scripts may change. The decoders' float arithmetic assumes the
// processor's default; each decoding step runs under it and gives the
// caller's mode back.
#pragma once

#include <cfenv>

namespace vantrel {

class NearestRounding {
public:
    NearestRounding() : saved_(fegetround())
    {
        if (saved_ != FE_TONEAREST) fesetround(FE_TONEAREST);
    }
    ~NearestRounding()
    {
        if (saved_ != FE_TONEAREST) fesetround(saved_);
    }
    NearestRounding(const NearestRounding &) = delete;
    NearestRounding &operator=(const NearestRounding &) = delete;

private:
    int saved_;
};

} // namespace vantrel
