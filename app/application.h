// The single application object: the restart cycle, the window procedure,
// the main loop and the input state the App module serves.
#pragma once

#include "joystick.h"
#include "settings.h"
#include "single_instance.h"
#include "storage_set.h"
#include "window.h"

#include <bitset>
#include <cstdint>
#include <string>

typedef struct _object PyObject;

namespace vantrel {

enum AppFlag : uint32_t {
    kFlagRunning = 1u << 0,
    kFlagActive = 1u << 1,
    kFlagStartOfRun = 1u << 2,
    kFlagMousePresent = 1u << 4,
    kFlagMinimized = 1u << 5,
};

enum RestartCode : int32_t {
    kRstCfg = 0,
    kRstNone = 2,
    kRstExit = 3,
};

enum RunCallable { kCycle, kRender, kMouseButton, kKey, kJoystick, kMouseMove, kRunCallableCount };

// Module references, in the order they are registered.
enum ModuleSlot { kModApp, kModDDraw, kModStrHost, kModDSound, kModSoundMod, kModGameBase, kModuleCount };

class Application {
public:
    static constexpr const char *kWindowClass = "VantrelWindowClass";
    static constexpr const char *kWindowTitle = "Vantrel Window";

    static Application &instance();

    // The entry point: runs the whole program and returns its exit status.
    int main(int argc, char **argv);

    // Pass set-up and teardown.
    bool startPass(int iconId);
    // programEnds: the process exits after this pass, so the sound device
    // need not wait for its audio thread.
    void endPass(bool programEnds = false);
    void releaseScriptReferences();

    bool createWindow(int iconId);
    void destroyWindow();
    void windowProc(const WindowMessage &m);

    // App.Run and its frame.
    void run(PyObject *const callables[kRunCallableCount]);
    void frameStep(int32_t elapsed, bool active, bool minimized);
    void pumpMessages();
    bool isRunningLoop() const { return inRun_; }

    void setFlag(uint32_t flag, bool on) { flags = on ? flags | flag : flags & ~flag; }
    bool flag(uint32_t f) const { return flags & f; }
    uint32_t drawRandom();
    void readMousePosition();

    uint32_t flags = 0;
    Window window;
    int32_t mouseX = 0, mouseY = 0;
    uint32_t mouseButtons = 0;
    int32_t windowX = 0, windowY = 0;
    std::bitset<256> keys;
    Joystick joystick;
    StorageSet storage;
    Settings settings;
    int32_t restartCode = kRstExit;
    PyObject *modules[kModuleCount] = {};
    PyObject *runCallables[kRunCallableCount] = {};
    uint32_t frameClock = 0;
    int32_t cycleTime = 0;
    uint32_t randomState = 0;
    SingleInstance single;

private:
    Application();
    bool runPass();
    bool programEnds() const;
    void openSound();
    bool showSettingsDialog();

    bool inRun_ = false;
    // Ctrl+F5 in a loose content folder: the pass ends and the next one
    // reads the folder anew.
    bool reloadAsked_ = false;
};

} // namespace vantrel
