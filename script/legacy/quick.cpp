/*
 * Answers truth tests, some one- and two-argument calls (len, int, type, long, isinstance), loops
 * over classic instances, regular expression calls and str methods directly, with 2.3's results.
 * Arguments that a shortcut does not cover go back to the caller as not handled, or on to a host
 * call or a support version. The shortcuts share state through World: cached names, slot offsets
 * and tuples of fallback methods. Order matters there: nativeSreQuick fills the pattern entries
 * before it puts its methods on the pattern class, and installQuickStrMethods stores the support
 * versions before it replaces the table's entries.
 */
#include "quick.h"

#include "function.h"
#include "host_compat.h"
#include "opcodes.h"
#include "world.h"

#include <structmember.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace vantrel::legacy {
namespace {

// A value of one of the host types whose 2.3 meaning the support code's
// type() and isinstance() only read from its type (no __class__ of its own).
bool plainValue(World *w, PyObject *o)
{
    // Types are compared exactly, so an instance of a subclass, which may carry its own __class__,
    // is not plain and is left to the general path.
    PyTypeObject *t = Py_TYPE(o);
    return t == &PyLong_Type || t == w->longType || t == &PyUnicode_Type || t == w->unicodeType ||
           t == &PyTuple_Type || t == &PyList_Type || t == &PyDict_Type || t == &PyFloat_Type ||
           t == &PyBool_Type || o == Py_None;
}

// A host int 2.3 counted as a long: made one, or too big for a 32-bit int.
bool isLong23(World *w, PyObject *o)
{
    if (Py_TYPE(o) == w->longType) return true;
    int overflow;
    // A value outside the C long range is reported through overflow and not as an exception, so no
    // error is left pending. Where long has 64 bits, 2147483648 does not overflow here and is
    // caught by the comparison with INT_MAX instead.
    long v = PyLong_AsLongAndOverflow(o, &overflow);
    return overflow || v < INT_MIN || v > INT_MAX;
}

// type(o) of a plain value: the __builtin__ name standing for its type.
PyObject *typeOf(World *w, PyObject *o)
{
    const World::LoopCache &c = w->loop;
    PyTypeObject *t = Py_TYPE(o);
    // The result is borrowed, and null if the cached alias is unset, in which case quickCall1
    // declines. The host's int splits by value: 5 gives intType, 2147483648 gives longAlias. A
    // bool, a tuple or None falls through to its host type.
    if (t == &PyLong_Type) return isLong23(w, o) ? c.longAlias.get() : c.intType.get();
    if (t == w->longType) return c.longAlias.get();
    if (t == &PyUnicode_Type) return c.strAlias.get();
    if (t == w->unicodeType) return c.unicodeAlias.get();
    return reinterpret_cast<PyObject *>(t);
}

// isinstance(o, cls) of a plain value: 1 or 0, or -1 when cls is not one
// of the classes answered here.
int plainInstance(World *w, PyObject *o, PyObject *cls)
{
    const World::LoopCache &c = w->loop;
    PyTypeObject *t = Py_TYPE(o);
    if (cls == c.strAlias.get()) return t == &PyUnicode_Type;
    if (cls == c.unicodeAlias.get()) return t == w->unicodeType;
    if (cls == c.basestringAlias.get()) return t == &PyUnicode_Type || t == w->unicodeType;
    // A bool counts as an int and not as a long, whatever its value. For other ints exactly one of
    // this test and the longAlias one says yes: 5 is an int, 2147483648 a long.
    if (cls == c.intType.get()) return PyLong_Check(o) && (t == &PyBool_Type || !isLong23(w, o));
    if (cls == c.longAlias.get()) return PyLong_Check(o) && t != &PyBool_Type && isLong23(w, o);
    // None of the plain values is itself a type, so the answer is no without looking further.
    if (cls == c.typeAlias.get()) return 0;
    // A subtype check settles the question only when the class's own type is exactly type; another
    // metaclass may define its own instance check. Those classes, the host's method type and a
    // nested tuple all end in -1.
    if (Py_TYPE(cls) == &PyType_Type && cls != reinterpret_cast<PyObject *>(&PyMethod_Type))
        return PyType_IsSubtype(t, reinterpret_cast<PyTypeObject *>(cls));
    return -1;
}

// int(s) of a str of at most nine decimal digits after an optional sign,
// which 2.3 read as it reads them in any program; false for the rest.
bool decimalInt(PyObject *s, PyObject *&result)
{
    // Ten characters leave room for a sign and nine digits. The largest value, 999999999, is below
    // 2147483647, so v cannot overflow and the result is never a 2.3 long. A lone "+", " 5" and
    // "5L" all return false with result untouched.
    Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    if (PyUnicode_KIND(s) != PyUnicode_1BYTE_KIND || n == 0 || n > 10) return false;
    const Py_UCS1 *c = PyUnicode_1BYTE_DATA(s);
    Py_ssize_t i = c[0] == '-' || c[0] == '+' ? 1 : 0;
    if (n - i == 0 || n - i > 9) return false;
    long v = 0;
    for (Py_ssize_t k = i; k < n; ++k) {
        if (c[k] < '0' || c[k] > '9') return false;
        v = v * 10 + (c[k] - '0');
    }
    // If the allocation fails, result is null with an exception set and the call still counts as
    // handled.
    result = PyLong_FromLong(c[0] == '-' ? -v : v);
    return true;
}

} // namespace


