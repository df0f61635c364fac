// The software driver: the back buffer lives in main memory and is copied to
// the window once per frame, scaled to the window in full screen. Presenting
// waits for the vertical blank where the renderer offers it, which paces the
// game's loop.
#include "display_device.h"
#include "window.h"

#include <SDL.h>

namespace vantrel {

namespace {

struct SoftwareState {
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
};

bool createTexture(DisplayDevice &dev, SoftwareState &s)
{
    if (s.texture) SDL_DestroyTexture(s.texture);
    s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, dev.width,
                                  dev.height);
    return s.texture != nullptr;
}

void softwareClose(DisplayDevice &dev)
{
    auto *s = static_cast<SoftwareState *>(dev.driverData);
    if (!s) return;
    if (s->texture) SDL_DestroyTexture(s->texture);
    if (s->renderer) SDL_DestroyRenderer(s->renderer);
    delete s;
    dev.driverData = nullptr;
}

bool softwareOpen(DisplayDevice &dev)
{
    if (!dev.window || !dev.window->handle()) return false;
    auto *s = new SoftwareState;
    dev.driverData = s;
    s->renderer = SDL_CreateRenderer(dev.window->handle(), -1, SDL_RENDERER_PRESENTVSYNC);
    if (!s->renderer) s->renderer = SDL_CreateRenderer(dev.window->handle(), -1, 0);
    if (!s->renderer || SDL_RenderSetLogicalSize(s->renderer, dev.width, dev.height) != 0 ||
        !createTexture(dev, *s)) {
        softwareClose(dev);
        return false;
    }
    return true;
}

void softwareBeginFrame(DisplayDevice &) {}

bool softwareEndFrame(DisplayDevice &dev, int32_t, int32_t)
{
    auto *s = static_cast<SoftwareState *>(dev.driverData);
    // A lost device takes its textures along; make ours anew once.
    if (SDL_UpdateTexture(s->texture, nullptr, dev.backBuffer.data(), dev.width * 4) != 0 &&
        (!createTexture(dev, *s) ||
         SDL_UpdateTexture(s->texture, nullptr, dev.backBuffer.data(), dev.width * 4) != 0))
        return false;
    SDL_SetRenderDrawColor(s->renderer, 0, 0, 0, 255);
    SDL_RenderClear(s->renderer);
    SDL_RenderCopy(s->renderer, s->texture, nullptr, nullptr);
    SDL_RenderPresent(s->renderer);
    return true;
}

} // namespace

const DisplayDriver kSoftwareDisplayDriver = {
    "software", softwareOpen, softwareClose, softwareBeginFrame, softwareEndFrame,
};

} // namespace vantrel
