// The accelerated driver on an SDL_Renderer that really is accelerated:
// tiles are 128 x 128 regions of a few large atlas textures, every blit and
// fill of a frame is a quad of one DrawBatch, and the batch goes to the
// renderer in runs of one kind and texture through SDL_RenderGeometry.
// Each call costs far more than its quads on a CPU rasterizer, so the
// atlases, not the tiles, are the batch's textures: a frame of sprites from
// a few dozen tiles is a handful of calls.
//
// What became of the vertex ring and the index array: SDL copies the
// vertices of every SDL_RenderGeometry call into its own command queue, so
// one vertex array is reused for each run and there is no ring position or
// discard / no-overwrite locking; one index array of 1024 quads (two
// triangles each) is shared by all runs, which are cut at 1024 quads. State
// presets become blend modes: a texture's blend mode is set for each run,
// untextured runs use the renderer's draw blend mode.
#include "display_device.h"
#include "draw_batch.h"
#include "window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <vector>

namespace vantrel {

namespace {

constexpr size_t kQuadsPerRun = 1024;

// At most 8 x 8 tiles a page, so that a 64-bit mask holds its free places.
constexpr int kMaxAtlasSide = 8 * kTileSize;

struct AtlasPage {
    SDL_Texture *texture = nullptr;
    uint32_t generation = 0; // the renderer reset the texture was made after
    uint64_t taken = 0;      // one bit per tile place
};

// A tile cache entry's surface: one place of an atlas page.
struct AcceleratedTile {
    AtlasPage *page = nullptr;
    int place = 0;
    int x = 0, y = 0;        // the place's top-left pixel in the page
    uint32_t generation = 0; // the reset after which the tile's pixels were last uploaded
};

struct AcceleratedState {
    SDL_Renderer *renderer = nullptr;
    Uint32 textureFormat = SDL_PIXELFORMAT_UNKNOWN;
    int bytesPerPixel = 0;
    std::vector<uint8_t> staging;
    int atlasSide = kMaxAtlasSide; // pixels, a multiple of the tile size
    std::vector<AtlasPage *> pages;
    DrawBatch batch;
    int64_t batchNumber = 0;
    // SDL 2.26's software rasterizer ignores ADD for untextured axis-aligned
    // quads; lights are drawn through this 1 x 1 white texture instead.
    SDL_Texture *white = nullptr;
    SDL_BlendMode addMode = SDL_BLENDMODE_ADD;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::vector<uint8_t> screen;
    bool watching = false;
    std::atomic<uint32_t> resets{0};
    uint32_t resetsHandled = 0;
    uint32_t generation = 0;
};

AcceleratedState &state(DisplayDevice &dev) { return *static_cast<AcceleratedState *>(dev.driverState); }

// Renderers announce lost textures only as events, and the window's event
// pump drops what it does not know; a watch sees every event as it is queued.
int SDLCALL countRenderResets(void *user, SDL_Event *e)
{
    if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET)
        static_cast<std::atomic<uint32_t> *>(user)->fetch_add(1);
    return 0;
}

int maskWidth(uint32_t mask)
{
    if (!mask) return 0;
    int low = 0, high = 31;
    while (!(mask & (1u << low))) ++low;
    while (!(mask & (1u << high))) --high;
    return high - low + 1;
}

// Among the renderer's formats with alpha, the one closest to depth/4 alpha
// bits and depth bits per pixel; the first wins a tie.
bool chooseTextureFormat(const SDL_RendererInfo &info, int depth, Uint32 &format)
{
    int bestScore = -1;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
        Uint32 f = info.texture_formats[i];
        int bits = 0;
        Uint32 r, g, b, a;
        if (SDL_ISPIXELFORMAT_FOURCC(f) || !SDL_PixelFormatEnumToMasks(f, &bits, &r, &g, &b, &a)) continue;
        if (!a || (bits != 16 && bits != 24 && bits != 32)) continue;
        int score = std::abs(depth / 4 - maskWidth(a)) + std::abs(depth - bits);
        if (bestScore < 0 || score < bestScore) {
            bestScore = score;
            format = f;
        }
    }
    return bestScore >= 0;
}

int placesPerPage(const AcceleratedState &s) { return (s.atlasSide / kTileSize) * (s.atlasSide / kTileSize); }

SDL_Texture *makePageTexture(AcceleratedState &s)
{
    SDL_Texture *t =
        SDL_CreateTexture(s.renderer, s.textureFormat, SDL_TEXTUREACCESS_STATIC, s.atlasSide, s.atlasSide);
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    }
    return t;
}

