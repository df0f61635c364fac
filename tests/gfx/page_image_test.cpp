// Palette conversions, tile uploads and tile splitting of pages, drawn through
// the real tile cache over a recording driver.
#include "page_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace vantrel {

// Declared in vantrel, outside the unnamed namespace, because argument-dependent lookup for
// TilePiece searches only its own namespace. gtest needs to find it there when the Pieces test
// compares whole vectors. All eight numbers take part, so a piece with the right size but the
// wrong tile offset still fails.
bool operator==(const TilePiece &a, const TilePiece &b)
{
    return a.column == b.column && a.row == b.row && a.dst.left == b.dst.left && a.dst.top == b.dst.top &&
           a.dst.right == b.dst.right && a.dst.bottom == b.dst.bottom && a.tileX == b.tileX && a.tileY == b.tileY;
}

// gtest finds this by argument-dependent lookup, so it must stay beside TilePiece's namespace.
// Without it a failed Pieces case would print raw bytes.
void PrintTo(const TilePiece &p, std::ostream *os)
{
    *os << "tile " << p.column << "," << p.row << " dst " << p.dst.left << "," << p.dst.top << "-" << p.dst.right
        << "," << p.dst.bottom << " from " << p.tileX << "," << p.tileY;
}

namespace {

// Has no alpha mask, so alpha never reaches a pixel and transparency has to go through a colour
// key.
PixelFormatTables rgb565() { return PixelFormatTables::fromMasks(16, 0xF800, 0x07E0, 0x001F); }
// The closing true makes alpha count as a channel of the format, so pixelOf carries it into the
// texture.
PixelFormatTables argb8888() { return PixelFormatTables::fromMasks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, true); }

// An 8-bit page made in memory: pixel (x, y) = pattern(x, y).
PageImage &fill8(PageImage &page, uint32_t width, uint32_t height, uint8_t (*pattern)(uint32_t, uint32_t))
{
    page.pageType = kPagePng8;
    page.width = width;
    page.height = height;
    // Rows are padded to a multiple of 4 bytes: width 6 gives a stride of 8, width 130 gives 132.
    // Index pixels with the stride, not the width.
    page.stride = (width + 3) & ~3u;
    page.pixels.assign(size_t(page.stride) * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) page.pixels[y * page.stride + x] = pattern(x, y);
    // One slot for each tile, where 0 means the tile holds no cache entry yet. The column and row
    // counts derive from the page size, so width and height have to be set first.
    page.tiles.assign(size_t(page.tileColumns()) * page.tileRows(), 0);
    return page;
}

// Palette entries read as red, green, blue, alpha from the top byte down. Alpha up to 128 counts
// as transparent and shares index 0, while the entries above it are moved up in order from index
// 1. Here entries 0, 3 and 4 survive as 1, 2 and 3.
TEST(PagePalette, KeyedUnderTheColourKeyedDriver)
{
    PixelFormatTables t = rgb565();
    PageImage page;
    fill8(page, 6, 1, [](uint32_t x, uint32_t) { return uint8_t(x); });
    page.palette[0] = 0xFF0000FF; // opaque red
    page.palette[1] = 0x00FF0000; // alpha 0
    page.palette[2] = 0x0A141E80; // alpha 128: still transparent
    page.palette[3] = 0xC86432C8; // alpha 200: darkened
    page.palette[4] = 0x0000FF81; // alpha 129: kept
    // Five entries are declared although the page also uses index 5. The first flag says the
    // driver works with a colour key, the last that the palette has transparency; renumbering
    // needs both.
    page.convertPalette(t, true, 5, true);

    EXPECT_EQ(page.screenPalette[1], t.pixel(255, 0, 0));
    // Darkening scales each channel by alpha / 255 with integer division: 200, 100 and 50 at alpha
    // 200 become 156, 78 and 39.
    EXPECT_EQ(page.screenPalette[2], t.pixel(200 * 200 / 255, 100 * 200 / 255, 50 * 200 / 255));
    EXPECT_EQ(page.screenPalette[3], t.pixel(0, 0, 255 * 129 / 255));
    // A visible colour equal to the key would vanish in a keyed blit, so the key has to differ
    // after conversion to 5-6-5, where close colours can merge.
    for (int i = 1; i <= 3; ++i) EXPECT_NE(page.screenPalette[0], page.screenPalette[i]) << "key collides with " << i;
    // The search covers only the three visible colours from index 1 on, since index 0 is the place
    // the key itself goes.
    EXPECT_EQ(page.screenPalette[0], findColorKey(t, &page.screenPalette[1], 3));

    const std::vector<uint8_t> renumbered = {1, 0, 0, 2, 3, 0}; // index 5 lies past the palette
    // The stride is 8 for 6 pixels, so the two padding bytes are left out of the comparison.
    EXPECT_EQ(std::vector<uint8_t>(page.pixels.begin(), page.pixels.begin() + 6), renumbered);
    // Compacted, not darkened: the dithered upload reads these colours.
    EXPECT_EQ(page.palette[1], 0xFF0000FFu);
    EXPECT_EQ(page.palette[2], 0xC86432C8u);
    EXPECT_EQ(page.palette[3], 0x0000FF81u);
    EXPECT_EQ(page.palette[0], 0x0A141E80u) << "the last transparent entry lands on 0";
}

