#include "window.h"

#include "keymap.h"
#include "product_icon.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>

namespace vantrel {

bool Window::startUp()
{
    // The game handles Ctrl+C and termination as a close request. The
    // joystick part scans the system's input devices: it starts when a
    // joystick is first asked for (JoystickDevice::deviceCount).
    return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

namespace {

bool isSet(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

} // namespace

bool Window::displayNamed() { return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("SDL_VIDEODRIVER"); }

bool Window::startUpOnDisplay(std::string &why)
{
    if (isSet("SDL_VIDEODRIVER")) {
        if (startUp()) return true;
        why = std::string("SDL_VIDEODRIVER=") + std::getenv("SDL_VIDEODRIVER") + ": " + SDL_GetError();
        return false;
    }
    if (!displayNamed()) {
        why = "no display found: neither DISPLAY nor WAYLAND_DISPLAY is set (SDL_VIDEODRIVER can name a video "
              "driver, for example offscreen)";
        return false;
    }
    static const struct {
        const char *variable, *driver;
    } kDisplays[] = {{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}};
    for (const auto &d : kDisplays) {
        if (!isSet(d.variable)) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, d.driver);
        if (startUp()) return true;
        why += std::string(why.empty() ? "" : "; ") + d.variable + "=" + std::getenv(d.variable) + ": " + SDL_GetError();
        SDL_Quit();
    }
    return false;
}

std::string Window::lastError() { return SDL_GetError(); }

void Window::shutDown()
{
    // Audio still up: a device was left for the exit to end
    // (LoopingAudio::closeForExit), which SDL_Quit would wait for.
    const Uint32 up = SDL_WasInit(SDL_INIT_EVERYTHING);
    if (up & SDL_INIT_AUDIO)
        SDL_QuitSubSystem(up & ~Uint32(SDL_INIT_AUDIO));
    else
        SDL_Quit();
}

bool Window::desktopMode(DesktopMode &out)
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    out.width = mode.w;
    out.height = mode.h;
    out.bitsPerPixel = int(SDL_BITSPERPIXEL(mode.format));
    // SDL names 32-bit desktops by their 24 colour bits.
    if (out.bitsPerPixel == 24 && SDL_BYTESPERPIXEL(mode.format) == 4) out.bitsPerPixel = 32;
    return true;
}

bool Window::mousePresent()
{
    // SDL has no "is a mouse attached" query; a desktop session always has a
    // pointer, and without a video driver there is no window to point at.
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

namespace {

// The icon the desktop entry names, built in so that the window shows it
// wherever the executable runs from.
void setProductIcon(SDL_Window *window)
{
    const IconPixels *icon = productIconPixels(kWindowIconSize);
    if (!icon) return;
    // SDL copies the pixels; the surface only lends them.
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t *>(icon->rgba), icon->size,
                                                              icon->size, 32, icon->size * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

} // namespace

bool Window::create(const char *title, bool fullScreen, int clientWidth, int clientHeight, bool withIcon)
{
    destroy();
    DesktopMode desktop;
    if (!desktopMode(desktop)) desktop = {clientWidth, clientHeight, 32};
    Uint32 flags = SDL_WINDOW_SHOWN;
    int x = desktop.width / 2 - clientWidth / 2, y = desktop.height / 2 - clientHeight / 2;
    int w = clientWidth, h = clientHeight;
    if (fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        x = y = 0;
        w = desktop.width;
        h = desktop.height;
    }
    window_ = SDL_CreateWindow(title, x, y, w, h, flags);
    if (!window_) return false;
    windowId_ = SDL_GetWindowID(window_);
    fullScreen_ = fullScreen;
    if (withIcon) setProductIcon(window_);
    keyModifiers_ = uint16_t(SDL_GetModState());
    // The game draws its own pointer; none of the system's shows over the window.
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void Window::destroy()
{
    if (!window_) return;
    SDL_HideWindow(window_);
    SDL_DestroyWindow(window_);
    SDL_ShowCursor(SDL_ENABLE);
    window_ = nullptr;
    windowId_ = 0;
}

bool Window::translate(const void *sdlEvent, WindowMessage &m)
{
    const SDL_Event &e = *static_cast<const SDL_Event *>(sdlEvent);
    if (restoreEvent_ && e.type == restoreEvent_) {
        m.type = WindowMessageType::Restore;
        return true;
    }
    switch (e.type) {
    case SDL_QUIT:
        m.type = WindowMessageType::Close;
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != windowId_) return false;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) keyModifiers_ = uint16_t(SDL_GetModState());
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: m.type = WindowMessageType::Close; return true;
        case SDL_WINDOWEVENT_MOVED:
            m.type = WindowMessageType::Move;
            m.x = e.window.data1;
            m.y = e.window.data2;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            m.type = WindowMessageType::Size;
            m.minimized = e.window.event == SDL_WINDOWEVENT_MINIMIZED;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: m.type = WindowMessageType::SetFocus; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: m.type = WindowMessageType::KillFocus; return true;
        case SDL_WINDOWEVENT_EXPOSED: m.type = WindowMessageType::Paint; return true;
        default: return false;
        }
    case SDL_MOUSEMOTION:
        if (e.motion.windowID != windowId_) return false;
        m.type = WindowMessageType::MouseMove;
        m.x = e.motion.x;
        m.y = e.motion.y;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.windowID != windowId_) return false;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: m.button = 0; break;
        case SDL_BUTTON_RIGHT: m.button = 1; break;
        case SDL_BUTTON_MIDDLE: m.button = 2; break;
        default: return false;
        }
        m.type = e.type == SDL_MOUSEBUTTONDOWN ? WindowMessageType::ButtonDown : WindowMessageType::ButtonUp;
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.windowID != windowId_) return false;
        m.vk = virtualKeyFromScancode(e.key.keysym.scancode);
        if (!m.vk) return false;
        m.type = e.type == SDL_KEYDOWN ? WindowMessageType::KeyDown : WindowMessageType::KeyUp;
        m.repeat = e.key.repeat != 0;
        keyModifiers_ = e.key.keysym.mod;
        return true;
    default:
        return false;
    }
}

