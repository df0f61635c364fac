/*
 * Decodes a named page from the archives, keeps its pixels in system memory and draws it through
 * tile surfaces borrowed from the display device. Loading takes the first image entry found,
 * converts its colours to the screen format, sizes the tile table and then attaches an optional
 * companion resource. Drawing cuts the destination into pieces of one tile each, acquires a
 * surface for each piece and refills it from the kept pixels when the device asks for an upload.
 * The device identifies a tile's owner by the address of its table entry, so the table must not be
 * resized or moved before release() has detached its tiles.
 */
#include "page_image.h"

#include "error_diffusion.h"
#include "page_resource.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace vantrel {

namespace {

const char *const kPagePatterns[] = {"%s.png", "%s.jpg"};    // by page type
const char *const kResourcePatterns[] = {"%s.seq", "%s.fnt"}; // by resource type

uint8_t red(uint32_t rgba) { return uint8_t(rgba >> 24); }
uint8_t green(uint32_t rgba) { return uint8_t(rgba >> 16); }
uint8_t blue(uint32_t rgba) { return uint8_t(rgba >> 8); }
uint8_t alpha(uint32_t rgba) { return uint8_t(rgba); }

// Moves the channel down to bit 0 and masks it: with shift 11 and width 5, pixel 0xF800 gives 31.
// An absent channel has width 0, hence mask 0 and value 0.
int channelOf(const ChannelTable &c, uint32_t pixel) { return int((pixel >> c.shift) & ((1u << c.width) - 1)); }

// The entry of a screen palette closest to a pixel value, by squared channel
// distance in the screen format.
uint8_t nearestEntry(const PixelFormatTables &t, const uint32_t *entries, unsigned count, uint32_t pixel)
{
    unsigned best = 0;
    int bestDistance = -1;
    for (unsigned i = 0; i < count; ++i) {
        int distance = 0;
        for (const ChannelTable *c : {&t.red, &t.green, &t.blue}) {
            int d = channelOf(*c, entries[i]) - channelOf(*c, pixel);
            distance += d * d;
        }
        // A distance of -1 stands for no candidate yet, and the strict comparison keeps the lowest
        // index on a tie.
        if (bestDistance < 0 || distance < bestDistance) best = i, bestDistance = distance;
    }
    return uint8_t(best);
}

} // namespace

bool PageImage::load(const StorageSet &storage, const char *name, std::string *why)
{
    // Releasing before the search means that a name that is not found leaves an empty page, not
    // the previous image.
    release();
    const DisplayDevice &dev = DisplayDevice::instance();
    char path[260];
    for (uint8_t type = 0; type < 2; ++type) {
        snprintf(path, sizeof path, kPagePatterns[type], name);
        StorageEntry entry;
        // A missing entry moves on to the next type, but an entry that is found and fails to
        // decode ends the load: a broken .png does not fall back to a .jpg of the same name.
        if (!storage.find(path, entry)) continue;
        std::string reason;
        bool ok = type == kPagePng8 ? loadPng(entry.bytes(), entry.size(), dev.tables, dev.colorKeyed(), &reason)
                                    : loadJpeg(entry.bytes(), entry.size(), dev.tables, dev.ditherActive(), &reason);
        if (!ok) {
            release();
            // The path still names the image here, because the buffer is reused for the
            // companion's name only after a successful decode.
            if (why) *why = std::string(path) + ": " + reason;
            return false;
        }
        for (uint8_t res = 0; res < 2; ++res) {
            snprintf(path, sizeof path, kResourcePatterns[res], name);
            if (storage.find(path, resource)) {
                resourceType = res;
                // Counts or offsets reaching past the resource: the page goes without it.
                if (!pageResourceValid(res, resource.bytes(), resource.size()))
                    resource = StorageEntry(), resourceType = kResTypeNone;
                // The first companion found ends the search even when it was refused, so an
                // invalid .seq does not lead on to the .fnt.
                break;
            }
        }
        return true;
    }
    if (why) *why = std::string("no entry ") + name + ".png or " + name + ".jpg in the archives";
    return false;
}

bool PageImage::loadPng(const uint8_t *data, size_t size, const PixelFormatTables &tables, bool colorKeyed,
                        std::string *why)
{
    release();
    IndexedImage image;
    if (!decodePng(data, size, image, why)) return false;
    pageType = kPagePng8;
    width = image.width;
    height = image.height;
    stride = image.stride;
    pixels = std::move(image.pixels);
    memcpy(palette, image.palette, sizeof palette);
    // Comes after the size, pixels and palette are in place, since a keyed image under a
    // colour-keyed driver has its pixels and palette rewritten here.
    convertPalette(tables, colorKeyed, image.paletteSize, image.keyed);
    if (allocateTiles()) return true;
    release();
    if (why) *why = "out of memory";
    return false;
}

