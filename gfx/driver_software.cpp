// The software driver (colour-keyed): the back buffer and every tile are
// plain pixel buffers in the screen format, drawn by our own copies and
// fills, and the back buffer goes to the window once per frame through an
// SDL streaming texture of the same format, so SDL converts nothing unless
// its renderer lacks that format.
#include "display_device.h"
#include "window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace vantrel {

namespace {

struct SoftwareState {
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    Uint32 textureFormat = SDL_PIXELFORMAT_UNKNOWN;
    std::vector<uint8_t> back;
    int pitch = 0;
    int bytesPerPixel = 0;
    bool watching = false;
    std::atomic<uint32_t> resets{0};
    uint32_t resetsHandled = 0;
};

SoftwareState &state(DisplayDevice &dev) { return *static_cast<SoftwareState *>(dev.driverState); }

// Renderers announce lost textures only as events, and the window's event
// pump drops what it does not know; a watch sees every event as it is queued.
int SDLCALL countRenderResets(void *user, SDL_Event *e)
{
    if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET)
        static_cast<std::atomic<uint32_t> *>(user)->fetch_add(1);
    return 0;
}

bool makeTexture(DisplayDevice &dev, SoftwareState &s)
{
    if (s.texture) SDL_DestroyTexture(s.texture);
    s.texture = SDL_CreateTexture(s.renderer, s.textureFormat, SDL_TEXTUREACCESS_STREAMING, dev.width, dev.height);
    return s.texture != nullptr;
}

void softwareClose(DisplayDevice &dev)
{
    auto *s = static_cast<SoftwareState *>(dev.driverState);
    if (!s) return;
    if (s->texture) SDL_DestroyTexture(s->texture);
    if (s->renderer) SDL_DestroyRenderer(s->renderer);
    if (s->watching) SDL_DelEventWatch(countRenderResets, &s->resets);
    delete s;
    dev.driverState = nullptr;
}

bool softwareOpen(DisplayDevice &dev, Window *window, int width, int height, int wantedDepth, bool fullScreen)
{
    if (!window || !window->handle()) return false;
    auto *s = new SoftwareState;
    dev.driverState = s;
    int depth = 0;
    if (!DisplayDevice::screenDepth(wantedDepth, fullScreen, depth)) return false;
    uint32_t r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
    if (depth == 16) r = 0xF800, g = 0x07E0, b = 0x001F;
    dev.depth = depth;
    dev.tables = PixelFormatTables::fromMasks(depth, r, g, b);
    s->textureFormat = SDL_MasksToPixelFormatEnum(depth, r, g, b, 0);
    if (s->textureFormat == SDL_PIXELFORMAT_UNKNOWN) return false;
    s->bytesPerPixel = depth / 8;
    s->pitch = width * s->bytesPerPixel;
    s->back.assign(size_t(s->pitch) * size_t(height), 0);

    SDL_AddEventWatch(countRenderResets, &s->resets);
    s->watching = true;
    s->renderer = SDL_CreateRenderer(window->handle(), -1, SDL_RENDERER_PRESENTVSYNC);
    if (!s->renderer) s->renderer = SDL_CreateRenderer(window->handle(), -1, 0);
    // The logical size letterboxes and scales the picture in full screen.
    return s->renderer && SDL_RenderSetLogicalSize(s->renderer, width, height) == 0 && makeTexture(dev, *s);
}

uint8_t *softwareLockScreen(DisplayDevice &dev, int &pitch)
{
    SoftwareState &s = state(dev);
    pitch = s.pitch;
    return s.back.data();
}

void softwareUnlockScreen(DisplayDevice &) {}

void softwareIdle(DisplayDevice &) {}

bool softwareCreateTile(DisplayDevice &dev, TileSurface &tile)
{
    tile.mark = -1;
    tile.surface = new (std::nothrow) uint8_t[size_t(kTileSize) * kTileSize * state(dev).bytesPerPixel]();
    return tile.surface != nullptr;
}

void softwareReleaseTile(DisplayDevice &, TileSurface &tile)
{
    delete[] static_cast<uint8_t *>(tile.surface);
    tile.surface = nullptr;
}

bool softwareRestoreTile(DisplayDevice &, TileSurface &) { return false; }

void softwareBeginFrame(DisplayDevice &) {}

bool drawBackBuffer(SoftwareState &s)
{
    if (!s.texture || SDL_UpdateTexture(s.texture, nullptr, s.back.data(), s.pitch) != 0) return false;
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    return SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr) == 0;
}

void softwarePresent(DisplayDevice &dev, int32_t, int32_t)
{
    SoftwareState &s = state(dev);
    uint32_t resets = s.resets.load();
    if (resets != s.resetsHandled) {
        s.resetsHandled = resets;
        makeTexture(dev, s);
    }
    if (!drawBackBuffer(s) && (!makeTexture(dev, s) || !drawBackBuffer(s))) return;
    SDL_RenderPresent(s.renderer);
}

