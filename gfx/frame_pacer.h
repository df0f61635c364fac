// Frames for displays whose present does not wait for the vertical blank:
// the frame end sleeps until the next tick of the display's refresh, as a
// flip would have waited, instead of letting the loop run flat out.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;

namespace vantrel {

class FramePacer {
public:
    // interval in nanoseconds; 0 leaves presents unpaced.
    void start(uint64_t interval)
    {
        interval_ = interval;
        anchored_ = false;
    }
    bool paced() const { return interval_ != 0; }
    // How long a present due at `now` waits: until the next tick after now,
    // the ticks lying on one grid from the first present, so that a slow
    // frame costs its own tick only and the rate does not drift.
    uint64_t delayBefore(uint64_t now);
    // Sleeps for delayBefore on the steady clock.
    void wait();

private:
    uint64_t interval_ = 0;
    uint64_t anchor_ = 0;
    bool anchored_ = false;
};

// The pacing interval for presents to `window` through `renderer` (null for
// the window's own surface, which never waits): 0 when the renderer waits
// for the vertical blank, when the video driver is a headless one, or when
// SDL_RENDER_VSYNC turns the wait off; else the refresh interval of the
// window's display, 60 Hz when SDL does not know it.
uint64_t pacingInterval(SDL_Window *window, SDL_Renderer *renderer);

} // namespace vantrel