bool PageImage::loadJpeg(const uint8_t *data, size_t size, const PixelFormatTables &tables, bool dither,
                         std::string *why)
{
    release();
    const int bpp = tables.bytesPerPixel();
    RgbImage image;
    if (bpp < 2) {
        if (why) *why = "JPEG pages need a 16- or 32-bit display";
        return false;
    }
    if (!decodeJpeg(data, size, image, why)) return false;
    pageType = kPageJpg32;
    width = image.width;
    height = image.height;
    // Rows are padded to a multiple of four bytes: 5 pixels of 2 bytes take 10 bytes and get a
    // stride of 12.
    stride = (width * uint32_t(bpp) + 3) & ~3u;
    try {
        pixels.assign(size_t(stride) * height, 0);
    } catch (const std::bad_alloc &) {
        release();
        if (why) *why = "out of memory";
        return false;
    }
    // Dithering is settled here for the whole image; writeTile() later only copies these rows.
    convertRgbRows(tables, dither, image.pixels.data(), image.stride, width, height, pixels.data(), stride);
    if (allocateTiles()) return true;
    release();
    if (why) *why = "out of memory";
    return false;
}

// Gives each tile an entry of 0, which means that no surface is held, and turns a failed
// allocation into false so that the loaders can release the page and report it.
bool PageImage::allocateTiles()
{
    try {
        tiles.assign(size_t(tileColumns()) * tileRows(), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Without keying, the colours are translated entry by entry and the pixel indices stay as they
// are. With keying, the screen palette, the palette and the pixels change together, so that an
// index means the same colour in all three.
void PageImage::convertPalette(const PixelFormatTables &tables, bool colorKeyed, unsigned count, bool keyed)
{
    if (count > 256) count = 256;
    if (!(keyed && colorKeyed)) {
        for (unsigned i = 0; i < count; ++i) {
            uint32_t c = palette[i];
            screenPalette[i] = tables.pixel(red(c), green(c), blue(c), alpha(c));
        }
        return;
    }
    // A colour key cannot show partial transparency: entries of alpha 128 or
    // less become the key, the others are darkened by their alpha and
    // renumbered from 1 so that index 0 is the key alone.
    uint8_t newIndex[256] = {}; // indices at or above count read as transparent
    bool merged[256] = {};
    unsigned next = 1;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t c = palette[i], a = alpha(c);
        if (a <= 128) continue;
        // Darkening scales each channel by alpha / 255 in integers: red 200 at alpha 192 becomes
        // 38400 / 255 = 150.
        uint32_t pixel = tables.pixel(uint8_t(red(c) * a / 255), uint8_t(green(c) * a / 255),
                                      uint8_t(blue(c) * a / 255));
        if (next == 256) {
            // 256 opaque entries and the key need 257 places: the last opaque
            // colour is drawn as the nearest of the others rather than refused.
            newIndex[i] = nearestEntry(tables, &screenPalette[1], 255, pixel) + 1;
            // A merged entry shares its index with another colour; the mark keeps the palette copy
            // below from overwriting that colour.
            merged[i] = true;
            continue;
        }
        newIndex[i] = uint8_t(next);
        screenPalette[next++] = pixel;
    }
    // The key is sought only now because it must differ from the opaque colours, which fill
    // entries 1 to next - 1.
    screenPalette[0] = findColorKey(tables, &screenPalette[1], next - 1);
    // From a copy: an opaque entry 0 moves up to 1 before entry 1 is read.
    uint32_t old[256];
    memcpy(old, palette, sizeof old);
    // Entries that are opaque, clear, opaque get the indices 1, 0, 2. The clear ones all land on
    // entry 0, where the last one stays; writeTile() does not read it when it dithers with the
    // key.
    for (unsigned i = 0; i < count; ++i)
        if (!merged[i]) palette[newIndex[i]] = old[i];
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *row = pixels.data() + size_t(y) * stride;
        for (uint32_t x = 0; x < width; ++x) row[x] = newIndex[row[x]];
    }
}

void PageImage::writeTile(uint32_t column, uint32_t row, uint8_t *dst, int pitch, const PixelFormatTables &tables,
                          bool dither, bool transparent) const
{
    const uint32_t x0 = column * kTileSize, y0 = row * kTileSize;
    if (x0 >= width || y0 >= height) return;
    // Tiles at the right and bottom edges are written only as far as the page reaches. The rest of
    // the surface is left alone, and forEachPiece() cuts its pieces to the page, so none of them
    // covers that part.
    const uint32_t w = std::min<uint32_t>(kTileSize, width - x0), h = std::min<uint32_t>(kTileSize, height - y0);
    const int bpp = tables.bytesPerPixel();
    // These pixels are already in the screen format, so the tables must have the same bytes per
    // pixel as when the page was loaded; the offset and the stride depend on it.
    if (pageType == kPageJpg32) {
        for (uint32_t y = 0; y < h; ++y)
            memcpy(dst + size_t(y) * pitch, pixels.data() + size_t(y0 + y) * stride + size_t(x0) * bpp, size_t(w) * bpp);
        return;
    }
    if (pageType != kPagePng8) return;
    if (!dither) {
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t *src = pixels.data() + size_t(y0 + y) * stride + x0;
            uint8_t *d = dst + size_t(y) * pitch;
            for (uint32_t x = 0; x < w; ++x, d += bpp) storePixel(d, screenPalette[src[x]], bpp);
        }
        return;
    }
    // A new diffuser for each tile keeps rounding errors from crossing tile borders, so a tile's
    // content does not depend on which tiles were filled before it.
    ErrorDiffuser diffuser(tables, int(w), 4);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t *src = pixels.data() + size_t(y0 + y) * stride + x0;
        uint8_t *d = dst + size_t(y) * pitch;
        diffuser.beginRow();
        for (uint32_t x = 0; x < w; ++x, d += bpp) {
            uint8_t index = src[x];
            // The key has to reach the surface exactly, because a dithered value would no longer
            // match it when the tile is drawn.
            if (transparent && index == 0) {
                storePixel(d, screenPalette[0], bpp);
                continue;
            }
            // Dithering starts from the 8-bit channels; the screen palette has already lost the
            // precision that is to be spread.
            uint32_t c = palette[index];
            storePixel(d, diffuser.convert(int(x), red(c), green(c), blue(c), alpha(c)), bpp);
        }
    }
}