// 256 opaque entries leave no free place for the key: the last one is drawn
// as its nearest neighbour, and nothing beyond the palette is written.
TEST(PagePalette, TwoHundredFiftySixOpaqueEntriesAndTheKey)
{
    // Both a 16-bit and a 32-bit format are tried, because distinct palette colours can fall
    // together in 5-6-5 but stay apart with 8 bits a channel.
    for (PixelFormatTables t : {rgb565(), PixelFormatTables::fromMasks(32, 0xFF0000, 0xFF00, 0xFF)}) {
        PageImage page;
        fill8(page, 16, 16, [](uint32_t x, uint32_t y) { return uint8_t(y * 16 + x); });
        // Entry i has red i, green 255 - i, blue 0x40 and alpha 200. That is above the
        // transparency limit, so no entry can give up its index to the key.
        for (uint32_t i = 0; i < 256; ++i) page.palette[i] = (i << 24) | ((255 - i) << 16) | 0x4000 | 0xC8;
        // Entry 255 becomes red 11, green 245. Entry 10 is one red step away and entry 11 one
        // green step away, yet entry 10 is the neighbour expected below.
        page.palette[255] = page.palette[10] + 0x01000000; // near entry 10
        page.tiles.assign(1, 0);
        page.convertPalette(t, true, 256, true);

        EXPECT_EQ(page.tiles, std::vector<uint32_t>(1, 0)) << "the field after the palette is untouched";
        // With no transparent entry to drop, each index moves up by exactly one: 0 becomes 1 and
        // 254 becomes 255. Index 255 would need 256, which a byte cannot hold.
        for (uint32_t i = 0; i < 255; ++i) EXPECT_EQ(page.pixels[(i / 16) * page.stride + i % 16], i + 1) << i;
        const uint8_t last = page.pixels[15 * page.stride + 15];
        // Index 0 would turn the pixel into a hole in a keyed draw.
        EXPECT_NE(last, 0) << "the last colour stays opaque";
        EXPECT_EQ(page.screenPalette[last], page.screenPalette[11]) << "drawn as entry 10, now at 11";
        // Only the pixel of the displaced entry is redirected. The neighbour's own colour must not
        // be blended or overwritten.
        EXPECT_EQ(page.palette[11], (10u << 24) | (245u << 16) | 0x4000 | 0xC8) << "entry 10 keeps its colour";
        for (int i = 1; i < 256; ++i) ASSERT_NE(page.screenPalette[0], page.screenPalette[i]) << "key collides " << i;
    }
}

