// PNG and JPEG decoding, with images encoded here by libpng and libjpeg.
#include "image_loaders.h"
#include "page_image.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace vantrel {
namespace {

using Bytes = std::vector<uint8_t>;

// What encodePng writes. Each row holds width times channels samples, and a sample must fit in
// bitDepth bits because the packing does not mask it. An empty palette or trns leaves that chunk
// out.
struct PngSpec {
    uint32_t width = 0, height = 0;
    int colorType = PNG_COLOR_TYPE_PALETTE;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette = {};
    Bytes trns = {};
    std::vector<std::vector<uint16_t>> rows = {}; // one sample per pixel (or per channel for colour types)
};

void appendBytes(png_structp png, png_bytep data, size_t size)
{
    // The pointer handed to png_set_write_fn in encodePng, so the bytes pile up in its local
    // vector.
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Memory needs no flushing, but passing null would make libpng use its own flush, which treats the
// io pointer as a FILE.
void flush(png_structp) {}

// Rows are packed here by hand, so every bit depth is written exactly.
Bytes encodePng(const PngSpec &s)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, flush);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trns.empty()) {
        // libpng reads this colour for grey and RGB images only; for a palette image the alpha
        // bytes of trns are what gets written.
        png_color_16 grey = {};
        png_set_tRNS(png, info, s.trns.data(), int(s.trns.size()), &grey);
    }
    // Writes the chunks ahead of the image data, so everything set on info has to be in place by
    // now.
    png_write_info(png, info);
    int channels = png_get_channels(png, info);
    std::vector<Bytes> packed;
    for (const auto &row : s.rows) {
        // Rounds the row up to whole bytes: 13 one-bit pixels take (13 + 7) / 8 = 2. The bytes
        // start at zero because the smaller samples are ORed in.
        Bytes bytes((s.width * channels * s.bitDepth + 7) / 8, 0);
        for (size_t i = 0; i < row.size(); ++i) {
            size_t bit = i * s.bitDepth;
            if (s.bitDepth == 16) {
                // PNG stores 16-bit samples high byte first.
                bytes[i * 2] = uint8_t(row[i] >> 8);
                bytes[i * 2 + 1] = uint8_t(row[i]);
            } else {
                // The leftmost pixel sits in the highest bits. At depth 2, sample 1 starts at bit
                // 2 and is shifted left by 8 - 2 - 2 = 4; at depth 8 the shift is 0.
                bytes[bit / 8] |= uint8_t(row[i] << (8 - s.bitDepth - bit % 8));
            }
        }
        packed.push_back(bytes);
    }
    std::vector<png_bytep> pointers;
    for (auto &r : packed) pointers.push_back(r.data());
    // Takes the full set of rows and runs the Adam7 passes itself, so interlaced and plain images
    // need the same call.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Builds a test image whose palette entries all differ and whose pixels depend on both x and y, so
// swapped rows or columns show up. Pixel (1,1) is 3 + 5 = 8 at depth 8, and 8 % 4 = 0 at depth 2;
// the remainder keeps each index inside the palette and the bit depth.
PngSpec paletteImage(uint32_t width, uint32_t height, int bitDepth = 8)
{
    PngSpec s{width, height};
    s.bitDepth = bitDepth;
    int colours = 1 << std::min(bitDepth, 8);
    for (int i = 0; i < colours && i < 256; ++i)
        s.palette.push_back(png_color{uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3)});
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint16_t> row;
        for (uint32_t x = 0; x < width; ++x) row.push_back(uint16_t((x * 3 + y * 5) % colours));
        s.rows.push_back(row);
    }
    return s;
}

// Compares through the stride, so row padding is ignored. A failed ASSERT here returns from this
// helper only; the calling test carries on.
void expectPixels(const IndexedImage &img, const PngSpec &s, int scale = 1)
{
    ASSERT_EQ(img.width, s.width);
    ASSERT_EQ(img.height, s.height);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x)
            ASSERT_EQ(img.pixels[y * img.stride + x], s.rows[y][x] * scale) << x << "," << y;
}

