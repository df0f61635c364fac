/*
 * Checks how channel masks become lookup tables for 8-bit colour values, and how finished pixels
 * are written to and read from bytes. Each row of kFormats pairs a set of masks with expected
 * results; the parameterised test builds the tables from it, compares chosen entries through
 * expectChannel, then runs all 256 values of each channel against the rule that the kept part plus
 * the error gives back the input. The remaining tests work a few 5-6-5 values and the byte order
 * by hand.
 */
#include "pixel_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace vantrel {
namespace {

// Shift is the lowest bit of the mask and width its number of bits, both 0 for a channel that is
// absent. Value 255 shows the largest loss, while 128 has only its top bit set and so survives any
// width from 1 up.
struct ChannelExpect {
    int shift, width;
    uint32_t field255, field128;
    uint8_t error255;
};

// The alphaCounts flag is an input to fromMasks, whereas dither is an expected result.
struct FormatCase {
    const char *name;
    int bits;
    uint32_t r, g, b, a;
    bool alphaCounts;
    ChannelExpect red, green, blue, alpha;
    bool dither;
};

// In 5-6-5, red 255 keeps its top 5 bits as 31 << 11 = 0xF800 and loses 7; green keeps 6 bits and
// loses 3. A 10-bit channel takes 255 * 4 = 1020, not the full 1023. Dithering is expected once a
// counted channel has fewer than 8 bits.
const FormatCase kFormats[] = {
    {"5-6-5", 16, 0xF800, 0x07E0, 0x001F, 0, false,
     {11, 5, 0xF800, 0x8000, 7}, {5, 6, 0x07E0, 0x0400, 3}, {0, 5, 0x001F, 0x0010, 7}, {0, 0, 0, 0, 0}, true},
    {"5-5-5", 16, 0x7C00, 0x03E0, 0x001F, 0, false,
     {10, 5, 0x7C00, 0x4000, 7}, {5, 5, 0x03E0, 0x0200, 7}, {0, 5, 0x001F, 0x0010, 7}, {0, 0, 0, 0, 0}, true},
    {"8-8-8 packed", 24, 0xFF0000, 0x00FF00, 0x0000FF, 0, false,
     {16, 8, 0xFF0000, 0x800000, 0}, {8, 8, 0xFF00, 0x8000, 0}, {0, 8, 0xFF, 0x80, 0}, {0, 0, 0, 0, 0}, false},
    {"X8R8G8B8", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0, false,
     {16, 8, 0xFF0000, 0x800000, 0}, {8, 8, 0xFF00, 0x8000, 0}, {0, 8, 0xFF, 0x80, 0}, {0, 0, 0, 0, 0}, false},
    {"4-4-4-4 texture", 16, 0x0F00, 0x00F0, 0x000F, 0xF000, true,
     {8, 4, 0x0F00, 0x0800, 15}, {4, 4, 0xF0, 0x80, 15}, {0, 4, 0xF, 0x8, 15}, {12, 4, 0xF000, 0x8000, 15}, true},
    {"8-8-8-8 texture", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000, true,
     {16, 8, 0xFF0000, 0x800000, 0}, {8, 8, 0xFF00, 0x8000, 0}, {0, 8, 0xFF, 0x80, 0},
     {24, 8, 0xFF000000, 0x80000000, 0}, false},
    // A 4-bit alpha dithers a texture format, but not a format whose alpha is not counted.
    {"8-8-8 with 4-bit alpha, counted", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xF0000000, true,
     {16, 8, 0xFF0000, 0x800000, 0}, {8, 8, 0xFF00, 0x8000, 0}, {0, 8, 0xFF, 0x80, 0},
     {28, 4, 0xF0000000, 0x80000000, 15}, true},
    {"8-8-8 with 4-bit alpha, not counted", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xF0000000, false,
     {16, 8, 0xFF0000, 0x800000, 0}, {8, 8, 0xFF00, 0x8000, 0}, {0, 8, 0xFF, 0x80, 0},
     {28, 4, 0xF0000000, 0x80000000, 15}, false},
    // Wider than 8 bits: v scaled up, no bit replication, nothing lost.
    {"2-10-10-10", 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, true,
     {20, 10, 1020u << 20, 512u << 20, 0}, {10, 10, 1020u << 10, 512u << 10, 0}, {0, 10, 1020, 512, 0},
     {30, 2, 0xC0000000, 0x80000000, 63}, true},
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class PixelFormatTablesTest : public ::testing::TestWithParam<FormatCase> {};

void expectChannel(const char *what, const ChannelTable &c, const ChannelExpect &e)
{
    // The same checks run for four channels, so the trace is what tells a reader which one failed.
    SCOPED_TRACE(what);
    EXPECT_EQ(c.shift, e.shift);
    EXPECT_EQ(c.width, e.width);
    EXPECT_EQ(c.field[255], e.field255);
    EXPECT_EQ(c.field[128], e.field128);
    EXPECT_EQ(c.field[0], 0u);
    EXPECT_EQ(c.error[255], e.error255);
}

TEST_P(PixelFormatTablesTest, FieldsErrorsAndDither)
{
    const FormatCase &f = GetParam();
    PixelFormatTables t = PixelFormatTables::fromMasks(f.bits, f.r, f.g, f.b, f.a, f.alphaCounts);
    EXPECT_EQ(t.bitsPerPixel, f.bits);
    expectChannel("red", t.red, f.red);
    expectChannel("green", t.green, f.green);
    expectChannel("blue", t.blue, f.blue);
    expectChannel("alpha", t.alpha, f.alpha);
    EXPECT_EQ(t.dither, f.dither);
    // F never leaves its mask, and what E says is lost is exactly what F dropped.
    const uint32_t masks[4] = {f.r, f.g, f.b, f.a};
    // Must list the channels in the same order as masks, because the loop pairs them by index.
    const ChannelTable *channels[4] = {&t.red, &t.green, &t.blue, &t.alpha};
    for (int c = 0; c < 4; ++c) {
        const ChannelTable &ch = *channels[c];
        for (uint32_t v = 0; v < 256; ++v) {
            // A stray bit outside the mask would spill into a neighbouring channel when pixel
            // values are combined.
            ASSERT_EQ(ch.field[v] & ~masks[c], 0u) << "channel " << c << " v " << v;
            // Only widths 1 to 7 drop low bits. An absent channel also reports error 0, since
            // there is nothing to carry on to the next pixel.
            if (ch.width > 0 && ch.width < 8) {
                // Moves the field back to the 8-bit scale. For 5-bit red and v = 0x84: 0x8000 >>
                // 11 = 16, 16 << 3 = 128, and error 4 brings it back to 132.
                uint32_t kept = (ch.field[v] >> ch.shift) << (8 - ch.width);
                ASSERT_EQ(kept + ch.error[v], v) << "channel " << c << " v " << v;
            } else {
                ASSERT_EQ(ch.error[v], 0) << "channel " << c << " v " << v;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelFormatTablesTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase> &info) {
                             // gtest accepts only letters, digits and underscores in test names,
                             // so "5-6-5" becomes "5_6_5". Names must still differ after this
                             // replacement.
                             std::string n;
                             // The cast to unsigned char matters because isalnum is undefined for
                             // negative values other than EOF.
                             for (const char *p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(PixelFormatTables, SpotValues565)
{
    PixelFormatTables t = PixelFormatTables::fromMasks(16, 0xF800, 0x07E0, 0x001F);
    EXPECT_EQ(t.red.field[0x84], 0x8000u);
    EXPECT_EQ(t.red.error[0x84], 4);
    // 0x86 is 134: the top 6 bits are 33, placed at 33 << 5 = 0x0420, and the low 2 bits leave 2.
    EXPECT_EQ(t.green.field[0x86], 0x0420u);
    EXPECT_EQ(t.green.error[0x86], 2);
    EXPECT_EQ(t.pixel(255, 0, 255), 0xF81Fu);
    // The argument has green and alpha at full. Only the green field may remain, as this format
    // has no bits for alpha.
    EXPECT_EQ(t.pixelOf(0x00FF00FF), 0x07E0u) << "alpha is dropped without an alpha channel";
}

TEST(PixelFormatTables, PixelStoreAndLoad)
{
    // The filler in the fourth byte reveals a store that writes 4 bytes for a 3-byte pixel, which
    // would damage the next pixel in a row.
    uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    storePixel(bytes, 0x00123456, 3);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0xAA) << "a 3-byte pixel leaves the next byte alone";
    EXPECT_EQ(loadPixel(bytes, 3), 0x123456u);
    // A 2-byte load takes the two lowest bytes, 0x56 and 0x34, and leaves the third out.
    EXPECT_EQ(loadPixel(bytes, 2), 0x3456u);
}

} // namespace
} // namespace vantrel
