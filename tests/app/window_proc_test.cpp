// SDL events through the window's translation and the application's window
// procedure, with script callables recording what reaches them.
#include "application.h"
#include "script_host.h"
#include "script_test_util.h"

#include <SDL.h>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Feeds hand-made SDL events through a real window and checks what the window procedure does with
// them. The builders below fill in an event, dispatch queues a batch and passes each resulting
// message to windowProc, and the tests then inspect the application's state and the calls recorded
// by script callables. The application is a single shared instance, so each test first sets the
// fields it relies on, whereas the window, the namespace and the recorded calls are new for every
// test.
SDL_Event keyEvent(Uint32 type, SDL_Scancode sc, bool repeat, Uint32 windowId)
{
    // Starts from an all-zero event, so the key symbol stays 0 and the scancode is what identifies
    // the key.
    SDL_Event e{};
    e.type = type;
    e.key.windowID = windowId;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    return e;
}

SDL_Event motionEvent(int x, int y, Uint32 windowId)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// Leaves the event's own x and y at 0, so a reported position other than that must come from an
// earlier move.
SDL_Event buttonEvent(Uint32 type, Uint8 button, Uint32 windowId)
{
    SDL_Event e{};
    e.type = type;
    e.button.windowID = windowId;
    e.button.button = button;
    return e;
}

// The meaning of data1 and data2 depends on the event; for a move they are the new x and y.
SDL_Event windowEvent(Uint8 event, Uint32 windowId, int data1 = 0, int data2 = 0)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

// The window system and script host are started once for the whole suite, windows first, and
// stopped in the reverse order.
class WindowProcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(Window::startUp());
        ASSERT_TRUE(ScriptHost::start(storage));
    }
    static void TearDownTestSuite()
    {
        ScriptHost::stop();
        Window::shutDown();
    }

    void SetUp() override
    {
        app.settings.setFullScreen(false);
        ASSERT_TRUE(app.createWindow(100));
        id = SDL_GetWindowID(app.window.handle());
        // Creating a window queues events of its own, such as focus changes, which would otherwise
        // mix with those a test pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // run returns the error text and an empty string on success, so a broken script shows its
        // error in the failure message.
        ASSERT_EQ(ns.run("calls = []\n"
                         "def key(vk, down): calls.append(('key', vk, down))\n"
                         "def button(x, y, b, down): calls.append(('button', x, y, b, down))\n"
                         "def move(x, y): calls.append(('move', x, y))\n"),
                  "");
        for (auto [slot, name] : {std::pair{kKey, "key"}, {kMouseButton, "button"}, {kMouseMove, "move"}}) {
            // The fixture's PyRef keeps the function alive, while the application gets just the
            // raw pointer.
            callables[slot] = PyRef::borrow(ns.get(name));
            app.runCallables[slot] = callables[slot].get();
        }
    }
    void TearDown() override
    {
        // The application outlives the fixture, so its raw pointers have to go before the
        // references behind them are dropped.
        for (PyObject *&c : app.runCallables) c = nullptr;
        app.destroyWindow();
    }

    // Pushes the events and dispatches everything the window makes of them.
    void dispatch(std::initializer_list<SDL_Event> events)
    {
        // The whole batch is queued before the first message is read, so a test sees its events
        // handled in order in one go.
        for (SDL_Event e : events) SDL_PushEvent(&e);
        WindowMessage m;
        while (app.window.peekMessage(m)) app.windowProc(m);
    }

    // Static because the script host is started with it once and runs across all tests of the
    // suite.
    static inline StorageSet storage;
    Application &app = Application::instance();
    Namespace ns;
    PyRef callables[kRunCallableCount];
    Uint32 id = 0;
};

} // namespace

TEST_F(WindowProcTest, KeysReachTheCallableAndTheBitsetOnlyOnFirstDown)
{
    dispatch({keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, false, id)});
    EXPECT_TRUE(app.keys.test(65));
    // Clearing the bit by hand makes it visible if a repeat sets it again.
    app.keys.reset(65);
    dispatch({keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, true, id), keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, true, id)});
    EXPECT_FALSE(app.keys.test(65)) << "auto-repeats leave the bitset alone";
    // Set again so that the key-up has something to clear.
    app.keys.set(65);
    dispatch({keyEvent(SDL_KEYUP, SDL_SCANCODE_A, false, id), keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F1, false, id),
              keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LANG1, false, id)});
    EXPECT_FALSE(app.keys.test(65));
    EXPECT_TRUE(app.keys.test(112));
    // The first press and both repeats reach the callable, so 65 goes down three times. LANG1 has
    // no key number here and leaves no entry.
    EXPECT_EQ(ns.eval("calls"), "[('key', 65, 1), ('key', 65, 1), ('key', 65, 1), ('key', 65, 0), ('key', 112, 1)]");
}