// Renumbering is skipped when either condition is absent: a palette without transparency under a
// keyed driver, or a transparent palette under a driver that takes alpha. Every entry is then
// converted as it stands, and the page's indices are left alone.
TEST(PagePalette, KeepsIndicesOtherwise)
{
    struct Case {
        const char *what;
        PixelFormatTables tables;
        bool colorKeyed, keyed;
    } cases[] = {
        {"no transparency chunk, keyed driver", rgb565(), true, false},
        {"transparency chunk, alpha-carrying driver", argb8888(), false, true},
    };
    for (const Case &c : cases) {
        PageImage page;
        fill8(page, 4, 1, [](uint32_t x, uint32_t) { return uint8_t(x); });
        page.palette[0] = 0x10203040;
        page.palette[1] = 0xFFFFFF00;
        page.palette[2] = 0x804020C8;
        page.convertPalette(c.tables, c.colorKeyed, 3, c.keyed);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(page.screenPalette[i], c.tables.pixelOf(page.palette[i])) << c.what << " entry " << i;
        // Entries 0 and 1 have alpha 0x40 and 0, so a wrongly applied renumbering would turn this
        // index 2 into 1.
        EXPECT_EQ(page.pixels[2], 2) << c.what;
    }
    PixelFormatTables t = argb8888();
    // The page palette keeps alpha in the lowest byte while this format wants it in the highest,
    // so 80 40 20 C8 is reordered to C8 80 40 20.
    EXPECT_EQ(t.pixelOf(0x804020C8), 0xC8804020u) << "alpha reaches the texture";
}

// ---- tile uploads ----

struct TileBuffer {
    // The pitch is 528 bytes, 16 more than a full row of 4-byte pixels. An upload that steps by
    // row width instead of pitch lands in the wrong place.
    static constexpr int kPitch = 128 * 4 + 16;
    // The 0xEE fill marks bytes the upload has not touched, which lets the tests check where it
    // stops.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kPitch) * 128, 0xEE);
    // Here bpp counts bytes, not bits, and x and y are positions inside the tile.
    uint32_t at(int x, int y, int bpp) const { return loadPixel(&bytes[size_t(y) * kPitch + size_t(x) * bpp], bpp); }
};

// Tile (1, 0) of a 130 by 3 page starts at page column 128, so its pixel (0, 0) has index 128 and
// its pixel (1, 2) has 129 + 2 = 131.
TEST(PageTiles, EightBitUploadThroughTheScreenPalette)
{
    PixelFormatTables t = PixelFormatTables::fromMasks(24, 0xFF0000, 0xFF00, 0xFF);
    PageImage page;
    fill8(page, 130, 3, [](uint32_t x, uint32_t y) { return uint8_t(x + y); });
    // Distinct colours for all 256 indices make a wrong index or a swapped byte show up in the
    // result.
    for (int i = 0; i < 256; ++i) page.screenPalette[i] = 0x010203u * uint32_t(i);
    TileBuffer tile;
    page.writeTile(1, 0, tile.bytes.data(), TileBuffer::kPitch, t, false, false);
    EXPECT_EQ(tile.at(0, 0, 3), 0x010203u * 128);
    EXPECT_EQ(tile.at(1, 2, 3), 0x010203u * 131);
    EXPECT_EQ(tile.at(2, 0, 3), 0xEEEEEEu) << "the second column is 2 pixels wide";
    EXPECT_EQ(tile.at(0, 3, 3), 0xEEEEEEu) << "and 3 rows high";
}

