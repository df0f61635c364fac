// Font resources read in place: glyph placement in the 24.8 pen, the width
// rule for empty glyphs, bounds, pen positions and refused resources.
#include "font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

void put16(std::vector<uint8_t> &b, size_t at, int v)
{
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}

// A font of codes first..last with every record empty and the given default advance.
struct FontBytes {
    std::vector<uint8_t> bytes;
    FontBytes(uint8_t first, uint8_t last, int defaultX, int defaultY = 0)
        : bytes(16 + 14 * size_t(last - first + 1), 0)
    {
        bytes[8] = first, bytes[9] = last;
        put16(bytes, 10, defaultX);
        put16(bytes, 12, defaultY);
    }
    FontBytes &glyph(uint8_t code, uint8_t w, uint8_t h, int offX, int offY, int advX, int advY, int srcX, int srcY)
    {
        const size_t at = 16 + 14 * size_t(code - bytes[8]);
        bytes[at] = w, bytes[at + 1] = h;
        put16(bytes, at + 2, offX);
        put16(bytes, at + 4, offY);
        put16(bytes, at + 6, advX);
        put16(bytes, at + 8, advY);
        put16(bytes, at + 10, srcX);
        put16(bytes, at + 12, srcY);
        return *this;
    }
    FontView view() const { return FontView(bytes.data(), bytes.size()); }
};

// 'a' and 'b' are 6 x 9 glyphs sitting on the baseline, advancing 7 pixels.
FontBytes asciiFont()
{
    FontBytes f(32, 126, 2048);
    f.glyph('a', 6, 9, 0, 0, 7 * 256, 0, 10, 20);
    f.glyph('b', 6, 9, 256, 0, 7 * 256, 0, 16, 20);
    return f;
}

std::vector<GlyphPlacement> walked(const FontView &font, const std::string &text, int32_t x, int32_t y)
{
    std::vector<GlyphPlacement> out;
    FontText::walk(font, text.data(), text.size(), x, y, [&](const GlyphPlacement &p) { out.push_back(p); });
    return out;
}

TEST(FontText, ControlCharactersAdvanceByDefaultAndZeroEndsDrawing)
{
    const FontBytes f = asciiFont();
    auto tab = walked(f.view(), "a\tb", 100, 50);
    ASSERT_EQ(tab.size(), 2u);
    EXPECT_EQ(tab[0].dst.left, 100);
    EXPECT_EQ(tab[1].dst.left, 100 + 7 + 8 + 1); // a, the tab's 8 pixels, b's own 1-pixel offset
    EXPECT_EQ(tab[0].dst.top, 41);
    EXPECT_EQ(tab[0].dst.bottom, 50);
    EXPECT_EQ(tab[1].srcX, 16);

    const std::string cut("ab\0cd", 5);
    EXPECT_EQ(walked(f.view(), cut, 0, 0).size(), 2u);
    int32_t x = 0, y = 0;
    FontText::position(f.view(), cut.data(), cut.size(), 5, x, y);
    EXPECT_EQ(x, 7 + 7 + 8 + 8 + 8); // the zero byte and c, d take the default advance
    x = 0;
    FontText::position(f.view(), cut.data(), cut.size(), uint32_t(-1), x, y);
    EXPECT_EQ(x, 38) << "a count beyond the text is all of it";
    EXPECT_EQ(FontText::width(f.view(), cut.data(), cut.size()), 14u);
}

TEST(FontText, PlacementWithFractionsAndNegativeOffsets)
{
    struct Case {
        int offX, offY, penX, penY;
        Rect want;
    };
    const Case cases[] = {
        {128, 0, 128, 0, {1, -9, 7, 0}},          // half a pixel twice lands on pixel 1
        {-384, 0, 0, 0, {-2, -9, 4, 0}},          // -1.5 pixels rounds toward minus infinity
        {0, -640, 0, 2560, {0, -2, 6, 7}},        // baseline 2.5 pixels above the pen
        {-1, -1, 0, 0, {-1, -10, 5, -1}},         // any negative fraction steps a whole pixel
        {0, 0, -256 * 3 + 1, 0, {-3, -9, 3, 0}},  // a negative pen
    };
    for (const Case &c : cases) {
        FontGlyph g;
        g.width = 6, g.height = 9, g.offsetX = int16_t(c.offX), g.offsetY = int16_t(c.offY);
        const GlyphPlacement p = FontText::place(g, c.penX, c.penY);
        EXPECT_EQ(p.dst.left, c.want.left) << c.offX << "," << c.penX;
        EXPECT_EQ(p.dst.top, c.want.top) << c.offY << "," << c.penY;
        EXPECT_EQ(p.dst.right, c.want.right);
        EXPECT_EQ(p.dst.bottom, c.want.bottom);
    }
}