TEST_F(WindowProcTest, MouseMovesOnlyOnChangeAndButtonsReportTheLastMovePosition)
{
    // Puts the last known position away from the first motion, which must count as a change; the
    // second, identical motion is dropped.
    app.mouseX = app.mouseY = 0;
    dispatch({motionEvent(10, 20, id), motionEvent(10, 20, id), motionEvent(-5, 700, id),
              buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, id), buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, id)});
    // Left is bit 1 and right is bit 2.
    EXPECT_EQ(app.mouseButtons, 3u);
    dispatch({buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, id), buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, id),
              buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, id), buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, id)});
    // Left and right are released, taking 3 to 2 and then 0, and middle sets bit 4. The X1 button
    // is neither recorded nor reported.
    EXPECT_EQ(app.mouseButtons, 4u);
    EXPECT_EQ(ns.eval("calls"),
              "[('move', 10, 20), ('move', -5, 700), ('button', -5, 700, 0, 1), ('button', -5, 700, 1, 1), "
              "('button', -5, 700, 0, 0), ('button', -5, 700, 1, 0), ('button', -5, 700, 2, 1)]");
}

TEST_F(WindowProcTest, FocusMinimizeMoveAndClose)
{
    app.keys.set(40);
    // All controls are marked as held so that the reset on focus loss shows.
    app.joystick.controlState = 0xFF;
    dispatch({windowEvent(SDL_WINDOWEVENT_FOCUS_LOST, id)});
    EXPECT_FALSE(app.flag(kFlagActive));
    EXPECT_EQ(app.joystick.controlState, 0);
    EXPECT_TRUE(app.keys.test(40)) << "losing the focus keeps the keys";
    // Zeroed so that the restart of the frame clock on focus gain can be seen.
    app.frameClock = 0;
    dispatch({windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, id)});
    EXPECT_TRUE(app.flag(kFlagActive));
    EXPECT_FALSE(app.keys.any()) << "every key reads as released after the focus returns";
    EXPECT_NE(app.frameClock, 0u);

    dispatch({windowEvent(SDL_WINDOWEVENT_MINIMIZED, id)});
    EXPECT_TRUE(app.flag(kFlagMinimized));
    dispatch({windowEvent(SDL_WINDOWEVENT_RESTORED, id), windowEvent(SDL_WINDOWEVENT_MOVED, id, 33, 44)});
    EXPECT_FALSE(app.flag(kFlagMinimized));
    EXPECT_EQ(app.windowX, 33);
    EXPECT_EQ(app.windowY, 44);

    app.setFlag(kFlagRunning, true);
    dispatch({windowEvent(SDL_WINDOWEVENT_CLOSE, id)});
    EXPECT_FALSE(app.flag(kFlagRunning));
    EXPECT_TRUE(app.window.exists()) << "a close while running only ends the loop";
}

TEST_F(WindowProcTest, EventsOfOtherWindowsAreIgnored)
{
    // The window id is the only thing wrong with these events; the same ones with the right id
    // would be acted on.
    dispatch({keyEvent(SDL_KEYDOWN, SDL_SCANCODE_B, false, id + 100), motionEvent(1, 2, id + 100),
              windowEvent(SDL_WINDOWEVENT_CLOSE, id + 100)});
    EXPECT_EQ(ns.eval("calls"), "[]");
    EXPECT_FALSE(app.keys.test(66));
}

TEST_F(WindowProcTest, PumpDiscardsACloseAtTheStartOfARun)
{
    app.setFlag(kFlagRunning, true);
    app.setFlag(kFlagStartOfRun, true);
    SDL_Event close = windowEvent(SDL_WINDOWEVENT_CLOSE, id);
    // SDL copies the event into its queue, so the same variable can be pushed again below.
    SDL_PushEvent(&close);
    app.pumpMessages();
    EXPECT_TRUE(app.flag(kFlagRunning));
    // With the start-of-run flag off the same close event counts: it ends the run, and the key
    // queued behind it must not reach the bitset.
    app.setFlag(kFlagStartOfRun, false);
    SDL_Event key = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_C, false, id);
    SDL_PushEvent(&close);
    SDL_PushEvent(&key);
    app.pumpMessages();
    EXPECT_FALSE(app.flag(kFlagRunning));
    EXPECT_FALSE(app.keys.test(67)) << "the message after the close is discarded";
}
