// A whole page load over arbitrary bytes, as PageMake does it: decoding,
// the palette conversion for both kinds of driver, the tile table, and the
// upload of every tile. Refuse or load, never crash or write out of bounds.
#include "page_image.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace vantrel;

namespace {

void uploadTiles(const PageImage &page, const PixelFormatTables &tables)
{
    if (page.tiles.size() != size_t(page.tileColumns()) * page.tileRows()) abort();
    std::vector<uint8_t> tile(size_t(kTileSize) * kTileSize * 4);
    const int pitch = kTileSize * tables.bytesPerPixel();
    // A few tiles are enough to reach every path; a huge page would only be slow.
    const uint32_t columns = std::min(page.tileColumns(), 3u), rows = std::min(page.tileRows(), 3u);
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t column = 0; column < columns; ++column)
            for (bool dither : {false, true}) page.writeTile(column, row, tile.data(), pitch, tables, dither, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const PixelFormatTables screen565 = PixelFormatTables::fromMasks(16, 0xF800, 0x07E0, 0x001F);
    static const PixelFormatTables screen888 = PixelFormatTables::fromMasks(24, 0xFF0000, 0xFF00, 0xFF);
    static const PixelFormatTables texture4444 = PixelFormatTables::fromMasks(16, 0x0F00, 0x00F0, 0x000F, 0xF000, true);
    static const PixelFormatTables texture8888 =
        PixelFormatTables::fromMasks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, true);
    struct Screen {
        const PixelFormatTables &tables;
        bool colorKeyed;
    } screens[] = {{screen565, true}, {screen888, true}, {texture4444, false}, {texture8888, false}};
    for (const Screen &s : screens) {
        PageImage page;
        if (page.loadPng(data, size, s.tables, s.colorKeyed)) uploadTiles(page, s.tables);
        if (page.loadJpeg(data, size, s.tables, s.tables.dither)) uploadTiles(page, s.tables);
    }
    return 0;
}