TEST(FontText, EmptyGlyphWidthUsesTheRecordAdvanceOnlyForCentring)
{
    FontBytes f = asciiFont();
    f.glyph('e', 0, 0, 0, 0, 1000, 0, 0, 0); // record with no glyph
    const std::string text = "aea";
    // Drawing and pen positions use the default advance for e...
    auto drawn = walked(f.view(), text, 0, 0);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].dst.left, 7 + 8);
    int32_t x = 0, y = 0;
    FontText::position(f.view(), text.data(), text.size(), 3, x, y);
    EXPECT_EQ(x, 22);
    EXPECT_EQ(FontText::bounds(f.view(), text.data(), text.size(), 0, 0).right, 21);
    // ...the width its record's 1000.
    EXPECT_EQ(FontText::width(f.view(), text.data(), text.size()), (2u * 7 * 256 + 1000) >> 8);
}

TEST(FontText, Bounds)
{
    FontBytes f = asciiFont();
    f.glyph('g', 5, 4, 0, 3 * 256, 6 * 256, 0, 0, 0); // hangs 3 pixels below the baseline
    Rect r = FontText::bounds(f.view(), "ag", 2, 10, 100);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 91);
    EXPECT_EQ(r.right, 22);
    EXPECT_EQ(r.bottom, 103);
    r = FontText::bounds(f.view(), "  ~", 3, 10, 100);
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) << "no glyph at all";
    r = FontText::bounds(FontView(), "ab", 2, 10, 100);
    EXPECT_TRUE(r.left == 0 && r.right == 0) << "a page without a font";
}

TEST(FontText, NegativeWidthWrapsAsUnsigned)
{
    FontBytes f(65, 90, -512); // the spaces lie outside the range: default advance
    EXPECT_EQ(FontText::width(f.view(), "  ", 2), uint32_t(-1024) >> 8);
}

TEST(FontView, RefusesResourcesReachingPastTheirBytes)
{
    const FontBytes f = asciiFont();
    EXPECT_TRUE(FontView::valid(f.bytes.data(), f.bytes.size()));
    EXPECT_FALSE(FontView::valid(f.bytes.data(), f.bytes.size() - 1));
    EXPECT_FALSE(FontView::valid(f.bytes.data(), 15));
    std::vector<uint8_t> reversed = f.bytes;
    reversed[8] = 127, reversed[9] = 125;
    EXPECT_FALSE(FontView::valid(reversed.data(), reversed.size()));
    EXPECT_FALSE(FontView::valid(nullptr, 0));
}

// Last code one below the first: no glyph table at all, a header is enough.
TEST(FontView, NoGlyphRecordsAdvanceEveryCharacterByTheDefault)
{
    std::vector<uint8_t> bytes = asciiFont().bytes;
    bytes[8] = 65, bytes[9] = 64;
    bytes.resize(16);
    ASSERT_TRUE(FontView::valid(bytes.data(), bytes.size()));
    const FontView view(bytes.data(), bytes.size());
    FontGlyph g;
    for (int code : {0, 64, 65, 255}) EXPECT_FALSE(view.glyph(uint8_t(code), g)) << code;
    int32_t dx = 0, dy = 0;
    view.advance('A', dx, dy);
    EXPECT_EQ(dx, int32_t(int16_t(bytes[10] | bytes[11] << 8)));
    EXPECT_EQ(dy, int32_t(int16_t(bytes[12] | bytes[13] << 8)));
}

} // namespace
} // namespace vantrel
