// The App module: main loop, timing, input, random numbers, high scores and
// settings values, as the game's scripts call them.
#include "app_module.h"

#include "script_host.h"

#include "application.h"
#include "args.h"
#include "checksum.h"
#include "clock.h"
#include "keymap.h"
#include "reg_store.h"

#include <cstring>
#include <structmember.h>

namespace vantrel {

namespace {

// The module's state is a single Application pointer, hence the double dereference. fillAppModule
// stores it right after the module is created, before a script can reach these functions; the
// module does not own the object.
Application &appOf(PyObject *module) { return **static_cast<Application **>(PyModule_GetState(module)); }

PyObject *boolResult(bool b) { return PyBool_FromLong(b); }

// Any nonzero user picks the per-user root, and callers start from 1, so only an explicit 0
// reaches the machine-wide key.
RegRoot rootFor(unsigned char user) { return user ? RegRoot::CurrentUser : RegRoot::LocalMachine; }

// The named value under the game's key in the chosen root, or null; it lives
// as long as key stays open.
const RegValue *queryValue(RegKey &key, const char *name, unsigned char user)
{
    // A key that cannot be opened gives null just like a missing name, so the getters fall back to
    // the caller's default in both cases.
    return key.open(rootFor(user)) ? key.query(name) : nullptr;
}

// Arguments and list or tuple items are borrowed, while a function called from a script must
// return a reference of its own. Without the increment the caller would release one it never had.
PyObject *newReference(PyObject *o)
{
    Py_INCREF(o);
    return o;
}

// ---- settings values ----

// The store refuses a value that would make its file too large to read back;
// the value is then not stored and the file stays as it was.
PyObject *tooLargeError(const char *function)
{
    // PyErr_Format returns null, so the setters can return this result directly as their failure.
    // The shift turns bytes into MiB.
    return PyErr_Format(PyExc_ValueError, "%s: value too large, the settings file may not grow over %zu MiB",
                        function, kRegMaxFileSize >> 20);
}

PyObject *CrcCalc(PyObject *, PyObject *args)
{
    const char *data;
    Py_ssize_t size;
    if (!parseArgs(args, "s#:CrcCalc", &data, &size)) return nullptr;
    // The cast makes checksums with the top bit set negative: 0xFFFFFFFF comes out as -1.
    return PyLong_FromLong(int32_t(crcCalc(reinterpret_cast<const uint8_t *>(data), size_t(size))));
}

// Stores the string's bytes with their explicit length. ValueError means that the store refused
// the value; a key that cannot be opened stores nothing and the call still returns None.
PyObject *RCfgStrSet(PyObject *, PyObject *args)
{
    const char *name, *value;
    Py_ssize_t size;
    unsigned char user = 1;
    if (!parseArgs(args, "ss#|b:RCfgStrSet", &name, &value, &size, &user)) return nullptr;
    // An empty string is stored as its terminator alone.
    static const char terminator = 0;
    // RCfgStrGet takes empty data for a missing value, so the single byte keeps a stored empty
    // string from being answered with the default.
    if (size == 0) value = &terminator, size = 1;
    RegKey key;
    if (key.open(rootFor(user)) && !key.set(name, kRegSz, reinterpret_cast<const uint8_t *>(value), size_t(size)))
        return tooLargeError("RCfgStrSet");
    Py_RETURN_NONE;
}

PyObject *RCfgStrGet(PyObject *, PyObject *args)
{
    const char *name;
    PyObject *fallback = Py_None;
    unsigned char user = 1;
    if (!parseArgs(args, "s|Ob:RCfgStrGet", &name, &fallback, &user)) return nullptr;
    RegKey key;
    // v points into key, so key has to stay in scope until the result has been built.
    const RegValue *v = queryValue(key, name, user);
    if (!v || v->data.empty()) return newReference(fallback);
    return latin1String(reinterpret_cast<const char *>(v->data.data()), v->data.size());
}

PyObject *RCfgIntSet(PyObject *, PyObject *args)
{
    const char *name;
    int32_t value;
    unsigned char user = 1;
    if (!parseArgs(args, "sl|b:RCfgIntSet", &name, &value, &user)) return nullptr;
    // The bytes are laid out low byte first by hand, so the stored form does not depend on the
    // machine: 0x12345678 becomes 78 56 34 12. RCfgIntGet reads the same order.
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(uint32_t(value) >> 24)};
    RegKey key;
    if (key.open(rootFor(user)) && !key.set(name, kRegDword, bytes, 4)) return tooLargeError("RCfgIntSet");
    Py_RETURN_NONE;
}

PyObject *RCfgIntGet(PyObject *, PyObject *args)
{
    const char *name;
    PyObject *fallback = Py_None;
    unsigned char user = 1;
    if (!parseArgs(args, "s|Ob:RCfgIntGet", &name, &fallback, &user)) return nullptr;
    RegKey key;
    const RegValue *v = queryValue(key, name, user);
    // One to four bytes count as an integer, with missing high bytes read as zero: the two bytes
    // 01 02 give 0x0201, which is 513. Anything longer is answered with the default rather than
    // cut off.
    if (!v || v->data.empty() || v->data.size() > 4) return newReference(fallback);
    uint8_t b[4] = {};
    memcpy(b, v->data.data(), v->data.size());
    // The top byte is widened to unsigned before its shift, because shifting it into the sign bit
    // of an int could overflow. Four FF bytes come back as -1.
    return PyLong_FromLong(int32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24));
}

