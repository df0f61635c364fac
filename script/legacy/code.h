// The legacy code object: one 2.3 code unit as read from a compiled file.
#pragma once

#include "py_ref.h"

#include <cstdint>
#include <string>

namespace vantrel::legacy {

// The host's headers define these names with its own (3.x) values; ours
// are 2.3's.
#undef CO_OPTIMIZED
#undef CO_NEWLOCALS
#undef CO_VARARGS
#undef CO_VARKEYWORDS
#undef CO_GENERATOR
#undef CO_NOFREE
#undef CO_FUTURE_DIVISION

// co_flags bits that change how a frame is made.
enum : int {
    CO_OPTIMIZED = 0x0001,
    CO_NEWLOCALS = 0x0002,
    CO_VARARGS = 0x0004,
    CO_VARKEYWORDS = 0x0008,
    CO_GENERATOR = 0x0020,
    CO_NOFREE = 0x0040,
    CO_FUTURE_DIVISION = 0x2000,
};

struct Frame;

enum AttrKind : uint8_t {
    kAttrNone,
    kAttrSlot,        // instances keep it at `index`
    kAttrMethod,      // the class's 2.3 function `value`, unless the instance has its own
    kAttrClassValue,  // the class's plain value `value`, unless the instance has its own
    kAttrHostMethod,  // a method descriptor `value` of a built-in type
    kAttrStore,       // a store into `index` of an instance that has the name there
};

// What one attribute instruction learned of a class of the objects it met
// (ops.cpp), valid while that class keeps its version tag.
struct AttrEntry {
    PyTypeObject *type; // null: nothing learned
    unsigned int version;
    AttrKind kind;
    int32_t index; // where instances keep the name (-2: not yet, while `count` names are kept)
    int32_t count;
    PyObject *value; // borrowed from the class
};

// What one LOAD_GLOBAL learned: the entry of the globals that holds the
// name (found by the entry's key, whatever the dict's version), or, for a
// name the globals lack, the value builtins gave while both dicts keep the
// versions they had.
struct GlobalCache {
    Py_ssize_t entry; // -1: none
    PyObject *globals, *builtins, *value; // borrowed
    uint64_t globalsVersion, builtinsVersion;
    uint16_t name; // the index into co_names
};

// The last two classes met, the latest first (code that sees a class and
// its subclass in turn keeps both).
struct AttrCache {
    AttrEntry entries[2];
    uint16_t name; // the index into co_names
};

constexpr int32_t kDepthUnreached = INT32_MAX;

struct Code {
    PyObject_HEAD
    int argcount;
    int nlocals;
    int stacksize;
    int flags;
    int firstlineno;
    PyObject *code;     // bytes: the instructions
    PyObject *consts;   // tuple
    PyObject *names;    // tuple of str
    PyObject *varnames; // tuple of str
    PyObject *freevars; // tuple of str
    PyObject *cellvars; // tuple of str
    PyObject *filename; // str
    PyObject *name;     // str
    PyObject *lnotab;   // bytes
    int ncells;
    int nfree;
    // For each cell, the argument slot whose value it starts with, or -1.
    int *cell2arg;
    // The verifier's stack depth at each instruction start (indexed by
    // offset), which the loop checks where 2.3 popped a variable number of
    // items (END_FINALLY, CONTINUE_LOOP's jump); kDepthUnreached where no
    // path leads. Owned; null until verified.
    int32_t *depthAt;
    // The loop's own copy of the instructions when the verifier paired
    // attribute reads with the calls of their values (LOAD_METHOD and
    // CALL_METHOD, opcodes.h), else null; owned. Each pair waiting for its
    // call holds one stack slot more than 2.3 counted: extraStack of them.
    uint8_t *program;
    int extraStack;
    // The caches the program's attribute instructions name by their
    // argument (owned, or null).
    AttrCache *attrCaches;
    GlobalCache *globalCaches;
    // A finished frame kept for the next call (2.3's "zombie frame"): its
    // reference count is zero, so the code's dealloc must give it to
    // releaseZombie (frame.h), never to Py_DECREF.
    Frame *zombie;
    PyObject *weakreflist;

    const uint8_t *bytes() const { return reinterpret_cast<const uint8_t *>(PyBytes_AS_STRING(code)); }
    const uint8_t *loopBytes() const { return program ? program : bytes(); }
    Py_ssize_t size() const { return PyBytes_GET_SIZE(code); }
    int frameSlots() const { return nlocals + ncells + nfree; }
};

// A new heap type, made once per pass by the world (world.h keeps it).
PyTypeObject *makeCodeType();
bool isCode(PyObject *o);

// Takes over nothing: every object argument is borrowed and gets its own
// reference. Fails with ValueError when the fields are not what 2.3's
// constructor accepts. Verification is separate (verify.h).
PyObject *newCode(int argcount, int nlocals, int stacksize, int flags, PyObject *code, PyObject *consts,
                  PyObject *names, PyObject *varnames, PyObject *freevars, PyObject *cellvars, PyObject *filename,
                  PyObject *name, int firstlineno, PyObject *lnotab);

// The source line of the instruction at `offset` (co_lnotab walk).
int lineOf(const Code *code, int offset);

} // namespace vantrel::legacy
