// The legacy world of one pass: its types, its module registry, its
// __builtin__ and sys, the support code's entry points, and the state the
// 2.3 interpreter kept per thread (current frame, handled exception, depth).
#pragma once

#include "py_ref.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vantrel {
class StorageSource;
}

namespace vantrel::legacy {

struct Frame;

struct World {
    PyTypeObject *codeType = nullptr;
    PyTypeObject *frameType = nullptr;
    PyTypeObject *tracebackType = nullptr;
    PyTypeObject *functionType = nullptr;
    PyTypeObject *generatorType = nullptr;
    PyTypeObject *unboundType = nullptr; // a function read through its class
    PyTypeObject *builtinBodyType = nullptr; // what a built-in function of the support code calls
    PyTypeObject *longType = nullptr;    // 2.3 long: a subclass of the host int
    PyTypeObject *unicodeType = nullptr; // 2.3 unicode: a subclass of the host str

    PyObject *native = nullptr;   // the module `_legacy`
    PyObject *support = nullptr;  // the module `legacy23` (support/)
    PyObject *modules = nullptr;  // sys.modules of the legacy world (dict)
    PyObject *builtins = nullptr; // __builtin__'s dict
    PyObject *sys = nullptr;      // the legacy sys module
    PyObject *moduleType = nullptr; // the type of every legacy module (borrowed)