uint8_t *softwareLockTile(DisplayDevice &dev, TileSurface &tile, int &pitch)
{
    pitch = kTileSize * state(dev).bytesPerPixel;
    return static_cast<uint8_t *>(tile.surface);
}

void softwareUnlockTile(DisplayDevice &, TileSurface &, uint8_t *) {}

template <int N>
void copyKeyed(uint8_t *dst, int dstPitch, const uint8_t *src, int srcPitch, int cols, int rows, uint32_t key)
{
    for (int y = 0; y < rows; ++y, dst += dstPitch, src += srcPitch) {
        const uint8_t *p = src;
        uint8_t *q = dst;
        for (int x = 0; x < cols; ++x, p += N, q += N) {
            if constexpr (N == 3) {
                if ((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) != key) std::memcpy(q, p, 3);
            } else {
                using Pixel = std::conditional_t<N == 2, uint16_t, uint32_t>;
                Pixel v;
                std::memcpy(&v, p, N);
                if (v != Pixel(key)) std::memcpy(q, &v, N);
            }
        }
    }
}

template <int N>
void fillRows(uint8_t *dst, int pitch, int cols, int rows, uint32_t value)
{
    uint8_t *first = dst;
    for (int x = 0; x < cols; ++x) storePixel(first + x * N, value, N);
    for (int y = 1; y < rows; ++y) std::memcpy(dst + y * pitch, first, size_t(cols) * N);
}

void softwareBlitTile(DisplayDevice &dev, TileSurface &tile, const Rect &dst, int32_t srcX, int32_t srcY,
                      const uint32_t *key)
{
    SoftwareState &s = state(dev);
    Rect d = dst;
    // Cut to the back buffer and to the tile, moving the source along.
    int32_t cutLeft = std::max({0, -d.left, -srcX}), cutTop = std::max({0, -d.top, -srcY});
    d.left += cutLeft, srcX += cutLeft;
    d.top += cutTop, srcY += cutTop;
    d.right = std::min({d.right, int32_t(dev.width), d.left + (kTileSize - srcX)});
    d.bottom = std::min({d.bottom, int32_t(dev.height), d.top + (kTileSize - srcY)});
    if (d.empty() || !tile.surface) return;
    const int n = s.bytesPerPixel, tilePitch = kTileSize * n;
    const uint8_t *src = static_cast<const uint8_t *>(tile.surface) + srcY * tilePitch + srcX * n;
    uint8_t *out = s.back.data() + size_t(d.top) * s.pitch + size_t(d.left) * n;
    const int cols = d.width(), rows = d.height();
    if (!key) {
        for (int y = 0; y < rows; ++y) std::memcpy(out + y * s.pitch, src + y * tilePitch, size_t(cols) * n);
        return;
    }
    switch (n) {
    case 2: copyKeyed<2>(out, s.pitch, src, tilePitch, cols, rows, *key & 0xFFFF); break;
    case 3: copyKeyed<3>(out, s.pitch, src, tilePitch, cols, rows, *key & 0xFFFFFF); break;
    default: copyKeyed<4>(out, s.pitch, src, tilePitch, cols, rows, *key); break;
    }
}

void softwareFillRect(DisplayDevice &dev, const Rect &rect, uint32_t rgba)
{
    SoftwareState &s = state(dev);
    const PixelFormatTables &t = dev.tables;
    uint32_t value = t.red.field[rgba >> 24] | t.green.field[(rgba >> 16) & 255] | t.blue.field[(rgba >> 8) & 255];
    Rect d{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, int32_t(dev.width)),
           std::min(rect.bottom, int32_t(dev.height))};
    if (d.empty()) return;
    uint8_t *out = s.back.data() + size_t(d.top) * s.pitch + size_t(d.left) * s.bytesPerPixel;
    switch (s.bytesPerPixel) {
    case 2: fillRows<2>(out, s.pitch, d.width(), d.height(), value); break;
    case 3: fillRows<3>(out, s.pitch, d.width(), d.height(), value); break;
    default: fillRows<4>(out, s.pitch, d.width(), d.height(), value); break;
    }
}

} // namespace

const DisplayDriver kSoftwareDisplayDriver = {
    "software",
    softwareLockScreen,
    softwareUnlockScreen,
    softwareIdle,
    softwareOpen,
    softwareClose,
    softwareCreateTile,
    softwareReleaseTile,
    softwareRestoreTile,
    softwareBeginFrame,
    softwarePresent,
    softwareLockTile,
    softwareUnlockTile,
    softwareBlitTile,
    softwareFillRect,
    nullptr, // blitTileShaded: shading needs the accelerated driver
    nullptr, // fillRectShaded: likewise
    kDriverColorKeyed,
};

} // namespace vantrel
