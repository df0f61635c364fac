// Frames of a full-screen fill plus a few hundred keyed 64 x 64 sprites,
// under the software driver (SDL's dummy video driver) and the accelerated
// driver (SDL's offscreen video driver, OpenGL), or both under the video
// driver SDL_VIDEODRIVER names when it is set (x11 on Xvfb, say).
// Presenting does not wait for the vertical blank, and SDL_RENDER_VSYNC=0
// also keeps the frame end from pacing, so the figures are the drawing cost. bench/pygame_compare.py runs it beside pygame.
#include "display_device.h"
#include "window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel {
namespace {

constexpr int kSpriteTiles = 48; // distinct tiles the sprites come from

// Read before the first benchmark sets a driver of its own.
const char *const kEnvironmentVideoDriver = std::getenv("SDL_VIDEODRIVER");
const std::string kVideoDriverFromEnvironment = kEnvironmentVideoDriver ? kEnvironmentVideoDriver : "";

void upload(DisplayDevice &dev, uint32_t slot, int seed)
{
    int pitch = 0;
    uint8_t *p = dev.lockTile(slot, pitch);
    if (!p) return;
    const int n = dev.tables.bytesPerPixel();
    const uint32_t key = dev.tables.pixel(0, 255, 0, 0);
    const uint32_t solid = dev.tables.pixel(uint8_t(seed * 37), uint8_t(seed * 91), 200, 255);
    for (int y = 0; y < kTileSize; ++y)
        for (int x = 0; x < kTileSize; ++x) storePixel(p + y * pitch + x * n, ((x ^ y) & 16) ? key : solid, n);
    dev.unlockTile(slot, p);
}

// One frame of the scene; rng goes on from frame to frame, so sprites move.
void drawFrame(DisplayDevice &dev, std::vector<uint32_t> &slots, int sprites, uint32_t &rng, uint32_t &uploads)
{
    const uint32_t key = dev.tables.pixel(0, 255, 0, 0);
    dev.beginFrame();
    dev.fillRect(Rect{0, 0, 800, 600}, 0x203040FF);
    for (int i = 0; i < sprites; ++i) {
        rng = rng * 1664525u + 1013904223u;
        const int t = int(rng >> 8) % kSpriteTiles;
        const int32_t x = int32_t((rng >> 12) % 737), y = int32_t((rng >> 20) % 537);
        if (dev.acquireTile(&slots[t])) {
            upload(dev, slots[t], t);
            ++uploads;
        }
        if (!slots[t]) continue;
        dev.drawTile(slots[t], Rect{x, y, x + 64, y + 64}, (i & 1) * 64, (i & 2) * 32, &key);
    }
    dev.endFrame(0, 0);
}

// A few frames before the clock starts: the first uploads every tile and
// makes the renderer compile its shaders.
constexpr int kWarmUpFrames = 5;

void drawFrames(benchmark::State &state, const char *videoDriver, bool accelerated)
{
    const std::string &chosen = kVideoDriverFromEnvironment;
    setenv("SDL_VIDEODRIVER", chosen.empty() ? videoDriver : chosen.c_str(), 1);
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (!Window::startUp()) {
        state.SkipWithError((std::string("SDL video did not start: ") + SDL_GetError()).c_str());
        return;
    }
    {
        Window window;
        DisplayDevice dev;
        if (!window.create("display bench", false, 800, 600) ||
            !dev.open(&window, 800, 600, 32, false, 2048, accelerated, false) ||
            (dev.driver == &kAcceleratedDisplayDriver) != accelerated) {
            state.SkipWithError(accelerated ? "no accelerated renderer" : "software driver did not open");
        } else {
            const int sprites = int(state.range(0));
            std::vector<uint32_t> slots(kSpriteTiles, 0);
            uint32_t rng = 12345, warmUpUploads = 0, uploads = 0, frames = 0;
            for (int i = 0; i < kWarmUpFrames; ++i) drawFrame(dev, slots, sprites, rng, warmUpUploads);
            for (auto _ : state) {
                drawFrame(dev, slots, sprites, rng, uploads);
                ++frames;
            }
            state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
            state.counters["warm_up_uploads"] = warmUpUploads;
            state.counters["uploads_per_frame"] = benchmark::Counter(double(uploads), benchmark::Counter::kAvgIterations);
            state.counters["depth"] = dev.depth;
            dev.close();
        }
    }
    Window::shutDown();
}

void BM_SoftwareDriver(benchmark::State &state) { drawFrames(state, "dummy", false); }
void BM_AcceleratedDriver(benchmark::State &state) { drawFrames(state, "offscreen", true); }

BENCHMARK(BM_SoftwareDriver)->Arg(0)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AcceleratedDriver)->Arg(0)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vantrel

BENCHMARK_MAIN();