TEST(PngLoader, PaletteWithTransparencyChunk)
{
    PngSpec s = paletteImage(5, 3);
    // Three alphas for 256 colours: PNG lets the chunk be shorter than the palette.
    s.trns = {0, 128, 200};
    IndexedImage img;
    Bytes png = encodePng(s);
    ASSERT_TRUE(decodePng(png.data(), png.size(), img));
    // Five one-byte pixels, padded to a multiple of four.
    EXPECT_EQ(img.stride, 8u);
    EXPECT_EQ(img.paletteSize, 256u);
    EXPECT_TRUE(img.keyed);
    EXPECT_EQ(img.palette[0], 0x00FF0000u);
    // Palette words are red, green, blue, alpha from the top byte down. Entry 1 is (7, 254, 3)
    // with alpha 128, hence 07 FE 03 80.
    EXPECT_EQ(img.palette[1], 0x07FE0380u);
    EXPECT_EQ(img.palette[2], 0x0EFD06C8u);
    EXPECT_EQ(img.palette[3], 0x15FC09FFu) << "entries past the chunk are opaque";
    expectPixels(img, s);
}

TEST(PngLoader, PaletteWithoutTransparencyIsNotKeyed)
{
    PngSpec s = paletteImage(4, 4);
    s.palette.resize(20);
    // Without this, pixel (3,3) would hold 9 + 15 = 24 and point past the 20 colours left.
    for (auto &row : s.rows)
        for (auto &v : row) v %= 20;
    IndexedImage img;
    Bytes png = encodePng(s);
    ASSERT_TRUE(decodePng(png.data(), png.size(), img));
    EXPECT_FALSE(img.keyed);
    EXPECT_EQ(img.paletteSize, 20u);
    // Entry 19 is (19 * 7, 255 - 19, 19 * 3) = (133, 236, 57), opaque as there is no transparency
    // chunk.
    EXPECT_EQ(img.palette[19], uint32_t(133) << 24 | 236u << 16 | 57u << 8 | 255u);
    // Slots past the file's colours read as zero.
    EXPECT_EQ(img.palette[20], 0u);
    expectPixels(img, s);
}

TEST(PngLoader, LowBitDepthsAreUnpacked)
{
    for (int depth : {1, 2, 4}) {
        // Thirteen pixels make 13, 26 or 52 bits, so at each depth the rows end inside a byte.
        PngSpec s = paletteImage(13, 5, depth);
        IndexedImage img;
        Bytes png = encodePng(s);
        ASSERT_TRUE(decodePng(png.data(), png.size(), img)) << depth;
        // One byte per pixel after unpacking, whatever the depth in the file: 13 rounds up to 16.
        EXPECT_EQ(img.stride, 16u);
        EXPECT_EQ(img.paletteSize, 1u << depth);
        expectPixels(img, s);
    }
}

TEST(PngLoader, InterlacedGivesTheSamePixels)
{
    // Neither side is a multiple of 8, so the Adam7 pattern is cut off at the right and bottom
    // edges.
    PngSpec s = paletteImage(37, 19);
    s.interlaced = true;
    IndexedImage img;
    Bytes png = encodePng(s);
    ASSERT_TRUE(decodePng(png.data(), png.size(), img));
    expectPixels(img, s);
}

