/*
 * Holds a frame back until the next tick of the display's refresh when presenting does not wait by
 * itself. pacingInterval gives the tick length that start takes, and wait sleeps for whatever
 * delayBefore works out from the current counter.
 */
#include "frame_pacer.h"

#include "clock.h"

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace vantrel {

namespace {

constexpr int kFallbackRefreshRate = 60;

// The dummy driver names itself "evdev" when it reads input devices.
bool headlessVideo()
{
    const char *name = SDL_GetCurrentVideoDriver();
    if (!name) return true;
    for (const char *headless : {"dummy", "evdev", "offscreen"})
        if (!std::strcmp(name, headless)) return true;
    return false;
}

// SDL's own software renderer presents by updating the window surface, which
// does not wait whatever the renderer's flags say.
bool rendererWaits(SDL_Renderer *renderer)
{
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0) return false;
    return (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE);
}

} // namespace

uint64_t FramePacer::delayBefore(uint64_t now)
{
    if (!interval_) return 0;
    // A clock value before the anchor would wrap the unsigned subtraction below, so the grid
    // starts afresh there.
    if (!anchored_ || now < anchor_) {
        anchor_ = now;
        anchored_ = true;
        return 0;
    }
    // With anchor 1000, interval 100 and now 1250, 250 / 100 + 1 = 3 gives tick 1300 and a delay
    // of 50. A call exactly on a tick waits a whole interval.
    const uint64_t next = anchor_ + ((now - anchor_) / interval_ + 1) * interval_;
    return next - now;
}

void FramePacer::wait()
{
    if (!interval_) return;
    if (uint64_t delay = delayBefore(performanceCounter())) std::this_thread::sleep_for(std::chrono::nanoseconds(delay));
}

uint64_t pacingInterval(SDL_Window *window, SDL_Renderer *renderer)
{
    if (headlessVideo() || rendererWaits(renderer) || !SDL_GetHintBoolean(SDL_HINT_RENDER_VSYNC, SDL_TRUE)) return 0;
    SDL_DisplayMode mode;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    int rate = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    // Also keeps the division below from dividing by zero.
    if (rate <= 0) rate = kFallbackRefreshRate;
    return performanceFrequency() / uint64_t(rate);
}

} // namespace vantrel
