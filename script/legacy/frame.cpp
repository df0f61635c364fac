#include "frame.h"

#include "world.h"

#include <cstddef>
#include <structmember.h>

namespace vantrel::legacy {

namespace {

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
    f->savedExc = false;
}

int frameClear(PyObject *self)
{
    auto *f = reinterpret_cast<Frame *>(self);
    if (!f->running) releaseState(f);
    return 0;
}

void frameDealloc(PyObject *self)
{
    auto *f = reinterpret_cast<Frame *>(self);
    PyObject_GC_UnTrack(self);
    Py_TRASHCAN_BEGIN(self, frameDealloc)
    releaseState(f);
    Py_CLEAR(f->globals);
    Py_CLEAR(f->builtins);
    Code *code = f->code;
    PyTypeObject *type = Py_TYPE(self);
    // Keep one finished frame per code for its next call, as 2.3 did; the
    // code (not the frame) then owns it.
    if (code && !code->zombie && world() && type == world()->frameType) {
        code->zombie = f;
        f->code = nullptr;
        Py_DECREF(code);
    } else {
        f->code = nullptr;
        Py_XDECREF(code);
        type->tp_free(self);
        Py_DECREF(type);
    }
    Py_TRASHCAN_END
}

PyObject *getLineno(PyObject *self, void *)
{
    return PyLong_FromLong(frameLine(reinterpret_cast<Frame *>(self)));
}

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
    {"f_lineno", getLineno, nullptr, nullptr, nullptr},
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
    PyObject *b = PyDict_GetItemString(globals, "__builtins__"); // borrowed
    if (b && PyModule_Check(b)) b = PyModule_GetDict(b);
    if (b && PyDict_Check(b)) return b;
    return world()->builtins;
}

} // namespace

PyTypeObject *makeFrameType() { return reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&frameSpec)); }
PyTypeObject *makeTracebackType() { return reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&tracebackSpec)); }

Frame *newFrame(Code *code, PyObject *globals, PyObject *locals, Frame *back)
{
    World *w = world();
    Frame *f = code->zombie;
    if (f) {
        code->zombie = nullptr;
        Py_SET_REFCNT(f, 1);
    } else {
        Py_ssize_t n = code->frameSlots() + code->stacksize;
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
    PyObject_GC_Track(f);
    if ((code->flags & (CO_NEWLOCALS | CO_OPTIMIZED)) == CO_NEWLOCALS && !f->locals) {
        Py_DECREF(f);
        return nullptr;
    }
    return f;
}

void releaseZombie(Frame *f)
{
    if (!f) return;
    PyTypeObject *type = Py_TYPE(f);
    type->tp_free(f);
    Py_DECREF(type);
}

int frameLine(const Frame *f) { return lineOf(f->code, f->lasti < 0 ? 0 : f->lasti); }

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
    // As 2.3 after exec and import *: names the dict lacks keep their slots.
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
    tb->next = nullptr;
    PyObject *old = PyObject_GetAttrString(exc, kTracebackAttr);
    if (old && Py_TYPE(old) == w->tracebackType) {
        tb->next = reinterpret_cast<Traceback *>(old);
    } else {
        Py_XDECREF(old);
        PyErr_Clear();
    }
    PyObject_GC_Track(tb);
    if (PyObject_SetAttrString(exc, kTracebackAttr, reinterpret_cast<PyObject *>(tb)) < 0) PyErr_Clear();
    Py_DECREF(tb);
}

} // namespace vantrel::legacy