TEST(PngLoader, GreyImages)
{
    struct Case {
        int depth;
        uint16_t sample;
        // Low depths keep their raw value instead of being stretched to 0..255: a 1-bit 1 stays 1
        // and a 4-bit 15 stays 15. Sixteen-bit samples keep the high byte, 0x1234 giving 0x12.
        uint8_t want;
    } cases[] = {{8, 77, 77}, {1, 1, 1}, {2, 2, 2}, {2, 3, 3}, {4, 5, 5}, {4, 15, 15}, {16, 0x1234, 0x12}};
    for (const Case &c : cases) {
        PngSpec s{3, 2, PNG_COLOR_TYPE_GRAY, c.depth};
        // The second row is the first one's opposite, so a wrong row offset or bit order changes a
        // checked pixel.
        s.rows = {{c.sample, 0, c.sample}, {0, c.sample, 0}};
        s.trns = {}; // a grey tRNS would not make the image keyed either
        IndexedImage img;
        Bytes png = encodePng(s);
        ASSERT_TRUE(decodePng(png.data(), png.size(), img)) << c.depth;
        EXPECT_FALSE(img.keyed);
        // Grey images get a full 256-entry ramp even at depth 1, where the samples reach only 1.
        EXPECT_EQ(img.paletteSize, 256u);
        EXPECT_EQ(img.palette[200], 0xC8C8C800u) << "grey entries have alpha 0";
        EXPECT_EQ(img.pixels[0], c.want) << c.depth;
        EXPECT_EQ(img.pixels[1], 0) << c.depth;
        EXPECT_EQ(img.pixels[img.stride + 1], c.want) << c.depth;
    }
}

TEST(PngLoader, OtherColourTypesAreRefused)
{
    for (int type : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY_ALPHA}) {
        PngSpec s{2, 1, type, 8};
        int channels = type == PNG_COLOR_TYPE_RGB ? 3 : type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 2;
        // Two pixels' worth of samples; the packing loop counts samples, not pixels.
        s.rows = {std::vector<uint16_t>(2 * channels, 9)};
        IndexedImage img;
        Bytes png = encodePng(s);
        EXPECT_FALSE(decodePng(png.data(), png.size(), img)) << type;
    }
}

TEST(PngLoader, OversizedImagesAreRefusedBeforeDecoding)
{
    // One row at one bit per pixel keeps the file small while the width is one over the limit.
    PngSpec s{kMaxImageSide + 1, 1, PNG_COLOR_TYPE_GRAY, 1};
    s.rows = {std::vector<uint16_t>(kMaxImageSide + 1, 0)};
    IndexedImage img;
    Bytes png = encodePng(s);
    EXPECT_FALSE(decodePng(png.data(), png.size(), img));
    // The limit itself is allowed, so the refusal above comes from the one extra pixel.
    s.width = kMaxImageSide;
    s.rows[0].resize(kMaxImageSide);
    png = encodePng(s);
    EXPECT_TRUE(decodePng(png.data(), png.size(), img));
}

TEST(PngLoader, DamagedAndTruncatedFilesFail)
{
    Bytes png = encodePng(paletteImage(40, 30));
    IndexedImage img;
    ASSERT_TRUE(decodePng(png.data(), png.size(), img));
    // Tries each shorter length, from the empty file to one lacking just its final byte.
    for (size_t n = 0; n < png.size(); ++n) EXPECT_FALSE(decodePng(png.data(), n, img)) << "truncated at " << n;
    // Flipping any byte after the signature breaks a chunk's CRC or length.
    // The CRC of the closing IEND (the last four bytes) guards no data, and
    // libpng 1.6.48 no longer reads it: past that point the image is whole.
    for (size_t i = 8; i < png.size() - 4; i += 3) {
        Bytes bad = png;
        // XOR with a nonzero value is sure to change the byte, so no round tests an intact file.
        bad[i] ^= 0x5A;
        EXPECT_FALSE(decodePng(bad.data(), bad.size(), img)) << "byte " << i << " of " << png.size();
    }
    const char text[] = "not a png at all";
    // The 17 bytes, counting the terminator, are more than the eight of a PNG signature, so
    // shortness alone cannot explain the refusal.
    EXPECT_FALSE(decodePng(reinterpret_cast<const uint8_t *>(text), sizeof text, img));
    EXPECT_FALSE(decodePng(nullptr, 0, img));
}