PyObject *CfgSave(PyObject *self, PyObject *)
{
    // Application::main also saves when the program ends; this call secures the values earlier, in
    // the middle of a pass.
    appOf(self).settings.save();
    Py_RETURN_NONE;
}

// ---- main loop ----

// None stands for an event the script does not want, and becomes the null
// callable that event sources skip; anything else must be callable now, not
// fail on every event later.
bool acceptRunCallables(PyObject *c[kRunCallableCount])
{
    // Indexed like c, so the names must keep the order in which Run parses its arguments.
    static const char *const names[kRunCallableCount] = {"cycle", "render", "mouse_button",
                                                         "key", "joystick", "mouse_move"};
    for (int i = 0; i < kRunCallableCount; ++i) {
        // cycle and render are called in each drawn frame and have no skip case, so None for them
        // fails the callable check below.
        bool optional = i != kCycle && i != kRender;
        if (optional && c[i] == Py_None) c[i] = nullptr;
        // A null entry is an optional argument that was left out or given as None; both mean that
        // the event is not wanted.
        if (!c[i] || PyCallable_Check(c[i])) continue;
        PyErr_Format(PyExc_TypeError, "app run: %s must be callable%s, not %s", names[i], optional ? " or None" : "",
                     Py_TYPE(c[i])->tp_name);
        return false;
    }
    return true;
}

