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

// Clips dst to clip and moves the source corner by what was cut from the
// left and top; false when nothing is left to draw. Widened: a clip edge far
// from the destination must not overflow the source.
inline bool clipWithSource(Rect &dst, int32_t &srcX, int32_t &srcY, const Rect &clip)
{
    int64_t sx = srcX, sy = srcY;
    if (dst.left < clip.left) sx += int64_t(clip.left) - dst.left, dst.left = clip.left;
    if (dst.top < clip.top) sy += int64_t(clip.top) - dst.top, dst.top = clip.top;
    if (dst.right > clip.right) dst.right = clip.right;
    if (dst.bottom > clip.bottom) dst.bottom = clip.bottom;
    if (dst.empty() || sx > INT32_MAX || sy > INT32_MAX) return false;
    srcX = int32_t(sx), srcY = int32_t(sy);
    return true;
}

} // namespace vantrel
