/*
 * Reduces 8-bit channels to the tables' narrower format, either by plain truncation or by carrying
 * each pixel's error on to its right and lower neighbours.
 */
#include "error_diffusion.h"

#include <algorithm>

namespace vantrel {

ErrorDiffuser::ErrorDiffuser(const PixelFormatTables &tables, int width, int channels)
    : channels_{&tables.red, &tables.green, &tables.blue, &tables.alpha}, count_(channels),
      below_(size_t(std::max(width, 0)) * size_t(channels), 0)
{
}

// The errors for the row below stay untouched; only the sideways carry stops, so one row's last
// pixel doesn't tint the next row's first.
void ErrorDiffuser::beginRow() { std::fill(std::begin(left_), std::end(left_), 0); }

uint32_t ErrorDiffuser::convert(int x, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t values[4] = {r, g, b, a};
    uint8_t *stored = &below_[size_t(x) * size_t(count_)];
    uint32_t pixel = 0;
    for (int c = 0; c < count_; ++c) {
        // The stored entry still holds the error from the row above here, and is overwritten below
        // for the next row. The sum is capped at 255, the last table index.
        unsigned s = std::min(unsigned(left_[c]) + values[c] + stored[c], 255u);
        pixel |= channels_[c]->field[s];
        // Halving drops an odd unit: an error of 7 passes 3 each way.
        uint8_t e = channels_[c]->error[s] / 2;
        left_[c] = e;
        stored[c] = e;
    }
    return pixel;
}

void convertRgbRows(const PixelFormatTables &tables, bool dither, const uint8_t *src, size_t srcStride,
                    uint32_t width, uint32_t height, uint8_t *dst, size_t dstStride)
{
    const int bpp = tables.bytesPerPixel();
    if (!dither) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t *s = src + y * srcStride;
            uint8_t *d = dst + y * dstStride;
            for (uint32_t x = 0; x < width; ++x, s += 3, d += bpp) storePixel(d, tables.pixel(s[0], s[1], s[2]), bpp);
        }
        return;
    }
    // One diffuser serves all rows, as its stored errors link each row to the next.
    ErrorDiffuser diffuser(tables, int(width), 3);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + y * srcStride;
        uint8_t *d = dst + y * dstStride;
        diffuser.beginRow();
        for (uint32_t x = 0; x < width; ++x, s += 3, d += bpp)
            storePixel(d, diffuser.convert(int(x), s[0], s[1], s[2]), bpp);
    }
}

} // namespace vantrel