namespace {

// Looks up, once per World, what the classic-instance shortcuts need from the support module.
// truthMirrorCode is set last and doubles as the mark of success, so a failed attempt is
// remembered as false and not repeated.
bool takeClassicFacts(World *w)
{
    if (w->classicFactsTaken) return bool(w->truthMirrorCode);
    // Set before the import, so that a truth test or len() made while the module loads returns
    // early and does not start the import again.
    w->classicFactsTaken = true;
    PyObject *type, *value, *tb;
    // The caller may have an exception pending. It is put aside here, and restoring it at the end
    // also drops any error raised by the lookups below.
    PyErr_Fetch(&type, &value, &tb);
    PyRef classes(PyImport_ImportModule("legacy23.classes23"));
    PyRef instance(classes ? PyObject_GetAttrString(classes.get(), "InstanceType") : nullptr);
    PyRef getattr(instance ? PyObject_GetAttrString(instance.get(), "__getattr__") : nullptr);
    PyRef make(classes ? PyObject_GetAttrString(classes.get(), "_make_nonzero") : nullptr);
    // The function made here is needed only for its code object. Functions made by separate calls
    // of the same factory share one code object, so quickTruth compares code and not function
    // identity.
    PyRef mirror(make ? PyObject_CallNoArgs(make.get()) : nullptr);
    PyRef names[3] = {PyRef(PyUnicode_InternFromString("__nonzero__")), PyRef(PyUnicode_InternFromString("__len__")),
                      PyRef(PyUnicode_InternFromString("__bool__"))};
    // All the facts are stored together or none is, so a caller that sees success can use every
    // name without a null check.
    if (getattr && mirror && PyFunction_Check(mirror.get()) && names[0] && names[1] && names[2]) {
        w->instanceGetattr = getattr;
        w->nonzeroName = names[0];
        w->lenName = names[1];
        w->boolName = names[2];
        w->truthMirrorCode = PyRef::borrow(PyFunction_GET_CODE(mirror.get()));
    }
    PyErr_Restore(type, value, tb);
    return bool(w->truthMirrorCode);
}

// o.name called with no arguments, when o or its class has the attribute:
// true when called (result set, or null with an exception).
bool callIfPresent(World *w, PyObject *o, PyObject *name, PyObject *&result)
{
    // Finds the attribute on the class without running any descriptor. One that defines __set__
    // takes precedence over the instance's dictionary, as in ordinary attribute lookup, so the
    // dictionary is skipped for it.
    PyObject *k = _PyType_Lookup(Py_TYPE(o), name); // borrowed
    if (!k || !Py_TYPE(k)->tp_descr_set) {
        // the instance's own attribute comes before the class's
        PyRef dict(PyObject_GenericGetDict(o, nullptr));
        if (!dict) return PyErr_Clear(), false;
        PyObject *v = PyDict_GetItemWithError(dict.get(), name); // borrowed
        if (v) {
            // The dictionary's reference may go away while the call runs, for instance when the
            // method deletes itself from the instance, so one is held here.
            PyRef held = PyRef::borrow(v);
            result = PyObject_CallNoArgs(v);
            return true;
        }
        if (PyErr_Occurred()) return PyErr_Clear(), false;
    }
    if (!k) return false;
    // A legacy function is called with o as its first argument, which saves making a bound method.
    // Anything else found on the class is bound through normal attribute access below.
    if (Py_TYPE(k) == w->functionType) {
        PyRef held = PyRef::borrow(k);
        result = callFunction(k, &o, 1, nullptr);
        return true;
    }
    PyRef bound(PyObject_GetAttr(o, name));
    result = bound ? PyObject_CallNoArgs(bound.get()) : nullptr;
    return true;
}

// A __len__ or __nonzero__ result held to 2.3's rules: its value, or -1
// with the error 2.3 gave.
long classicCount(World *w, PyObject *r, const char *what)
{
    // A bool is accepted, a 2.3 long is not: True gives 1 and 5 gives 5, but 2147483648 is a
    // TypeError. Negative values are refused too, so -1 from here always means that an exception
    // is set. The caller keeps its reference to r.
    if (!PyLong_Check(r) || (Py_TYPE(r) != &PyBool_Type && isLong23(w, r))) {
        PyErr_Format(PyExc_TypeError, "%s should return an int", what);
        return -1;
    }
    long v = PyLong_AsLong(r);
    if (v < 0) {
        PyErr_Format(PyExc_ValueError, "%s should return >= 0", what);
        return -1;
    }
    return v;
}

// The metaclass is compared exactly, and the null check makes every object non-classic as long as
// classicMeta is unset.
bool classicInstance(World *w, PyObject *o) { return w->classicMeta && Py_TYPE(Py_TYPE(o)) == w->classicMeta; }

} // namespace

// False means not handled, and r is then not set. True means that r holds 1 or 0, or -1 with an
// exception set.
bool quickTruth(World *w, PyObject *o, int &r)
{
    // The cheap type test comes first, so that the support module is imported only once a classic
    // instance turns up.
    if (!classicInstance(w, o) || !w->loop.getattrName || !takeClassicFacts(w)) return false;
    PyTypeObject *t = Py_TYPE(o);
    // only the mirror's own rules, and no 2.3 __getattr__ that could answer
    // for an attribute the instance and its class lack
    PyObject *mirror = _PyType_Lookup(t, w->boolName.get());
    if (!mirror || !PyFunction_Check(mirror) || PyFunction_GET_CODE(mirror) != w->truthMirrorCode.get() ||
        _PyType_Lookup(t, w->loop.getattrName.get()) != w->instanceGetattr.get())
        return false;
    // __nonzero__ is asked before __len__, and the first one present settles the answer: if
    // __nonzero__ returns 0, __len__ is not called. An instance with neither is true.
    for (PyObject *name : {w->nonzeroName.get(), w->lenName.get()}) {
        PyObject *result = nullptr;
        if (!callIfPresent(w, o, name, result)) continue;
        if (!result) {
            r = -1;
            return true;
        }
        long v = classicCount(w, result, "__nonzero__");
        Py_DECREF(result);
        r = v < 0 ? -1 : v != 0;
        return true;
    }
    r = 1;
    return true;
}

// False means that the caller must make the call itself. True with a null result means that the
// call was made and raised.
bool quickCall1(World *w, PyObject *callee, PyObject *arg, PyObject *&result)
{
    const World::LoopCache &c = w->loop;
    // callee is tested for null first because an unfilled cache entry is null too and would
    // compare equal to it. If the instance has no __len__ of its own or from its class, the
    // general path decides.
    if (callee && callee == c.len.get() && classicInstance(w, arg) && takeClassicFacts(w)) {
        PyObject *r = nullptr;
        if (!callIfPresent(w, arg, w->lenName.get(), r)) return false;
        if (r) {
            long v = classicCount(w, r, "__len__()");
            Py_DECREF(r);
            r = v < 0 ? nullptr : PyLong_FromLong(v);
        }
        result = r;
        return true;
    }
    // The shortcuts from here on take plain arguments only, so none of them runs a method written
    // in legacy code.
    if (!callee || !plainValue(w, arg)) return false;
    if (callee == c.intType.get() && PyUnicode_CheckExact(arg)) return decimalInt(arg, result);
    if (callee == c.typeAlias.get()) {
        PyObject *t = typeOf(w, arg);
        if (!t) return false;
        // typeOf lends its result, while callers of quickCall1 receive a reference of their own.
        result = Py_NewRef(t);
        return true;
    }
    if (callee == c.longAlias.get() && PyLong_Check(arg)) {
        result = PyObject_CallOneArg(reinterpret_cast<PyObject *>(w->longType), arg);
        return true;
    }
    return false;
}

bool quickCall2(World *w, PyObject *callee, PyObject *a, PyObject *b, PyObject *&result)
{
    if (!callee || callee != w->loop.isinstance.get() || !plainValue(w, a)) return false;
    int r = 0;
    // An empty tuple leaves r at 0 and gives False. A class that plainInstance cannot answer for
    // gives -1, which also ends the loop, and the entire call is then declined. For isinstance(5,
    // (str, int)) the loop sees 0, then 1, and stops.
    if (PyTuple_CheckExact(b)) {
        // the first class that answers yes ends the search, as in 2.3
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(b) && r == 0; ++i)
            r = plainInstance(w, a, PyTuple_GET_ITEM(b, i));
    } else {
        r = plainInstance(w, a, b);
    }
    if (r < 0) return false;
    result = Py_NewRef(r ? Py_True : Py_False);
    return true;
}

// ------------------------------------------------- iteration by __getitem__