// The same tile is uploaded three ways: dithered opaque, dithered with transparency, and
// undithered. Dithering starts from the full palette colours, while the undithered path copies
// ready screen palette entries.
TEST(PageTiles, DitheredUploadAndTheKey)
{
    PixelFormatTables t = rgb565();
    PageImage page;
    // Index 0 in the second column, grey 100 elsewhere.
    fill8(page, 8, 4, [](uint32_t x, uint32_t) { return uint8_t(x == 1 ? 0 : 1); });
    page.palette[0] = 0x000000FF;
    page.palette[1] = 0x646464FF;
    // Deliberately not the 5-6-5 value of black, so the result shows whether index 0 was written
    // as the key or as its palette colour.
    page.screenPalette[0] = 0x1234;
    page.screenPalette[1] = t.pixel(100, 100, 100);

    TileBuffer opaque, transparent, plain;
    page.writeTile(0, 0, opaque.bytes.data(), TileBuffer::kPitch, t, true, false);
    page.writeTile(0, 0, transparent.bytes.data(), TileBuffer::kPitch, t, true, true);
    page.writeTile(0, 0, plain.bytes.data(), TileBuffer::kPitch, t, false, true);
    std::map<uint32_t, int> levels;
    for (int y = 0; y < 4; ++y) {
        // The key must arrive bit for bit, because a keyed blit skips only exact matches.
        // Dithering error added to it would leave visible specks.
        EXPECT_EQ(transparent.at(1, y, 2), 0x1234u) << "index 0 is the key exactly";
        EXPECT_EQ(opaque.at(1, y, 2), 0u) << "opaque: index 0 is its colour";
        EXPECT_EQ(plain.at(1, y, 2), 0x1234u) << "undithered: the screen palette entry";
        for (int x = 2; x < 8; ++x) {
            // Shifting by 11 isolates the 5-bit red field. Grey 100 lies at 100 / 8 = 12.5 levels,
            // so dithering has to alternate between 12 and 13 to keep the average.
            ++levels[transparent.at(x, y, 2) >> 11];
            EXPECT_EQ(plain.at(x, y, 2), t.pixel(100, 100, 100));
        }
    }
    EXPECT_EQ(levels.size(), 2u) << "100 mixes red levels 12 and 13";
    EXPECT_TRUE(levels.count(12) && levels.count(13));
    // The key pixel keeps the error carried from the left: with black in its
    // place (opaque) the error is used up, so the rows differ after it.
    bool differs = false;
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 8; ++x) differs |= opaque.at(x, y, 2) != transparent.at(x, y, 2);
    // Needs only one differing pixel, as the error can happen to round to the same level in many
    // places.
    EXPECT_TRUE(differs);
}

// Dithering and transparency are both asked for, yet the pixels must come through unchanged: they
// have no palette index to treat as the key. Tile (1, 1) of the 200 by 140 page is cut to 72 by 12
// pixels.
TEST(PageTiles, ThirtyTwoBitUploadCopiesRows)
{
    PixelFormatTables t = PixelFormatTables::fromMasks(32, 0xFF0000, 0xFF00, 0xFF);
    PageImage page;
    page.pageType = kPageJpg32;
    page.width = 200;
    page.height = 140;
    page.stride = 800;
    page.pixels.resize(size_t(page.stride) * page.height);
    // Each pixel stores its own position, row in the upper half and column in the lower, so a read
    // from the wrong place names where it came from.
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x) storePixel(&page.pixels[y * page.stride + x * 4], y << 16 | x, 4);
    TileBuffer tile;
    page.writeTile(1, 1, tile.bytes.data(), TileBuffer::kPitch, t, true, true);
    EXPECT_EQ(tile.at(0, 0, 4), 128u << 16 | 128u);
    // The tile's last pixel: page column 128 + 71 = 199, page row 128 + 11 = 139.
    EXPECT_EQ(tile.at(71, 11, 4), 139u << 16 | 199u);
    EXPECT_EQ(tile.at(72, 0, 4), 0xEEEEEEEEu);
    EXPECT_EQ(tile.at(0, 12, 4), 0xEEEEEEEEu);
}

// ---- splitting along the tile grid ----

struct PieceCase {
    // The source position is a page pixel that falls on the top left corner of dst. The wanted
    // pieces carry tile column and row, screen rectangle, then the start inside that tile, and
    // their order matters.
    const char *what;
    Rect dst;
    int32_t srcX, srcY;
    std::vector<TilePiece> want;
};