    // Entry points of the support code (README.md), borrowed from `support`.
    PyObject *buildClass = nullptr;
    PyObject *repr23 = nullptr;
    PyObject *str23 = nullptr;
    PyObject *format23 = nullptr;
    PyObject *printItem = nullptr;
    PyObject *printNewline = nullptr;
    PyObject *translateExc = nullptr;
    PyObject *raise23 = nullptr;
    PyObject *excView = nullptr;
    PyObject *methodTables = nullptr;
    PyObject *exec23 = nullptr;
    PyObject *legacyRaise = nullptr; // the LegacyRaise exception class
    PyObject *divide23 = nullptr;    // classic division of non-numbers
    PyObject *cmp23 = nullptr;       // 2.3's three-way compare with its fallback order
    PyObject *richcmp23 = nullptr;   // comparison of self-referencing containers
    PyObject *classicBinop = nullptr; // a binary operator with a classic instance that has __coerce__
    PyRef coerceName;
    PyRef tracebackKey; // kTracebackAttr, interned (frame.cpp)
    PyRef raisedKey;    // kRaisedAttr, interned (eval.cpp)
    PyRef builtinsKey;  // "__builtins__", interned (frame.cpp)
    long hostDigitLimit = -1; // the host's int/str digit limit before the world lifted it
    // 2.3's guard for self-referencing comparisons (ops.cpp): how deeply
    // COMPARE_OPs nest, and the pairs being compared once that is deep.
    struct ComparePair {
        uintptr_t a, b;
        int op;
        auto operator<=>(const ComparePair &) const = default;
    };
    int compareNesting = 0;
    std::set<ComparePair> comparing;
    // The classic instance a dict subscript or `in` is looking up (borrowed,
    // only while the host does): 2.3's dicts ignored errors raised by
    // comparing their keys, and the comparison mirrors ask for it.
    PyObject *dictProbeKey = nullptr;
    PyObject *excMatch = nullptr;
    PyObject *excepthook = nullptr;
    PyObject *exceptionBase = nullptr; // exceptions.Exception: already legacy
    PyObject *attributeError = nullptr; // exceptions.AttributeError, for the loop's own misses
    // Host exceptions whose 2.3 counterparts take their arguments as they are
    // (no message of theirs is reworded): the loop translates them itself.
    struct PlainException {
        PyObject *host;   // a host exception class (static)
        PyObject *legacy; // its 2.3 class (borrowed from exceptions23's class table)
    } plainExceptions[3] = {};
    PyTypeObject *classicMeta = nullptr; // classobj, the type of classic classes (borrowed)
    // method_tables' entries for the four types LOAD_ATTR checks (borrowed).
    PyObject *strMethods = nullptr;
    PyObject *unicodeMethods = nullptr;
    PyObject *dictMethods = nullptr;
    PyObject *listMethods = nullptr;
    PyObject *hiddenMethods = nullptr; // type -> names the host has and 2.3 had not
    // quick.cpp: the support's version of each str method it answers, and
    // its iterator over classic sequences, with the depth and the code
    // (borrowed) of the __getitem__ frame that iterator is calling (else -1).
    PyRef quickStrFallbacks;
    PyRef indexIterType, getitemName;
    // For the truth and len() of classic instances: InstanceType.__getattr__,
    // the code of the __bool__ mirror, and the names looked up.
    PyRef instanceGetattr, truthMirrorCode, nonzeroName, lenName, boolName;
    bool classicFactsTaken = false;
    int indexEndDepth = -1;
    PyObject *indexEndCode = nullptr;
    // quick.cpp's methods of _sre's patterns (its tuple of what they call)
    // and where the pattern and match classes keep their slots.
    PyRef sreQuick, quickMatchType, quickMatchNames;
    Py_ssize_t sreHostSlot = -1, sreFastSlot = -1, sreWholeSlot = -1, srePatternSlot = -1;
    Py_ssize_t sreReSlot = -1, sreMatchSlot = -1, sreSpansSlot = -1;
    // _sre.compile's: (the Python version, the translation cache), and the
    // pattern class's slots in quick.cpp's order
    PyRef sreCompile;
    Py_ssize_t srePatternSlots[11] = {};
    // What the eval loop's fast paths need, taken by the first frame, before
    // any 2.3 code has run (eval.cpp).
    struct LoopCache {
        bool ready = false;
        PyRef len, intType, ord, chr, range, min, max, isinstance, cmp; // __builtin__'s own, run by the loop for common arguments
        PyRef strAlias, unicodeAlias, basestringAlias, longAlias, typeAlias; // the same, for quick.cpp
        PyRef repr, abs, round, hash, divmod, xrange, callable, import, zip, enumerate; // the same, for loop_builtins.cpp
        Py_ssize_t xrangeSlot = -1; // where an xrange keeps its host range
        PyRef setattrName, getattrName, getattributeName, initName;
        // object's __setattr__ and __getattribute__ (borrowed, live with the host)
        PyObject *objectSetattr = nullptr, *objectGetattribute = nullptr;
        // The host's slot functions for classes defining __setattr__/__delattr__
        // and __getattr__ in Python.
        setattrofunc slotSetattro = nullptr;
        getattrofunc slotGetattrHook = nullptr;
        // Per class (by its version tag, so a changed class is looked at
        // anew): whether plain attribute reads and stores may skip the hooks.
        struct TypeFacts {
            PyTypeObject *type = nullptr;
            unsigned int version = 0;
            bool plainGet = false, plainSet = false;
            // instances are classes read by type's own __getattribute__
            // (classobj, which adds only a Python __getattr__)
            bool typeGet = false;
        } types[64];
        // By (class, version tag, name): where instances keep the attribute
        // (index -1: nowhere the loop can read; -2: not yet, while the
        // class's list of names holds `count`), and the 2.3 function the
        // class gives for it (borrowed from the class), or null when the
        // class gives nothing or something else.
        struct InstanceAttr {
            PyTypeObject *type = nullptr;
            unsigned int version = 0;
            PyRef name;
            Py_ssize_t index = -1, count = -1;
            PyObject *method = nullptr;
        } instanceAttrs[256];
        // Names LOAD_ATTR found in neither the 2.3 method table nor the
        // hidden methods of an exact str, unicode, dict, list, tuple, int or
        // float: read from
        // the host type straight away next time (the tables never change
        // during a pass; the name is held so its address is not reused).
        struct PlainAttr {
            PyRef name;
            PyTypeObject *type = nullptr;
        } plainAttrs[128];
        // LOAD_GLOBAL's results by (name, globals, builtins), each valid while
        // both dicts keep the version tags they had (the value is borrowed
        // from one of them; the name is held so its address is not reused).
        struct GlobalEntry {
            PyRef name;
            PyObject *globals = nullptr, *builtins = nullptr, *value = nullptr;
            uint64_t globalsVersion = 0, builtinsVersion = 0;
        } globals[256];
    } loop;

    Frame *frame = nullptr; // innermost running legacy frame (borrowed)
    // Deeper than this address the loop refuses to recurse, whatever the
    // recursion limit says, so no script can overflow the C stack.
    uintptr_t stackLimit = 0;
    int depth = 0;
    int recursionLimit = 1000;
    // Backward jumps left before the loop looks for signals and pending
    // calls, as the host's loop does; it never runs the host's loop itself.
    int pendingCheckCountdown = 0;
    // sys.settrace's and sys.setprofile's functions (owned, or null), and
    // 2.3's per-thread flags: inside a trace or profile call (no events
    // then), and whether the per-call hooks have anything to do.
    PyObject *traceFunc = nullptr;
    PyObject *profileFunc = nullptr;
    int tracing = 0;
    bool useTracing = false;
    // The exception being handled (sys.exc_info()), owned.
    PyObject *excType = nullptr;
    PyObject *excValue = nullptr;
    PyObject *excTraceback = nullptr;

