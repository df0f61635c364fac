/*
 * Runs the program from command line to exit code. main mounts the game's storage, loads the
 * settings and repeats passes, each with its own interpreter, window, devices and script modules,
 * until programEnds says to stop. Within a pass the script enters run, which alternates between
 * pumpMessages, whose messages windowProc turns into state and script callbacks, and frameStep,
 * which calls the cycle and render callables. Clearing kFlagRunning ends the loop; restartCode and
 * reloadAsked_ tell main what follows. Teardown drops script references while the interpreter
 * still exists and destroys the window after the devices that use it.
 */
#include "application.h"

#include "app_module.h"
#include "clock.h"
#include "command_line.h"
#include "ddraw_module.h"
#include "display_device.h"
#include "gamebase_module.h"
#include "parts.h"
#include "dsound_module.h"
#include "script_call.h"
#include "sound_device.h"
#include "soundmod_module.h"
#include "script_host.h"
#include "settings_dialog.h"
#include "strhost_module.h"
#include "py_ref.h"
#include "quit_interrupt.h"
#include "quit_signal.h"

#include <cfenv>
#include <clocale>
#include <cstdio>

namespace vantrel {

namespace {

constexpr int kIconId = 100;
constexpr int kClientWidth = kScreenWidth, kClientHeight = kScreenHeight;
constexpr int kCacheGrowth = 2048;
constexpr uint32_t kSoundRate = 22050;
// Ctrl+F5, the reload shortcut that windowProc handles for a loose folder.
constexpr uint32_t kVkControl = 0x11, kVkF5 = 0x74;

// The start-up failures end the program quietly; one line on standard error
// tells a player or packager which step failed.
void reportFailure(const char *text) { fprintf(stderr, "vantrel: %s\n", text); }
void reportCause(const std::string &cause)
{
    if (!cause.empty()) fprintf(stderr, "vantrel: %s\n", cause.c_str());
}

constexpr const char *kStorageFailure = "Can't open storage file. Please reinstall application.";
constexpr const char *kWindowFailure = "Can't create main window. Please restart your computer and try again.";

} // namespace

Application &Application::instance()
{
    static Application app;
    return app;
}

// Seeding from the timer gives each start of the program another random sequence.
Application::Application() : randomState(timerMilliseconds()) {}

namespace {

void reportNotFound(const GameSearch &search)
{
    reportFailure(kStorageFailure);
    std::string tried;
    for (const std::string &place : search.tried) tried += (tried.empty() ? "" : ", ") + place;
    reportCause("no " + std::string(StorageSet::kSlotNames[1]) + " in any of: " + tried);
}

// Which game, or nothing but a failure report. A game named on the command
// line is mounted whatever the search saw, so that the reason is the file's.
bool mountGame(StorageSet &storage, const std::string &game)
{
    GameSearch search = game.empty() ? locateInstalledGame() : locateGame(game);
    if (!search.found && game.empty()) {
        reportNotFound(search);
        return false;
    }
    std::string why;
    // A loose folder takes precedence over archives. It is mounted with the script compiler at
    // hand.
    if (!search.looseFolder.empty() ? storage.mountLoose(search.looseFolder, ScriptHost::compileSource, why)
                                    : storage.mount(search.archives, why))
        return true;
    reportFailure(kStorageFailure);
    reportCause(why);
    return false;
}

} // namespace

int Application::main(int argc, char **argv)
{
    setlocale(LC_ALL, "C");
    CommandLine line = parseCommandLine(argc, argv);
    if (!line.error.empty()) {
        reportCause(line.error);
        return 2;
    }
    if (line.help || line.version) {
        fputs(line.help ? usageText() : "vantrel " VANTREL_VERSION "\n", stdout);
        return 0;
    }
    bool mounted = mountGame(storage, line.game);
    bool settingsMode = line.settingsMode;
    // The settings are saved on every path from here on, so they are loaded even when nothing was
    // mounted.
    settings.load();
    bool failed = !mounted;

    bool platformUp = false;
    std::string why;
    if (mounted && settingsMode) {
        platformUp = Window::startUp();
    } else if (mounted && !(platformUp = Window::startUpOnDisplay(why))) {
        if (Window::displayNamed())
            reportFailure(kWindowFailure);
        reportCause(why);
        failed = true;
        mounted = false;
    }
    // Settings mode skips this check and can run beside a game. mounted doubles as the condition
    // for running passes; clearing it without setting failed makes the exit code 0.
    if (mounted && !settingsMode && !single.acquire(kWindowClass)) {
        // Another game runs; it has been asked to come forward.
        mounted = false;
    }
    window.setRestoreEventType(single.restoreEventType());
    bool dialogShown = true;
    while (mounted) {
        // Reset for each pass, so that a code left by the previous one cannot start another.
        restartCode = kRstExit;
        if (settingsMode)
            dialogShown = showSettingsDialog();
        else
            failed = !runPass();
        // A reload skips the programEnds test and goes straight to the next pass. The exit request
        // is forgotten first, or a SystemExit of the old scripts would end the new pass. A quit
        // signal takes precedence over the reload.
        if (reloadAsked_ && !quitSignalled()) {
            reloadAsked_ = false;
            ScriptHost::forgetExitRequest();
            if (storage.reloadLoose(why)) continue;
            reportCause(why);
            failed = true;
            break;
        }
        if (programEnds()) break;
        if (restartCode == kRstCfg) showSettingsDialog();
    }
    single.release();
    if (platformUp) Window::shutDown();
    settings.save();
    storage.unmount();
    // A status chosen by the script replaces the program's own 0 or 1.
    if (ScriptHost::exitRequested()) return ScriptHost::exitStatus();
    // Settings mode that could not show its dialog did not do its job.
    return failed || (settingsMode && !dialogShown) ? 1 : 0;
}

// Whether the cycle ends after this pass: a script's SystemExit or a quit
// signal ends the game after the pass, as a restart code other than the
// settings dialog and the two new passes does.
bool Application::programEnds() const
{
    // The order sets the priority: a quit signal beats a reload, and a reload beats a script's
    // exit.
    if (quitSignalled()) return true;
    if (reloadAsked_) return false; // a loose folder's reload: the next pass reads it again
    if (ScriptHost::exitRequested()) return true;
    return restartCode != kRstCfg && restartCode != 1 && restartCode != kRstNone;
}

bool Application::showSettingsDialog()
{
    if (!SettingsDialog::show(settings, storage)) return false;
    settings.save();
    return true;
}

// Each start-up step runs only if the one before it succeeded, while the teardown below runs in
// any case and so has to cope with a pass that was only partly set up.
bool Application::runPass()
{
    bool ok = ScriptHost::start(storage);
    if (ok) armQuitInterrupt();
    if (ok) ok = startPass(kIconId);
    if (ok) ok = ScriptHost::runMain();
    // A quit signal raises KeyboardInterrupt into a loading Main: the player
    // asked to quit, which is no failure.
    if (!ok && quitSignalled()) ok = true;
    // The modules have to go while the interpreter still exists, and the interrupt is disarmed
    // before the interpreter stops.
    releaseScriptReferences();
    disarmQuitInterrupt();
    ScriptHost::stop();
    endPass(programEnds());
    return ok;
}

// The window comes first because display and sound are opened on it. The modules are registered
// before runMain so that Main can import them.
bool Application::startPass(int iconId)
{
    if (!createWindow(iconId)) {
        reportFailure(kWindowFailure);
        reportCause(Window::lastError());
        return false;
    }
    if (!DisplayDevice::instance().open(&window, kClientWidth, kClientHeight, settings.colorDepth,
                                        settings.fullScreen(), kCacheGrowth, settings.use3D(), false)) {
        reportFailure("Failed to initialize graphic system. Please restart your computer and try again.");
        reportCause(Window::lastError());
        return false;
    }
    openSound();
    if (settings.joystickEnabled()) joystick.setUp(settings.joystickId);
    modules[kModApp] = registerAppModule(*this);
    modules[kModDDraw] = registerDDrawModule(storage, settings.ambientLight());
    addPartsType(modules[kModDDraw]);
    modules[kModStrHost] = registerStrHostModule(storage.strings());
    modules[kModDSound] = registerDSoundModule(storage, settings);
    modules[kModSoundMod] = registerSoundModModule(storage);
    modules[kModGameBase] = registerGameBaseModule();
    return true;
}

// Without a sound device the game runs silent; nothing is reported.
void Application::openSound()
{
    SoundDevice &sound = SoundDevice::instance();
    // The device keeps a pointer to the frame clock. It stays valid because the Application is a
    // static object.
    sound.globalClock = &frameClock;
    sound.open(&window, kSoundRate, settings.allowDirectSound());
    sound.setVolume(VolTypeSnd, settings.soundVolume);
    sound.setVolume(VolTypeMus, settings.musicVolume);
}

void Application::releaseScriptReferences()
{
    // These are borrowed pointers, so they are only set to null and not released, unlike the
    // modules below.
    for (PyObject *&c : runCallables) c = nullptr;
    // The teardown order the game has always used.
    static const ModuleSlot order[] = {kModDDraw, kModStrHost, kModDSound, kModApp, kModSoundMod, kModGameBase};
    for (ModuleSlot slot : order) {
        // Py_CLEAR empties the slot before it drops the reference and skips a null one, as a
        // failed start or registration leaves behind.
        Py_CLEAR(modules[slot]);
    }
}

void Application::endPass(bool programEnds)
{
    SoundDevice::instance().close(programEnds);
    DisplayDevice::instance().close();
    joystick.shutDown();
    destroyWindow();
}

bool Application::createWindow(int iconId)
{
    if (!settings.fullScreen()) {
        DesktopMode mode;
        // A window needs a desktop at least as large as the game's screen, with 16, 24 or 32 bits
        // per pixel. Otherwise, or when the mode cannot be read, the setting itself changes to
        // full screen and is saved with the others.
        if (!Window::desktopMode(mode) || mode.width < kClientWidth || mode.height < kClientHeight ||
            (mode.bitsPerPixel != 16 && mode.bitsPerPixel != 24 && mode.bitsPerPixel != 32))
            settings.setFullScreen(true);
    }
    flags = 0;
    mouseButtons = 0;
    keys.reset();
    bool created = window.create(kWindowTitle, settings.fullScreen(), kClientWidth, kClientHeight, iconId != 0);
    setFlag(kFlagRunning | kFlagActive, true);
    if (!created) return false;
    window.clientOrigin(windowX, windowY);
    readMousePosition();
    // Cleared again after creation, as are the keys below, so the pass starts with nothing held
    // down.
    mouseButtons = 0;
    setFlag(kFlagMousePresent, Window::mousePresent());
    keys.reset();
    return true;
}

void Application::destroyWindow() { window.destroy(); }

void Application::readMousePosition() { window.cursorPosition(mouseX, mouseY); }

// Keeps the input state and flags up to date and passes input on to the script's callables.
// Callbacks can ask for that state while they run, so the order of update and call in each case is
// part of what scripts see.
void Application::windowProc(const WindowMessage &m)
{
    switch (m.type) {
    case WindowMessageType::Close:
        // While the loop runs, a close only ends App.Run; the window stays.
        setFlag(kFlagRunning, false);
        break;
    case WindowMessageType::Move:
        windowX = m.x;
        windowY = m.y;
        break;
    case WindowMessageType::Size:
        setFlag(kFlagMinimized, m.minimized);
        break;
    case WindowMessageType::SetFocus:
        setFlag(kFlagActive, true);
        // Restarts the frame's time measurement, or the whole time spent in the background would
        // count as one long frame.
        frameClock = timerMilliseconds();
        SoundDevice::instance().pause(false);
        joystick.clearControls();
        // Releases that happened while another window had the focus were not seen here; without
        // the reset such keys would stay down.
        keys.reset();
        window.allowScreenSaver(false);
        if (window.exists()) {
            readMousePosition();
            mouseButtons = 0;
        }
        break;
    case WindowMessageType::KillFocus:
        setFlag(kFlagActive, false);
        SoundDevice::instance().pause(true);
        joystick.clearControls();
        window.allowScreenSaver(true);
        break;
    case WindowMessageType::Paint:
        break;
    case WindowMessageType::MouseMove:
        if (m.x == mouseX && m.y == mouseY) break;
        // During the callback the stored position is still the old one, so a script can work out
        // the movement from its arguments.
        callScript(runCallables[kMouseMove], "(ll)", long(m.x), long(m.y));
        mouseX = m.x;
        mouseY = m.y;
        break;
    case WindowMessageType::ButtonDown:
        // The mouse is captured from the first button pressed until the last one is released, so a
        // drag that leaves the window still delivers its release. Pressing left, then right, and
        // releasing left keeps the capture.
        if (!mouseButtons) window.captureMouse(true);
        callScript(runCallables[kMouseButton], "(llll)", long(mouseX), long(mouseY), long(m.button), 1L);
        mouseButtons |= 1u << m.button;
        break;
    case WindowMessageType::ButtonUp:
        callScript(runCallables[kMouseButton], "(llll)", long(mouseX), long(mouseY), long(m.button), 0L);
        mouseButtons &= ~(1u << m.button);
        if (!mouseButtons) window.captureMouse(false);
        break;
    case WindowMessageType::KeyDown:
        // Leaves before the key is recorded or reported, so the script does not see this F5.
        if (m.vk == kVkF5 && keys.test(kVkControl) && storage.isLoose()) {
            reloadAsked_ = true;
            setFlag(kFlagRunning, false);
            break;
        }
        // Auto-repeat still reaches the callback but does not mark the key again.
        if (!m.repeat) keys.set(m.vk);
        callScript(runCallables[kKey], "(lb)", long(m.vk), 1);
        break;
    case WindowMessageType::KeyUp:
        // The key is cleared after the call, so it still reads as pressed inside its own release
        // callback.
        callScript(runCallables[kKey], "(lb)", long(m.vk), 0);
        keys.reset(m.vk);
        break;
    case WindowMessageType::Restore:
        window.restoreAndRaise();
        break;
    }
}

// A linear congruential step modulo 2^32 whose low 15 bits are the draw, 0 ... 32767. From state 0
// the next state is 1013904223 and the draw is 29535. The App module's scaling by 32768 relies on
// this range.
uint32_t Application::drawRandom()
{
    randomState = randomState * 1664525u + 1013904223u;
    return randomState & 0x7FFF;
}

void Application::pumpMessages()
{
    if (quitSignalled() || ScriptHost::exitRequested()) setFlag(kFlagRunning, false);
    WindowMessage m;
    while (window.peekMessage(m)) {
        if (!flag(kFlagRunning)) break;
        // In the first pump of a run a close request is dropped, so one left over from before the
        // loop does not end it at once.
        if (flag(kFlagStartOfRun) && m.type == WindowMessageType::Close) continue;
        windowProc(m);
    }
}

void Application::run(PyObject *const callables[kRunCallableCount])
{
    for (int i = 0; i < kRunCallableCount; ++i) runCallables[i] = callables[i];
    inRun_ = true;
    setFlag(kFlagStartOfRun | kFlagRunning, true);
    frameClock = timerMilliseconds();
    for (;;) {
        pumpMessages();
        setFlag(kFlagStartOfRun, false);
        // Tested between pumping and the frame, so a close or Break prevents the next frame but
        // does not cut one short.
        if (!flag(kFlagRunning)) break;
        uint32_t now = timerMilliseconds();
        // The unsigned difference stays right when the timer wraps: from 4294967290 to 5 it is 11.
        int32_t elapsed = int32_t(now - frameClock);
        frameClock = now;
        frameStep(elapsed, flag(kFlagActive), flag(kFlagMinimized));
    }
    inRun_ = false;
    // The callables belong to the arguments of App.Run and may be gone once it returns.
    for (PyObject *&c : runCallables) c = nullptr;
}

void Application::frameStep(int32_t elapsed, bool active, bool minimized)
{
    // A minimized game gets neither cycle nor render calls, and its joystick is not polled.
    if (!minimized) {
        // Never restored: the scripts' arithmetic runs in this mode too.
        fesetround(FE_TOWARDZERO);
        cycleTime = active ? elapsed : 0;
        // An error left by an event callback must not be pending when the next call enters Python.
        PyErr_Clear();
        if (joystick.present)
            joystick.poll([this](int control, bool pressed) {
                callScript(runCallables[kJoystick], "(lb)", long(control), int(pressed));
            });
        // cycle runs after the joystick poll, so it sees this frame's input, and before
        // beginFrame, so only render draws between beginFrame and endFrame.
        callScript(runCallables[kCycle], "(l)", long(cycleTime));
        DisplayDevice::instance().beginFrame();
        PyErr_Clear();
        callScript(runCallables[kRender], "()");
        DisplayDevice::instance().endFrame(windowX, windowY);
    }
    // An inactive game sleeps until a message arrives instead of spinning. Unless minimized, it
    // still runs a frame after each wake-up, with a cycle time of 0.
    if (!active) window.waitMessage();
}

} // namespace vantrel