namespace {

// State of one loop over a classic instance, made by quickIter and advanced by indexIterNext. It
// owns a reference to seq until the loop ends.
struct IndexIter {
    PyObject_HEAD
    PyObject *seq; // null once exhausted
    // The index to ask for next. It moves on only after an item was returned, so when __getitem__
    // raises an error that does not end the loop, a further call asks for the same index again.
    Py_ssize_t index;
};

// The 2.3 function o's class gives for __getitem__ (borrowed), or null.
PyObject *getitemFunction(World *w, PyObject *o)
{
    // The name is interned on first use and kept in World. If that fails, the error is cleared and
    // the object is treated as having no such function, which sends it to the host's own way of
    // iterating.
    if (!w->getitemName) {
        w->getitemName = PyRef(PyUnicode_InternFromString("__getitem__"));
        if (!w->getitemName) {
            PyErr_Clear();
            return nullptr;
        }
    }
    PyObject *f = _PyType_Lookup(Py_TYPE(o), w->getitemName.get());
    return f && Py_TYPE(f) == w->functionType ? f : nullptr;
}

// Follows the host's iterator protocol: null without an exception set means the end, null with one
// means an error. The class's __getitem__ is looked up again on each call, so a change made during
// the loop takes effect.
PyObject *indexIterNext(PyObject *self)
{
    auto *it = reinterpret_cast<IndexIter *>(self);
    if (!it->seq) return nullptr;
    World *w = world();
    PyObject *func = w ? getitemFunction(w, it->seq) : nullptr;
    PyObject *r;
    if (func) {
        PyRef index(PyLong_FromSsize_t(it->index));
        if (!index) return nullptr;
        // The method may replace __getitem__ on its own class while it runs. This reference keeps
        // the function alive until the call returns.
        PyRef held = PyRef::borrow(func);
        PyObject *args[2] = {it->seq, index.get()};
        // World is told which call is about to start, by depth and code, and quietIndexEnd
        // compares that code with the code of the frame that raised. The old values are saved and
        // put back because __getitem__ may itself loop over another such sequence.
        int savedDepth = w->indexEndDepth;
        PyObject *savedCode = w->indexEndCode;
        w->indexEndDepth = w->depth + 1;
        w->indexEndCode = reinterpret_cast<Function *>(func)->code;
        r = callFunction(func, args, 2, nullptr);
        w->indexEndDepth = savedDepth;
        w->indexEndCode = savedCode;
    } else {
        // the class changed under the loop: the host's way from here
        r = PySequence_GetItem(it->seq, it->index);
    }
    if (r) {
        ++it->index;
        return r;
    }
    if (PyErr_ExceptionMatches(PyExc_IndexError) || PyErr_ExceptionMatches(PyExc_StopIteration)) {
        // The error is cleared before the sequence is released, because the release may run a
        // destructor, which must not start with an exception pending. With seq null, later calls
        // end at once.
        PyErr_Clear();
        Py_CLEAR(it->seq);
    }
    return nullptr;
}

int indexIterTraverse(PyObject *self, visitproc visit, void *arg)
{
    Py_VISIT(reinterpret_cast<IndexIter *>(self)->seq);
    // An instance of a type made at run time holds a reference to that type, so the collector has
    // to be told of it as well.
    Py_VISIT(Py_TYPE(self));
    return 0;
}

int indexIterClear(PyObject *self)
{
    // Py_CLEAR sets the field to null before it drops the reference. A later indexIterNext then
    // sees a finished loop, and indexIterDealloc can call this again without harm.
    Py_CLEAR(reinterpret_cast<IndexIter *>(self)->seq);
    return 0;
}

void indexIterDealloc(PyObject *self)
{
    PyTypeObject *t = Py_TYPE(self);
    // Untracking comes first so that the collector cannot visit a half-destroyed object. The type
    // is released last, since freeing the object still needs it.
    PyObject_GC_UnTrack(self);
    indexIterClear(self);
    PyObject_GC_Del(self);
    Py_DECREF(t);
}

PyType_Slot indexIterSlots[] = {
    {Py_tp_iter, reinterpret_cast<void *>(&PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void *>(&indexIterNext)},
    {Py_tp_traverse, reinterpret_cast<void *>(&indexIterTraverse)},
    {Py_tp_clear, reinterpret_cast<void *>(&indexIterClear)},
    {Py_tp_dealloc, reinterpret_cast<void *>(&indexIterDealloc)},
    {0, nullptr},
};

// 2.3's name for the iterator over a sequence
PyType_Spec indexIterSpec = {"iterator", sizeof(IndexIter), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,
                             indexIterSlots};

} // namespace

// Returns a new reference, or null with an exception. The shortcut is taken only for an instance
// of a classic class that has no iterator slot and whose __getitem__ is a legacy function.
PyObject *quickIter(World *w, PyObject *o)
{
    if (Py_TYPE(Py_TYPE(o)) != w->classicMeta || !w->classicMeta || Py_TYPE(o)->tp_iter || !getitemFunction(w, o))
        return PyObject_GetIter(o);
    // The type is made the first time a loop needs it and then kept in World for later loops.
    if (!w->indexIterType) {
        w->indexIterType = PyRef(PyType_FromSpec(&indexIterSpec));
        if (!w->indexIterType) return nullptr;
    }
    auto *it = PyObject_GC_New(IndexIter, reinterpret_cast<PyTypeObject *>(w->indexIterType.get()));
    if (!it) return nullptr;
    it->seq = Py_NewRef(o);
    it->index = 0;
    // Both fields must be set by now: once tracked, the object may be traversed by the collector
    // at any time, and the allocation does not clear them.
    PyObject_GC_Track(it);
    return reinterpret_cast<PyObject *>(it);
}

// True when nothing could observe the IndexError that frame f is raising: the frame runs the code
// indexIterNext has just called, no trace or profile function is set, and no block in the frame
// could catch the error. An exception must be pending when this is called.
bool quietIndexEnd(World *w, Frame *f)
{
    if (reinterpret_cast<PyObject *>(f->code) != w->indexEndCode || w->traceFunc || w->profileFunc ||
        !PyErr_ExceptionMatches(PyExc_IndexError))
        return false;
    // Open loops do not matter, since an exception simply leaves them. An IndexError raised in a
    // for loop inside a try block finds a block of another type here and is refused.
    for (int i = 0; i < f->iblock; ++i) {
        if (f->blocks[i].type != op::SETUP_LOOP) return false; // a handler would see it
    }
    return true;
}

// ------------------------------------------------------- _sre's patterns

namespace {

// The values index sreDefs and both method tuples in w->sreQuick, so the order here and in that
// table must stay the same. kSreOps is the count and must stay last.
enum SreOp { kSreSearch, kSreMatch, kSreFindall, kSreSub, kSreSplit, kSreOps };
// w->sreQuick: (pattern class, match class, the class's own methods by
// SreOp, the host pattern class's methods by SreOp, "_whole_match", the host
// pattern class)
enum SreEntry { kSrePattern, kSreMatchClass, kSreOwn, kSreHostMethods, kSreWholeName, kSreHostPattern };

// Reads the slot without any check and lends the reference; the result is null for a slot never
// set. The offset must come from slotOffset for a class that o is an instance of.
PyObject *slotAt(PyObject *o, Py_ssize_t offset) { return *reinterpret_cast<PyObject **>(reinterpret_cast<char *>(o) + offset); }

void setSlot(PyObject *o, Py_ssize_t offset, PyObject *v)
{
    // Takes over the reference to v and drops the old value, which is why callers pass a new
    // reference.
    Py_XSETREF(*reinterpret_cast<PyObject **>(reinterpret_cast<char *>(o) + offset), v);
}

// Where instances of cls keep the slot `name`, or -1.
Py_ssize_t slotOffset(PyObject *cls, const char *name)
{
    PyRef d(PyObject_GetAttrString(cls, name));
    if (!d || Py_TYPE(d.get()) != &PyMemberDescr_Type) {
        PyErr_Clear();
        return -1;
    }
    PyMemberDef *m = reinterpret_cast<PyMemberDescrObject *>(d.get())->d_member;
    // The accessors above treat the slot as an object pointer. Members declared through __slots__
    // have this type; an offset to any other kind would make them read or overwrite unrelated
    // data.
    return m->type == T_OBJECT_EX ? m->offset : -1;
}

// A match of a whole str by a pattern the host numbers as 2.3 did, with no
// group names: group, groups, start, end, span, string, pos and endpos are
// the host match's own; the rest is the Python match class's (an instance
// of it, made the first time one of them is asked for).
struct QuickMatch {
    // The three pointers are owned and released in quickMatchDealloc. sreCall sets pattern and
    // host when it makes the object, and they do not change afterwards; full is filled in by
    // quickMatchFull.
    PyObject_HEAD
    PyObject *pattern; // the _sre pattern
    PyObject *host;    // the host's match
    PyObject *full;    // the Python match, or null
};

// The kinds of answer stored in w->quickMatchNames. A name missing from that dictionary goes to
// the Python match object.
enum QuickMatchName { kFromHost = 1, kThePattern, kTheType };

// Returns a borrowed reference that lives as long as q, or null with an exception. Once made, the
// Python match is kept, so repeated lookups reach the same object and it works even after the
// runtime has stopped.
PyObject *quickMatchFull(QuickMatch *q)
{
    if (q->full) return q->full;
    World *w = world();
    if (!w || !w->sreQuick) {
        PyErr_SetString(PyExc_RuntimeError, "the legacy runtime has stopped");
        return nullptr;
    }
    auto *matchType = reinterpret_cast<PyTypeObject *>(PyTuple_GET_ITEM(w->sreQuick.get(), kSreMatchClass));
    // Allocating directly runs no __init__, so the slots are filled by hand through the offsets
    // that nativeSreQuick recorded.
    PyObject *r = matchType->tp_alloc(matchType, 0);
    if (!r) return nullptr;
    setSlot(r, w->sreReSlot, Py_NewRef(q->pattern));
    setSlot(r, w->sreMatchSlot, Py_NewRef(q->host));
    setSlot(r, w->sreSpansSlot, Py_NewRef(Py_None));
    q->full = r;
    return r;
}

// Sees every attribute lookup on an instance. For example, m.group is fetched from the host's
// match, m.re returns the stored pattern, and m.expand makes the Python match and asks it.
PyObject *quickMatchGetattro(PyObject *self, PyObject *name)
{
    auto *q = reinterpret_cast<QuickMatch *>(self);
    World *w = world();
    PyObject *kind = w && w->quickMatchNames ? PyDict_GetItemWithError(w->quickMatchNames.get(), name) : nullptr;
    if (kind) {
        switch (PyLong_AsLong(kind)) {
        case kFromHost:
            return PyObject_GetAttr(q->host, name);
        case kThePattern:
            return Py_NewRef(q->pattern);
        default:
            return Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(self)));
        }
    }
    // No kind was found, which means either that the dictionary lookup failed, an error to pass
    // on, or that the name is not in the table.
    if (PyErr_Occurred()) return nullptr;
    PyObject *full = quickMatchFull(q);
    return full ? PyObject_GetAttr(full, name) : nullptr;
}

