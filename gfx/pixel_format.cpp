/*
 * Turns channel masks into lookup tables giving each 8-bit value its bits inside a pixel and its
 * rounding loss, so later conversion needs only table reads.
 */
#include "pixel_format.h"

#include <bit>

namespace vantrel {

namespace {

ChannelTable channelFromMask(uint32_t mask)
{
    ChannelTable c;
    // An absent channel keeps zeroed tables, so it adds nothing to a pixel.
    if (!mask) return c;
    c.shift = std::countr_zero(mask);
    c.width = 32 - std::countl_zero(mask) - c.shift;
    for (uint32_t v = 0; v < 256; ++v) {
        // 64 bits: a mask wider than 24 bits would overflow the shift.
        c.field[v] = uint32_t(((uint64_t(v) << c.width) / 256) << c.shift);
        // For mask 0xF800, shift is 11 and width 5: v = 255 gives field 31 << 11 and error 255 -
        // 248 = 7.
        c.error[v] = c.width >= 8 ? 0 : uint8_t(v - (((v << c.width) & ~0xFFu) >> c.width));
    }
    return c;
}

} // namespace

PixelFormatTables PixelFormatTables::fromMasks(int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                                               uint32_t blueMask, uint32_t alphaMask, bool alphaCounts)
{
    PixelFormatTables t;
    t.bitsPerPixel = bitsPerPixel;
    t.red = channelFromMask(redMask);
    t.green = channelFromMask(greenMask);
    t.blue = channelFromMask(blueMask);
    t.alpha = channelFromMask(alphaMask);
    t.dither = t.red.width < 8 || t.green.width < 8 || t.blue.width < 8 ||
               (alphaCounts && alphaMask && t.alpha.width < 8);
    return t;
}

} // namespace vantrel
