// Decoding PNG and JPEG images from memory. Decoder errors never leave these
// functions: a damaged, truncated or unsupported image simply fails, and
// why, when given, receives a short reason that a content author can act on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// Larger images are refused before anything is allocated for them (see
// image_loaders.cpp for why these numbers).
constexpr uint32_t kMaxImageSide = 16384;
constexpr size_t kMaxImageBytes = size_t(256) << 20;

// An 8-bit image: one palette index per pixel.
struct IndexedImage {
    uint32_t width = 0, height = 0;
    uint32_t stride = 0;          // a multiple of 4
    std::vector<uint8_t> pixels;  // height rows of stride bytes
    uint32_t palette[256] = {};   // 0xRRGGBBAA
    unsigned paletteSize = 0;     // entries the image defines (256 for grey)
    bool keyed = false;           // the image has a transparency chunk
};

// Palette images of any bit depth, and grey images (1 to 16 bits; depths
// below 8 unpacked to one level per byte, 16 bits cut to the high byte),
// interlaced or not. Other colour types are refused.
bool decodePng(const uint8_t *data, size_t size, IndexedImage &out, std::string *why = nullptr);

// 8-bit RGB triples, rows padded to a multiple of 4 bytes.
struct RgbImage {
    uint32_t width = 0, height = 0;
    uint32_t stride = 0;
    std::vector<uint8_t> pixels;
};

// Colour and greyscale JPEGs. CMYK images, errors, truncated data and data
// the decoder had to make up (a damaged scan) are refused; harmless warnings
// (an unknown JFIF version, a missing end marker) are not.
bool decodeJpeg(const uint8_t *data, size_t size, RgbImage &out, std::string *why = nullptr);

} // namespace vantrel