bool Window::peekMessage(WindowMessage &out)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        out = WindowMessage{};
        if (translate(&e, out)) return true;
    }
    return false;
}

void Window::waitMessage() { SDL_WaitEvent(nullptr); }

void Window::restoreAndRaise()
{
    if (!window_) return;
    SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
}

void Window::captureMouse(bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

namespace {

// Window positions far outside any screen are clamped so that the arithmetic
// below stays in range whatever a script asks for.
constexpr int32_t kFarAway = 1 << 24;

int32_t clampFar(int64_t v) { return int32_t(v < -kFarAway ? -kFarAway : v > kFarAway ? kFarAway : v); }

// The same operations, in the same float precision, as SDL's renderer applies
// to a motion event, so that a position converted here and one that arrived
// in an event never differ by a pixel; both run in the thread's current
// rounding mode (toward zero once the game's frames run).
int32_t gameCoordinate(int32_t window, int32_t offset, float scale)
{
    return int32_t(float(clampFar(int64_t(window) - offset)) / scale);
}

int32_t windowCoordinate(int32_t game, int32_t offset, float scale)
{
    const int32_t g = clampFar(game);
    int32_t w = clampFar(offset + std::llround(double(g) * scale));
    // Rounding and the truncation in gameCoordinate can leave the estimate a
    // pixel or two off; a shrunk picture has game pixels that no window pixel
    // shows, hence the bounded walk.
    for (int i = 0; i < 4 && gameCoordinate(w, offset, scale) < g; ++i) ++w;
    for (int i = 0; i < 4 && gameCoordinate(w, offset, scale) > g; ++i) --w;
    return w;
}

bool usable(float scale) { return scale > 0.0f && std::isfinite(scale); }

} // namespace

void GameView::toGame(int32_t &x, int32_t &y) const
{
    if (usable(scaleX)) x = gameCoordinate(x, offsetX, scaleX);
    if (usable(scaleY)) y = gameCoordinate(y, offsetY, scaleY);
}

void GameView::toWindow(int32_t &x, int32_t &y) const
{
    if (usable(scaleX)) x = windowCoordinate(x, offsetX, scaleX);
    if (usable(scaleY)) y = windowCoordinate(y, offsetY, scaleY);
}

GameView Window::gameView() const
{
    GameView view;
    SDL_Renderer *renderer = window_ ? SDL_GetRenderer(window_) : nullptr;
    if (!renderer) return view;
    int logicalW = 0, logicalH = 0;
    SDL_RenderGetLogicalSize(renderer, &logicalW, &logicalH);
    // Without a logical size SDL leaves events in window pixels.
    if (logicalW <= 0 || logicalH <= 0) return view;
    float scaleX = 1, scaleY = 1;
    SDL_RenderGetScale(renderer, &scaleX, &scaleY);
    // On high-density screens window points and output pixels differ; SDL's
    // event conversion divides by that ratio as well.
    int windowW = 0, windowH = 0, outputW = 0, outputH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    float dpiX = 1, dpiY = 1;
    if (SDL_GetRendererOutputSize(renderer, &outputW, &outputH) == 0 && outputW > 0 && outputH > 0) {
        dpiX = float(windowW) / float(outputW);
        dpiY = float(windowH) / float(outputH);
    }
    view.scaleX = scaleX * dpiX;
    view.scaleY = scaleY * dpiY;
    // The window pixel of game (0, 0) is where the bars end.
    int originX = 0, originY = 0;
    SDL_RenderLogicalToWindow(renderer, 0.0f, 0.0f, &originX, &originY);
    view.offsetX = originX;
    view.offsetY = originY;
    return view;
}

void Window::cursorPosition(int32_t &x, int32_t &y) const
{
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    if (window_) SDL_GetWindowPosition(window_, &wx, &wy);
    x = gx - wx;
    y = gy - wy;
    gameView().toGame(x, y);
}

void Window::clientOrigin(int32_t &x, int32_t &y) const
{
    int wx = 0, wy = 0;
    if (window_) SDL_GetWindowPosition(window_, &wx, &wy);
    x = wx;
    y = wy;
}

void Window::warpMouse(int32_t x, int32_t y)
{
    if (!window_) return;
    gameView().toWindow(x, y);
    SDL_WarpMouseInWindow(window_, x, y);
}

void Window::allowScreenSaver(bool on)
{
    if (on)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

} // namespace vantrel