// Checks the callables, then blocks inside Application::run until the loop ends. The callables are
// borrowed from args, which the caller keeps alive for the whole call; that is why the loop can
// hold plain pointers and has to clear them before it returns.
PyObject *Run(PyObject *self, PyObject *args)
{
    // Zeroed because parsing leaves omitted optional arguments untouched, and acceptRunCallables
    // reads null as not wanted.
    PyObject *c[kRunCallableCount] = {};
    if (!parseArgs(args, "OO|OOOO:app run", &c[0], &c[1], &c[2], &c[3], &c[4], &c[5])) return nullptr;
    if (!acceptRunCallables(c)) return nullptr;
    Application &app = appOf(self);
    // A nested loop would leave the outer one with its callables cleared.
    if (app.isRunningLoop()) {
        PyErr_SetString(PyExc_RuntimeError, "app run: already running");
        return nullptr;
    }
    app.run(c);
    // A SystemExit inside a callable ended the loop; it goes on ending the
    // script's top level, as sys.exit does.
    if (ScriptHost::exitRequested()) {
        // PyErr_SetObject takes its own reference, so the temporary may drop its one at the end of
        // the statement.
        PyErr_SetObject(PyExc_SystemExit, PyRef(PyLong_FromLong(ScriptHost::exitStatus())).get());
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *Break(PyObject *self, PyObject *)
{
    // The loop tests the flag only after its next message pump, so a Break inside cycle still lets
    // that frame's render run. A Break before Run has no effect, since Run sets the flag again.
    appOf(self).setFlag(kFlagRunning, false);
    Py_RETURN_NONE;
}

PyObject *TimeCycle(PyObject *self, PyObject *) { return PyLong_FromLong(appOf(self).cycleTime); }

// The clock is an unsigned millisecond count shown as a signed one: from 2147483648 on it reads as
// negative. Scripts should compare times by their difference.
PyObject *TimeGlobal(PyObject *self, PyObject *) { return PyLong_FromLong(int32_t(appOf(self).frameClock)); }

PyObject *IsActive(PyObject *self, PyObject *) { return boolResult(appOf(self).flag(kFlagActive)); }

// Only notes the code and stops the loop; Application::main acts on it once the pass is over. The
// code is not checked here, and a later call replaces an earlier one.
PyObject *Restart(PyObject *self, PyObject *args)
{
    int32_t code;
    if (!parseArgs(args, "l:restart", &code)) return nullptr;
    Application &app = appOf(self);
    app.restartCode = code;
    app.setFlag(kFlagRunning, false);
    Py_RETURN_NONE;
}

// ---- input ----

PyObject *CtrlMouseXGet(PyObject *self, PyObject *) { return PyLong_FromLong(appOf(self).mouseX); }

PyObject *CtrlMouseYGet(PyObject *self, PyObject *) { return PyLong_FromLong(appOf(self).mouseY); }

PyObject *CtrlMouseSet(PyObject *self, PyObject *args)
{
    int32_t x, y;
    if (!parseArgs(args, "ll:set mouse pos", &x, &y)) return nullptr;
    Application &app = appOf(self);
    // The position is stored before the pointer moves. windowProc ignores a move to the position
    // already stored, so a script's own warp does not come back to it as a mouse_move event.
    app.mouseX = x;
    app.mouseY = y;
    app.window.warpMouse(x, y);
    Py_RETURN_NONE;
}

PyObject *CfgMouseIsPresent(PyObject *self, PyObject *) { return boolResult(appOf(self).flag(kFlagMousePresent)); }

PyObject *CtrlMouseIsPressed(PyObject *self, PyObject *args)
{
    int32_t button;
    if (!parseArgs(args, "l:CtrlMousePressed", &button)) return nullptr;
    // The unsigned comparison also rejects negative numbers, and it comes first so that the shift
    // stays in range. CtrlMouseRight is 1 and thus tests bit 1, the mask value 2.
    return boolResult(uint32_t(button) < 3 && (appOf(self).mouseButtons & (1u << button)));
}

PyObject *CfgJoyIsPresent(PyObject *self, PyObject *) { return boolResult(appOf(self).joystick.present); }

PyObject *CtrlJoyIsPressed(PyObject *self, PyObject *args)
{
    int32_t control;
    if (!parseArgs(args, "l:CtrlJoyPressed", &control)) return nullptr;
    Application &app = appOf(self);
    // Controls outside the five-entry table read as released.
    if (uint32_t(control) >= 5) Py_RETURN_FALSE;
    // The settings map each control to a raw joystick button. Only buttons 0 to 3 are looked up; a
    // larger number makes the control read as released.
    unsigned b = app.settings.joyButtons[control];
    return boolResult(b < 4 && (app.joystick.rawButtons & (1u << b)));
}

PyObject *CfgCfgFScreenGet(PyObject *self, PyObject *) { return boolResult(appOf(self).settings.fullScreen()); }

PyObject *CfgCfgFScreenSet(PyObject *self, PyObject *args)
{
    unsigned char on;
    if (!parseArgs(args, "b:CfgCfgFScreenSet", &on)) return nullptr;
    // Only bit 0 counts, so 2 turns full screen off and 3 turns it on. createWindow may switch it
    // on again in the next pass when the desktop cannot hold the game's window.
    appOf(self).settings.setFullScreen(on & 1);
    Py_RETURN_NONE;
}

PyObject *CtrlKeyIsPressed(PyObject *self, PyObject *args)
{
    int32_t control;
    if (!parseArgs(args, "l:CtrlKeyPressed", &control)) return nullptr;
    Application &app = appOf(self);
    if (uint32_t(control) >= 5) Py_RETURN_FALSE;
    // The settings map each control to a virtual-key code. 255 marks a control without a key,
    // which is never pressed.
    uint8_t k = app.settings.keys[control];
    return boolResult(k != 255 && app.keys.test(k));
}

PyObject *VKeyCheck(PyObject *self, PyObject *args)
{
    int32_t vk;
    if (!parseArgs(args, "l:check vk", &vk)) return nullptr;
    // Negative codes turn into large unsigned ones and fail the range check, so the key set is
    // indexed with 0 to 255 only.
    return boolResult(uint32_t(vk) < 256 && appOf(self).keys.test(size_t(vk)));
}

PyObject *VKeyToChar(PyObject *self, PyObject *args)
{
    unsigned char vk;
    if (!parseArgs(args, "b:vk to char", &vk)) return nullptr;
    // The modifiers are those the window reports now, at the time of the call, not those of an
    // earlier key event. A negative result means that the key types no character.
    int c = virtualKeyToChar(vk, appOf(self).window.keyModifiers());
    if (c < 0) Py_RETURN_NONE;
    return PyLong_FromLong(c);
}

// ---- random numbers ----

PyObject *RandList(PyObject *self, PyObject *args)
{
    PyObject *seq;
    if (!parseArgs(args, "O:Rand list", &seq)) return nullptr;
    // The empty checks below come before the draw, so a failing call leaves the random sequence
    // where it was.
    Application &app = appOf(self);
    if (PyList_Check(seq)) {
        Py_ssize_t n = PyList_GET_SIZE(seq);
        if (n == 0) return PyErr_Format(PyExc_ValueError, "empty list");
        // A draw lies in 0 ... 32767, so draw * n / 32768 stays below n. With five items, draw
        // 16384 gives 81920 >> 15 = 2, and the largest draw gives 4.
        return newReference(PyList_GET_ITEM(seq, (n * Py_ssize_t(app.drawRandom())) >> 15));
    }
    if (PyTuple_Check(seq)) {
        Py_ssize_t n = PyTuple_GET_SIZE(seq);
        if (n == 0) return PyErr_Format(PyExc_ValueError, "empty tuple");
        return newReference(PyTuple_GET_ITEM(seq, (n * Py_ssize_t(app.drawRandom())) >> 15));
    }
    return PyErr_Format(PyExc_ValueError, "obj are not coinainer");
}

PyObject *RandLim(PyObject *self, PyObject *args)
{
    int32_t n;
    if (!parseArgs(args, "l:RandLim", &n)) return nullptr;
    // One draw is used up whatever n is, even for 0, so the sequence advances by one with each
    // successful call.
    uint32_t r = appOf(self).drawRandom();
    // Scales the draw by n / 32768 and drops the fraction: n = 100 and draw 20000 give 2000000 >>
    // 15 = 61. The product is a 32-bit one and fits for n up to 131072.
    return PyLong_FromUnsignedLong((r * uint32_t(n)) >> 15);
}

PyObject *RandRange(PyObject *self, PyObject *args)
{
    int32_t a, b;
    if (!parseArgs(args, "ll:RandRange", &a, &b)) return nullptr;
    uint32_t r = appOf(self).drawRandom();
    // The distance and the sum are unsigned, since a - b can leave the signed range. For a = 5, b
    // = 10 and draw 16384 the offset is (16384 * 5) >> 15 = 2, so the result is 7.
    if (a < b) return PyLong_FromLong(int32_t(uint32_t(a) + ((r * (uint32_t(b) - uint32_t(a))) >> 15)));
    // Counts down from a when b is smaller: for a = 10, b = 5 and draw 16384 the result is 10 - 2
    // = 8, and 6 is the lowest possible. Equal bounds also come here and give an offset of 0.
    return PyLong_FromLong(int32_t(uint32_t(a) - ((r * (uint32_t(a) - uint32_t(b))) >> 15)));
}

// Draws from 16385 to 32767 are True; 16384 itself is still False.
PyObject *RandBool(PyObject *self, PyObject *) { return boolResult(appOf(self).drawRandom() > 16384); }

PyObject *RandFLim(PyObject *self, PyObject *args)
{
    float x;
    if (!parseArgs(args, "f:RandFLim", &x)) return nullptr;
    float r = float(appOf(self).drawRandom());
    // Dividing by 32768, one more than the largest draw, keeps the result short of x. For x = 2
    // and draw 16384 it is 1.0.
    return PyFloat_FromDouble(r * x / 32768.0f);
}

PyObject *RandFRange(PyObject *self, PyObject *args)
{
    float a, b;
    if (!parseArgs(args, "ff:RandFLim", &a, &b)) return nullptr;
    float r = float(appOf(self).drawRandom());
    // b may be smaller than a; the result then runs downward from a. For a = 1, b = 3 and draw
    // 8192 it is 1 + 8192 * 2 / 32768 = 1.5.
    return PyFloat_FromDouble(a + r * (b - a) / 32768.0f);
}

// ---- high scores ----

PyObject *HScoreGet(PyObject *self, PyObject *)
{
    const Settings &s = appOf(self).settings;
    // PyRef owns the list until the release at the end, so a failure in the middle of the loop
    // frees it along with the entries already placed.
    PyRef list(PyList_New(Settings::kHighScoreCount));
    if (!list) return nullptr;
    for (int i = 0; i < Settings::kHighScoreCount; ++i) {
        const char *name = reinterpret_cast<const char *>(s.highScores[i].name);
        char score[16];
        snprintf(score, sizeof score, "%i", int32_t(s.score(i)));
        // The N format hands both strings over to the tuple. strnlen is needed because a name that
        // fills all eight bytes has no terminator. The score goes out as decimal text, not as a
        // number.
        PyRef entry(Py_BuildValue("(NN)", latin1String(name, strnlen(name, 8)), latin1String(score)));
        if (!entry) return nullptr;
        // PyList_SET_ITEM takes over the reference, hence the release.
        PyList_SET_ITEM(list.get(), i, entry.release());
    }
    return list.release();
}

// Walks up from the last place for as long as the score is at least the entry's, moving each
// beaten entry down one and writing the new one in its stead. With 500, 400, 300, 200, 100 and a
// score of 350, it passes 100, 200 and 300, stops at 400 and leaves 500, 400, 350, 300, 200 with
// place 2. An equal score goes above the older one. The comparison is unsigned, so a negative
// score ranks above ordinary ones.
PyObject *HScoreBestPlace(PyObject *self, PyObject *args)
{
    int32_t score;
    if (!parseArgs(args, "l:score best place", &score)) return nullptr;
    Settings &s = appOf(self).settings;
    int place = -1;
    for (int i = Settings::kHighScoreCount - 1; i >= 0 && uint32_t(score) >= s.score(i); --i) {
        // The last entry has nowhere to move and is dropped. For the others, the slot below holds
        // the new score from the step before, so nothing is lost by overwriting it.
        if (i < Settings::kHighScoreCount - 1) s.highScores[i + 1] = s.highScores[i];
        memcpy(s.highScores[i].name, s.playerName, 8);
        // Scores are kept XORed with the mask, and the same XOR gives the plain value back. Code
        // that writes an entry directly has to apply it too.
        s.highScores[i].maskedScore = uint32_t(score) ^ Settings::kScoreMask;
        place = i;
    }
    // The large number stands for not placed, so a script can test the result against HScoreNumb.
    return PyLong_FromLong(place < 0 ? 2147483647 : place);
}

PyObject *HScoreNameSet(PyObject *self, PyObject *args)
{
    int32_t place;
    const char *name;
    Py_ssize_t size;
    if (!parseArgs(args, "ls#:hscore name place", &place, &name, &size)) return nullptr;
    // The unsigned comparison also refuses negative places, so the table is not written outside
    // its entries.
    if (uint32_t(place) >= uint32_t(Settings::kHighScoreCount))
        return PyErr_Format(PyExc_ValueError, "not valid pos %i", int(place));
    Settings &s = appOf(self).settings;
    uint8_t stored[8] = {};
    // Copies up to eight bytes and stops at a zero byte. The rest of the buffer stays zero, so
    // nothing of a longer earlier name survives behind a shorter new one.
    for (Py_ssize_t i = 0; i < size && i < 8 && name[i]; ++i) stored[i] = uint8_t(name[i]);
    memcpy(s.highScores[place].name, stored, 8);
    // HScoreBestPlace gives new entries the player's name, so the name typed now is already filled
    // in for the next good score.
    memcpy(s.playerName, stored, 8);
    Py_RETURN_NONE;
}

PyObject *HScoreClear(PyObject *self, PyObject *)
{
    appOf(self).settings.resetHighScores();
    Py_RETURN_NONE;
}

// ---- storage ----

PyObject *StgLoadStr(PyObject *self, PyObject *args)
{
    const char *path;
    if (!parseArgs(args, "s:StgLoadStr", &path)) return nullptr;
    StorageEntry entry;
    // A path that is not found is an ordinary answer, None, and raises nothing.
    if (!appOf(self).storage.find(path, entry)) Py_RETURN_NONE;
    return latin1String(reinterpret_cast<const char *>(entry.bytes()), entry.size());
}

// ---- ProfTimerType ----

struct ProfTimer {
    // Must stay the first member: the methods cast between PyObject and ProfTimer pointers.
    PyObject_HEAD
    int64_t accumulated;
    // The counter reading at the last Start or ClearStart, in ticks. Stop measures from here, so a
    // Start has to come before it.
    int64_t start;
};

int64_t counterNow() { return int64_t(performanceCounter()); }

int ProfTimer_init(PyObject *self, PyObject *, PyObject *)
{
    // Any constructor arguments are accepted and ignored.
    reinterpret_cast<ProfTimer *>(self)->accumulated = 0;
    return 0;
}

// An instance of a heap type holds a reference to its type. The type is read before the object is
// freed, and its reference is dropped last, because tp_free is still called through it.
void ProfTimer_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject *ProfTimer_ClearStart(PyObject *self, PyObject *)
{
    auto *t = reinterpret_cast<ProfTimer *>(self);
    t->accumulated = 0;
    t->start = counterNow();
    Py_RETURN_NONE;
}

PyObject *ProfTimer_Start(PyObject *self, PyObject *)
{
    reinterpret_cast<ProfTimer *>(self)->start = counterNow();
    Py_RETURN_NONE;
}

PyObject *ProfTimer_Stop(PyObject *self, PyObject *)
{
    auto *t = reinterpret_cast<ProfTimer *>(self);
    // start is left as it is, so each Stop needs a Start of its own. Start at tick 100 and Stop at
    // 150 add 50; a further Start at 200 and Stop at 230 bring the sum to 80.
    t->accumulated += counterNow() - t->start;
    Py_RETURN_NONE;
}

PyObject *ProfTimer_Clear(PyObject *self, PyObject *)
{
    reinterpret_cast<ProfTimer *>(self)->accumulated = 0;
    Py_RETURN_NONE;
}

PyObject *ProfTimer_TimeGet(PyObject *self, PyObject *)
{
    // Ticks divided by ticks per second give seconds: 5000000 ticks at 10000000 per second are
    // 0.5. An interval still being timed is not included until Stop.
    return PyFloat_FromDouble(double(reinterpret_cast<ProfTimer *>(self)->accumulated) /
                              double(performanceFrequency()));
}

PyDoc_STRVAR(ProfTimer_ClearStart__doc__, "ClearStart()\n\nClears the accumulated time and starts timing.");
PyDoc_STRVAR(ProfTimer_Start__doc__, "Start()\n\nStarts timing an interval; the accumulated time stays.");
PyDoc_STRVAR(ProfTimer_Stop__doc__, "Stop()\n\nAdds the time since the last start to the accumulated time.");
PyDoc_STRVAR(ProfTimer_Clear__doc__, "Clear()\n\nClears the accumulated time.");
PyDoc_STRVAR(ProfTimer_TimeGet__doc__, "TimeGet()\n\nReturns the accumulated time in seconds, as a float.");
PyDoc_STRVAR(ProfTimer__doc__, "ProfTimerType(...)\n\nA timer on the high-resolution counter that sums start-stop "
                               "intervals; "
                               "any arguments are ignored.");

PyMethodDef profTimerMethods[] = {
    {"ClearStart", ProfTimer_ClearStart, METH_NOARGS, ProfTimer_ClearStart__doc__},
    {"Start", ProfTimer_Start, METH_NOARGS, ProfTimer_Start__doc__},
    {"Stop", ProfTimer_Stop, METH_NOARGS, ProfTimer_Stop__doc__},
    {"Clear", ProfTimer_Clear, METH_NOARGS, ProfTimer_Clear__doc__},
    {"TimeGet", ProfTimer_TimeGet, METH_NOARGS, ProfTimer_TimeGet__doc__},
    {nullptr, nullptr, 0, nullptr},
};

// PyType_GenericNew hands out zero-filled memory, so start is 0 until the first Start. The zero
// entry ends the list.
PyType_Slot profTimerSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void *>(ProfTimer_init)},
    {Py_tp_dealloc, reinterpret_cast<void *>(ProfTimer_dealloc)},
    {Py_tp_methods, profTimerMethods},
    {Py_tp_doc, const_cast<char *>(ProfTimer__doc__)},
    {0, nullptr},
};