// The 300 pixel page has tile edges at 128 and 256. In the four tile case, source (120, 250)
// leaves 8 columns and 6 rows before an edge, so the 20 by 20 target splits at x = 58 and y = 56.
// Row 250 lies 250 - 128 = 122 rows into tile row 1. Pieces come row by row, left to right. The
// extreme case has a width of 2^32 - 1, which does not fit in 32 signed bits.
TEST(PageTiles, Pieces)
{
    PageImage page;
    fill8(page, 300, 300, [](uint32_t, uint32_t) { return uint8_t(0); });
    const PieceCase cases[] = {
        {"inside one tile", {10, 20, 60, 40}, 5, 6, {{0, 0, {10, 20, 60, 40}, 5, 6}}},
        {"across a column boundary: 28 + 32",
         {0, 0, 60, 10},
         100,
         0,
         {{0, 0, {0, 0, 28, 10}, 100, 0}, {1, 0, {28, 0, 60, 10}, 0, 0}}},
        {"four tiles",
         {50, 50, 70, 70},
         120,
         250,
         {{0, 1, {50, 50, 58, 56}, 120, 122},
          {1, 1, {58, 50, 70, 56}, 0, 122},
          {0, 2, {50, 56, 58, 70}, 120, 0},
          {1, 2, {58, 56, 70, 70}, 0, 0}}},
        {"source past the page is cut", {0, 0, 100, 10}, 250, 0, {{1, 0, {0, 0, 6, 10}, 122, 0}, {2, 0, {6, 0, 50, 10}, 0, 0}}},
        {"negative source is cut", {10, 10, 30, 20}, -5, 0, {{0, 0, {15, 10, 30, 20}, 0, 0}}},
        {"destination off the screen is cut", {790, 595, 900, 700}, 0, 0, {{0, 0, {790, 595, 800, 600}, 0, 0}}},
        {"entirely outside", {-100, 0, -10, 10}, 0, 0, {}},
        {"extreme coordinates", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, INT32_MAX, 0, {}},
    };
    for (const PieceCase &c : cases) {
        std::vector<TilePiece> got;
        // 800 and 600 are the screen limits. A piece cut at the left or top must also move its
        // source by the same amount, as in the negative source case, where dst.left goes from 10
        // to 15.
        page.forEachPiece(c.dst, c.srcX, c.srcY, 800, 600, [&](const TilePiece &p) { got.push_back(p); });
        EXPECT_EQ(got, c.want) << c.what;
    }
}

// Sizes are divided by 128 and rounded up: 128 fits one tile, 129 needs two, and 800 by 600 needs
// 7 by 5. The slot table must match, as each tile keeps its cache index there.
TEST(PageTiles, TileTableSize)
{
    struct Case {
        uint32_t width, height, columns, rows;
    } cases[] = {{130, 10, 2, 1}, {128, 128, 1, 1}, {129, 257, 2, 3}, {800, 600, 7, 5}, {1, 1, 1, 1}};
    for (const Case &c : cases) {
        PageImage page;
        fill8(page, c.width, c.height, [](uint32_t, uint32_t) { return uint8_t(0); });
        EXPECT_EQ(page.tileColumns(), c.columns);
        EXPECT_EQ(page.tileRows(), c.rows);
        EXPECT_EQ(page.tiles.size(), size_t(c.columns) * c.rows);
    }
}

// ---- drawing through the tile cache ----

struct Recorder {
    // The key is copied by value, with a separate flag, so a key of colour 0 can be told from no
    // key.
    struct Blit {
        void *surface;
        Rect dst;
        int32_t srcX, srcY;
        bool keyed;
        uint32_t key;
    };
    // A surface handle is its position here plus one, so the first surface is not a null pointer.
    std::vector<std::vector<uint8_t>> surfaces;
    std::vector<Blit> blits;
    int locks = 0, unlocks = 0;
};
// The driver's callbacks are lambdas without captures, which can turn into plain function
// pointers, so they reach the current test's data through this global.
Recorder *recorder;