// A chunk of a PNG: where it starts (its length field) and its whole size.
struct Chunk {
    // The size counts the length, type and CRC fields as well as the data, which makes it 12 more
    // than the length stored in the file.
    size_t at, size;
};

// Walks the chunks from just behind the 8-byte signature. A 13-byte IHDR at 8 puts the next chunk
// at 8 + 13 + 12 = 33. A size of 0 means not found, as a real chunk has at least 12 bytes.
Chunk findChunk(const Bytes &png, const char *type)
{
    for (size_t at = 8; at + 12 <= png.size();) {
        // Chunk lengths are big-endian and cover the data alone.
        const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
        if (memcmp(&png[at + 4], type, 4) == 0) return {at, length + 12};
        at += length + 12;
    }
    return {0, 0};
}

Bytes moveChunk(Bytes png, const char *type, const char *before)
{
    // Both chunk types must exist: a missing type leaves the file unchanged, and a missing target
    // puts the chunk in front of the signature.
    const Chunk c = findChunk(png, type);
    Bytes chunk(png.begin() + long(c.at), png.begin() + long(c.at + c.size));
    png.erase(png.begin() + long(c.at), png.begin() + long(c.at + c.size));
    // The target is looked up after the erase, since removing the chunk shifts whatever followed
    // it. The moved chunk brings its CRC along and stays valid; only its place is wrong.
    png.insert(png.begin() + long(findChunk(png, before).at), chunk.begin(), chunk.end());
    return png;
}

// A palette image whose transparency libpng would throw away, leaving it
// opaque, is damaged like any other.
TEST(PngLoader, DiscardedTransparencyIsRefused)
{
    PngSpec s = paletteImage(8, 4, 2);
    s.trns = {0, 128};
    const Bytes good = encodePng(s);
    IndexedImage img;
    // The unchanged file has to load as keyed first, or the refusals below would prove nothing.
    ASSERT_TRUE(decodePng(good.data(), good.size(), img));
    ASSERT_TRUE(img.keyed);
    ASSERT_NE(findChunk(good, "tRNS").size, 0u);
    struct Case {
        const char *what;
        Bytes (*change)(Bytes);
    } cases[] = {
        {"bad checksum", [](Bytes b) {
             const Chunk c = findChunk(b, "tRNS");
             // Hits the last byte of the CRC, leaving the alphas themselves intact.
             b[c.at + c.size - 1] ^= 0x55;
             return b;
         }},
        {"after the image data", [](Bytes b) { return moveChunk(b, "tRNS", "IEND"); }},
        {"before the palette", [](Bytes b) { return moveChunk(b, "tRNS", "PLTE"); }},
        {"more entries than colours", [](Bytes b) {
             const Chunk c = findChunk(b, "tRNS");
             // Six alphas for a palette of four colours, under a matching length field.
             Bytes chunk = {0, 0, 0, 6, 't', 'R', 'N', 'S', 0, 128, 1, 2, 3, 4};
             // A PNG CRC covers type and data but not the length: 4 + 6 = 10 bytes. With a correct
             // checksum, the entry count is the one thing wrong.
             const uLong crc = crc32(0, &chunk[4], 10);
             for (int k = 3; k >= 0; --k) chunk.push_back(uint8_t(crc >> (8 * k)));
             b.erase(b.begin() + long(c.at), b.begin() + long(c.at + c.size));
             b.insert(b.begin() + long(c.at), chunk.begin(), chunk.end());
             return b;
         }},
    };
    for (const Case &c : cases) {
        const Bytes bad = c.change(good);
        ASSERT_NE(bad, good) << c.what;
        std::string why;
        EXPECT_FALSE(decodePng(bad.data(), bad.size(), img, &why)) << c.what;
        // The reason must name the chunk, so a refusal on some other ground does not pass.
        EXPECT_NE(why.find("tRNS"), std::string::npos) << c.what << ": " << why;
    }
}

// ---- JPEG ----