// full is null unless a name outside the table was asked for, so it may be absent here. The type's
// reference is dropped last, after the object's memory is freed.
void quickMatchDealloc(PyObject *self)
{
    auto *q = reinterpret_cast<QuickMatch *>(self);
    PyTypeObject *t = Py_TYPE(self);
    Py_XDECREF(q->pattern);
    Py_XDECREF(q->host);
    Py_XDECREF(q->full);
    PyObject_Free(self);
    Py_DECREF(t);
}

PyObject *refuseCopy(PyObject *, PyObject *)
{
    PyErr_SetString(PyExc_TypeError, "cannot copy this match object");
    return nullptr;
}

PyObject *refuseDeepcopy(PyObject *, PyObject *)
{
    PyErr_SetString(PyExc_TypeError, "cannot deepcopy this match object");
    return nullptr;
}

// what 2.3's dir() listed for a match
PyObject *quickMatchDir(PyObject *, PyObject *)
{
    return Py_BuildValue("[sssssssss]", "__copy__", "__deepcopy__", "end", "expand", "group", "groupdict", "groups",
                         "span", "start");
}

// These are found by lookups on the type, such as the one dir() makes for __dir__. A lookup on an
// instance goes through quickMatchGetattro, which does not consult this table.
PyMethodDef quickMatchMethods[] = {
    {"__copy__", refuseCopy, METH_VARARGS, nullptr},
    {"__deepcopy__", refuseDeepcopy, METH_VARARGS, nullptr},
    {"__dir__", quickMatchDir, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot quickMatchSlots[] = {
    {Py_tp_getattro, reinterpret_cast<void *>(&quickMatchGetattro)},
    {Py_tp_dealloc, reinterpret_cast<void *>(&quickMatchDealloc)},
    {Py_tp_methods, quickMatchMethods},
    {0, nullptr},
};

// Python code cannot call the type to make an instance, so each one comes from sreCall with
// pattern and host filled in, as quickMatchGetattro requires.
PyType_Spec quickMatchSpec = {"_sre.SRE_Match", sizeof(QuickMatch), 0,
                              Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, quickMatchSlots};

bool makeQuickMatchType(World *w)
{
    // Each "si" in the format stands for one name and its kind. Adding a name means adding a pair
    // to the format too, or the call would not read its arguments correctly.
    PyRef names(Py_BuildValue("{sisisisisisisisisisi}", "group", kFromHost, "groups", kFromHost, "start", kFromHost,
                              "end", kFromHost, "span", kFromHost, "string", kFromHost, "pos", kFromHost, "endpos",
                              kFromHost, "re", kThePattern, "__class__", kTheType));
    PyRef type(names ? PyType_FromSpec(&quickMatchSpec) : nullptr);
    if (!type) return false;
    w->quickMatchNames = names;
    w->quickMatchType = type;
    return true;
}

// Whether the host pattern's own method gives 2.3's answer for these
// arguments (the cases the Python methods hand to it straight away).
bool sreHostAnswers(World *w, SreOp op, PyObject *self, PyObject *const *args, Py_ssize_t n)
{
    // One exact str and nothing else: a call that also gives a start position goes to the class's
    // own method.
    if (op == kSreSearch || op == kSreMatch) return n == 1 && PyUnicode_CheckExact(args[0]);
    if (slotAt(self, w->sreWholeSlot) != Py_True) return false; // no match can be empty
    if (op != kSreSub) return n == 1 && PyUnicode_CheckExact(args[0]);
    // a literal replacement, joined as the pattern's own source string would be
    PyObject *source = slotAt(self, w->srePatternSlot);
    // A backslash in the replacement may start an escape or a group reference, so sub("-", s) can
    // go to the host while a replacement such as "\\1" goes to the class's own method. So does a
    // replacement that is a function, not being a str.
    return n == 2 && PyUnicode_CheckExact(args[0]) && PyUnicode_CheckExact(args[1]) && source &&
           PyUnicode_CheckExact(source) && PyUnicode_FindChar(args[0], '\\', 0, PyUnicode_GET_LENGTH(args[0]), 1) == -1;
}

// The pattern's methods: the host pattern's own where it answers as 2.3
// did, else the class's own (positions, keywords, unicode subjects, ...).
PyObject *sreCall(SreOp op, PyObject *self, PyObject *const *args, size_t nargsf, PyObject *kwnames)
{
    World *w = world();
    PyObject *entries = w ? w->sreQuick.get() : nullptr;
    if (!entries) {
        PyErr_SetString(PyExc_SystemError, "_sre without its pattern methods");
        return nullptr;
    }
    Py_ssize_t n = PyVectorcall_NARGS(nargsf);
    // Any keyword argument rules the host out. sreHostAnswers checks the argument count before it
    // reads args, so a call without arguments is declined as well.
    PyObject *host = !kwnames && sreHostAnswers(w, op, self, args, n) ? slotAt(self, w->sreHostSlot) : nullptr;
    // The host's methods are stored unbound and called with this object as self, so it has to be
    // exactly the host's pattern class.
    if (host && Py_TYPE(host) != reinterpret_cast<PyTypeObject *>(PyTuple_GET_ITEM(entries, kSreHostPattern)))
        host = nullptr;
    if (!host) {
        // Keyword values follow the positional ones in args, and only the positional ones are
        // counted in n. For search(s, pos=3), n is 1 and the stack holds self, s and 3, but the
        // count passed on is 2.
        std::vector<PyObject *> stack(size_t(n) + (kwnames ? size_t(PyTuple_GET_SIZE(kwnames)) : 0) + 1);
        stack[0] = self;
        for (size_t i = 1; i < stack.size(); ++i) stack[i] = args[i - 1];
        return PyObject_Vectorcall(PyTuple_GET_ITEM(PyTuple_GET_ITEM(entries, kSreOwn), op), stack.data(),
                                   size_t(n) + 1, kwnames);
    }
    // The third place is null for a one-argument call and is not read then, because the count
    // passed is n + 1.
    PyObject *call[3] = {host, args[0], n > 1 ? args[1] : nullptr};
    PyObject *r = PyObject_Vectorcall(PyTuple_GET_ITEM(PyTuple_GET_ITEM(entries, kSreHostMethods), op), call,
                                      size_t(n + 1), nullptr);
    if (op != kSreSearch && op != kSreMatch) return r;
    // No match, or an exception: there is nothing to wrap.
    if (!r || r == Py_None) return r;
    PyObject *m = r;
    if (slotAt(self, w->sreFastSlot) != Py_True) {
        // matches that need 2.3's group numbers or names
        PyObject *whole[3] = {self, m, args[0]};
        r = PyObject_VectorcallMethod(PyTuple_GET_ITEM(entries, kSreWholeName), whole,
                                      3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
        Py_DECREF(m);
        return r;
    }
    auto *q = PyObject_New(QuickMatch, reinterpret_cast<PyTypeObject *>(w->quickMatchType.get()));
    if (!q) {
        Py_DECREF(m);
        return nullptr;
    }
    // PyObject_New does not clear the fields, so all three must be set before the object can be
    // used or released.
    q->pattern = Py_NewRef(self);
    // The reference returned by the host's call moves into q here, so m is not released on this
    // path.
    q->host = m;
    q->full = nullptr;
    return reinterpret_cast<PyObject *>(q);
}

// A method definition carries no data of its own, so each operation gets its own C function with
// the operation fixed at compile time.
template <SreOp op>
PyObject *sreMethod(PyObject *self, PyObject *const *args, size_t nargsf, PyObject *kwnames)
{
    return sreCall(op, self, args, nargsf, kwnames);
}

template <SreOp op>
PyMethodDef sreDef(const char *name)
{
    return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&sreMethod<op>)),
            METH_FASTCALL | METH_KEYWORDS, nullptr};
}

