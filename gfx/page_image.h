// The native image of a page: its pixels in system memory, its palette and
// the tile slots through which it is drawn from the display device's cache.
#pragma once

#include "display_device.h"
#include "image_loaders.h"
#include "pixel_format.h"
#include "rect.h"
#include "storage_set.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

enum PageType : uint8_t { kPagePng8 = 0, kPageJpg32 = 1, kPageTypeNone = 2 };
enum ResourceType : uint8_t { kResSeq = 0, kResFont = 1, kResTypeNone = 2 };

// A piece of a source rectangle that lies inside one tile.
struct TilePiece {
    uint32_t column, row;      // the tile
    Rect dst;                  // where it goes
    int32_t tileX, tileY;      // where it starts inside the tile
};

class PageImage {
public:
    PageImage() = default;
    PageImage(const PageImage &) = delete;
    PageImage &operator=(const PageImage &) = delete;
    ~PageImage() { release(); }

    // Fills the page from "<name>.png" or "<name>.jpg" and its companion
    // "<name>.seq" or "<name>.fnt", in the open device's pixel format. On
    // failure why, when given, names the entry and the reason.
    bool load(const StorageSet &storage, const char *name, std::string *why = nullptr);
    // Gives back the tile surfaces, the pixels, the tile table and the resource.
    void release();
    // dst: already clipped and non-empty; the source starts at (srcX, srcY).
    void draw(const Rect &dst, int32_t srcX, int32_t srcY, bool transparent);

    // The steps of load and draw, usable without storage or an open device.
    bool loadPng(const uint8_t *data, size_t size, const PixelFormatTables &tables, bool colorKeyed,
                 std::string *why = nullptr);
    bool loadJpeg(const uint8_t *data, size_t size, const PixelFormatTables &tables, bool dither,
                  std::string *why = nullptr);
    // Screen palette and, for a keyed image under a colour-keyed driver, the
    // renumbered pixels and compacted palette.
    void convertPalette(const PixelFormatTables &tables, bool colorKeyed, unsigned count, bool keyed);
    // Writes tile (column, row) to a surface of the tables' format.
    void writeTile(uint32_t column, uint32_t row, uint8_t *dst, int pitch, const PixelFormatTables &tables,
                   bool dither, bool transparent) const;
    uint32_t tileColumns() const { return (width + kTileSize - 1) / kTileSize; }
    uint32_t tileRows() const { return (height + kTileSize - 1) / kTileSize; }
    // Calls fn(const TilePiece &) for the pieces of a draw in tile row order.
    // Callers keep to the page and the screen; what reaches outside either is
    // cut off here rather than read or written out of bounds.
    template <class Fn>
    void forEachPiece(Rect dst, int32_t srcX, int32_t srcY, int screenWidth, int screenHeight, Fn &&fn) const;

    std::vector<uint8_t> pixels;
    StorageEntry resource;
    uint32_t palette[256] = {};
    uint32_t screenPalette[256] = {};
    std::vector<uint32_t> tiles;
    uint32_t width = 0, height = 0;
    uint32_t stride = 0;
    uint8_t pageType = kPageTypeNone;
    uint8_t resourceType = kResTypeNone;

private:
    bool allocateTiles();
};

template <class Fn>
void PageImage::forEachPiece(Rect dst, int32_t srcX, int32_t srcY, int screenWidth, int screenHeight, Fn &&fn) const
{
    // 64-bit throughout: script coordinates may be anywhere in the 32-bit range.
    int64_t left = dst.left, top = dst.top, right = dst.right, bottom = dst.bottom, sx = srcX, sy = srcY;
    auto cutLow = [](int64_t &edge, int64_t &source, int64_t limitEdge, int64_t limitSource) {
        int64_t cut = std::max(limitEdge - edge, limitSource - source);
        if (cut > 0) edge += cut, source += cut;
    };
    cutLow(left, sx, 0, 0);
    cutLow(top, sy, 0, 0);
    right = std::min({right, int64_t(screenWidth), left + int64_t(width) - sx});
    bottom = std::min({bottom, int64_t(screenHeight), top + int64_t(height) - sy});
    if (left >= right || top >= bottom) return;
    const int64_t srcRight = sx + (right - left), srcBottom = sy + (bottom - top);
    for (int64_t row = sy / kTileSize; row <= (srcBottom - 1) / kTileSize; ++row) {
        const int64_t tileTop = row * kTileSize;
        const int64_t pieceTop = std::max(sy, tileTop), pieceBottom = std::min(srcBottom, tileTop + kTileSize);
        for (int64_t column = sx / kTileSize; column <= (srcRight - 1) / kTileSize; ++column) {
            const int64_t tileLeft = column * kTileSize;
            const int64_t pieceLeft = std::max(sx, tileLeft), pieceRight = std::min(srcRight, tileLeft + kTileSize);
            TilePiece piece;
            piece.column = uint32_t(column);
            piece.row = uint32_t(row);
            piece.dst.left = int32_t(pieceLeft - sx + left);
            piece.dst.top = int32_t(pieceTop - sy + top);
            piece.dst.right = int32_t(pieceRight - sx + left);
            piece.dst.bottom = int32_t(pieceBottom - sy + top);
            piece.tileX = int32_t(pieceLeft - tileLeft);
            piece.tileY = int32_t(pieceTop - tileTop);
            fn(static_cast<const TilePiece &>(piece));
        }
    }
}

} // namespace vantrel
