// The graphics device: an 800 x 600 back buffer drawn each frame and
// presented in the game's window by one of the display drivers.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel {

class Window;
class DisplayDevice;

// A display driver: a table of operations tried in order by DisplayDevice::open.
struct DisplayDriver {
    const char *name;
    bool (*open)(DisplayDevice &device);
    void (*close)(DisplayDevice &device);
    void (*beginFrame)(DisplayDevice &device);
    // Presents the back buffer; x, y is the client area's screen position.
    bool (*endFrame)(DisplayDevice &device, int32_t x, int32_t y);
};

extern const DisplayDriver kSoftwareDisplayDriver;

class DisplayDevice {
public:
    static DisplayDevice &instance();

    bool open(Window *window, int width, int height, int colorDepth, bool fullScreen, int cacheGrowth,
              bool use3D, int flags);
    void close();
    bool isOpen() const { return driver != nullptr; }
    void beginFrame();
    void endFrame(int32_t x, int32_t y);

    Window *window = nullptr;
    int width = 0, height = 0;
    int colorDepth = 0;
    bool fullScreen = false;
    bool use3D = false;
    int cacheGrowth = 0;
    int flags = 0;
    const DisplayDriver *driver = nullptr;
    void *driverData = nullptr;

    // The back buffer, 0xAARRGGBB pixels, `width` per row.
    std::vector<uint32_t> backBuffer;
    uint32_t framesPresented = 0;
};

} // namespace vantrel