// A page made before the last renderer reset gets a new texture; its tiles
// learn of it through their own generation and upload again.
bool renewPage(AcceleratedState &s, AtlasPage &page)
{
    if (page.generation == s.generation && page.texture) return true;
    if (page.texture) SDL_DestroyTexture(page.texture);
    page.texture = makePageTexture(s);
    page.generation = s.generation;
    return page.texture != nullptr;
}

// A free place, in a new page when every page is full; null when no texture
// can be had (the tile cache then stops growing).
AtlasPage *pageWithRoom(AcceleratedState &s)
{
    const uint64_t all = placesPerPage(s) == 64 ? ~uint64_t(0) : (uint64_t(1) << placesPerPage(s)) - 1;
    for (AtlasPage *page : s.pages)
        if (page->taken != all) return renewPage(s, *page) ? page : nullptr;
    auto *page = new AtlasPage;
    page->generation = s.generation;
    page->texture = makePageTexture(s);
    if (!page->texture) {
        delete page;
        return nullptr;
    }
    s.pages.push_back(page);
    return page;
}

void dropPage(AcceleratedState &s, AtlasPage *page)
{
    if (page->texture) SDL_DestroyTexture(page->texture);
    s.pages.erase(std::find(s.pages.begin(), s.pages.end(), page));
    delete page;
}

bool makeWhite(DisplayDevice &dev, AcceleratedState &s)
{
    if (s.white) SDL_DestroyTexture(s.white);
    s.white = SDL_CreateTexture(s.renderer, s.textureFormat, SDL_TEXTUREACCESS_STATIC, 1, 1);
    if (!s.white) return false;
    uint8_t pixel[4] = {};
    storePixel(pixel, dev.tables.pixel(255, 255, 255, 255), s.bytesPerPixel);
    return SDL_UpdateTexture(s.white, nullptr, pixel, s.bytesPerPixel) == 0;
}

void acceleratedClose(DisplayDevice &dev)
{
    auto *s = static_cast<AcceleratedState *>(dev.driverState);
    if (!s) return;
    if (s->white) SDL_DestroyTexture(s->white);
    while (!s->pages.empty()) dropPage(*s, s->pages.back());
    if (s->renderer) SDL_DestroyRenderer(s->renderer);
    if (s->watching) SDL_DelEventWatch(countRenderResets, &s->resets);
    delete s;
    dev.driverState = nullptr;
}

bool acceleratedOpen(DisplayDevice &dev, Window *window, int width, int height, int wantedDepth, bool fullScreen)
{
    if (!window || !window->handle()) return false;
    auto *s = new AcceleratedState;
    dev.driverState = s;
    int depth = 0;
    if (!DisplayDevice::screenDepth(wantedDepth, fullScreen, depth)) return false;

    SDL_AddEventWatch(countRenderResets, &s->resets);
    s->watching = true;
    s->renderer = SDL_CreateRenderer(window->handle(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!s->renderer) s->renderer = SDL_CreateRenderer(window->handle(), -1, SDL_RENDERER_ACCELERATED);
    SDL_RendererInfo info;
    if (!s->renderer || SDL_GetRendererInfo(s->renderer, &info) != 0) return false;
    // SDL falls back to its software renderer on request; that is the
    // software driver's job, which does its own keyed blits.
    if ((info.flags & SDL_RENDERER_SOFTWARE) || !(info.flags & SDL_RENDERER_ACCELERATED)) return false;
    for (int limit : {info.max_texture_width, info.max_texture_height})
        if (limit) s->atlasSide = std::min(s->atlasSide, limit / kTileSize * kTileSize);
    if (s->atlasSide < kTileSize) return false;
    if (!chooseTextureFormat(info, depth, s->textureFormat)) return false;

    int bits = 0;
    Uint32 r, g, b, a;
    SDL_PixelFormatEnumToMasks(s->textureFormat, &bits, &r, &g, &b, &a);
    // Pages and tiles are stored in the texture format, so that is the
    // depth they see; the window's own depth is SDL's business.
    dev.depth = bits;
    dev.tables = PixelFormatTables::fromMasks(bits, r, g, b, a, true);
    s->bytesPerPixel = bits / 8;
    s->staging.assign(size_t(kTileSize) * kTileSize * s->bytesPerPixel, 0);
    if (SDL_RenderSetLogicalSize(s->renderer, width, height) != 0 || !makeWhite(dev, *s)) return false;

    s->indices.resize(kQuadsPerRun * 6);
    for (size_t k = 0; k < kQuadsPerRun; ++k) {
        const int v = int(k * 4), quad[6] = {v, v + 1, v + 2, v + 2, v + 3, v};
        std::copy(quad, quad + 6, s->indices.begin() + ptrdiff_t(k * 6));
    }
    s->vertices.reserve(kQuadsPerRun * 4);

    SDL_BlendMode oneOne = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                                      SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE,
                                                      SDL_BLENDOPERATION_ADD);
    bool canAdd = SDL_SetTextureBlendMode(s->white, oneOne) == 0;
    if (canAdd) s->addMode = oneOne;
    // Vertex colours always modulate textures in SDL_RenderGeometry.
    dev.flags |= uint32_t(kDeviceModulate) | (canAdd ? uint32_t(kDeviceAdd) : 0u);
    dev.pacer.start(pacingInterval(window->handle(), s->renderer));
    return true;
}