// The part of the name before the dot becomes the type's __module__. The BASETYPE flag lets
// scripts derive classes from the timer.
PyType_Spec profTimerSpec = {
    "App.ProfTimerType", sizeof(ProfTimer), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, profTimerSlots,
};

// ---- the module ----

PyDoc_STRVAR(CrcCalc__doc__, "CrcCalc(data)\n\nReturns the engine's 32-bit checksum of the bytes of data, as a "
                             "signed int.");
PyDoc_STRVAR(RCfgStrSet__doc__, "RCfgStrSet(name, value, user=1)\n\nStores the string value under name in the game's "
                                "settings key (user 0: the machine-wide key).");
PyDoc_STRVAR(RCfgStrGet__doc__, "RCfgStrGet(name, default=None, user=1)\n\nReturns the string stored under name, or "
                                "default when there is none.");
PyDoc_STRVAR(RCfgIntSet__doc__, "RCfgIntSet(name, value, user=1)\n\nStores the 32-bit integer value under name in "
                                "the game's settings key.");
PyDoc_STRVAR(RCfgIntGet__doc__, "RCfgIntGet(name, default=None, user=1)\n\nReturns the integer stored under name, or "
                                "default when there is none.");
PyDoc_STRVAR(CfgSave__doc__, "CfgSave()\n\nWrites the settings, high scores and stored values to disk now.");
PyDoc_STRVAR(Run__doc__, "Run(cycle, render, mouse_button=None, key=None, joystick=None, mouse_move=None)\n\n"
                         "Runs the frame loop, calling cycle(ms) and render() once per frame, until Break, Restart or "
                         "a close request.");
