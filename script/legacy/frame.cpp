#include "frame.h"

#include "opcodes.h"
#include "world.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <structmember.h>

namespace vantrel::legacy {

namespace {

// Py_CLEAR nulls each slot before dropping its reference, so a destructor that reaches this frame
// never finds a dying object in it.
void clearSlots(Frame *f, PyObject **top)
{
    for (PyObject **p = f->slots; p < top; ++p) Py_CLEAR(*p);
}

// The live part of the slots: fast locals, cells, free, then the stack up to
// its top (the saved top of a suspended generator; empty otherwise, as a
// running frame's stack belongs to its loop).
PyObject **liveTop(Frame *f)
{
    return f->stackTop ? f->stackTop : f->stackBase();
}

int frameTraverse(PyObject *self, visitproc visit, void *arg)
{
    auto *f = reinterpret_cast<Frame *>(self);
    Py_VISIT(f->back);
    Py_VISIT(f->code);
    Py_VISIT(f->globals);
    Py_VISIT(f->builtins);
    Py_VISIT(f->locals);
    Py_VISIT(f->savedType);
    Py_VISIT(f->savedValue);
    Py_VISIT(f->savedTraceback);
    Py_VISIT(f->trace);
    for (PyObject **p = f->slots, **top = liveTop(f); p < top; ++p) Py_VISIT(*p);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

// What a frame holds besides its code and namespaces.
void releaseState(Frame *f)
{
    clearSlots(f, liveTop(f));
    f->stackTop = nullptr;
    Py_CLEAR(f->back);
    Py_CLEAR(f->locals);
    Py_CLEAR(f->savedType);
    Py_CLEAR(f->savedValue);
    Py_CLEAR(f->savedTraceback);
    Py_CLEAR(f->trace);
    f->savedExc = false;
}

// A running frame is left alone because its loop is still using the slots. Code, globals and
// builtins survive a clear, so frameLine and fastToLocals can still read f->code afterwards;
// frameDealloc drops them.
int frameClear(PyObject *self)
{
    auto *f = reinterpret_cast<Frame *>(self);
    if (!f->running) releaseState(f);
    return 0;
}

void frameFree(Frame *f)
{
    releaseState(f);
    Py_CLEAR(f->globals);
    Py_CLEAR(f->builtins);
    Code *code = f->code;
    PyTypeObject *type = Py_TYPE(f);
    // Keep one finished frame per code for its next call, as 2.3 did; the
    // code (not the frame) then owns it.
    World *w = world();
    if (code && !code->zombie && w && type == w->frameType) {
        code->zombie = f;
        f->code = nullptr;
        Py_DECREF(code);
    } else {
        f->code = nullptr;
        Py_XDECREF(code);
        type->tp_free(f);
        Py_DECREF(type);
    }
}

// A frame's fast locals can hold the next frame of a long chain (generators
// made from one another), so frees nested deeper than this go through the
// host's trashcan, which defers them; the usual free, of a frame that just
// returned, is done straight away.
constexpr int kDirectFreeDepth = 32;
thread_local int directFrees = 0;

void frameDealloc(PyObject *self)
{
    auto *f = reinterpret_cast<Frame *>(self);
    PyObject_GC_UnTrack(self);
    if (directFrees < kDirectFreeDepth) {
        ++directFrees;
        frameFree(f);
        --directFrees;
        return;
    }
    Py_TRASHCAN_BEGIN(self, frameDealloc)
    frameFree(f);
    Py_TRASHCAN_END
}

PyObject *getLineno(PyObject *self, void *)
{
    auto *f = reinterpret_cast<Frame *>(self);
    return PyLong_FromLong(f->trace ? f->lineno : frameLine(f));
}

int setLineno(PyObject *self, PyObject *value, void *)
{
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "can't delete f_lineno");
        return -1;
    }
    return jumpToLine(reinterpret_cast<Frame *>(self), value);
}

PyObject *getTrace(PyObject *self, void *)
{
    PyObject *trace = reinterpret_cast<Frame *>(self)->trace;
    return Py_NewRef(trace ? trace : Py_None);
}

int setTrace(PyObject *self, PyObject *value, void *)
{
    // None is kept as given, as 2.3 did; only del removes the function.
    auto *f = reinterpret_cast<Frame *>(self);
    Py_XINCREF(value);
    Py_XSETREF(f->trace, value);
    // f_lineno of a traced frame comes from its line events: start it here.
    if (value) f->lineno = frameLine(f);
    return 0;
}

// fastToLocals returns a borrowed dict, or null with an exception set, hence the Py_XINCREF.
PyObject *getLocals(PyObject *self, void *)
{
    PyObject *locals = fastToLocals(reinterpret_cast<Frame *>(self));
    Py_XINCREF(locals);
    return locals;
}

PyObject *getBack(PyObject *self, void *)
{
    PyObject *back = reinterpret_cast<PyObject *>(reinterpret_cast<Frame *>(self)->back);
    return Py_NewRef(back ? back : Py_None);
}

PyGetSetDef frameGetset[] = {
    {"f_lineno", getLineno, setLineno, nullptr, nullptr},
    {"f_trace", getTrace, setTrace, nullptr, nullptr},
    {"f_locals", getLocals, nullptr, nullptr, nullptr},
    {"f_back", getBack, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef frameMembers[] = {
    {"f_code", T_OBJECT, offsetof(Frame, code), READONLY, nullptr},
    {"f_globals", T_OBJECT, offsetof(Frame, globals), READONLY, nullptr},
    {"f_builtins", T_OBJECT, offsetof(Frame, builtins), READONLY, nullptr},
    {"f_lasti", T_INT, offsetof(Frame, lasti), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot frameSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(frameDealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(frameTraverse)},
    {Py_tp_clear, reinterpret_cast<void *>(frameClear)},
    {Py_tp_getset, frameGetset},
    {Py_tp_members, frameMembers},
    {0, nullptr},
};

// The basic size stops where slots begins and each item adds one pointer, so a frame with 5
// variable slots and a stack of 3 gets 8 items, 64 bytes on a 64-bit build.
PyType_Spec frameSpec = {"frame", offsetof(Frame, slots), sizeof(PyObject *),
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION, frameSlots};

// --- tracebacks

void tracebackDealloc(PyObject *self)
{
    auto *tb = reinterpret_cast<Traceback *>(self);
    PyTypeObject *type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    Py_TRASHCAN_BEGIN(self, tracebackDealloc)
    Py_CLEAR(tb->next);
    Py_CLEAR(tb->frame);
    type->tp_free(self);
    Py_DECREF(type);
    Py_TRASHCAN_END
}

int tracebackTraverse(PyObject *self, visitproc visit, void *arg)
{
    auto *tb = reinterpret_cast<Traceback *>(self);
    Py_VISIT(tb->next);
    Py_VISIT(tb->frame);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

// Breaks the cycle formed when a frame's local holds an exception whose traceback points back to
// that frame.
int tracebackClear(PyObject *self)
{
    auto *tb = reinterpret_cast<Traceback *>(self);
    Py_CLEAR(tb->next);
    Py_CLEAR(tb->frame);
    return 0;
}

PyObject *tbNext(PyObject *self, void *)
{
    PyObject *next = reinterpret_cast<PyObject *>(reinterpret_cast<Traceback *>(self)->next);
    return Py_NewRef(next ? next : Py_None);
}

PyGetSetDef tracebackGetset[] = {
    {"tb_next", tbNext, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef tracebackMembers[] = {
    {"tb_frame", T_OBJECT, offsetof(Traceback, frame), READONLY, nullptr},
    {"tb_lasti", T_INT, offsetof(Traceback, lasti), READONLY, nullptr},
    {"tb_lineno", T_INT, offsetof(Traceback, lineno), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot tracebackSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(tracebackDealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(tracebackTraverse)},
    {Py_tp_clear, reinterpret_cast<void *>(tracebackClear)},
    {Py_tp_getset, tracebackGetset},
    {Py_tp_members, tracebackMembers},
    {0, nullptr},
};

PyType_Spec tracebackSpec = {"traceback", sizeof(Traceback), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                             tracebackSlots};

PyObject *builtinsOf(PyObject *globals, Frame *back)
{
    if (back && back->globals == globals) return back->builtins;
    World *w = world();
    // (an interned key: a call into another module's function comes here)
    if (!w->builtinsKey) w->builtinsKey = PyRef(PyUnicode_InternFromString("__builtins__"));
    PyObject *b = w->builtinsKey ? PyDict_GetItem(globals, w->builtinsKey.get()) : nullptr; // borrowed
    if (b && PyModule_Check(b)) b = PyModule_GetDict(b);
    if (b && PyDict_Check(b)) return b;
    return w->builtins;
}

} // namespace

PyTypeObject *makeFrameType() { return reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&frameSpec)); }
PyTypeObject *makeTracebackType() { return reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&tracebackSpec)); }

Frame *newFrame(Code *code, PyObject *globals, PyObject *locals, Frame *back)
{
    World *w = world();
    // new.code makes what 2.3 let it make; only verified code runs.
    if (!code->depthAt) {
        PyErr_SetString(PyExc_SystemError, "code object does not verify: it cannot be run");
        return nullptr;
    }
    Frame *f = code->zombie;
    if (f) {
        code->zombie = nullptr;
        Py_SET_REFCNT(f, 1);
    } else {
        Py_ssize_t n = code->frameSlots() + code->stacksize + code->extraStack;
        f = PyObject_GC_NewVar(Frame, w->frameType, n);
        if (!f) return nullptr;
        Py_INCREF(w->frameType);
        for (Py_ssize_t i = 0; i < n; ++i) f->slots[i] = nullptr;
    }
    f->code = code;
    Py_INCREF(code);
    f->back = back;
    Py_XINCREF(back);
    f->globals = Py_NewRef(globals);
    f->builtins = Py_NewRef(builtinsOf(globals, back));
    f->locals = nullptr;
    if ((code->flags & (CO_NEWLOCALS | CO_OPTIMIZED)) == CO_NEWLOCALS) {
        f->locals = PyDict_New();
    } else if (!(code->flags & CO_NEWLOCALS)) {
        f->locals = Py_NewRef(locals ? locals : globals);
    }
    f->stackTop = nullptr;
    f->lasti = -1;
    f->iblock = 0;
    f->finished = false;
    f->running = false;
    f->savedExc = false;
    f->savedType = f->savedValue = f->savedTraceback = nullptr;
    f->trace = nullptr;
    f->lineno = code->firstlineno;
    f->jumpable = kNoJump;
    PyObject_GC_Track(f);
    if ((code->flags & (CO_NEWLOCALS | CO_OPTIMIZED)) == CO_NEWLOCALS && !f->locals) {
        Py_DECREF(f);
        return nullptr;
    }
    return f;
}

// Frees the memory directly: frameDealloc has already dropped the contents, and going through it
// again could park the frame once more.
void releaseZombie(Frame *f)
{
    if (!f) return;
    PyTypeObject *type = Py_TYPE(f);
    type->tp_free(f);
    Py_DECREF(type);
}

int frameLine(const Frame *f) { return lineOf(f->code, f->lasti); }

namespace {

int jumpError(const char *message)
{
    PyErr_SetString(PyExc_ValueError, message);
    return -1;
}

// The first instruction of line `line` or of the first line after it that
// has code (2.3's lnotab walk); -1 when the code ends before. `line` becomes
// the line found.
int lineStart(const Code *co, int &line)
{
    const auto *table = reinterpret_cast<const uint8_t *>(PyBytes_AS_STRING(co->lnotab));
    Py_ssize_t pairs = PyBytes_GET_SIZE(co->lnotab) / 2;
    int addr = 0, at = co->firstlineno;
    for (Py_ssize_t i = 0; i < pairs; ++i) {
        addr += table[2 * i];
        at += table[2 * i + 1];
        if (at >= line) {
            line = at;
            return addr;
        }
    }
    return -1;
}

// The offset of the SETUP_FINALLY whose 'finally' body holds `target`, or
// -1 (2.3's walk over the whole code with a simulated block stack); false
// when the code's blocks cannot be followed.
bool finallyOf(const Code *co, int target, int &setup)
{
    const uint8_t *code = co->bytes();
    int size = int(co->size());
    int stack[kMaxBlocks];
    bool inFinally[kMaxBlocks];
    int top = 0;
    setup = -1;
    for (int addr = 0; addr < size; addr += code[addr] >= op::HAVE_ARGUMENT ? 3 : 1) {
        int opcode = code[addr];
        if (opcode == op::SETUP_LOOP || opcode == op::SETUP_EXCEPT || opcode == op::SETUP_FINALLY) {
            if (top == kMaxBlocks) return false;
            stack[top] = addr;
            inFinally[top++] = false;
        } else if (opcode == op::POP_BLOCK) {
            if (top == 0) return false;
            if (code[stack[top - 1]] == op::SETUP_FINALLY) inFinally[top - 1] = true;
            else --top;
        } else if (opcode == op::END_FINALLY) {
            // An except clause's END_FINALLY closes no block.
            if (top > 0 && code[stack[top - 1]] == op::SETUP_FINALLY) --top;
        }
        if (addr == target) {
            for (int i = top - 1; i >= 0; --i) {
                if (inFinally[i]) {
                    setup = stack[i];
                    break;
                }
            }
        }
    }
    return true;
}

// Whether the loop may start at `target`: an instruction's first byte, not
// the one an EXTENDED_ARG extends (a damaged co_lnotab can name either).
bool instructionStart(const Code *co, int target)
{
    const uint8_t *code = co->bytes();
    int size = int(co->size());
    int previous = -1;
    for (int addr = 0; addr < size && addr <= target; addr += code[addr] >= op::HAVE_ARGUMENT ? 3 : 1) {
        if (addr == target) return previous != op::EXTENDED_ARG;
        previous = code[addr];
    }
    return false;
}

} // namespace

int jumpToLine(Frame *f, PyObject *value)
{
    World *w = world();
    // A 2.3 int: not a long, nor beyond 32 bits.
    int overflow = 0;
    long requestedLong = PyLong_Check(value) ? PyLong_AsLongAndOverflow(value, &overflow) : 0;
    if (!PyLong_Check(value) || (w && PyObject_TypeCheck(value, w->longType)) || overflow ||
        requestedLong < INT32_MIN || requestedLong > INT32_MAX)
        return jumpError("lineno must be an integer");
    if (!f->trace) return jumpError("f_lineno can only be set by a trace function");
    Code *co = f->code;
    int line = int(requestedLong);
    if (line < co->firstlineno) {
        PyErr_Format(PyExc_ValueError, "line %d comes before the current code block", line);
        return -1;
    }
    int requested = line;
    int target = lineStart(co, line);
    if (target < 0 || target >= co->size()) {
        PyErr_Format(PyExc_ValueError, "line %d comes after the current code block", requested);
        return -1;
    }
    // Only where the loop takes the new position up again (a line or
    // exception event of this frame, with its stack saved) can it move.
    if (f->jumpable == kNoJump || !f->stackTop || f->lasti < 0)
        return jumpError("f_lineno can only be set by a line trace function");
    const uint8_t *code = co->bytes();
    if (code[target] == op::DUP_TOP || code[target] == op::POP_TOP)
        return jumpError("can't jump to 'except' line as there's no exception");
    if (!instructionStart(co, target)) return jumpError("can't jump into the middle of a block");
    int targetSetup, currentSetup;
    if (!finallyOf(co, target, targetSetup) || !finallyOf(co, f->lasti, currentSetup))
        return jumpError("can't jump into the middle of a block");
    if (targetSetup != currentSetup) return jumpError("can't jump into or out of a 'finally' block");

    // The blocks set up and popped between the two places: a jump may leave
    // blocks, never enter one.
    int low = std::min(target, f->lasti), high = std::max(target, f->lasti);
    int delta = 0, minDelta = 0;
    for (int addr = low; addr < high; addr += code[addr] >= op::HAVE_ARGUMENT ? 3 : 1) {
        int opcode = code[addr];
        if (opcode == op::SETUP_LOOP || opcode == op::SETUP_EXCEPT || opcode == op::SETUP_FINALLY) ++delta;
        else if (opcode == op::POP_BLOCK) --delta;
        minDelta = std::min(minDelta, delta);
    }
    int minBlock = f->iblock + minDelta;
    int newBlock = target > f->lasti ? f->iblock + delta : f->iblock - delta;
    if (newBlock > minBlock || newBlock < 0) return jumpError("can't jump into the middle of a block");
    // When the loop goes on at the target, the stack left must be what the
    // code there expects, or it would run on a wrong stack. Inside a
    // 'finally' body the verifier counts more why-items than there may be;
    // both places are in the same body, so they differ from its count alike.
    PyObject **base = f->stackBase();
    int depth = int(f->stackTop - base);
    for (int i = f->iblock - 1; i >= newBlock; --i) depth = std::min(depth, f->blocks[i].level);
    if (f->jumpable == kJumpLine) {
        int surplus = co->depthAt ? co->depthAt[f->lasti] - int(f->stackTop - base) : -1;
        if (surplus < 0 || co->depthAt[target] != depth + surplus)
            return jumpError("can't jump into the middle of a block");
    }

    // A __del__ run by the pops may not jump this frame again meanwhile.
    uint8_t state = f->jumpable;
    f->jumpable = kNoJump;
    while (f->iblock > newBlock) {
        Block *b = &f->blocks[--f->iblock];
        while (f->stackTop - base > b->level) Py_XDECREF(*--f->stackTop);
    }
    f->jumpable = state;
    f->lineno = line;
    f->lasti = target;
    return 0;
}

// Refreshes the locals dict from the slots and returns it borrowed, or null on error. With nlocals
// 3, ncells 1 and nfree 2, variables are slots 0 to 2, the cell is slot 3 and the free variables
// are slots 4 and 5.
PyObject *fastToLocals(Frame *f)
{
    if (!f->locals) {
        f->locals = PyDict_New();
        if (!f->locals) return nullptr;
    }
    Code *c = f->code;
    auto copy = [&](PyObject *names, int first, int count, bool cells) -> bool {
        for (int i = 0; i < count; ++i) {
            PyObject *name = PyTuple_GET_ITEM(names, i);
            PyObject *value = f->slots[first + i];
            if (cells && value) value = PyCell_GET(value);
            // An unbound variable is removed from the dict, so a name deleted since the last
            // refresh does not linger. A KeyError only means it was not there.
            if (value) {
                if (PyDict_SetItem(f->locals, name, value) < 0) return false;
            } else if (PyDict_DelItem(f->locals, name) < 0) {
                if (!PyErr_ExceptionMatches(PyExc_KeyError)) return false;
                PyErr_Clear();
            }
        }
        return true;
    };
    int nlocals = std::min<int>(c->nlocals, int(PyTuple_GET_SIZE(c->varnames)));
    if (!copy(c->varnames, 0, nlocals, false)) return nullptr;
    if (!copy(c->cellvars, c->nlocals, c->ncells, true)) return nullptr;
    if (!copy(c->freevars, c->nlocals + c->ncells, c->nfree, true)) return nullptr;
    return f->locals;
}

void localsToFast(Frame *f)
{
    // A function with a bare exec is not optimized, yet 2.3 still gave its
    // locals slots; a name the dict lacks leaves its slot as it was.
    if (!f->locals || !PyDict_Check(f->locals)) return;
    Code *c = f->code;
    int nlocals = std::min<int>(c->nlocals, int(PyTuple_GET_SIZE(c->varnames)));
    for (int i = 0; i < nlocals; ++i) {
        PyObject *value = PyDict_GetItem(f->locals, PyTuple_GET_ITEM(c->varnames, i)); // borrowed
        if (!value) continue;
        Py_INCREF(value);
        Py_XSETREF(f->slots[i], value);
    }
    auto cells = [&](PyObject *names, int first, int count) {
        for (int i = 0; i < count; ++i) {
            PyObject *value = PyDict_GetItem(f->locals, PyTuple_GET_ITEM(names, i)); // borrowed
            PyObject *cell = f->slots[first + i];
            if (cell && value) PyCell_Set(cell, value);
        }
    };
    cells(c->cellvars, c->nlocals, c->ncells);
    cells(c->freevars, c->nlocals + c->ncells, c->nfree);
}

PyObject *storedTraceback(PyObject *exc)
{
    // An exception's own dict is read directly: through the class, the first
    // raise of every 2.3 exception would make an AttributeError in the
    // classic-instance fallback (and run a 2.3 class's __getattr__).
    if (PyExceptionInstance_Check(exc)) {
        PyObject *dict = reinterpret_cast<PyBaseExceptionObject *>(exc)->dict;
        return dict ? Py_XNewRef(PyDict_GetItemString(dict, kTracebackAttr)) : nullptr;
    }
    PyObject *tb = PyObject_GetAttrString(exc, kTracebackAttr);
    if (!tb) PyErr_Clear();
    return tb;
}

bool storeOwnField(PyObject *exc, PyRef &key, const char *name, PyObject *value)
{
    auto *e = reinterpret_cast<PyBaseExceptionObject *>(exc);
    if (!key) key = PyRef(PyUnicode_InternFromString(name));
    if (!e->dict) e->dict = PyDict_New();
    if (key && e->dict && PyDict_SetItem(e->dict, key.get(), value) == 0) return true;
    PyErr_Clear();
    return false;
}

void storeTraceback(PyObject *exc, PyObject *tb)
{
    // Into the exception's own dict, as storedTraceback reads it: through
    // setattr a 2.3 class's __setattr__ would see the runtime's own field.
    if (PyExceptionInstance_Check(exc)) {
        storeOwnField(exc, world()->tracebackKey, kTracebackAttr, tb);
        return;
    }
    if (PyObject_SetAttrString(exc, kTracebackAttr, tb) < 0) PyErr_Clear();
}

void addTraceback(PyObject *exc, Frame *f)
{
    World *w = world();
    auto *tb = PyObject_GC_New(Traceback, w->tracebackType);
    if (!tb) {
        PyErr_Clear();
        return;
    }
    Py_INCREF(w->tracebackType);
    tb->frame = f;
    Py_INCREF(f);
    tb->lasti = f->lasti;
    tb->lineno = frameLine(f);
    tb->caught = false;
    tb->next = nullptr;
    PyObject *old = storedTraceback(exc);
    if (old && Py_TYPE(old) == w->tracebackType) {
        tb->next = reinterpret_cast<Traceback *>(old);
    } else {
        Py_XDECREF(old);
    }
    PyObject_GC_Track(tb);
    storeTraceback(exc, reinterpret_cast<PyObject *>(tb));
    Py_DECREF(tb);
}

} // namespace vantrel::legacy
