#pragma once

#include <cstdint>

namespace vantrel {

// Right and bottom are exclusive.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool empty() const { return left >= right || top >= bottom; }
};

// The game's screen, whatever the window or the display: every draw is
// clipped to it unless the script gives its own clip rectangle.
constexpr int32_t kScreenWidth = 800, kScreenHeight = 600;
constexpr Rect kScreenRect{0, 0, kScreenWidth, kScreenHeight};

} // namespace vantrel