PyDoc_STRVAR(Break__doc__, "Break()\n\nEnds the frame loop after the frame in progress; Run then returns.");
PyDoc_STRVAR(TimeCycle__doc__, "TimeCycle()\n\nReturns the milliseconds of the current frame's cycle (0 while the "
                               "window is inactive).");
PyDoc_STRVAR(TimeGlobal__doc__, "TimeGlobal()\n\nReturns the frame clock: the timer's milliseconds at the start of "
                                "the current frame.");
PyDoc_STRVAR(IsActive__doc__, "IsActive()\n\nReturns True while the game's window is the active one.");
PyDoc_STRVAR(Restart__doc__, "Restart(code)\n\nEnds the frame loop; when Main returns, RstCfg shows the settings "
                             "dialog and starts a new pass, "
                             "RstNone starts a new pass, other codes end the game.");
PyDoc_STRVAR(CtrlMouseXGet__doc__, "CtrlMouseXGet()\n\nReturns the mouse position's x, in window pixels.");
PyDoc_STRVAR(CtrlMouseYGet__doc__, "CtrlMouseYGet()\n\nReturns the mouse position's y, in window pixels.");
PyDoc_STRVAR(CtrlMouseSet__doc__, "CtrlMouseSet(x, y)\n\nMoves the mouse pointer to (x, y) in the window and stores "
                                  "that position.");
