// The settings sheet's graphics test: the display device opened full screen
// in the chosen mode, showing the page "GfxTest" for a few seconds.
#pragma once

#include <cstdint>

namespace vantrel {

class StorageSet;

struct GraphicsTest {
    static constexpr const char *kWindowTitle = "Gfx test window";
    static constexpr const char *kPageName = "GfxTest";
    static constexpr int32_t kBudgetMs = 7000;
    static constexpr uint32_t kCacheGrowth = 1536;

    // Runs until a key is pressed, the window is closed or the budget is
    // spent, and releases everything before it returns. False when the
    // window, the device or the picture could not be made.
    static bool run(const StorageSet &storage, int depth, bool allowAccelerated);
};

} // namespace vantrel
