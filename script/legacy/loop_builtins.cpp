// type of classic instances, repr, abs, round, hash, divmod, xrange,
// callable, max/min of sequences, zip of two, enumerate and import of known
// modules.
#include "loop_builtins.h"

#include "host_compat.h"
#include "ops.h"

#include <structmember.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace vantrel::legacy {

namespace {

constexpr long kIntMin = -2147483647L - 1, kIntMax = 2147483647L; // 2.3's C long

// type(x) of a classic instance, as _type_of gives it: InstanceType
// (quick.cpp answers for the plain values).
PyObject *classicTypeOf(World *w, PyObject *x)
{
    PyTypeObject *t = Py_TYPE(x);
    return w->classicMeta && Py_TYPE(t) == w->classicMeta ? classicInstanceType(t) : nullptr;
}

// round(x) of a float: 2.3 rounded halves away from zero, and kept the sign
// of a zero result.
double round23(double x)
{
    if (!std::isfinite(x)) return x;
    return std::copysign(x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5), x);
}

// 2.3's hashes were 32-bit C longs (hash23's folding of the host's).
PyObject *hash23(PyObject *x)
{
    Py_hash_t h = PyObject_Hash(x);
    if (h == -1 && PyErr_Occurred()) return nullptr;
    if (h < kIntMin || h > kIntMax) {
        long long folded = (static_cast<long long>(h) + 2147483648LL) % 4294967296LL;
        if (folded < 0) folded += 4294967296LL;
        h = Py_hash_t(folded - 2147483648LL);
        if (h == -1) h = -2;
    }
    return PyLong_FromSsize_t(h);
}

// An xrange made as the class's __new__ makes it from two small ints.
PyObject *newXrange(World *w, long start, long stop)
{
    const World::LoopCache &c = w->loop;
    auto *type = reinterpret_cast<PyTypeObject *>(c.xrange.get());
    long n = stop > start ? stop - start : 0;
    PyObject *range = PyObject_CallFunction(reinterpret_cast<PyObject *>(&PyRange_Type), "ll", start, start + n);
    if (!range) return nullptr;
    PyObject *self = type->tp_alloc(type, 0);
    if (!self) {
        Py_DECREF(range);
        return nullptr;
    }
    *reinterpret_cast<PyObject **>(reinterpret_cast<char *>(self) + c.xrangeSlot) = range;
    return self;
}

bool plainXrange(const World::LoopCache &c, PyObject *callee)
{
    return c.xrange && callee == c.xrange.get() && c.xrangeSlot > 0;
}

// max(seq)/min(seq) of a list or tuple of small ints or of strs: the first
// of equal values wins, as in 2.3's loop.
bool extremeOf(const World::LoopCache &c, PyObject *callee, PyObject *seq, PyObject *&result)
{
    if (!PyList_CheckExact(seq) && !PyTuple_CheckExact(seq)) return false;
    Py_ssize_t n = Py_SIZE(seq);
    PyObject **items = PySequence_Fast_ITEMS(seq);
    if (n == 0) return false;
    bool wantMax = callee == c.max.get();
    PyObject *best = items[0];
    long bestValue, v;
    if (compactInt(best, bestValue)) {
        for (Py_ssize_t i = 1; i < n; ++i) {
            if (!compactInt(items[i], v)) return false;
            if (wantMax ? v > bestValue : v < bestValue) {
                best = items[i];
                bestValue = v;
            }
        }
    } else if (PyUnicode_CheckExact(best)) {
        for (Py_ssize_t i = 1; i < n; ++i) {
            if (!PyUnicode_CheckExact(items[i])) return false;
            int order = PyUnicode_Compare(items[i], best);
            if (order == -1 && PyErr_Occurred()) return false;
            if (wantMax ? order > 0 : order < 0) best = items[i];
        }
    } else {
        return false;
    }
    result = Py_NewRef(best);
    return true;
}

} // namespace

PyObject *floatText23(PyObject *x, int prec)
{
    // (NaNs and infinities keep format_float's spelling of glibc's)
    if (!PyFloat_CheckExact(x) || !std::isfinite(PyFloat_AS_DOUBLE(x))) return nullptr;
    char *text = PyOS_double_to_string(PyFloat_AS_DOUBLE(x), 'g', prec, 0, nullptr);
    if (!text) return nullptr;
    std::string s(text);
    PyMem_Free(text);
    size_t digits = s[0] == '-' ? 1 : 0;
    if (s.find_first_not_of("0123456789", digits) == std::string::npos && s.size() > digits) s += ".0";
    return PyUnicode_FromStringAndSize(s.data(), Py_ssize_t(s.size()));
}

PyObject *importKnown(World *w, PyObject *import, PyObject *name, PyObject *globals, PyObject *fromlist)
{
    if (!w->loop.import || import != w->loop.import.get() || !w->modules || !PyUnicode_CheckExact(name) ||
        PyUnicode_FindChar(name, '.', 0, PyUnicode_GET_LENGTH(name), 1) != -1)
        return nullptr;
    // 2.3 looked in the importer's package first when its __name__ is a str
    // with a dot, or with a __path__ beside it (a package's __init__)
    PyObject *importer = PyDict_GetItemString(globals, "__name__"); // borrowed
    if (importer && PyUnicode_Check(importer) &&
        (PyUnicode_FindChar(importer, '.', 0, PyUnicode_GET_LENGTH(importer), 1) != -1 ||
         PyDict_GetItemString(globals, "__path__")))
        return nullptr;
    PyObject *m = PyDict_GetItem(w->modules, name); // borrowed
    if (!m || !PyModule_Check(m)) return nullptr;
    // a package's fromlist may name submodules still to import
    bool plainFrom = fromlist == Py_None || (PyTuple_Check(fromlist) && PyTuple_GET_SIZE(fromlist) == 0) ||
                     !PyDict_GetItemString(PyModule_GetDict(m), "__path__");
    return plainFrom ? Py_NewRef(m) : nullptr;
}