    // Where `import` finds compiled modules after the registry and the
    // built-in table: archives in order, then directories (py23run).
    std::vector<const StorageSource *> archives;
    std::vector<std::string> directories;
};

// 2.3's word on a site it could not import, as the world prints it.
constexpr const char *kSiteImportFailed = "'import site' failed; use -v for traceback\n";

struct WorldOptions {
    std::vector<const StorageSource *> archives;
    std::vector<std::string> directories;
    std::vector<std::string> argv; // sys.argv; empty gives ['']
    // As 2.3 did at start-up: import site, or say on stderr that it failed.
    bool importSite = false;
};

// The lowest address of the calling thread's stack, 0 when it cannot be had.
uintptr_t stackLowOfThisThread();

// The world of the running pass, or null (world_state.cpp; read inline, as
// the loop asks on every call).
extern World *currentWorld;
inline World *world() { return currentWorld; }
// Used by startWorld/stopWorld, and by tests that need only the types.
void setWorld(World *w);
// Raises for a 2.3 call made when no world runs (after the pass); null.
PyObject *noWorld();

// A warning of the runtime's own (category: the name of a 2.3 warning
// class, "DeprecationWarning"): while 2.3 code runs it goes to that code's
// `warnings` module, as 2.3 gave it; otherwise to the host's. -1 with the
// exception set when the filters make it an error.
int warn(const char *category, const char *message);

// Whether o is a 2.3 long (which the engine's functions that take "int or
// float" refuse, as 2.3's own int checks did).
inline bool isLong23(PyObject *o)
{
    const World *w = world();
    return w && Py_TYPE(o) == w->longType;
}

// The per-pass types of types.cpp.
PyTypeObject *makeLongType();
PyTypeObject *makeUnicodeType();

// Makes the world for this pass: types, registry, builtins, sys, support.
// Needs the host interpreter running. False with a host exception set when
// the support code fails to start.
bool startWorld(const WorldOptions &options);
void stopWorld();

// A Python 2.3 compiled file: this magic, a 4-byte time stamp, the code.
constexpr uint8_t kMagic23[4] = {0x3B, 0xF2, 0x0D, 0x0A};
constexpr size_t kHeaderSize23 = 8;
inline bool hasMagic23(const uint8_t *data, size_t size)
{
    return size >= sizeof kMagic23 && data[0] == kMagic23[0] && data[1] == kMagic23[1] && data[2] == kMagic23[2] &&
           data[3] == kMagic23[3];
}

// The exit status a SystemExit instance asks for, as an interpreter's own
// exit gives it: code None is 0, an int is itself, anything else is printed
// on stderr and gives 1. Leaves no exception set.
int exitStatusOf(PyObject *systemExit);

// Prints the pending exception as 2.3 did and clears it. Returns the exit
// status a program would end with: SystemExit's code (None 0, an int as
// is, anything else printed to stderr and 1), otherwise 1.
int handleUncaught();

// Calls sys.exitfunc once, as 2.3 did at the end (atexit's handlers): an
// error in it is printed after "Error in sys.exitfunc:". True when it
// raised SystemExit, whose exit status is then in `status`.
bool runExitFunc(int &status);

// Flushes both worlds' stdout and stderr and the C streams, so that what
// follows on the process's streams comes after what the scripts wrote.
void flushStandardStreams();

// Loads a 2.3 compiled file's body (after the 8-byte header) into a verified
// code object; null without an exception set when the data is damaged.
PyRef loadCompiled(const uint8_t *data, size_t size);

// Runs a verified code object as module `name` (registered in the legacy
// registry before it runs, as 2.3 did), with __file__ = `path`; a package
// gets an empty __path__ first, its modules being found by their names.
PyRef runModule(PyObject *name, PyObject *code, PyObject *path, bool package = false);

// Runs module code in the given namespaces (exec of a code object).
PyObject *runCode(PyObject *code, PyObject *globals, PyObject *locals);

} // namespace vantrel::legacy