// Must follow the order of SreOp, since nativeSreQuick looks the methods up by index and name. The
// descriptors made from the table point into it, so it has to outlive them.
PyMethodDef sreDefs[kSreOps] = {sreDef<kSreSearch>("search"), sreDef<kSreMatch>("match"),
                                sreDef<kSreFindall>("findall"), sreDef<kSreSub>("sub"), sreDef<kSreSplit>("split")};

// _sre.compile(pattern, flags, code, groups, groupindex, indexgroup) of a
// code list the translation cache holds: the pattern made here, with what
// the Python version would give it; every other call is the Python version's.
const char *const kPatternSlots[] = {"pattern", "flags",  "groups", "_groupindex", "_indexgroup", "_host",
                                     "_index",  "_last",  "_same",  "_whole",      "_fast"};
// The order must match kPatternSlots and the values array in sreCompileCall.
enum PatternSlot { kPatSource, kPatFlags, kPatGroups, kPatGroupindex, kPatIndexgroup, kPatHost, kPatIndex, kPatLast,
                   kPatSame, kPatWhole, kPatFast, kPatSlots };
// This catches a missing entry but not two entries in the wrong order.
static_assert(sizeof(kPatternSlots) / sizeof(kPatternSlots[0]) == kPatSlots);

// The translation cache's entry for these arguments (borrowed), or null.
PyObject *translated(World *w, PyObject *const *args, long &groups)
{
    long flags;
    PyObject *code = args[2];
    // args must hold at least four values, which sreCompileCall has checked. groups has a meaning
    // for the caller only when an entry is returned.
    if (!compactInt(args[1], flags) || !compactInt(args[3], groups) || !PyList_CheckExact(code)) return nullptr;
    Py_ssize_t n = PyList_GET_SIZE(code);
    // The extra element keeps data() from being null for an empty code list; a null pointer would
    // put None in the key in place of empty bytes.
    std::vector<uint16_t> words(size_t(n) + 1);
    for (Py_ssize_t i = 0; i < n; ++i) {
        long v;
        // The key stores each code as 16 bits. A value outside 0 to 65535 would be cut down and
        // could match another pattern's entry, so it ends the lookup.
        if (!compactInt(PyList_GET_ITEM(code, i), v) || v < 0 || v > 0xffff) return nullptr;
        words[size_t(i)] = uint16_t(v);
    }
    // the cache's key: the words' bytes (as an array of them gives), the
    // flags that change a translation, the group count
    PyRef key(Py_BuildValue("(y#ll)", reinterpret_cast<const char *>(words.data()), n * Py_ssize_t(sizeof(uint16_t)),
                            flags & (2 | 4 | 32), groups < 0 ? 0 : groups));
    // Flags 10 and 2 build the same key, as 10 & 38 is 2, and a negative group count is looked up
    // as 0. Failing to build the key counts as a miss and not as an error.
    if (!key) return PyErr_Clear(), nullptr;
    PyObject *got = PyDict_GetItemWithError(PyTuple_GET_ITEM(w->sreCompile.get(), 1), key.get());
    if (!got) PyErr_Clear();
    // sreCompileCall reads items 0 to 4 without checking, so an entry of any other shape is
    // treated as a miss.
    return got && PyTuple_CheckExact(got) && PyTuple_GET_SIZE(got) == 5 ? got : nullptr;
}

