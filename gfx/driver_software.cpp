// The software driver (colour-keyed): the back buffer and every tile are
// plain pixel buffers in the screen format, drawn by our own copies and
// fills. A frame is written once, straight where it is shown: into the
// window's own surface when the window is exactly the screen's size and
// format, else into a locked SDL streaming texture of the screen format that
// the renderer scales to the window (full screen, other depths).
#include "display_device.h"
#include "keyed_copy.h"
#include "window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace vantrel {

namespace {

struct SoftwareState {
    SDL_Window *window = nullptr;
    bool direct = false; // drawing into the window surface
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    Uint32 textureFormat = SDL_PIXELFORMAT_UNKNOWN;
    uint8_t *pixels = nullptr; // the back buffer while it is held, else null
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

// The window surface shows our pixels as they are when it has the screen's
// size and format. SDL would otherwise make it a texture of an accelerated
// renderer, one more copy and a draw per frame; the hint asks for the
// system's plain framebuffer (shared memory on X11) before the first one.
bool openWindowSurface(DisplayDevice &dev, SoftwareState &s)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(s.window, &w, &h);
    if (w != dev.width || h != dev.height || SDL_GetWindowPixelFormat(s.window) != s.textureFormat) return false;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface *surface = SDL_GetWindowSurface(s.window);
    return surface && surface->w == dev.width && surface->h == dev.height &&
           surface->format->format == s.textureFormat;
}

bool openRenderer(DisplayDevice &dev, SoftwareState &s)
{
    SDL_AddEventWatch(countRenderResets, &s.resets);
    s.watching = true;
    s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    // The logical size letterboxes and scales the picture in full screen.
    return s.renderer && SDL_RenderSetLogicalSize(s.renderer, dev.width, dev.height) == 0 && makeTexture(dev, s);
}

bool softwareOpen(DisplayDevice &dev, Window *window, int, int, int wantedDepth, bool fullScreen)
{
    if (!window || !window->handle()) return false;
    auto *s = new SoftwareState;
    dev.driverState = s;
    s->window = window->handle();
    int depth = 0;
    if (!DisplayDevice::screenDepth(wantedDepth, fullScreen, depth)) return false;
    uint32_t r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
    if (depth == 16) r = 0xF800, g = 0x07E0, b = 0x001F;
    dev.depth = depth;
    dev.tables = PixelFormatTables::fromMasks(depth, r, g, b);
    s->textureFormat = SDL_MasksToPixelFormatEnum(depth, r, g, b, 0);
    if (s->textureFormat == SDL_PIXELFORMAT_UNKNOWN) return false;
    s->bytesPerPixel = depth / 8;
    s->direct = openWindowSurface(dev, *s);
    if (!s->direct && !openRenderer(dev, *s)) return false;
    dev.pacer.start(pacingInterval(s->window, s->renderer));
    return true;
}

// The back buffer, taken from the window surface or the locked texture at
// the first draw of a frame and held until present; null when neither can
// be had (the draw is then lost, like any failed per-frame call).
uint8_t *backBuffer(DisplayDevice &dev, SoftwareState &s)
{
    if (s.pixels) return s.pixels;
    if (s.direct) {
        SDL_Surface *surface = SDL_GetWindowSurface(s.window);
        if (!surface || surface->w != dev.width || surface->h != dev.height) return nullptr;
        s.pixels = static_cast<uint8_t *>(surface->pixels);
        s.pitch = surface->pitch;
        return s.pixels;
    }
    void *pixels = nullptr;
    if (!s.texture || SDL_LockTexture(s.texture, nullptr, &pixels, &s.pitch) != 0) return nullptr;
    s.pixels = static_cast<uint8_t *>(pixels);
    return s.pixels;
}

uint8_t *softwareLockScreen(DisplayDevice &dev, int &pitch)
{
    SoftwareState &s = state(dev);
    uint8_t *pixels = backBuffer(dev, s);
    pitch = s.pitch;
    return pixels;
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

void presentTexture(DisplayDevice &dev, SoftwareState &s)
{
    if (s.pixels) SDL_UnlockTexture(s.texture);
    s.pixels = nullptr;
    uint32_t resets = s.resets.load();
    if (resets != s.resetsHandled) {
        s.resetsHandled = resets;
        makeTexture(dev, s);
    }
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    if (s.texture && SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr) != 0) return;
    SDL_RenderPresent(s.renderer);
}

void softwarePresent(DisplayDevice &dev, int32_t, int32_t)
{
    SoftwareState &s = state(dev);
    if (!s.direct) return presentTexture(dev, s);
    // The surface may have been remade (a resize): take it afresh next frame.
    s.pixels = nullptr;
    SDL_UpdateWindowSurface(s.window);
}

uint8_t *softwareLockTile(DisplayDevice &dev, TileSurface &tile, int &pitch)
{
    pitch = kTileSize * state(dev).bytesPerPixel;
    return static_cast<uint8_t *>(tile.surface);
}

void softwareUnlockTile(DisplayDevice &, TileSurface &, uint8_t *) {}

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
    uint8_t *back = d.empty() || !tile.surface ? nullptr : backBuffer(dev, s);
    if (!back) return;
    const int n = s.bytesPerPixel, tilePitch = kTileSize * n;
    const uint8_t *src = static_cast<const uint8_t *>(tile.surface) + srcY * tilePitch + srcX * n;
    uint8_t *out = back + size_t(d.top) * s.pitch + size_t(d.left) * n;
    const int cols = d.width(), rows = d.height();
    if (!key) {
        for (int y = 0; y < rows; ++y) std::memcpy(out + y * s.pitch, src + y * tilePitch, size_t(cols) * n);
        return;
    }
    copyKeyed(n, out, s.pitch, src, tilePitch, cols, rows, *key);
}

void softwareFillRect(DisplayDevice &dev, const Rect &rect, uint32_t rgba)
{
    SoftwareState &s = state(dev);
    const PixelFormatTables &t = dev.tables;
    uint32_t value = t.red.field[rgba >> 24] | t.green.field[(rgba >> 16) & 255] | t.blue.field[(rgba >> 8) & 255];
    Rect d{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, int32_t(dev.width)),
           std::min(rect.bottom, int32_t(dev.height))};
    uint8_t *back = d.empty() ? nullptr : backBuffer(dev, s);
    if (!back) return;
    uint8_t *out = back + size_t(d.top) * s.pitch + size_t(d.left) * s.bytesPerPixel;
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