struct JpegSpec {
    uint32_t width = 0, height = 0;
    // Has to agree with components: 3 for RGB, 1 for greyscale, 4 for CMYK.
    J_COLOR_SPACE space = JCS_RGB;
    int components = 3;
    Bytes pixels = {}; // width x components per row, no padding
    bool progressive = false;
    bool arithmetic = false;
};

Bytes encodeJpeg(const JpegSpec &s)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg needs the error manager before the create call, which can already report errors.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one and grows it as needed; it belongs to the caller,
    // hence the free below.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = s.width;
    c.image_height = s.height;
    c.input_components = s.components;
    c.in_color_space = s.space;
    // Reads the input colour space set above and resets the coding options, so quality,
    // progression and arithmetic coding have to come after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    if (s.progressive) jpeg_simple_progression(&c);
    c.arith_code = s.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // The libjpeg signature is not const, but compression only reads the row.
        JSAMPROW row = const_cast<uint8_t *>(&s.pixels[size_t(c.next_scanline) * s.width * s.components]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The final pointer and size are set by jpeg_finish_compress, so the copy cannot be made
    // earlier.
    Bytes out(mem, mem + size);
    free(mem);
    return out;
}

JpegSpec flatRgb(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    JpegSpec s{width, height};
    for (uint32_t i = 0; i < width * height; ++i) s.pixels.insert(s.pixels.end(), {r, g, b});
    return s;
}

TEST(JpegLoader, FlatColourDecodesToRgbRows)
{
    // Nine rows reach into a second row of 8x8 blocks.
    Bytes jpg = encodeJpeg(flatRgb(5, 9, 200, 100, 50));
    RgbImage img;
    ASSERT_TRUE(decodeJpeg(jpg.data(), jpg.size(), img));
    EXPECT_EQ(img.width, 5u);
    EXPECT_EQ(img.height, 9u);
    // Five pixels of three bytes are 15, padded to 16.
    EXPECT_EQ(img.stride, 16u);
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < 5; ++x) {
            const uint8_t *p = &img.pixels[y * img.stride + x * 3];
            // Even at quality 100 the trip through YCbCr rounds, so values may be slightly off.
            EXPECT_NEAR(p[0], 200, 2);
            EXPECT_NEAR(p[1], 100, 2);
            EXPECT_NEAR(p[2], 50, 2);
        }
}

TEST(JpegLoader, GreyBecomesRgb)
{
    JpegSpec s{8, 8, JCS_GRAYSCALE, 1, Bytes(64, 90)};
    Bytes jpg = encodeJpeg(s);
    RgbImage img;
    ASSERT_TRUE(decodeJpeg(jpg.data(), jpg.size(), img));
    // An exact match is fair here: flat grey needs no colour conversion, and at quality 100 the
    // quantiser steps are 1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(img.pixels[i], 90);
}

TEST(JpegLoader, CmykIsRefused)
{
    JpegSpec s{8, 8, JCS_CMYK, 4, Bytes(256, 30)};
    Bytes jpg = encodeJpeg(s);
    RgbImage img;
    EXPECT_FALSE(decodeJpeg(jpg.data(), jpg.size(), img));
}

