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
};

// The chain of tracebacks stored on an exception instance.
constexpr const char *kTracebackAttr = "__tb23__";

// Prepends frame `f` at its current instruction to `exc`'s chain.
void addTraceback(PyObject *exc, Frame *f);

} // namespace vantrel::legacy
