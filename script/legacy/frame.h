// Legacy frames (host type "frame") and tracebacks (host type "traceback").
#pragma once

#include "code.h"

namespace vantrel::legacy {

struct Block {
    int type; // the SETUP_* opcode that pushed it
    int handler;
    int level;
};

constexpr int kMaxBlocks = 20;

// Where a trace function runs for a frame: in a line event the loop goes on
// at the line jumped to; in an exception event (or the return event of a
// finished frame) only the blocks left matter, as the frame unwinds.
enum JumpState : uint8_t { kNoJump, kJumpLine, kJumpUnwinding };

struct Frame {
    PyObject_VAR_HEAD
    Frame *back;        // the caller, owned
    Code *code;         // owned
    PyObject *globals;  // dict, owned
    PyObject *builtins; // dict, owned
    PyObject *locals;   // dict or null, owned
    // While a generator is suspended: its saved value-stack top; else null.
    PyObject **stackTop;
    int lasti; // offset of the last instruction started, -1 before the first
    int iblock;
    bool finished;
    bool running;
    bool savedExc; // the three below hold the caller's handled exception
    PyObject *savedType, *savedValue, *savedTraceback;
    PyObject *trace; // f_trace: the local trace function, owned, or null
    // While traced, the line the last line event reported (f_lineno).
    int lineno;
    // Whether f_lineno may jump now (JumpState).
    uint8_t jumpable;
    // While traced: the offsets [lineLow, lineHigh) are on the line of the
    // last line event check (eval.cpp).
    int lineLow, lineHigh;
    Block blocks[kMaxBlocks];
    // Fast locals, then cells, then free variables, then the value stack.
    PyObject *slots[1];

    PyObject **stackBase() { return slots + code->frameSlots(); }
};

PyTypeObject *makeFrameType();
PyTypeObject *makeTracebackType();

// A frame ready to run `code`; `back` is the calling legacy frame (or null).
// The builtins come from globals' __builtins__ unless the caller shares the
// globals, as in 2.3.
Frame *newFrame(Code *code, PyObject *globals, PyObject *locals, Frame *back);

int frameLine(const Frame *f);

// Assigning f_lineno from a trace function: 2.3's checks, then the blocks
// jumped out of are popped off the saved stack (stackTop) and lasti moved
// to the new line's first instruction. -1 with ValueError.
int jumpToLine(Frame *f, PyObject *value);

// Frees the finished frame a code object keeps for its next call.
void releaseZombie(Frame *f);

// locals() of an optimized frame: the fast locals and cells copied into the
// locals dict (made on demand); and back after exec or import *.
PyObject *fastToLocals(Frame *f);
void localsToFast(Frame *f);

struct Traceback {
    PyObject_HEAD
    Traceback *next; // owned: the frame nearer to where it was raised
    Frame *frame;    // owned
    int lasti;
    int lineno;
    // An except clause of this frame caught the exception (2.3 made its
    // value an instance there, whatever raised it).
    bool caught;
};

// The chain of tracebacks stored on an exception instance.
constexpr const char *kTracebackAttr = "__tb23__";
// The mark of an exception a 2.3 raise statement made or raised
// (exceptions23.RAISED_ATTR).
constexpr const char *kRaisedAttr = "__raised23__";

// The chain stored on `exc` (a new reference), or null when it has none.
PyObject *storedTraceback(PyObject *exc);
// Keeps tb (or None) as exc's traceback; errors are cleared.
void storeTraceback(PyObject *exc, PyObject *tb);
// Stores value under the runtime's field `name` (interned once into key) in
// the exception instance's own dict, past any __setattr__ of its 2.3 class;
// false with the error cleared when that fails.
bool storeOwnField(PyObject *exc, PyRef &key, const char *name, PyObject *value);

// Prepends frame `f` at its current instruction to `exc`'s chain.
void addTraceback(PyObject *exc, Frame *f);

} // namespace vantrel::legacy