PyObject *sreCompileCall(PyObject *, PyObject *const *args, Py_ssize_t n)
{
    World *w = world();
    if (!w || !w->sreCompile || !w->sreQuick) {
        PyErr_SetString(PyExc_RuntimeError, "the legacy runtime has stopped");
        return nullptr;
    }
    long groups = 0;
    // The fifth argument must be None or an exact dict here, because its size is read directly
    // further down.
    PyObject *got = n == 6 && (args[4] == Py_None || PyDict_CheckExact(args[4])) ? translated(w, args, groups) : nullptr;
    if (!got) return PyObject_Vectorcall(PyTuple_GET_ITEM(w->sreCompile.get(), 0), args, size_t(n), nullptr);
    auto *type = reinterpret_cast<PyTypeObject *>(PyTuple_GET_ITEM(w->sreQuick.get(), kSrePattern));
    PyObject *p = type->tp_alloc(type, 0);
    if (!p) return nullptr;
    // A negative group count was looked up as 0, so the entry's own word is not enough and the
    // sign is tested again here. If same is false, _whole and _fast are false too.
    bool same = PyTuple_GET_ITEM(got, 3) == Py_True && groups >= 0;
    bool named = args[4] != Py_None && PyDict_GET_SIZE(args[4]) > 0;
    // In the order of PatternSlot. With group names {"year": 1}, _fast is False, and sreCall then
    // passes each match through _whole_match; without names and with same true, it wraps the
    // host's match in a QuickMatch.
    PyObject *values[kPatSlots] = {args[0], args[1], args[3], args[4], args[5],
                                   PyTuple_GET_ITEM(got, 0), PyTuple_GET_ITEM(got, 1), PyTuple_GET_ITEM(got, 2),
                                   same ? Py_True : Py_False,
                                   same && PyTuple_GET_ITEM(got, 4) == Py_True ? Py_True : Py_False,
                                   same && !named ? Py_True : Py_False};
    // The values are borrowed from args and the cache entry, while setSlot takes ownership, hence
    // the new references. No slot is left unset.
    for (int i = 0; i < kPatSlots; ++i) setSlot(p, w->srePatternSlots[i], Py_NewRef(values[i]));
    return p;
}

PyMethodDef sreCompileDef = {"compile", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&sreCompileCall)),
                             METH_FASTCALL, nullptr};

} // namespace

// Connects the support module's pattern and match classes to the code above. It returns the quick
// match type and the compile function for the caller to use; the five pattern methods are put on
// the class directly.
PyObject *nativeSreQuick(PyObject *, PyObject *args)
{
    PyObject *pattern, *match, *ownMethods, *pyCompile, *cache;
    if (!PyArg_ParseTuple(args, "O!O!O!OO!:sre_quick", &PyType_Type, &pattern, &PyType_Type, &match, &PyDict_Type,
                          &ownMethods, &pyCompile, &PyDict_Type, &cache))
        return nullptr;
    World *w = world();
    if (!w) {
        PyErr_SetString(PyExc_RuntimeError, "no legacy world");
        return nullptr;
    }
    // The offsets are found once, so that compiling and matching can reach the slots without
    // attribute lookups. A class lacking one of them is refused here, before any method is
    // replaced.
    for (int i = 0; i < kPatSlots; ++i) {
        w->srePatternSlots[i] = slotOffset(pattern, kPatternSlots[i]);
        if (w->srePatternSlots[i] < 0) {
            PyErr_SetString(PyExc_TypeError, "sre_quick: classes without the expected slots");
            return nullptr;
        }
    }
    w->sreCompile = PyRef(Py_BuildValue("(OO)", pyCompile, cache));
    if (!w->sreCompile) return nullptr;
    w->sreHostSlot = slotOffset(pattern, "_host");
    w->sreFastSlot = slotOffset(pattern, "_fast");
    w->sreWholeSlot = slotOffset(pattern, "_whole");
    w->srePatternSlot = slotOffset(pattern, "pattern");
    w->sreReSlot = slotOffset(match, "re");
    w->sreMatchSlot = slotOffset(match, "_m");
    w->sreSpansSlot = slotOffset(match, "_sp");
    for (Py_ssize_t offset : {w->sreHostSlot, w->sreFastSlot, w->sreWholeSlot, w->srePatternSlot, w->sreReSlot,
                              w->sreMatchSlot, w->sreSpansSlot}) {
        if (offset < 0) {
            PyErr_SetString(PyExc_TypeError, "sre_quick: classes without the expected slots");
            return nullptr;
        }
    }
    PyRef hostRe(PyImport_ImportModule("re"));
    PyRef hostPattern(hostRe ? PyObject_GetAttrString(hostRe.get(), "Pattern") : nullptr);
    if (!hostPattern) return nullptr;
    PyRef own(PyTuple_New(kSreOps)), hostMethods(PyTuple_New(kSreOps));
    if (!own || !hostMethods) return nullptr;
    for (int i = 0; i < kSreOps; ++i) {
        // The class's own methods are taken from the dictionary passed in and not from the class,
        // whose attributes are replaced below. Taken from there on a second run, the fallback in
        // sreCall would lead back to itself.
        PyObject *f = PyDict_GetItemString(ownMethods, sreDefs[i].ml_name); // borrowed
        if (!f) {
            PyErr_Format(PyExc_TypeError, "sre_quick: no method %s", sreDefs[i].ml_name);
            return nullptr;
        }
        PyTuple_SET_ITEM(own.get(), i, Py_NewRef(f));
        PyObject *method = PyObject_GetAttrString(hostPattern.get(), sreDefs[i].ml_name);
        if (!method) return nullptr;
        // The tuple takes over the reference that the attribute lookup returned. The method stored
        // above it is borrowed from the dictionary and needs a new one.
        PyTuple_SET_ITEM(hostMethods.get(), i, method);
    }
    if (!w->quickMatchType && !makeQuickMatchType(w)) return nullptr;
    // The order must follow SreEntry. "N" hands the new string over to the tuple, while the "O"
    // items keep their own references.
    w->sreQuick = PyRef(Py_BuildValue("(OOOONO)", pattern, match, own.get(), hostMethods.get(),
                                      PyUnicode_InternFromString("_whole_match"), hostPattern.get()));
    if (!w->sreQuick) return nullptr;
    // This comes after sreQuick is complete, because from the first replaced method on, calls on a
    // pattern arrive in sreCall, which needs those entries.
    for (PyMethodDef &def : sreDefs) {
        PyRef descr(PyDescr_NewMethod(reinterpret_cast<PyTypeObject *>(pattern), &def));
        if (!descr || PyObject_SetAttrString(pattern, def.ml_name, descr.get()) < 0) return nullptr;
    }
    PyRef compile(PyCFunction_NewEx(&sreCompileDef, nullptr, nullptr));
    if (!compile) return nullptr;
    return Py_BuildValue("(OO)", w->quickMatchType.get(), compile.get());
}

// --------------------------------------------------------------- str methods