SDL_BlendMode blendModeOf(const AcceleratedState &s, BatchKind kind)
{
    switch (kind) {
    case BatchKind::BlendTile:
    case BatchKind::BlendTileShaded: return SDL_BLENDMODE_BLEND;
    case BatchKind::AddLight: return s.addMode;
    default: return SDL_BLENDMODE_NONE;
    }
}

SDL_Color vertexColour(uint32_t rgb) { return SDL_Color{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255}; }

void drawRun(AcceleratedState &s, const BatchItem *items, size_t count)
{
    const BatchKind kind = items->kind;
    const bool shaded = kind != BatchKind::BlendTile && kind != BatchKind::OpaqueTile;
    SDL_Texture *texture = batchKindUsesTexture(kind) ? static_cast<SDL_Texture *>(items->texture)
                           : kind == BatchKind::AddLight ? s.white
                                                         : nullptr;
    s.vertices.resize(count * 4);
    SDL_Vertex *v = s.vertices.data();
    for (size_t k = 0; k < count; ++k, v += 4) {
        const BatchItem &it = items[k];
        const float x[4] = {it.left, it.right, it.right, it.left}, y[4] = {it.top, it.top, it.bottom, it.bottom};
        const float side = float(s.atlasSide);
        float u0 = it.srcX / side, v0 = it.srcY / side;
        float u1 = (it.srcX + it.right - it.left) / side, v1 = (it.srcY + it.bottom - it.top) / side;
        if (kind == BatchKind::AddLight) u0 = v0 = u1 = v1 = 0.5f;
        const float u[4] = {u0, u1, u1, u0}, w[4] = {v0, v0, v1, v1};
        for (int c = 0; c < 4; ++c) {
            v[c].position = SDL_FPoint{x[c], y[c]};
            v[c].color = shaded ? vertexColour(it.colours[c]) : SDL_Color{255, 255, 255, 255};
            v[c].tex_coord = SDL_FPoint{u[c], w[c]};
        }
    }
    if (texture)
        SDL_SetTextureBlendMode(texture, blendModeOf(s, kind));
    else
        SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(s.renderer, texture, s.vertices.data(), int(count * 4), s.indices.data(), int(count * 6));
}

void flush(AcceleratedState &s)
{
    s.batch.regroup();
    s.batch.forEachRun(kQuadsPerRun, [&s](const BatchItem *first, size_t count) { drawRun(s, first, count); });
    s.batch.clear();
    ++s.batchNumber;
}

// A read-back copy of what has been drawn so far, in the texture format.
// Changes to it are not drawn back.
uint8_t *acceleratedLockScreen(DisplayDevice &dev, int &pitch)
{
    AcceleratedState &s = state(dev);
    flush(s);
    pitch = dev.width * s.bytesPerPixel;
    s.screen.resize(size_t(pitch) * dev.height);
    SDL_Rect all{0, 0, dev.width, dev.height};
    if (SDL_RenderReadPixels(s.renderer, &all, s.textureFormat, s.screen.data(), pitch) != 0) return nullptr;
    return s.screen.data();
}

void acceleratedUnlockScreen(DisplayDevice &) {}

void acceleratedIdle(DisplayDevice &) {}

bool acceleratedCreateTile(DisplayDevice &dev, TileSurface &tile)
{
    AcceleratedState &s = state(dev);
    tile.mark = s.batchNumber - 1;
    AtlasPage *page = pageWithRoom(s);
    if (!page) return false;
    const int place = std::countr_one(page->taken), perRow = s.atlasSide / kTileSize;
    page->taken |= uint64_t(1) << place;
    tile.surface = new AcceleratedTile{page, place, place % perRow * kTileSize, place / perRow * kTileSize,
                                       s.generation};
    return true;
}

void acceleratedReleaseTile(DisplayDevice &dev, TileSurface &tile)
{
    AcceleratedState &s = state(dev);
    auto *t = static_cast<AcceleratedTile *>(tile.surface);
    if (!t) return;
    if (tile.mark == s.batchNumber) flush(s);
    t->page->taken &= ~(uint64_t(1) << t->place);
    if (!t->page->taken) dropPage(s, t->page);
    delete t;
    tile.surface = nullptr;
}