PyDoc_STRVAR(CfgMouseIsPresent__doc__, "CfgMouseIsPresent()\n\nReturns True when a mouse is present.");
PyDoc_STRVAR(CtrlMouseIsPressed__doc__, "CtrlMouseIsPressed(button)\n\nReturns True while the mouse button "
                                        "(CtrlMouseLeft, CtrlMouseMid, CtrlMouseRight) is down.");
PyDoc_STRVAR(CfgJoyIsPresent__doc__, "CfgJoyIsPresent()\n\nReturns True when the joystick chosen in the settings is "
                                     "present.");
PyDoc_STRVAR(CtrlJoyIsPressed__doc__, "CtrlJoyIsPressed(control)\n\nReturns True while the joystick button set for "
                                      "control (CtrlJoyLeft ... CtrlJoyFire) is down.");
PyDoc_STRVAR(CfgCfgFScreenGet__doc__, "CfgCfgFScreenGet()\n\nReturns True when the settings ask for full screen.");
PyDoc_STRVAR(CfgCfgFScreenSet__doc__, "CfgCfgFScreenSet(flag)\n\nSets the full-screen setting to bit 0 of flag; the "
                                      "next pass's window uses it.");
PyDoc_STRVAR(CtrlKeyIsPressed__doc__, "CtrlKeyIsPressed(control)\n\nReturns True while the key set for control "
                                      "(CtrlKeyLeft ... CtrlKeyFire) is down.");