namespace {

// The values index strDefs and w->quickStrFallbacks, so the three must agree in order. kStrOps is
// the count.
enum StrOp { kFind, kRfind, kIndex, kRindex, kCount, kReplace, kStartswith, kEndswith,
             kStrip, kLstrip, kRstrip, kSplit, kJoin, kLower, kUpper, kStrOps };

// Calls the support version with self put before the arguments. It is where the str shortcuts send
// argument types, counts and values they do not handle themselves.
PyObject *fallback(StrOp op, PyObject *self, PyObject *const *args, Py_ssize_t n)
{
    World *w = world();
    PyObject *all = w ? w->quickStrFallbacks.get() : nullptr;
    if (!all || !PyTuple_Check(all) || PyTuple_GET_SIZE(all) != kStrOps) {
        PyErr_SetString(PyExc_SystemError, "str method without its support version");
        return nullptr;
    }
    std::vector<PyObject *> stack(size_t(n) + 1);
    stack[0] = self;
    for (Py_ssize_t i = 0; i < n; ++i) stack[size_t(i) + 1] = args[i];
    return PyObject_Vectorcall(PyTuple_GET_ITEM(all, op), stack.data(), size_t(n) + 1, nullptr);
}

// An instance of a str subclass does not qualify and goes to the support version.
bool plainStr(PyObject *o) { return PyUnicode_CheckExact(o); }

// An int, a bool or a 2.3 long.
bool intLike(PyObject *o)
{
    // The exact check leaves out int subclasses, so bool and the 2.3 long, which are types of
    // their own, are tested separately.
    if (PyLong_CheckExact(o) || PyBool_Check(o)) return true;
    World *w = world();
    return w && Py_TYPE(o) == w->longType;
}

// An int, bool or 2.3 long argument, as 2.3 read a slice index (held to a
// 32-bit int, a bigger long clamped).
bool sliceIndex(PyObject *o, Py_ssize_t &v)
{
    if (!intLike(o)) return false;
    int overflow;
    long x = PyLong_AsLongAndOverflow(o, &overflow);
    if (overflow) x = overflow > 0 ? INT_MAX : INT_MIN;
    // 3000000000 becomes 2147483647 either way: the line above covers a C long too small to hold
    // it, this one a C long that is wide enough.
    v = x > INT_MAX ? INT_MAX : x < INT_MIN ? INT_MIN : x;
    return true;
}

// An int argument 2.3 took as a C int: one that fits, else the support's case.
bool intArg(PyObject *o, Py_ssize_t &v)
{
    if (!intLike(o)) return false;
    int overflow;
    long x = PyLong_AsLongAndOverflow(o, &overflow);
    // Unlike sliceIndex, this does not clamp: 3000000000 returns false and leaves v at the
    // caller's default.
    if (overflow || x > INT_MAX || x < INT_MIN) return false;
    v = x;
    return true;
}

// The sub[, start[, end]] arguments of find, count and startswith.
bool searchArgs(PyObject *self, PyObject *const *args, Py_ssize_t n, Py_ssize_t &start, Py_ssize_t &end)
{
    // Both bounds are set before any check. The tests then run from left to right, so args is not
    // read past n, and a None bound or a tuple of prefixes makes the whole call go to the support
    // version.
    start = 0;
    end = INT_MAX;
    return plainStr(self) && n >= 1 && n <= 3 && plainStr(args[0]) && (n < 2 || sliceIndex(args[1], start)) &&
           (n < 3 || sliceIndex(args[2], end));
}

PyObject *findLike(StrOp op, PyObject *self, PyObject *const *args, Py_ssize_t n)
{
    Py_ssize_t start, end;
    if (!searchArgs(self, args, n, start, end)) return fallback(op, self, args, n);
    if (op == kCount) {
        if (PyUnicode_GET_LENGTH(args[0]) == 0) {
            // 2.3 counted an empty string from the adjusted bounds alone,
            // negative when start lies past the end
            Py_ssize_t len = PyUnicode_GET_LENGTH(self);
            if (end > len) end = len;
            else if (end < 0) end = end + len < 0 ? 0 : end + len;
            if (start < 0) start = start + len < 0 ? 0 : start + len;
            // "abc".count("") gives 3 + 1 - 0 = 4. "abc".count("", 5) has end cut to 3 while start
            // stays 5, which gives -1.
            return PyLong_FromSsize_t(end + 1 - start);
        }
        Py_ssize_t r = PyUnicode_Count(self, args[0], start, end);
        return r < 0 ? nullptr : PyLong_FromSsize_t(r);
    }
    int dir = op == kFind || op == kIndex ? 1 : -1;
    Py_ssize_t r = PyUnicode_Find(self, args[0], start, end, dir);
    // PyUnicode_Find tells failure from absence: -2 means that an exception is set, -1 that
    // nothing was found, and find and rfind return that -1 as their answer.
    if (r == -2) return nullptr;
    if (r == -1 && (op == kIndex || op == kRindex)) return fallback(op, self, args, n); // raises 2.3's error
    return PyLong_FromSsize_t(r);
}

PyObject *edgeTest(StrOp op, PyObject *self, PyObject *const *args, Py_ssize_t n)
{
    Py_ssize_t start, end;
    if (!searchArgs(self, args, n, start, end)) return fallback(op, self, args, n);
    // The direction is -1 for a test at the start and 1 for one at the end. The result is 1 or 0,
    // or -1 with an exception.
    Py_ssize_t r = PyUnicode_Tailmatch(self, args[0], start, end, op == kStartswith ? -1 : 1);
    if (r < 0) return nullptr;
    return Py_NewRef(r ? Py_True : Py_False);
}

PyObject *replace(PyObject *self, PyObject *const *args, Py_ssize_t n)
{
    // -1 means no limit and remains in place when no count is given.
    Py_ssize_t count = -1;
    if (!plainStr(self) || n < 2 || n > 3 || !plainStr(args[0]) || !plainStr(args[1]) ||
        (n == 3 && !intArg(args[2], count)))
        return fallback(kReplace, self, args, n);
    // 2.3 gave an empty string back unchanged, whatever the pattern
    if (PyUnicode_GET_LENGTH(self) == 0) return Py_NewRef(self);
    // The empty string has to be dealt with before this call, since the host turns "".replace("",
    // "x") into "x".
    return PyUnicode_Replace(self, args[0], args[1], count);
}

// 2.3's whitespace in str methods: the C locale's.
bool cSpace(Py_UCS4 c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

PyObject *strip(StrOp op, PyObject *self, PyObject *const *args, Py_ssize_t n)
{
    // An explicit None means the same as no argument: strip whitespace.
    PyObject *chars = n == 1 && args[0] != Py_None ? args[0] : nullptr;
    if (!plainStr(self) || n > 1 || (chars && !plainStr(chars))) return fallback(op, self, args, n);
    Py_ssize_t len = PyUnicode_GET_LENGTH(self);
    Py_ssize_t charsLen = chars ? PyUnicode_GET_LENGTH(chars) : 0;
    // Without chars, only the space and the five characters from tab to carriage return are
    // stripped. U+00A0 stays, though the host's own strip() would remove it.
    auto stripped = [&](Py_UCS4 c) {
        return chars ? PyUnicode_FindChar(chars, c, 0, charsLen, 1) >= 0 : cSpace(c);
    };
    // For "  ab ", i moves to 2 and j from 5 to 4, which leaves "ab". If everything is stripped, i
    // meets j and the result is empty.
    Py_ssize_t i = 0, j = len;
    if (op != kRstrip)
        while (i < j && stripped(PyUnicode_READ_CHAR(self, i))) ++i;
    if (op != kLstrip)
        while (j > i && stripped(PyUnicode_READ_CHAR(self, j - 1))) --j;
    return PyUnicode_Substring(self, i, j);
}

// split() on C-locale whitespace; past maxsplit pieces the rest is one
// piece with its trailing whitespace.
PyObject *whitespaceSplit(PyObject *s, Py_ssize_t maxsplit)
{
    PyRef out(PyList_New(0));
    if (!out) return nullptr;
    Py_ssize_t i = 0, n = PyUnicode_GET_LENGTH(s);
    for (;;) {
        while (i < n && cSpace(PyUnicode_READ_CHAR(s, i))) ++i;
        // Reached after skipping whitespace, so trailing blanks add no piece, and an empty or
        // blank string gives an empty list.
        if (i >= n) break;
        Py_ssize_t j = n;
        // A negative maxsplit means no limit. For "a b  c " with maxsplit 1, "a" is cut at the
        // blank; the list then holds one piece, so j stays at the end and the last piece is "b  c
        // ".
        if (maxsplit < 0 || PyList_GET_SIZE(out.get()) < maxsplit) {
            j = i;
            while (j < n && !cSpace(PyUnicode_READ_CHAR(s, j))) ++j;
        }
        PyRef piece(PyUnicode_Substring(s, i, j));
        if (!piece || PyList_Append(out.get(), piece.get()) < 0) return nullptr;
        i = j;
    }
    return out.release();
}

PyObject *split(PyObject *self, PyObject *const *args, Py_ssize_t n)
{
    PyObject *sep = n > 0 ? args[0] : Py_None;
    Py_ssize_t maxsplit = -1;
    if (!plainStr(self) || n > 2 || (n == 2 && !intArg(args[1], maxsplit)))
        return fallback(kSplit, self, args, n);
    if (sep == Py_None) return whitespaceSplit(self, maxsplit);
    // An empty separator is left to the support version, as is one that is not an exact str.
    if (!plainStr(sep) || PyUnicode_GET_LENGTH(sep) == 0) return fallback(kSplit, self, args, n);
    return PyUnicode_Split(self, sep, maxsplit);
}

PyObject *join(PyObject *self, PyObject *const *args, Py_ssize_t n)
{
    // Only an exact list or tuple is taken, so reading the items runs no legacy code that could
    // change them between the check and the join.
    if (!plainStr(self) || n != 1 || (!PyList_CheckExact(args[0]) && !PyTuple_CheckExact(args[0])))
        return fallback(kJoin, self, args, n);
    PyObject *seq = args[0];
    Py_ssize_t size = PySequence_Fast_GET_SIZE(seq);
    PyObject **items = PySequence_Fast_ITEMS(seq);
    // All items are checked before anything is joined; a single one that is not an exact str sends
    // the entire call to the support version.
    for (Py_ssize_t i = 0; i < size; ++i) {
        if (!plainStr(items[i])) return fallback(kJoin, self, args, n);
    }
    return PyUnicode_Join(self, seq);
}

// lower() and upper(): only the ASCII letters change (the C locale).
PyObject *changeCase(StrOp op, PyObject *self, PyObject *const *args, Py_ssize_t n)
{
    // The loop below handles one byte per character, so strings with wider characters go to the
    // support version.
    if (!plainStr(self) || n != 0 || PyUnicode_KIND(self) != PyUnicode_1BYTE_KIND)
        return fallback(op, self, args, n);
    Py_ssize_t len = PyUnicode_GET_LENGTH(self);
    // the result keeps every character outside A-Z and a-z, so its widest
    Py_UCS4 widest = PyUnicode_IS_ASCII(self) ? 127 : 255;
    // The width must be exact for the host's string representation. An ASCII source stays ASCII,
    // and any other one-byte source keeps a character above 127, because only ASCII letters
    // change.
    PyObject *r = PyUnicode_New(len, widest);
    if (!r) return nullptr;
    const Py_UCS1 *from = PyUnicode_1BYTE_DATA(self);
    Py_UCS1 *to = PyUnicode_1BYTE_DATA(r);
    Py_UCS1 lo = op == kLower ? 'A' : 'a';
    for (Py_ssize_t i = 0; i < len; ++i) {
        Py_UCS1 c = from[i];
        // Upper and lower case ASCII letters differ in one bit: 'A' is 0x41 and 0x41 ^ 0x20 is
        // 0x61, 'a'. A byte outside the 26 letters from lo, such as 0xE9, is copied unchanged.
        to[i] = c >= lo && c <= lo + 25 ? Py_UCS1(c ^ 0x20) : c;
    }
    return r;
}

// As op is a template argument, every str method is a C function of its own and the switch is
// settled at compile time.
template <StrOp op>
PyObject *strMethod(PyObject *self, PyObject *const *args, Py_ssize_t n)
{
    switch (op) {
    case kFind:
    case kRfind:
    case kIndex:
    case kRindex:
    case kCount:
        return findLike(op, self, args, n);
    case kReplace:
        return replace(self, args, n);
    case kStartswith:
    case kEndswith:
        return edgeTest(op, self, args, n);
    case kStrip:
    case kLstrip:
    case kRstrip:
        return strip(op, self, args, n);
    case kSplit:
        return split(self, args, n);
    case kJoin:
        return join(self, args, n);
    case kLower:
    case kUpper:
        return changeCase(op, self, args, n);
    default:
        return fallback(op, self, args, n);
    }
}

template <StrOp op>
PyMethodDef strDef(const char *name)
{
    // Without METH_KEYWORDS the host refuses keyword arguments itself, before strMethod runs.
    return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&strMethod<op>)), METH_FASTCALL,
            nullptr};
}