void findXrangeSlot(World *w)
{
    World::LoopCache &c = w->loop;
    c.xrangeSlot = -1;
    // xrange keeps its host range in the __slots__ member _r
    if (c.xrange && PyType_Check(c.xrange.get())) {
        PyObject *d = PyDict_GetItemString(reinterpret_cast<PyTypeObject *>(c.xrange.get())->tp_dict, "_r");
        if (d && Py_TYPE(d) == &PyMemberDescr_Type) {
            PyMemberDef *m = reinterpret_cast<PyMemberDescrObject *>(d)->d_member;
            if (m->type == T_OBJECT_EX) c.xrangeSlot = m->offset;
        }
    }
}

bool loopBuiltinMore(World *w, PyObject *callee, PyObject *arg, PyObject *&result)
{
    const World::LoopCache &c = w->loop;
    long v;
    if (callee == c.typeAlias.get() && callee) {
        PyObject *t = classicTypeOf(w, arg);
        if (!t) return false;
        result = Py_NewRef(t);
        return true;
    }
    if (callee == c.repr.get() && callee) {
        // (2.3 showed non-ASCII bytes of a str escaped, where the host shows
        // the characters: those go to repr23)
        if (compactInt(arg, v) || (PyUnicode_CheckExact(arg) && PyUnicode_IS_ASCII(arg))) result = PyObject_Repr(arg);
        else if (!(result = floatText23(arg, 17)) && !PyErr_Occurred()) return false;
        return true;
    }
    if (callee == c.abs.get() && callee) {
        if (compactInt(arg, v)) result = PyLong_FromLong(v < 0 ? -v : v);
        else if (PyFloat_CheckExact(arg)) result = PyFloat_FromDouble(std::fabs(PyFloat_AS_DOUBLE(arg)));
        else return false;
        return true;
    }
    if (callee == c.round.get() && callee) {
        if (!PyFloat_CheckExact(arg)) return false;
        result = PyFloat_FromDouble(round23(PyFloat_AS_DOUBLE(arg)));
        return true;
    }
    if (callee == c.hash.get() && callee) {
        if (!compactInt(arg, v) && !PyUnicode_CheckExact(arg)) return false;
        result = hash23(arg);
        return true;
    }
    if (plainXrange(c, callee)) {
        if (!compactInt(arg, v)) return false;
        result = newXrange(w, 0, v);
        return true;
    }
    if (callee == c.callable.get() && callee) {
        // (a classic instance is callable by a __call__ of its own or its class's)
        if (w->classicMeta && Py_TYPE(Py_TYPE(arg)) == w->classicMeta) return false;
        result = Py_NewRef(PyCallable_Check(arg) ? Py_True : Py_False);
        return true;
    }
    if ((callee == c.max.get() || callee == c.min.get()) && callee) return extremeOf(c, callee, arg, result);
    if (callee == c.enumerate.get() && callee && PyType_Check(callee) &&
        PyType_IsSubtype(reinterpret_cast<PyTypeObject *>(callee), &PyEnum_Type) &&
        (PyList_CheckExact(arg) || PyTuple_CheckExact(arg) || PyUnicode_CheckExact(arg) || PyDict_CheckExact(arg))) {
        // 2.3's enumerate class is the host's with its own argument rules,
        // which one plain sequence meets
        PyRef args(PyTuple_Pack(1, arg));
        result = args ? PyEnum_Type.tp_new(reinterpret_cast<PyTypeObject *>(callee), args.get(), nullptr) : nullptr;
        return true;
    }
    return false;
}

bool loopBuiltinMore2(World *w, PyObject *callee, PyObject *a, PyObject *b, PyObject *&result)
{
    const World::LoopCache &c = w->loop;
    long x, y;
    if (callee == c.divmod.get() && callee) {
        if (!compactInt(a, x) || !compactInt(b, y) || y == 0) return false;
        result = Py_BuildValue("(ll)", floorDiv(x, y), floorMod(x, y));
        return true;
    }
    if (plainXrange(c, callee)) {
        if (!compactInt(a, x) || !compactInt(b, y)) return false;
        result = newXrange(w, x, y);
        return true;
    }
    if (callee == c.zip.get() && callee && (PyList_CheckExact(a) || PyTuple_CheckExact(a)) &&
        (PyList_CheckExact(b) || PyTuple_CheckExact(b))) {
        // the pairs up to the shorter one's end, as 2.3's list
        Py_ssize_t n = std::min(Py_SIZE(a), Py_SIZE(b));
        PyObject *pairs = PyList_New(n);
        for (Py_ssize_t i = 0; pairs && i < n; ++i) {
            PyObject *pair = PyTuple_Pack(2, PySequence_Fast_ITEMS(a)[i], PySequence_Fast_ITEMS(b)[i]);
            if (!pair) Py_CLEAR(pairs);
            else PyList_SET_ITEM(pairs, i, pair);
        }
        result = pairs;
        return true;
    }
    return false;
}

PyObject *xrangeIter(World *w, PyObject *obj)
{
    const World::LoopCache &c = w->loop;
    if (!c.xrange || reinterpret_cast<PyObject *>(Py_TYPE(obj)) != c.xrange.get() || c.xrangeSlot <= 0) return nullptr;
    PyObject *range = *reinterpret_cast<PyObject **>(reinterpret_cast<char *>(obj) + c.xrangeSlot);
    if (!range || !PyRange_Check(range)) return nullptr;
    return PyObject_GetIter(range);
}

} // namespace vantrel::legacy