// The initialisers are matched by position, so a change to the order of DisplayDriver's members
// has to be repeated here. Restoring a tile answers false, meaning that held tiles keep their
// pixels.
const DisplayDriver kRecordingDriver = {
    "recording",
    nullptr,
    nullptr,
    nullptr,
    [](DisplayDevice &, Window *, int, int, int, bool) { return true; },
    [](DisplayDevice &) {},
    [](DisplayDevice &, TileSurface &tile) {
        // Room for 128 by 128 pixels of 2 bytes, which ties this driver to the 16-bit format set
        // up by the fixture.
        recorder->surfaces.emplace_back(128 * 128 * 2, 0);
        tile.surface = reinterpret_cast<void *>(recorder->surfaces.size());
        return true;
    },
    [](DisplayDevice &, TileSurface &) {},
    [](DisplayDevice &, TileSurface &) { return false; },
    [](DisplayDevice &) {},
    [](DisplayDevice &, int32_t, int32_t) {},
    [](DisplayDevice &, TileSurface &tile, int &pitch) {
        ++recorder->locks;
        // 128 pixels of 2 bytes, without padding between rows.
        pitch = 256;
        return recorder->surfaces[reinterpret_cast<size_t>(tile.surface) - 1].data();
    },
    [](DisplayDevice &, TileSurface &, uint8_t *) { ++recorder->unlocks; },
    [](DisplayDevice &, TileSurface &tile, const Rect &dst, int32_t x, int32_t y, const uint32_t *key) {
        // The key is read during the call, so the pointer is not kept after it.
        recorder->blits.push_back({tile.surface, dst, x, y, key != nullptr, key ? *key : 0});
    },
    [](DisplayDevice &, const Rect &, uint32_t) {},
    nullptr,
    nullptr,
    kDriverColorKeyed,
};

// Drawing goes through the shared DisplayDevice instance, so the fixture fills in its fields
// directly instead of opening it, and puts the driver and recorder back to null afterwards.
class PageDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder = &rec;
        DisplayDevice &dev = DisplayDevice::instance();
        // The instance outlives each test. Entries from an earlier one would shift the tile counts
        // and indices expected here.
        dev.tiles.clear();
        dev.driver = &kRecordingDriver;
        dev.tables = rgb565();
        dev.width = 800;
        dev.height = 600;
        // Without dithering an upload equals the screen palette entries, which the tests can then
        // compare exactly.
        dev.flags = kDeviceNoDither;
        dev.poolLimit = 64;
    }
    void TearDown() override
    {
        DisplayDevice &dev = DisplayDevice::instance();
        // The handles refer to surfaces inside this test's recorder, so the entries must go before
        // it does.
        dev.tiles.clear();
        dev.driver = nullptr;
        recorder = nullptr;
    }
    Recorder rec;
};

