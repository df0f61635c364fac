// 2.3's destructors on host objects. The host calls a class's __del__ once
// per object, before the object dies (tp_finalize), and collects cycles of
// such objects. 2.3 called __del__ every time an object's last reference
// went, even after a resurrection, and left cycles holding objects with
// destructors uncollected, in gc.garbage. The host still has that older
// protocol (tp_del) for its legacy types: 2.3 classes get it instead.
#include "finalizer.h"

#include "frame.h"
#include "py_ref.h"
#include "world.h"

#include <utility>

namespace vantrel::legacy {

namespace {

// The __del__ the class's lookup order finds (borrowed), or null.
PyObject *findDel(PyTypeObject *type)
{
    PyObject *mro = type->tp_mro;
    if (!mro || !PyTuple_Check(mro)) return nullptr;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        PyObject *base = PyTuple_GET_ITEM(mro, i);
        PyObject *dict = PyType_Check(base) ? reinterpret_cast<PyTypeObject *>(base)->tp_dict : nullptr;
        if (!dict) continue;
        if (PyObject *del = PyDict_GetItemString(dict, "__del__")) return del;
    }
    return nullptr;
}

// The variables of the finished frames an exception's traceback holds: a
// failing destructor's own frame holds the object, and a traceback that
// lives on in a cycle would free it again, and run the destructor again,
// whenever the collector runs (2.3 did loop so, for a destructor that
// recursed too deep).
void clearFinishedFrames(PyObject *exc)
{
    PyRef chain(exc ? storedTraceback(exc) : nullptr);
    for (auto *tb = reinterpret_cast<Traceback *>(chain.get()); tb; tb = tb->next) {
        if (!PyObject_TypeCheck(reinterpret_cast<PyObject *>(tb), world()->tracebackType)) return;
        Frame *f = tb->frame;
        if (!f || !f->finished) continue;
        for (int i = 0; i < f->code->frameSlots(); ++i) Py_CLEAR(f->slots[i]);
        if (f->code->flags & CO_NEWLOCALS) Py_CLEAR(f->locals);
    }
}

// Called by the host's deallocator with the object's count at zero.
void callDel(PyObject *self)
{
    // The object lives again while its destructor runs.
    Py_SET_REFCNT(self, 1);
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    // What the destructor leaves in sys.exc_info() would keep its frame,
    // and so the object, alive: the next exception would free it and run
    // the destructor again, for ever (2.3 did hang so).
    World *w = world();
    PyObject *seenType = nullptr, *seenValue = nullptr, *seenTraceback = nullptr;
    auto swapSeen = [&] {
        std::swap(seenType, w->excType);
        std::swap(seenValue, w->excValue);
        std::swap(seenTraceback, w->excTraceback);
    };
    if (w) swapSeen();
    PyRef del = PyRef::borrow(findDel(Py_TYPE(self)));
    if (del) {
        PyRef result(PyObject_CallOneArg(del.get(), self));
        if (!result) {
            PyObject *t, *v, *tb;
            PyErr_Fetch(&t, &v, &tb);
            PyErr_NormalizeException(&t, &v, &tb);
            PyRef raised = PyRef::borrow(v);
            PyErr_Restore(t, v, tb);
            PyErr_WriteUnraisable(del.get());
            if (w && world() == w) clearFinishedFrames(raised.get());
        }
    }
    PyErr_Clear();
    if (w && world() == w) {
        swapSeen();
        Py_XDECREF(seenType);
        Py_XDECREF(seenValue);
        Py_XDECREF(seenTraceback);
    }
    PyErr_Restore(type, value, traceback);
    // What the destructor stored keeps the object: the deallocator sees
    // the count above zero and stops.
    Py_SET_REFCNT(self, Py_REFCNT(self) - 1);
}

} // namespace

bool useLegacyFinalizer(PyTypeObject *type)
{
    if (!(type->tp_flags & Py_TPFLAGS_HEAPTYPE)) return false;
    if (findDel(type)) {
        type->tp_del = callDel;
        type->tp_finalize = nullptr;
    } else if (type->tp_del == callDel) {
        type->tp_del = nullptr;
    }
    return true;
}

} // namespace vantrel::legacy
