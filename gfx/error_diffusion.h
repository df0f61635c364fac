// Error diffusion into a pixel format with narrow channels: half of each
// pixel's truncation error goes to its right neighbour, half to the pixel
// below, per channel. One instance covers one region (an image, a tile
// upload) and starts with all errors 0.
#pragma once

#include "pixel_format.h"

#include <cstdint>
#include <vector>

namespace vantrel {

class ErrorDiffuser {
public:
    // channels: 3 (red, green, blue) or 4 (with alpha).
    ErrorDiffuser(const PixelFormatTables &tables, int width, int channels);

    // Clears the error carried from the left; call before each row.
    void beginRow();
    // The pixel for the 8-bit channels at column x of the current row; the
    // alpha value is ignored with 3 channels.
    uint32_t convert(int x, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0);

private:
    const ChannelTable *channels_[4];
    int count_;
    uint8_t left_[4] = {};
    std::vector<uint8_t> below_; // width x channels errors stored by the row above
};

// Converts rows of 8-bit RGB triples into the tables' format, diffusing the
// error when dither is set, writing bytesPerPixel bytes per pixel.
void convertRgbRows(const PixelFormatTables &tables, bool dither, const uint8_t *src, size_t srcStride,
                    uint32_t width, uint32_t height, uint8_t *dst, size_t dstStride);

} // namespace vantrel