PyDoc_STRVAR(VKeyCheck__doc__, "VKeyCheck(vk)\n\nReturns True while the key with virtual-key code vk is down.");
PyDoc_STRVAR(RandList__doc__, "RandList(seq)\n\nReturns a random element of the list or tuple seq.");
PyDoc_STRVAR(RandLim__doc__, "RandLim(n)\n\nReturns a random int in 0 ... n - 1 (0 for n = 0).");
PyDoc_STRVAR(RandLimit__doc__, "RandLimit(n)\n\nThe same as RandLim: a random int in 0 ... n - 1.");
PyDoc_STRVAR(RandRange__doc__, "RandRange(a, b)\n\nReturns a random int from a up to b, b excluded (a when they are "
                               "equal).");
PyDoc_STRVAR(RandBool__doc__, "RandBool()\n\nReturns True or False at random.");
PyDoc_STRVAR(RandFLim__doc__, "RandFLim(x)\n\nReturns a random float in [0, x).");
PyDoc_STRVAR(RandFLimit__doc__, "RandFLimit(x)\n\nThe same as RandFLim: a random float in [0, x).");
PyDoc_STRVAR(RandFRange__doc__, "RandFRange(a, b)\n\nReturns a random float in [a, b).");
PyDoc_STRVAR(HScoreGet__doc__, "HScoreGet()\n\nReturns the high-score table: a list of 5 (name, score) tuples of "
                               "strings, best first.");
PyDoc_STRVAR(HScoreBestPlace__doc__, "HScoreBestPlace(score)\n\nEnters score in the table if it qualifies and "
                                     "returns its place 0 ... 4, else 2147483647.");
PyDoc_STRVAR(HScoreNameSet__doc__, "HScoreNameSet(place, name)\n\nSets the name (up to 8 bytes) of the entry at "
                                   "place and makes it the player's name.");
PyDoc_STRVAR(HScoreClear__doc__, "HScoreClear()\n\nResets the high-score table to its five default entries.");
PyDoc_STRVAR(VKeyToChar__doc__, "VKeyToChar(vk)\n\nReturns the character code the key vk types with the current "
                                "shift state, or None.");
PyDoc_STRVAR(StgLoadStr__doc__, "StgLoadStr(path)\n\nReturns the bytes of the archive entry at path as a string, or "
                                "None when no archive has it.");

// Builds a table row from one name, as the script-side name, the function and its __doc__ string.
// A function added here therefore needs a matching doc variable.
#define FN(name, flags) {#name, reinterpret_cast<PyCFunction>(name), flags, name##__doc__}

// The flags must fit how the function reads its arguments: METH_NOARGS functions ignore their
// second parameter, METH_VARARGS ones parse it as a tuple. RandLimit and RandFLimit are second
// names for existing functions and so are written out without the macro.
PyMethodDef appMethods[] = {
    FN(CrcCalc, METH_VARARGS),
    FN(RCfgStrSet, METH_VARARGS),
    FN(RCfgStrGet, METH_VARARGS),
    FN(RCfgIntSet, METH_VARARGS),
    FN(RCfgIntGet, METH_VARARGS),
    FN(CfgSave, METH_NOARGS),
    FN(Run, METH_VARARGS),
    FN(Break, METH_NOARGS),
    FN(TimeCycle, METH_NOARGS),
    FN(TimeGlobal, METH_NOARGS),
    FN(IsActive, METH_NOARGS),
    FN(Restart, METH_VARARGS),
    FN(CtrlMouseXGet, METH_NOARGS),
    FN(CtrlMouseYGet, METH_NOARGS),
    FN(CtrlMouseSet, METH_VARARGS),
    FN(CfgMouseIsPresent, METH_NOARGS),
    FN(CtrlMouseIsPressed, METH_VARARGS),
    FN(CfgJoyIsPresent, METH_NOARGS),
    FN(CtrlJoyIsPressed, METH_VARARGS),
    FN(CfgCfgFScreenGet, METH_NOARGS),
    FN(CfgCfgFScreenSet, METH_VARARGS),
    FN(CtrlKeyIsPressed, METH_VARARGS),
    FN(VKeyCheck, METH_VARARGS),
    FN(RandList, METH_VARARGS),
    FN(RandLim, METH_VARARGS),
    {"RandLimit", RandLim, METH_VARARGS, RandLimit__doc__},
    FN(RandRange, METH_VARARGS),
    FN(RandBool, METH_NOARGS),
    FN(RandFLim, METH_VARARGS),
    {"RandFLimit", RandFLim, METH_VARARGS, RandFLimit__doc__},
    FN(RandFRange, METH_VARARGS),
    FN(HScoreGet, METH_NOARGS),
    FN(HScoreBestPlace, METH_VARARGS),
    FN(HScoreNameSet, METH_VARARGS),
    FN(HScoreClear, METH_NOARGS),
    FN(VKeyToChar, METH_VARARGS),
    FN(StgLoadStr, METH_VARARGS),
    {nullptr, nullptr, 0, nullptr},
};

