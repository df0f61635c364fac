#include "pixel_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vantrel {
namespace {

PixelFormatTables rgb565() { return PixelFormatTables::fromMasks(16, 0xF800, 0x07E0, 0x001F); }

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; }

struct KeyCase {
    const char *what;
    std::vector<uint32_t> colours;
    uint32_t key;
};

TEST(ColorKey, OctantSearch)
{
    std::vector<uint32_t> corners; // one colour in each first-pass octant
    for (int o = 0; o < 8; ++o) corners.push_back(rgb(o & 4 ? 31 : 0, o & 2 ? 63 : 0, o & 1 ? 31 : 0));
    const KeyCase cases[] = {
        // Octant 0 is empty: every channel just below the middle.
        {"no colours", {}, rgb(15, 31, 15)},
        // Octant 0 taken, octant 1 (blue high) empty: blue at its top.
        {"black only", {rgb(0, 0, 0)}, rgb(15, 31, 31)},
        {"octants 0 to 2 taken", {rgb(0, 0, 0), rgb(0, 0, 31), rgb(0, 63, 0)}, rgb(15, 63, 31)},
        // Every octant holds one: narrow to octant 0 (the first of the
        // fewest), where only black is left, so octant 1 of the halves is free.
        {"all octants", corners, rgb(7, 15, 15)},
    };
    PixelFormatTables t = rgb565();
    for (const KeyCase &c : cases) EXPECT_EQ(findColorKey(t, c.colours.data(), c.colours.size()), c.key) << c.what;
}

TEST(ColorKey, KeyIsAbsentFromAPaletteOfScreenColours)
{
    PixelFormatTables t = rgb565();
    std::vector<uint32_t> colours;
    uint32_t seed = 12345;
    for (int i = 0; i < 255; ++i) {
        seed = seed * 1103515245u + 12345u;
        colours.push_back(t.pixel(uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)));
    }
    uint32_t key = findColorKey(t, colours.data(), colours.size());
    EXPECT_EQ(std::count(colours.begin(), colours.end(), key), 0);
    EXPECT_EQ(key & ~0xFFFFu, 0u);
}

TEST(ColorKey, EveryValueTakenGivesAllBitsSet)
{
    PixelFormatTables rgb333 = PixelFormatTables::fromMasks(16, 0x1C0, 0x038, 0x007);
    std::vector<uint32_t> all(512);
    for (uint32_t v = 0; v < all.size(); ++v) all[v] = v;
    EXPECT_EQ(findColorKey(rgb333, all.data(), all.size()), 0xFFFFFFFFu);
}

TEST(ColorKey, NarrowChannelsStayInTheirFields)
{
    // With every 5-6-5 value taken, the sixth pass finds red's lower half
    // empty (its range is one value wide); the answer must still be a 16-bit
    // pixel rather than bits spilled from red's "lo - 1".
    PixelFormatTables t = rgb565();
    std::vector<uint32_t> all(65536);
    for (uint32_t v = 0; v < all.size(); ++v) all[v] = v;
    EXPECT_EQ(findColorKey(t, all.data(), all.size()) & ~0xFFFFu, 0u);
}

TEST(ColorKey, UsesTheFormatsShiftsAndWidths)
{
    PixelFormatTables rgb888 = PixelFormatTables::fromMasks(32, 0xFF0000, 0x00FF00, 0x0000FF);
    EXPECT_EQ(findColorKey(rgb888, nullptr, 0), 0x7F7F7Fu);
    PixelFormatTables rgb555 = PixelFormatTables::fromMasks(16, 0x7C00, 0x03E0, 0x001F);
    const uint32_t black = 0;
    EXPECT_EQ(findColorKey(rgb555, &black, 1), 15u << 10 | 15u << 5 | 31u);
}

} // namespace
} // namespace vantrel
