/*
 * Checks the conversion of 8-bit channels to narrower pixels with the rounding error passed on to
 * the right and lower neighbours. A diffuser keeps the error between calls, so beginRow must come
 * before each row and the pixels must follow from left to right. The expected levels are small
 * enough to work out by hand, and the row converter is compared with a diffuser driven directly.
 */
#include "error_diffusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vantrel {
namespace {

PixelFormatTables rgb565() { return PixelFormatTables::fromMasks(16, 0xF800, 0x07E0, 0x001F); }

// Red levels (5 bits) of a grey area diffused over the 5-6-5 format, row by row.
std::vector<std::vector<uint32_t>> redLevels(uint8_t value, int width, int height)
{
    PixelFormatTables t = rgb565();
    ErrorDiffuser d(t, width, 3);
    std::vector<std::vector<uint32_t>> out;
    for (int y = 0; y < height; ++y) {
        d.beginRow();
        std::vector<uint32_t> row;
        for (int x = 0; x < width; ++x) row.push_back(d.convert(x, value, value, value) >> 11);
        out.push_back(row);
    }
    return out;
}

TEST(ErrorDiffusion, HalfTheErrorGoesRightAndHalfDown)
{
    // Worked by hand from the tables: 100 keeps 4 of 8 in red, so a half
    // error of 2 reaches each neighbour and sums reach 104 = level 13.
    const std::vector<std::vector<uint32_t>> want = {
        {12, 12, 12, 12, 12, 12},
        {12, 13, 13, 12, 13, 13},
        {12, 13, 12, 13, 12, 12},
        {12, 12, 13, 12, 13, 12},
    };
    // Second row: 100 + 2 from above is 102, level 12 with 6 left over, so 3 goes right. The next
    // sum is 100 + 3 + 3 = 106, level 13.
    EXPECT_EQ(redLevels(100, 6, 4), want);
}

TEST(ErrorDiffusion, LeftErrorStartsAtZeroOnEachRow)
{
    // The first row ends on 7, which keeps a half error of 3. The next row must begin with 7 + 3
    // from above = 10 only; adding the leftover from the row's end as well would turn its third
    // level from 0 into 1.
    const std::vector<std::vector<uint32_t>> want = {{0, 1, 1, 0}, {1, 1, 0, 1}, {1, 0, 1, 1}};
    EXPECT_EQ(redLevels(7, 4, 3), want);
}

TEST(ErrorDiffusion, SumsAreCappedAt255)
{
    // 255 is level 31 with 7 left over, so the next sum would be 258, or level 32, which does not
    // fit in 5 bits.
    for (const auto &row : redLevels(255, 3, 3))
        for (uint32_t level : row) EXPECT_EQ(level, 31u);
}

TEST(ErrorDiffusion, ExactChannelsPassThrough)
{
    PixelFormatTables t = rgb565();
    ErrorDiffuser d(t, 4, 3);
    for (int y = 0; y < 3; ++y) {
        d.beginRow();
        // Green 100 fits 6 bits exactly (E = 0), so it never changes.
        for (int x = 0; x < 4; ++x) EXPECT_EQ((d.convert(x, 0, 100, 0) >> 5) & 63, 25u);
    }
}

TEST(ErrorDiffusion, AlphaDiffusesWithFourChannels)
{
    PixelFormatTables t = PixelFormatTables::fromMasks(16, 0x0F00, 0x00F0, 0x000F, 0xF000, true);
    ErrorDiffuser four(t, 8, 4), three(t, 8, 3);
    std::vector<uint32_t> alphas;
    for (int y = 0; y < 2; ++y) {
        four.beginRow();
        three.beginRow();
        for (int x = 0; x < 8; ++x) {
            alphas.push_back(four.convert(x, 0, 0, 0, 200) >> 12);
            EXPECT_EQ(three.convert(x, 0, 0, 0, 200) >> 12, 0u) << "three channels leave alpha out";
        }
    }
    // 200 lies between levels 12 (192) and 13 (208): both appear.
    EXPECT_NE(std::find(alphas.begin(), alphas.end(), 12u), alphas.end());
    EXPECT_NE(std::find(alphas.begin(), alphas.end(), 13u), alphas.end());
}

TEST(ErrorDiffusion, ConvertRowsWithAndWithoutDither)
{
    PixelFormatTables t = rgb565();
    // Five pixels take 15 source and 10 target bytes, so both strides leave padding at the end of
    // a row.
    const uint32_t width = 5, height = 3, srcStride = 16, dstStride = 12;
    std::vector<uint8_t> src(srcStride * height, 100), plain(dstStride * height, 0xEE), dithered = plain;
    convertRgbRows(t, false, src.data(), srcStride, width, height, plain.data(), dstStride);
    convertRgbRows(t, true, src.data(), srcStride, width, height, dithered.data(), dstStride);
    ErrorDiffuser reference(t, int(width), 3);
    for (uint32_t y = 0; y < height; ++y) {
        reference.beginRow();
        for (uint32_t x = 0; x < width; ++x) {
            EXPECT_EQ(loadPixel(&plain[y * dstStride + x * 2], 2), t.pixel(100, 100, 100));
            EXPECT_EQ(loadPixel(&dithered[y * dstStride + x * 2], 2), reference.convert(int(x), 100, 100, 100));
        }
        EXPECT_EQ(plain[y * dstStride + 10], 0xEE) << "row padding untouched";
    }
    // Guards against a dither flag that does nothing, which the flat grey would otherwise hide.
    EXPECT_NE(plain, dithered);
}

TEST(ErrorDiffusion, ThirtyTwoBitsIsExact)
{
    PixelFormatTables t = PixelFormatTables::fromMasks(32, 0xFF0000, 0x00FF00, 0x0000FF);
    std::vector<uint8_t> src = {100, 100, 100, 1, 2, 3, 255, 0, 128};
    std::vector<uint8_t> dst(12);
    // With 8 bits for each channel there is no error to pass on, so dithering changes nothing.
    // Source bytes come as red, green, blue.
    convertRgbRows(t, true, src.data(), 9, 3, 1, dst.data(), 12);
    EXPECT_EQ(loadPixel(&dst[0], 4), 0x646464u);
    EXPECT_EQ(loadPixel(&dst[4], 4), 0x010203u);
    EXPECT_EQ(loadPixel(&dst[8], 4), 0xFF0080u);
}

} // namespace
} // namespace vantrel