TEST(JpegLoader, DamagedAndTruncatedFilesFail)
{
    JpegSpec s = flatRgb(24, 16, 10, 20, 30);
    // Replaces the flat colour with a busy pattern so that the scan has plenty of bytes to cut and
    // damage.
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = uint8_t(i * 37);
    Bytes jpg = encodeJpeg(s);
    RgbImage img;
    ASSERT_TRUE(decodeJpeg(jpg.data(), jpg.size(), img));
    // Cut anywhere before the end-of-image marker: refused, never a crash.
    for (size_t n = 0; n + 2 < jpg.size(); n += 7) EXPECT_FALSE(decodeJpeg(jpg.data(), n, img)) << n;
    // Damage inside the headers and the scan must not crash; a frame header
    // whose size fields are zeroed is refused.
    for (size_t i = 2; i < jpg.size(); i += 5) {
        Bytes bad = jpg;
        bad[i] = uint8_t(~bad[i]);
        // The result is ignored on purpose: a flipped byte inside the scan may still decode to
        // some picture.
        decodeJpeg(bad.data(), bad.size(), img);
    }
    Bytes zeroSize = jpg;
    for (size_t i = 0; i + 8 < zeroSize.size(); ++i)
        if (zeroSize[i] == 0xFF && zeroSize[i + 1] == 0xC0) {
            // After the two marker bytes come a two-byte length and one of precision, so height
            // and width fill offsets 5 to 8.
            zeroSize[i + 5] = zeroSize[i + 6] = zeroSize[i + 7] = zeroSize[i + 8] = 0;
            break;
        }
    EXPECT_FALSE(decodeJpeg(zeroSize.data(), zeroSize.size(), img));
    // Opens with a genuine start-of-image marker, so a look at the first two bytes would not be
    // enough to refuse it.
    const char text[] = "\xFF\xD8 not really";
    EXPECT_FALSE(decodeJpeg(reinterpret_cast<const uint8_t *>(text), sizeof text, img));
    EXPECT_FALSE(decodeJpeg(nullptr, 0, img));
}

JpegSpec noisyRgb(uint32_t width, uint32_t height, bool progressive, bool arithmetic = false)
{
    JpegSpec s = flatRgb(width, height, 0, 0, 0);
    // i * 37 alone repeats every 256 bytes; the slow i / 97 term breaks that up.
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = uint8_t(i * 37 + i / 97);
    s.progressive = progressive;
    s.arithmetic = arithmetic;
    return s;
}

// Offset of the last start-of-scan marker.
size_t lastScan(const Bytes &jpg)
{
    size_t at = 0;
    // Inside coded data a 0xFF byte is followed by a stuffed zero or a restart marker, so scan
    // contents cannot pass for this marker. Gives 0 if there is none.
    for (size_t i = 0; i + 1 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA) at = i;
    return at;
}

// libjpeg warns about these and still decodes every pixel.
TEST(JpegLoader, UndamagedFilesWithWarningsLoad)
{
    struct Case {
        const char *what;
        bool progressive;
        Bytes (*change)(Bytes);
    } cases[] = {
        {"JFIF version 2.01", false,
         [](Bytes b) {
             // Comparing five bytes takes in the terminator after JFIF; the major and minor
             // version bytes follow it.
             for (size_t i = 0; i + 6 < b.size(); ++i)
                 if (memcmp(&b[i], "JFIF", 5) == 0) b[i + 5] = 2, b[i + 6] = 1;
             return b;
         }},
        {"no end marker", false, [](Bytes b) { return Bytes(b.begin(), b.end() - 2); }},
        {"progressive, no end marker", true, [](Bytes b) { return Bytes(b.begin(), b.end() - 2); }},
    };
    for (const Case &c : cases) {
        Bytes jpg = encodeJpeg(noisyRgb(40, 24, c.progressive));
        RgbImage whole, changed;
        ASSERT_TRUE(decodeJpeg(jpg.data(), jpg.size(), whole)) << c.what;
        Bytes other = c.change(jpg);
        ASSERT_NE(other, jpg) << c.what;
        ASSERT_TRUE(decodeJpeg(other.data(), other.size(), changed)) << c.what;
        // Whole buffers are compared, so a warning must not cost even one pixel.
        EXPECT_EQ(changed.pixels, whole.pixels) << c.what;
    }
}

