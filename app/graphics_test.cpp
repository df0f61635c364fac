#include "graphics_test.h"

#include "clock.h"
#include "display_device.h"
#include "page_image.h"
#include "quit_signal.h"
#include "window.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vantrel {

namespace {

constexpr int kWidth = kScreenWidth, kHeight = kScreenHeight;

// Pumps the window's messages; false once a key was pressed or, after the
// first round, the window was asked to close.
bool stillRunning(Window &window, bool firstRound)
{
    bool running = !quitSignalled();
    WindowMessage m;
    while (window.peekMessage(m)) {
        if (m.type == WindowMessageType::KeyDown) running = false;
        if (m.type == WindowMessageType::Close && !firstRound) running = false;
    }
    return running;
}

void showPage(Window &window, PageImage &page)
{
    DisplayDevice &device = DisplayDevice::instance();
    Rect whole{0, 0, std::min<int32_t>(kWidth, int32_t(page.width)), std::min<int32_t>(kHeight, int32_t(page.height))};
    int32_t x = 0, y = 0;
    window.clientOrigin(x, y);
    device.beginFrame();
    if (!whole.empty()) page.draw(whole, 0, 0, false);
    device.endFrame(x, y);
}

void runLoop(Window &window, PageImage &page)
{
    int32_t budget = GraphicsTest::kBudgetMs;
    uint32_t last = timerMilliseconds();
    for (bool first = true;; first = false) {
        if (!stillRunning(window, first)) return;
        const uint32_t now = timerMilliseconds();
        budget -= int32_t(now - last);
        last = now;
        if (budget < 0) return;
        showPage(window, page);
        // The picture never changes; a short rest keeps a presenter without
        // vertical sync from taking a whole core for seven seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

bool GraphicsTest::run(const StorageSet &storage, int depth, bool allowAccelerated)
{
    Window window;
    if (!window.create(kWindowTitle, true, kWidth, kHeight, true)) return false;
    DisplayDevice &device = DisplayDevice::instance();
    bool ok = device.open(&window, kWidth, kHeight, depth, true, kCacheGrowth, allowAccelerated, false);
    if (ok) {
        PageImage page;
        ok = page.load(storage, kPageName);
        if (ok) runLoop(window, page);
        page.release();
    }
    device.close();
    window.destroy();
    return ok;
}

} // namespace vantrel
