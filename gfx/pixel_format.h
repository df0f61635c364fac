// Conversion of 8-bit colour channels into a screen or texture pixel format
// with arbitrary channel masks (16, 24 or 32 bits per pixel).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

struct ChannelTable {
    int shift = 0;           // zero bits below the mask
    int width = 0;           // bits from the lowest to the highest set bit; 0 = absent
    uint32_t field[256] = {}; // F[v]: v reduced to the channel and put in place
    uint8_t error[256] = {};  // E[v]: what F loses of v
};

struct PixelFormatTables {
    int bitsPerPixel = 0;
    ChannelTable red, green, blue, alpha;
    bool dither = false;     // some colour channel (or alpha in a texture format) is below 8 bits

    // alphaMask 0 for a format without alpha; the dither flag looks at alpha
    // only when alphaCounts (texture formats).
    static PixelFormatTables fromMasks(int bitsPerPixel, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                       uint32_t alphaMask = 0, bool alphaCounts = false);

    int bytesPerPixel() const { return bitsPerPixel / 8; }
    uint32_t pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0) const
    {
        return red.field[r] | green.field[g] | blue.field[b] | alpha.field[a];
    }
    // A colour 0xRRGGBBAA in this format (alpha included when the format has it).
    uint32_t pixelOf(uint32_t rgba) const
    {
        return pixel(uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba));
    }
};

// The red, green and blue bytes of a 0xRRGGBBAA colour.
inline void splitRgb(uint32_t rgba, uint8_t out[3])
{
    out[0] = uint8_t(rgba >> 24), out[1] = uint8_t(rgba >> 16), out[2] = uint8_t(rgba >> 8);
}

// Writes the low bytesPerPixel bytes of value, little-endian.
inline void storePixel(uint8_t *p, uint32_t value, int bytesPerPixel)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    if (bytesPerPixel > 2) p[2] = uint8_t(value >> 16);
    if (bytesPerPixel > 3) p[3] = uint8_t(value >> 24);
}

inline uint32_t loadPixel(const uint8_t *p, int bytesPerPixel)
{
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    if (bytesPerPixel > 2) v |= uint32_t(p[2]) << 16;
    if (bytesPerPixel > 3) v |= uint32_t(p[3]) << 24;
    return v;
}

// A pixel value (in the format's red, green and blue fields) that none of the
// given colours has; all bits set when the search finds none.
uint32_t findColorKey(const PixelFormatTables &format, const uint32_t *colours, size_t count);

} // namespace vantrel