TEST(JpegLoader, CutFilesAreRefused)
{
    struct Case {
        const char *what;
        bool progressive;
        // Gives the number of bytes to keep. The end marker is the last two, so size - 3 loses a
        // single byte of the scan.
        size_t (*cut)(const Bytes &);
        bool arithmetic = false;
    } cases[] = {
        {"inside the only scan", false, [](const Bytes &b) { return b.size() - 8; }},
        {"one byte of the scan missing", false, [](const Bytes &b) { return b.size() - 3; }},
        {"progressive, before the last scan", true, lastScan},
        {"progressive, inside the last scan", true, [](const Bytes &b) { return lastScan(b) + 20; }},
        // The arithmetic decoder fills a cut scan with zeros without a warning.
        {"arithmetic, inside the only scan", false, [](const Bytes &b) { return b.size() - 40; }, true},
        {"arithmetic, half the scan", false, [](const Bytes &b) { return (lastScan(b) + b.size()) / 2; }, true},
    };
    for (const Case &c : cases) {
        Bytes jpg = encodeJpeg(noisyRgb(40, 24, c.progressive, c.arithmetic));
        RgbImage img;
        ASSERT_TRUE(decodeJpeg(jpg.data(), jpg.size(), img)) << c.what;
        const size_t n = c.cut(jpg);
        // Guards the cut itself: had lastScan found nothing, n would be 0 or 20 and the refusal
        // would say nothing about scans.
        ASSERT_GT(n, 100u) << c.what;
        EXPECT_FALSE(decodeJpeg(jpg.data(), n, img)) << c.what;
    }
}

// ---- pages loaded from image bytes ----

TEST(PageLoad, PngPageUnderTheColourKeyedDriver)
{
    PngSpec s = paletteImage(130, 10);
    // Colour 0 is opaque, colour 1 fully transparent, and the colours beyond the chunk are opaque.
    s.trns = {255, 0};
    Bytes png = encodePng(s);
    PixelFormatTables t = PixelFormatTables::fromMasks(16, 0xF800, 0x07E0, 0x001F);
    PageImage page;
    ASSERT_TRUE(page.loadPng(png.data(), png.size(), t, true));
    EXPECT_EQ(page.pageType, kPagePng8);
    EXPECT_EQ(page.width, 130u);
    EXPECT_EQ(page.stride, 132u);
    EXPECT_EQ(page.tiles.size(), 2u);
    EXPECT_EQ(page.tileColumns(), 2u);
    EXPECT_EQ(page.tileRows(), 1u);
    // Old 1 (alpha 0) became 0; old 0 moved up to 1, so old 2 and on keep their numbers.
    EXPECT_EQ(page.pixels[0], 1) << "old 0";
    EXPECT_EQ(page.pixels[1], 3) << "old 3";
    // The colour moves along with its number: old entry 0 was (0, 255, 0) with alpha 255.
    EXPECT_EQ(page.palette[1], 0x00FF00FFu);
}

TEST(PageLoad, JpegPageInTheDeviceFormat)
{
    Bytes jpg = encodeJpeg(flatRgb(3, 2, 255, 0, 255));
    PixelFormatTables t = PixelFormatTables::fromMasks(24, 0xFF0000, 0x00FF00, 0x0000FF);
    PageImage page;
    ASSERT_TRUE(page.loadJpeg(jpg.data(), jpg.size(), t, false));
    EXPECT_EQ(page.pageType, kPageJpg32);
    // Three pixels at three bytes are 9, padded to 12; two such rows make the 24 bytes below.
    EXPECT_EQ(page.stride, 12u);
    EXPECT_EQ(page.pixels.size(), 24u);
    // The last pixel of the second row, so a wrong stride or pixel size would miss it.
    uint32_t p = loadPixel(&page.pixels[page.stride + 6], 3);
    EXPECT_NEAR(double(p >> 16), 255, 2);
    EXPECT_NEAR(double((p >> 8) & 255), 0, 2);
    EXPECT_NEAR(double(p & 255), 255, 2);
    // Reuses the loaded page: a failed load must leave it empty, not holding the previous picture.
    EXPECT_FALSE(page.loadJpeg(jpg.data(), jpg.size() / 2, t, false));
    EXPECT_EQ(page.pageType, kPageTypeNone);
    EXPECT_TRUE(page.pixels.empty());
}

} // namespace
} // namespace vantrel
