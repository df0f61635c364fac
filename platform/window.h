// The game's one top-level window on SDL, and SDL's events translated into
// the messages the application's window procedure handles.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace vantrel {

enum class WindowMessageType {
    Close,
    Move,      // x, y: client area's top-left corner on the screen
    Size,      // minimized
    SetFocus,
    KillFocus,
    Paint,
    MouseMove, // x, y in game coordinates
    ButtonDown,
    ButtonUp,  // button: 0 left, 1 right, 2 middle
    KeyDown,   // vk, repeat
    KeyUp,
    Restore,   // another start asked this game to come forward
};

struct WindowMessage {
    WindowMessageType type;
    int32_t x = 0, y = 0;
    int button = 0;
    uint8_t vk = 0;
    bool repeat = false;
    bool minimized = false;
};

struct DesktopMode {
    int width = 0, height = 0, bitsPerPixel = 0;
};

// Where the game's picture sits in the window. The renderer scales it and
// centres it between bars, and SDL hands over mouse events already in game
// coordinates; every other pointer position (read, warped to) is in window
// pixels and must pass through here so that all of them agree.
struct GameView {
    int32_t offsetX = 0, offsetY = 0; // window pixel of the picture's top-left corner
    float scaleX = 1, scaleY = 1;     // window pixels per game pixel

    void toGame(int32_t &x, int32_t &y) const;
    // A window pixel that toGame takes back to (x, y), or the nearest one
    // when the picture is shrunk and (x, y) has no pixel of its own.
    void toWindow(int32_t &x, int32_t &y) const;
};

class Window {
public:
    ~Window() { destroy(); }

    // Full screen covers the desktop; windowed has an 800 x 600 client area
    // (clientWidth x clientHeight) centred on it.
    // withIcon false leaves the desktop's default icon.
    bool create(const char *title, bool fullScreen, int clientWidth, int clientHeight, bool withIcon = true);
    void destroy();
    bool exists() const { return window_ != nullptr; }
    SDL_Window *handle() const { return window_; }
    bool isFullScreen() const { return fullScreen_; }

    // The video, event and joystick services for the whole process.
    static bool startUp();
    // The same for the game, on a real display: unless the user names an SDL
    // video driver, only X11 (DISPLAY) and Wayland (WAYLAND_DISPLAY) count,
    // not SDL's fall-back to drawing off screen. On failure `why` says what
    // was tried.
    static bool startUpOnDisplay(std::string &why);
    // Whether the environment names a display or a video driver at all.
    static bool displayNamed();
    // SDL's message for the last failure of a window or display call.
    static std::string lastError();
    static void shutDown();

    static bool desktopMode(DesktopMode &out);
    static bool mousePresent();

    // Removes one pending message; false when the queue is empty.
    bool peekMessage(WindowMessage &out);
    // Blocks until a message is pending, without removing it.
    void waitMessage();

    void setRestoreEventType(uint32_t type) { restoreEvent_ = type; }
    void restoreAndRaise();
    void captureMouse(bool on);
    // The window's current mapping to game coordinates: the identity until a
    // renderer with a logical size draws into it.
    GameView gameView() const;
    // The cursor position in game coordinates, like mouse-move messages.
    void cursorPosition(int32_t &x, int32_t &y) const;
    void clientOrigin(int32_t &x, int32_t &y) const;
    // Moves the pointer to a position in game coordinates.
    void warpMouse(int32_t x, int32_t y);
    void allowScreenSaver(bool on);
    // The modifier keys as of the last message taken from the queue, not as
    // of now: a character is translated with the state its key saw.
    uint16_t keyModifiers() const { return keyModifiers_; }

private:
    bool translate(const void *sdlEvent, WindowMessage &out);

    SDL_Window *window_ = nullptr;
    uint32_t windowId_ = 0;
    uint32_t restoreEvent_ = 0;
    bool fullScreen_ = false;
    uint16_t keyModifiers_ = 0;
};

} // namespace vantrel
