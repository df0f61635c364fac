#include "display_device.h"

#include <cstddef>

namespace vantrel {

namespace {

// Tried in order; the first that opens is kept.
const DisplayDriver *const kDrivers[] = {&kSoftwareDisplayDriver};

} // namespace

DisplayDevice &DisplayDevice::instance()
{
    static DisplayDevice device;
    return device;
}

bool DisplayDevice::open(Window *win, int w, int h, int depth, bool full, int growth, bool accel, int fl)
{
    close();
    window = win;
    width = w;
    height = h;
    colorDepth = depth;
    fullScreen = full;
    cacheGrowth = growth;
    use3D = accel;
    flags = fl;
    backBuffer.assign(size_t(w) * size_t(h), 0xFF000000u);
    framesPresented = 0;
    for (const DisplayDriver *d : kDrivers) {
        if (d->open(*this)) {
            driver = d;
            return true;
        }
    }
    backBuffer.clear();
    window = nullptr;
    return false;
}

void DisplayDevice::close()
{
    if (driver) driver->close(*this);
    driver = nullptr;
    driverData = nullptr;
    window = nullptr;
    backBuffer.clear();
    backBuffer.shrink_to_fit();
}

void DisplayDevice::beginFrame()
{
    if (driver && driver->beginFrame) driver->beginFrame(*this);
}

void DisplayDevice::endFrame(int32_t x, int32_t y)
{
    // A failed present is not reported: the next frame simply tries again.
    if (driver && driver->endFrame(*this, x, y)) ++framesPresented;
}

} // namespace vantrel