// The order must follow StrOp, since installQuickStrMethods pairs names and support versions by
// index.
PyMethodDef strDefs[kStrOps] = {
    strDef<kFind>("find"),         strDef<kRfind>("rfind"),       strDef<kIndex>("index"),
    strDef<kRindex>("rindex"),     strDef<kCount>("count"),       strDef<kReplace>("replace"),
    strDef<kStartswith>("startswith"), strDef<kEndswith>("endswith"), strDef<kStrip>("strip"),
    strDef<kLstrip>("lstrip"),     strDef<kRstrip>("rstrip"),     strDef<kSplit>("split"),
    strDef<kJoin>("join"),         strDef<kLower>("lower"),       strDef<kUpper>("upper"),
};

} // namespace

// Returns -1 with an exception on failure. 0 covers success and also the cases where the table or
// a support version is missing and nothing is installed.
int installQuickStrMethods(World *w, PyObject *methods)
{
    PyObject *table = w->strMethods;
    if (!table || !PyDict_Check(table)) return 0;
    // The table outlives the pass: its support versions are kept beside it
    // the first time, for the passes after.
    PyRef kept(PyObject_GetAttrString(methods, "_str_support_versions"));
    if (!kept) {
        PyErr_Clear();
        // The copy must be taken before the table is changed. On a later pass the table already
        // holds the shortcuts, and using those as support versions would make fallback call itself
        // without end.
        kept = PyRef(PyDict_Copy(table));
        if (!kept || PyObject_SetAttrString(methods, "_str_support_versions", kept.get()) < 0) return -1;
    }
    if (!PyDict_Check(kept.get())) return 0;
    PyRef all(PyTuple_New(kStrOps));
    if (!all) return -1;
    // Every support version must be found before the first entry is replaced, so that a missing
    // one leaves the table as it was.
    for (int i = 0; i < kStrOps; ++i) {
        PyObject *support = PyDict_GetItemString(kept.get(), strDefs[i].ml_name); // borrowed
        if (!support) return 0; // a table without it: nothing installed
        PyTuple_SET_ITEM(all.get(), i, Py_NewRef(support));
    }
    w->quickStrFallbacks = all;
    for (int i = 0; i < kStrOps; ++i) {
        // The descriptors go into the World's table and not onto the host's str type, whose own
        // methods stay as they are.
        PyRef descr(PyDescr_NewMethod(&PyUnicode_Type, &strDefs[i]));
        if (!descr || PyDict_SetItemString(table, strDefs[i].ml_name, descr.get()) < 0) return -1;
    }
    return 0;
}

} // namespace vantrel::legacy