#undef FN

struct Constant {
    const char *name;
    long value;
};

// Scripts pass these back as plain numbers, so they must agree with the code that reads them: the
// Rst codes with Application::programEnds, the mouse ones with the bits of mouseButtons, the key
// and joystick ones with the settings tables. Keys and joystick number the directions differently:
// top is 2 for a key but 1 for the joystick.
const Constant appConstants[] = {
    {"RstCfg", 0},        {"RstNone", 2},        {"CtrlMouseLeft", 0},  {"CtrlMouseMid", 2},
    {"CtrlMouseRight", 1}, {"CtrlKeyLeft", 0},    {"CtrlKeyTop", 2},     {"CtrlKeyRight", 1},
    {"CtrlKeyBottom", 3}, {"CtrlKeyFire", 4},    {"CtrlJoyLeft", 0},    {"CtrlJoyTop", 1},
    {"CtrlJoyRight", 2},  {"CtrlJoyBottom", 3},  {"CtrlJoyFire", 4},    {"HScoreNumb", 5},
    {"HScoreNameLen", 7}, {"VK_PAUSE", 19},      {"VK_ESCAPE", 27},     {"VK_RETURN", 13},
    {"VK_F1", 112},       {"VK_F2", 113},        {"VK_F3", 114},        {"VK_F4", 115},
    {"VK_F5", 116},       {"VK_F6", 117},        {"VK_F7", 118},        {"VK_F8", 119},
    {"VK_F9", 120},       {"VK_F10", 121},       {"VK_F11", 122},       {"VK_F12", 123},
    {"VK_SPACE", 32},     {"VK_LEFT", 37},       {"VK_UP", 38},         {"VK_RIGHT", 39},
    {"VK_DOWN", 40},      {"VK_TAB", 9},         {"VK_HOME", 36},       {"VK_END", 35},
    {"VK_BACK", 8},       {"VK_DELETE", 46},     {"VK_SHIFT", 16},      {"VK_MENU", 18},
    {"VK_CONTROL", 17},
};

PyDoc_STRVAR(App__doc__, "Frame loop, timing, input, random numbers, high scores and settings values.");

// The size reserves room for one pointer per module object. As the pointer owns nothing, no
// traverse, clear or free function is given.
PyModuleDef appModule = {
    PyModuleDef_HEAD_INIT, "App", App__doc__, sizeof(Application *), appMethods, nullptr, nullptr, nullptr, nullptr,
};

} // namespace

namespace {

// Fills a newly created module and returns false with a Python error set if a step fails. Entering
// it in sys.modules comes last, so that a half-filled module cannot be imported.
bool fillAppModule(PyObject *module, Application &app)
{
    *static_cast<Application **>(PyModule_GetState(module)) = &app;
    for (const Constant &c : appConstants) {
        if (PyModule_AddIntConstant(module, c.name, c.value) < 0) return false;
    }
    // A fresh type each pass: a static type would outlive the interpreter.
    PyRef timerType(PyType_FromSpec(&profTimerSpec));
    // The module takes a reference of its own, and timerType gives up the first one on leaving the
    // scope.
    if (!timerType || PyModule_AddObjectRef(module, "ProfTimerType", timerType.get()) < 0) return false;
    return PyDict_SetItemString(PyImport_GetModuleDict(), "App", module) == 0;
}

} // namespace

PyObject *registerAppModule(Application &app)
{
    PyRef module(PyModule_Create(&appModule));
    if (!module || !fillAppModule(module.get(), app)) {
        // Printing also clears the error, so it does not leak into the registration of the next
        // module. The PyRef then drops the unfinished module.
        PyErr_Print();
        return nullptr;
    }
    return module.release();
}

} // namespace vantrel