bool acceleratedRestoreTile(DisplayDevice &dev, TileSurface &tile)
{
    AcceleratedState &s = state(dev);
    auto *t = static_cast<AcceleratedTile *>(tile.surface);
    if (!t || t->generation == s.generation) return false;
    renewPage(s, *t->page);
    t->generation = s.generation;
    return true;
}

void acceleratedBeginFrame(DisplayDevice &dev)
{
    AcceleratedState &s = state(dev);
    uint32_t resets = s.resets.load();
    if (resets != s.resetsHandled) {
        // Every texture made before the reset is suspect: tiles are remade
        // and re-uploaded as restoreTile meets them, quads still pending
        // would draw from the lost ones.
        s.resetsHandled = resets;
        ++s.generation;
        s.batch.clear();
        ++s.batchNumber;
        makeWhite(dev, s);
        SDL_SetTextureBlendMode(s.white, s.addMode);
    }
    // SDL leaves the back buffer undefined after a present.
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
}

void acceleratedPresent(DisplayDevice &dev, int32_t, int32_t)
{
    AcceleratedState &s = state(dev);
    flush(s);
    SDL_RenderPresent(s.renderer);
}

uint8_t *acceleratedLockTile(DisplayDevice &dev, TileSurface &tile, int &pitch)
{
    AcceleratedState &s = state(dev);
    if (tile.mark == s.batchNumber) flush(s);
    pitch = kTileSize * s.bytesPerPixel;
    return s.staging.data();
}

void acceleratedUnlockTile(DisplayDevice &dev, TileSurface &tile, uint8_t *pixels)
{
    auto *t = static_cast<AcceleratedTile *>(tile.surface);
    if (!t || !t->page->texture) return;
    const SDL_Rect place{t->x, t->y, kTileSize, kTileSize};
    SDL_UpdateTexture(t->page->texture, &place, pixels, kTileSize * state(dev).bytesPerPixel);
}

BatchItem quad(const Rect &r, BatchKind kind)
{
    BatchItem it;
    it.kind = kind;
    it.left = float(r.left);
    it.top = float(r.top);
    it.right = float(r.right);
    it.bottom = float(r.bottom);
    return it;
}

void addTileQuad(DisplayDevice &dev, TileSurface &tile, const Rect &dst, int32_t srcX, int32_t srcY,
                 BatchKind kind, const uint32_t *colours)
{
    AcceleratedState &s = state(dev);
    auto *t = static_cast<AcceleratedTile *>(tile.surface);
    if (!t || !t->page->texture) return;
    BatchItem it = quad(dst, kind);
    it.texture = t->page->texture;
    it.srcX = float(t->x + srcX);
    it.srcY = float(t->y + srcY);
    if (colours)
        for (int c = 0; c < 4; ++c) it.colours[c] = colours[c] >> 8;
    s.batch.add(it);
    tile.mark = s.batchNumber;
}

void acceleratedBlitTile(DisplayDevice &dev, TileSurface &tile, const Rect &dst, int32_t srcX, int32_t srcY,
                         const uint32_t *key)
{
    addTileQuad(dev, tile, dst, srcX, srcY, key ? BatchKind::BlendTile : BatchKind::OpaqueTile, nullptr);
}

void acceleratedBlitTileShaded(DisplayDevice &dev, TileSurface &tile, const Rect &dst, int32_t srcX, int32_t srcY,
                               bool transparent, const uint32_t colours[4])
{
    addTileQuad(dev, tile, dst, srcX, srcY, transparent ? BatchKind::BlendTileShaded : BatchKind::OpaqueTileShaded,
                colours);
}

void acceleratedFillRect(DisplayDevice &dev, const Rect &rect, uint32_t rgba)
{
    BatchItem it = quad(rect, BatchKind::SolidFill);
    for (uint32_t &c : it.colours) c = rgba >> 8;
    state(dev).batch.add(it);
}

void acceleratedFillRectShaded(DisplayDevice &dev, const Rect &rect, const uint32_t colours[4])
{
    BatchItem it = quad(rect, BatchKind::AddLight);
    for (int c = 0; c < 4; ++c) it.colours[c] = colours[c] >> 8;
    state(dev).batch.add(it);
}

} // namespace

const DisplayDriver kAcceleratedDisplayDriver = {
    "accelerated",
    acceleratedLockScreen,
    acceleratedUnlockScreen,
    acceleratedIdle,
    acceleratedOpen,
    acceleratedClose,
    acceleratedCreateTile,
    acceleratedReleaseTile,
    acceleratedRestoreTile,
    acceleratedBeginFrame,
    acceleratedPresent,
    acceleratedLockTile,
    acceleratedUnlockTile,
    acceleratedBlitTile,
    acceleratedFillRect,
    acceleratedBlitTileShaded,
    acceleratedFillRectShaded,
    kDriverNeedsAcceleration,
};

} // namespace vantrel
