/*
 * Keeps the shared display device: it opens the first driver that works, hands drawing calls to it
 * and manages the pool of tile surfaces. A page's slot holds a one-based pool index, with 0 for
 * none, and the pool entry points back at that slot, so taking an entry away can clear the former
 * holder's slot. In a frame, beginFrame comes first, then acquireTile and, if it answers true, an
 * upload before drawTile; endFrame presents the picture and ages the entries. Without a driver the
 * drawing calls do nothing.
 */
#include "display_device.h"

#include "window.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr uint32_t kFreshPriority = 384;
constexpr uint32_t kPriorityStep = 16;
// Tested before the step is added, so the ceiling can be passed: seven draws take a fresh entry
// from 384 to 496, but one that has aged to 495 goes to 511.
constexpr uint32_t kPriorityCeiling = 496;

const DisplayDriver *const kDrivers[] = {&kAcceleratedDisplayDriver, &kSoftwareDisplayDriver};

} // namespace

std::span<const DisplayDriver *const> defaultDisplayDrivers() { return kDrivers; }

DisplayDevice &DisplayDevice::instance()
{
    static DisplayDevice device;
    return device;
}

bool DisplayDevice::open(Window *win, int w, int h, int wantedDepth, bool fullScreen, uint32_t growthFactor,
                         bool allowAccelerated, bool noDither)
{
    close();
    flags = (noDither ? uint32_t(kDeviceNoDither) : 0u) | (fullScreen ? uint32_t(kDeviceFullScreen) : 0u);
    growth = growthFactor;
    poolLimit = 0;
    usedThisFrame = 0;
    window = win;
    width = w;
    height = h;
    for (const DisplayDriver *d : driverList) {
        if ((d->flags & kDriverNeedsAcceleration) && !allowAccelerated) continue;
        driverState = nullptr;
        flags &= ~uint32_t(kDeviceModulate);
        depth = 0;
        tables = PixelFormatTables{};
        pacer.start(0);
        if (d->open(*this, win, w, h, wantedDepth, fullScreen)) {
            driver = d;
            return true;
        }
        // A failed open may leave a half-built driverState behind, so the driver cleans up before
        // the next one is tried. DisplayDevice::close would not do it, as driver is still null.
        d->close(*this);
        driverState = nullptr;
    }
    window = nullptr;
    return false;
}

void DisplayDevice::close()
{
    if (!driver) return;
    for (TileSurface &t : tiles) driver->releaseTile(*this, t);
    tiles.clear();
    driver->close(*this);
    driverState = nullptr;
    driver = nullptr;
    window = nullptr;
}

void DisplayDevice::beginFrame()
{
    if (driver) driver->beginFrame(*this);
}

void DisplayDevice::endFrame(int32_t x, int32_t y)
{
    if (!driver) return;
    pacer.wait();
    driver->present(*this, x, y);
    ++framesPresented;
    for (TileSurface &t : tiles) {
        t.used = 0;
        t.priority = t.priority > 1 ? t.priority - 1 : 0;
    }
    // The limit only rises while the device stays open: with growth 1536 and 100 tiles used it
    // becomes at least 150. The product is taken in 64 bits so that it cannot overflow.
    poolLimit = std::max(poolLimit, uint32_t(uint64_t(growth) * usedThisFrame / 1024));
    usedThisFrame = 0;
}

uint32_t DisplayDevice::pickEntry()
{
    uint32_t idle = 0, busy = 0; // one-based: lowest priority not drawn / drawn this frame
    for (uint32_t i = 0; i < tiles.size(); ++i) {
        uint32_t &best = tiles[i].used ? busy : idle;
        if (!best || tiles[i].priority < tiles[best - 1].priority) best = i + 1;
    }
    // The pool grows below its limit, and also beyond it when no entry is idle, so a tile drawn
    // this frame is taken over only if creation fails. With no entries at all the answer is then
    // 0.
    if (tiles.size() < poolLimit || !idle) {
        if (tiles.size() == tiles.capacity()) tiles.reserve(std::max(tiles.size() + 1, tiles.size() * 3 / 2));
        tiles.emplace_back();
        if (driver->createTile(*this, tiles.back())) return uint32_t(tiles.size());
        driver->releaseTile(*this, tiles.back());
        tiles.pop_back();
    }
    return idle ? idle : busy;
}