// The target is 60 pixels wide from source column 100, but the page ends at 130. Tile 0 supplies
// columns 100 to 127, which is 28 pixels, tile 1 supplies the last 2, and the other 30 are cut.
TEST_F(PageDraw, SplitsUploadsOnceAndKeys)
{
    PageImage page;
    fill8(page, 130, 10, [](uint32_t x, uint32_t) { return uint8_t(x == 129 ? 0 : 7); });
    page.screenPalette[0] = 0xF81F;
    page.screenPalette[7] = 0x07E0;

    page.draw(Rect{300, 200, 360, 210}, 100, 0, true);
    ASSERT_EQ(rec.blits.size(), 2u);
    // A lock stands for an upload, so two tiles on first use mean two locks, each with its unlock.
    EXPECT_EQ(rec.locks, 2);
    EXPECT_EQ(rec.unlocks, 2);
    EXPECT_EQ(rec.blits[0].dst.left, 300);
    EXPECT_EQ(rec.blits[0].dst.right, 328);
    EXPECT_EQ(rec.blits[0].srcX, 100);
    EXPECT_EQ(rec.blits[1].dst.left, 328);
    EXPECT_EQ(rec.blits[1].dst.right, 330) << "the second tile is 2 pixels wide";
    EXPECT_EQ(rec.blits[1].srcX, 0);
    EXPECT_NE(rec.blits[0].surface, rec.blits[1].surface);
    for (const auto &b : rec.blits) {
        EXPECT_TRUE(b.keyed);
        EXPECT_EQ(b.key, 0xF81Fu);
    }
    const auto &second = rec.surfaces[reinterpret_cast<size_t>(rec.blits[1].surface) - 1];
    // The second tile starts at page column 128, which has index 7. Its next pixel, two bytes on,
    // is column 129 with index 0 and so holds the key colour.
    EXPECT_EQ(loadPixel(&second[0], 2), 0x07E0u);
    EXPECT_EQ(loadPixel(&second[2], 2), 0xF81Fu);

    // Drawn again opaque: no upload, no key.
    page.draw(Rect{0, 0, 130, 10}, 0, 0, false);
    EXPECT_EQ(rec.locks, 2);
    ASSERT_EQ(rec.blits.size(), 4u);
    // The surface contents are shared by keyed and opaque draws. Only the key pointer passed to
    // the blit differs.
    EXPECT_FALSE(rec.blits[2].keyed);

    DisplayDevice &dev = DisplayDevice::instance();
    ASSERT_EQ(dev.tiles.size(), 2u);
    // The cache keeps the address of the page's slot, so page.tiles must not be resized while
    // entries belong to it.
    EXPECT_EQ(dev.tile(page.tiles[0]).owner, &page.tiles[0]);
    page.release();
    EXPECT_EQ(dev.tiles.size(), 2u) << "the surfaces stay in the pool";
    // A released entry has no owner and the lowest priority, which makes it the first choice when
    // another page needs a surface.
    for (const TileSurface &t : dev.tiles) {
        EXPECT_EQ(t.owner, nullptr);
        EXPECT_EQ(t.priority, 0u);
        EXPECT_EQ(t.used, 0);
    }
    EXPECT_TRUE(page.tiles.empty());
    EXPECT_EQ(page.pageType, kPageTypeNone);
}

// Transparency is requested, but a page without palette indices has no index 0 to supply a key, so
// the blit must be opaque.
TEST_F(PageDraw, ThirtyTwoBitPagesDrawWithoutKey)
{
    PageImage page;
    page.pageType = kPageJpg32;
    page.width = page.height = 4;
    // Eight bytes hold 4 pixels of the 2-byte device format, and 4 such rows make the 32 bytes
    // below.
    page.stride = 8;
    page.pixels.assign(32, 0);
    page.tiles.assign(1, 0);
    page.draw(Rect{0, 0, 4, 4}, 0, 0, true);
    ASSERT_EQ(rec.blits.size(), 1u);
    EXPECT_FALSE(rec.blits[0].keyed);
}

TEST_F(PageDraw, ARecycledTileIsUploadedAgain)
{
    DisplayDevice &dev = DisplayDevice::instance();
    dev.poolLimit = 0; // one entry, shared by both pages once it is no longer drawn this frame
    PageImage a, b;
    fill8(a, 10, 10, [](uint32_t, uint32_t) { return uint8_t(1); });
    fill8(b, 10, 10, [](uint32_t, uint32_t) { return uint8_t(2); });
    a.draw(Rect{0, 0, 10, 10}, 0, 0, false);
    // Ends the frame so that a's entry no longer counts as drawn. Otherwise the cache would add a
    // second entry for b rather than take the first.
    dev.endFrame(0, 0);
    b.draw(Rect{0, 0, 10, 10}, 0, 0, false);
    EXPECT_EQ(dev.tiles.size(), 1u);
    EXPECT_EQ(a.tiles[0], 0u) << "the cache took the entry back";
    EXPECT_EQ(b.tiles[0], 1u);
    a.draw(Rect{0, 0, 10, 10}, 0, 0, false);
    // One upload for each of the three draws: a lost its entry to b, so its pixels have to be
    // written again.
    EXPECT_EQ(rec.locks, 3);
    // The cache holds pointers to slots inside both pages, so they are released while the pages
    // still exist.
    b.release();
    a.release();
}

} // namespace
} // namespace vantrel