void PageImage::draw(const Rect &dst, int32_t srcX, int32_t srcY, bool transparent)
{
    DisplayDevice &dev = DisplayDevice::instance();
    if (!dev.isOpen() || tiles.empty()) return;
    // A 32-bit page has no transparent pixels and no key: always opaque.
    const bool keyed = transparent && pageType == kPagePng8;
    const uint32_t *key = keyed ? &screenPalette[0] : nullptr;
    const bool dither = dev.ditherActive();
    const uint32_t columns = tileColumns();
    forEachPiece(dst, srcX, srcY, dev.width, dev.height, [&](const TilePiece &piece) {
        // This must be a reference: acquireTile() gets the entry's address, and release() compares
        // that address with the tile's owner.
        uint32_t &slot = tiles[size_t(piece.row) * columns + piece.column];
        bool upload = dev.acquireTile(&slot);
        // An entry still 0 after the call has no surface, so this piece is left out and the others
        // are still drawn.
        if (slot == 0) return;
        if (upload) {
            int pitch = 0;
            if (uint8_t *surface = dev.lockTile(slot, pitch)) {
                writeTile(piece.column, piece.row, surface, pitch, dev.tables, dither, keyed);
                dev.unlockTile(slot, surface);
            }
        }
        dev.drawTile(slot, piece.dst, piece.tileX, piece.tileY, key);
    });
}

void PageImage::release()
{
    DisplayDevice &dev = DisplayDevice::instance();
    // Entries number the tiles from 1, hence the comparison with <=. Only a tile that still names
    // this entry as its owner is detached, so another page's tile is left alone.
    for (uint32_t &slot : tiles) {
        // A slot whose entry went to another page was already cleared by the cache.
        if (slot && slot <= dev.tiles.size() && dev.tile(slot).owner == &slot) dev.detachTile(slot);
        slot = 0;
    }
    // Assigning new vectors gives the memory back, which clear() would keep. A repeated call finds
    // an empty table and detaches nothing.
    tiles = std::vector<uint32_t>();
    pixels = std::vector<uint8_t>();
    resource = StorageEntry();
    width = height = stride = 0;
    pageType = kPageTypeNone;
    resourceType = kResTypeNone;
}

} // namespace vantrel