bool DisplayDevice::acquireTile(uint32_t *slot)
{
    if (!driver) {
        *slot = 0;
        return false;
    }
    bool upload = false;
    if (*slot > tiles.size()) *slot = 0;
    if (*slot == 0) {
        uint32_t index = pickEntry();
        if (!index) return false;
        TileSurface &t = tiles[index - 1];
        // The former holder's slot is zeroed so that it asks for a tile again rather than drawing
        // the new holder's pixels. The entry keeps the slot's address, so a slot must stay in
        // place until it is detached.
        if (t.owner) *t.owner = 0;
        t.priority = kFreshPriority;
        t.owner = slot;
        *slot = index;
        upload = true;
    }
    if (driver->restoreTile(*this, tiles[*slot - 1])) upload = true;
    return upload;
}

void DisplayDevice::drawTile(uint32_t index, const Rect &dst, int32_t srcX, int32_t srcY, const uint32_t *key)
{
    if (!driver || index == 0 || index > tiles.size()) return;
    TileSurface &t = tiles[index - 1];
    if (!t.used) {
        t.used = 1;
        ++usedThisFrame;
    }
    if (t.priority < kPriorityCeiling) t.priority += kPriorityStep;
    driver->blitTile(*this, t, dst, srcX, srcY, key);
}

void DisplayDevice::fillRect(const Rect &rect, uint32_t rgba)
{
    if (driver) driver->fillRect(*this, rect, rgba);
}

void DisplayDevice::detachTile(uint32_t index)
{
    if (index == 0 || index > tiles.size()) return;
    TileSurface &t = tiles[index - 1];
    // With no owner, a later acquireTile will not write to a slot that is gone; priority 0 and
    // used 0 put the entry among the first to be reused.
    t.owner = nullptr;
    t.priority = 0;
    t.used = 0;
}

uint8_t *DisplayDevice::lockTile(uint32_t index, int &pitch)
{
    if (!driver || !driver->lockTile || index == 0 || index > tiles.size()) return nullptr;
    return driver->lockTile(*this, tiles[index - 1], pitch);
}

void DisplayDevice::unlockTile(uint32_t index, uint8_t *pixels)
{
    if (!driver || !driver->unlockTile || index == 0 || index > tiles.size() || !pixels) return;
    driver->unlockTile(*this, tiles[index - 1], pixels);
}

void DisplayDevice::fillRectShaded(const Rect &rect, const uint32_t colours[4])
{
    if (driver && driver->fillRectShaded) driver->fillRectShaded(*this, rect, colours);
}

uint8_t *DisplayDevice::lockScreen(int &pitch)
{
    if (!driver || !driver->lockScreen) return nullptr;
    return driver->lockScreen(*this, pitch);
}

void DisplayDevice::unlockScreen()
{
    if (driver && driver->unlockScreen) driver->unlockScreen(*this);
}

bool DisplayDevice::enumerateModes(ModeCallback callback, void *user)
{
    static const int kEmulatedDepths[] = {16, 24, 32};
    for (int bits : kEmulatedDepths) callback(kScreenWidth, kScreenHeight, bits, user);
    DesktopMode desktop;
    if (!Window::desktopMode(desktop)) return true;
    bool rgb = desktop.bitsPerPixel == 16 || desktop.bitsPerPixel == 24 || desktop.bitsPerPixel == 32;
    // A desktop of 800 x 600 is left out because that size was already reported by the loop above.
    if (rgb && !(desktop.width == 800 && desktop.height == 600))
        callback(desktop.width, desktop.height, desktop.bitsPerPixel, user);
    return true;
}

bool DisplayDevice::screenDepth(int wanted, bool fullScreen, int &depth)
{
    if (!fullScreen) {
        DesktopMode desktop;
        if (!Window::desktopMode(desktop)) return false;
        depth = desktop.bitsPerPixel;
        return depth == 16 || depth == 24 || depth == 32;
    }
    depth = wanted == 24 || wanted == 32 ? wanted : 16;
    return true;
}

} // namespace vantrel
