// The graphics device: an 800 x 600 back buffer, the pool of 128 x 128 tile
// surfaces pages are drawn from, and the display driver that presents it.
#pragma once

#include "frame_pacer.h"
#include "pixel_format.h"
#include "rect.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vantrel {

class Window;
class DisplayDevice;

constexpr int kTileSize = 128;

enum DeviceFlag : uint32_t {
    kDeviceFullScreen = 1u << 0,
    kDeviceNoDither = 1u << 1,
    kDeviceModulate = 1u << 2, // the accelerated driver can modulate textures by vertex colour
    kDeviceAdd = 1u << 3,      // the accelerated driver can add colours (lights)
};

enum DriverFlag : uint32_t {
    kDriverColorKeyed = 1u << 0,        // transparency is a source colour key
    kDriverNeedsAcceleration = 1u << 1, // tried only when 3-D acceleration is allowed
};

// One entry of the tile cache.
struct TileSurface {
    void *surface = nullptr;  // the driver's 128 x 128 surface or texture
    int64_t mark = -1;        // driver-defined: colour key set, or last batch number
    uint32_t *owner = nullptr; // the page tile slot holding this entry's one-based index
    uint32_t priority = 0;
    uint8_t used = 0;          // drawn from in the current frame
};

// A display driver: one table of operations, tried in list order by
// DisplayDevice::open. Optional operations may be null.
struct DisplayDriver {
    const char *name;
    uint8_t *(*lockScreen)(DisplayDevice &dev, int &pitch);
    void (*unlockScreen)(DisplayDevice &dev);
    void (*idle)(DisplayDevice &dev);
    bool (*open)(DisplayDevice &dev, Window *window, int width, int height, int depth, bool fullScreen);
    void (*close)(DisplayDevice &dev);
    bool (*createTile)(DisplayDevice &dev, TileSurface &tile);
    void (*releaseTile)(DisplayDevice &dev, TileSurface &tile);
    bool (*restoreTile)(DisplayDevice &dev, TileSurface &tile);
    void (*beginFrame)(DisplayDevice &dev);
    void (*present)(DisplayDevice &dev, int32_t x, int32_t y);
    uint8_t *(*lockTile)(DisplayDevice &dev, TileSurface &tile, int &pitch);
    void (*unlockTile)(DisplayDevice &dev, TileSurface &tile, uint8_t *pixels);
    // key: a pixel value in the tile format, or null for an opaque copy.
    void (*blitTile)(DisplayDevice &dev, TileSurface &tile, const Rect &dst, int32_t srcX, int32_t srcY,
                     const uint32_t *key);
    void (*fillRect)(DisplayDevice &dev, const Rect &rect, uint32_t rgba);
    void (*blitTileShaded)(DisplayDevice &dev, TileSurface &tile, const Rect &dst, int32_t srcX, int32_t srcY,
                           bool transparent, const uint32_t colours[4]);
    // colours 0xRRGGBBAA for top-left, top-right, bottom-right, bottom-left.
    void (*fillRectShaded)(DisplayDevice &dev, const Rect &rect, const uint32_t colours[4]);
    uint32_t flags;
};

extern const DisplayDriver kAcceleratedDisplayDriver; // SDL_Renderer: textures and batched quads
extern const DisplayDriver kSoftwareDisplayDriver;    // ColorKeyed: pixel buffers in the screen format

// The accelerated driver first, then the software driver.
std::span<const DisplayDriver *const> defaultDisplayDrivers();

// Receives one display mode: width, height, bits per pixel.
using ModeCallback = void (*)(int width, int height, int bitsPerPixel, void *user);

class DisplayDevice {
public:
    static DisplayDevice &instance();

    bool open(Window *window, int width, int height, int depth, bool fullScreen, uint32_t growth,
              bool allowAccelerated, bool noDither);
    void close();
    bool isOpen() const { return driver != nullptr; }
    void beginFrame();
    void endFrame(int32_t x, int32_t y);

    // The tile cache. acquireTile answers whether the tile must be uploaded;
    // afterwards *slot is 0 when no surface could be had.
    bool acquireTile(uint32_t *slot);
    void drawTile(uint32_t index, const Rect &dst, int32_t srcX, int32_t srcY, const uint32_t *key);
    void fillRect(const Rect &rect, uint32_t rgba);
    // Forgets a page's hold on a tile entry (the surface stays in the pool);
    // the page's slot itself is left alone, it may already be gone.
    void detachTile(uint32_t index);
    TileSurface &tile(uint32_t index) { return tiles[index - 1]; }

    uint8_t *lockTile(uint32_t index, int &pitch);
    void unlockTile(uint32_t index, uint8_t *pixels);
    void fillRectShaded(const Rect &rect, const uint32_t colours[4]);
    // The back buffer's pixels in the tables' format (the accelerated driver
    // reads them back from the renderer); null when the driver has none.
    uint8_t *lockScreen(int &pitch);
    void unlockScreen();

    bool colorKeyed() const { return driver && (driver->flags & kDriverColorKeyed); }
    bool ditherActive() const { return tables.dither && !(flags & kDeviceNoDither); }

    // 800 x 600 at 16, 24 and 32 bits, which every driver emulates, plus the
    // desktop mode, which full screen scales to.
    static bool enumerateModes(ModeCallback callback, void *user);
    // The screen depth a driver opens at: the desktop's in a window, the
    // wanted one in full screen when it is among the emulated depths, else 16.
    // False when the desktop is not an RGB mode of 16, 24 or 32 bits.
    static bool screenDepth(int wanted, bool fullScreen, int &depth);

    // The drivers open() tries, in order; tests put their own table here.
    std::span<const DisplayDriver *const> driverList = defaultDisplayDrivers();

    uint32_t flags = 0;
    std::vector<TileSurface> tiles;
    uint32_t growth = 0;      // 1/1024 units
    uint32_t poolLimit = 0;
    uint32_t usedThisFrame = 0;
    const DisplayDriver *driver = nullptr;
    void *driverState = nullptr;
    int width = 0, height = 0;
    int depth = 0;
    PixelFormatTables tables;
    Window *window = nullptr;
    uint32_t framesPresented = 0;
    // Started by a driver's open when its present does not wait for the display.
    FramePacer pacer;

private:
    uint32_t pickEntry();
};

} // namespace vantrel
