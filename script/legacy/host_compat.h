#pragma once
// The few host details the legacy runtime reads that differ between the
// CPython versions the engine builds with (3.11 to 3.13).
#include <Python.h>

#include <cstdint>

namespace vantrel::legacy {

// PyIter_Check, without the call on the hosts that still export the marker
// of a type whose __next__ is not implemented.
inline bool isIterator(PyObject *o)
{
#if PY_VERSION_HEX >= 0x030D0000
    return PyIter_Check(o);
#else
    iternextfunc next = Py_TYPE(o)->tp_iternext;
    return next && next != &_PyObject_NextNotImplemented;
#endif
}

// A number that changes whenever the dict does. 3.12 deprecated the field
// for dict watchers, but it still changes on every insertion and deletion up
// to 3.13, which is what the global-name cache needs.
inline uint64_t dictVersion(PyObject *d)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return reinterpret_cast<PyDictObject *>(d)->ma_version_tag;
#pragma GCC diagnostic pop
}

// The type's method-cache version, or 0 when it has none: 3.11 marks a valid
// one with a flag, 3.12 and later no longer set the flag and use 0 instead.
inline unsigned int typeVersion(PyTypeObject *t)
{
#if PY_VERSION_HEX >= 0x030C0000
    return t->tp_version_tag;
#else
    return (t->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) ? t->tp_version_tag : 0;
#endif
}

// An exact host int of at most one 30-bit digit, and its value: the ints
// whose arithmetic the loop does itself (2.3 longs are a subclass). Always
// inlined: GCC otherwise leaves it a call inside the loop's large function.
[[gnu::always_inline]] inline bool compactInt(PyObject *o, long &v)
{
    if (!PyLong_CheckExact(o)) return false;
#if PY_VERSION_HEX >= 0x030C0000
    if (!PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(o))) return false;
    v = long(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject *>(o)));
#else
    // 3.11 keeps the signed digit count in the object's size (0 for zero)
    // and the magnitude in 30-bit digits; the loop reads the one digit itself,
    // which PyLong_AsLongAndOverflow's call and checks made markedly slower.
    Py_ssize_t size = Py_SIZE(o);
    if (size < -1 || size > 1) return false;
    v = long(size) * long(reinterpret_cast<PyLongObject *>(o)->ob_digit[0]);
#endif
    return true;
}

#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
namespace host311 {
// 3.11's layout of a class's shared attribute keys (PyDictKeysObject, whose
// definition is internal): the header, the hash index, then the entries.
struct SharedKeys {
    Py_ssize_t refcnt;
    uint8_t log2Size;
    uint8_t log2IndexBytes;
    uint8_t kind; // 2: split (shared) keys
    uint32_t version;
    Py_ssize_t usable;
    Py_ssize_t nentries;
    char indices[];
};
struct KeyEntry {
    PyObject *key;
    PyObject *value;
};
} // namespace host311
#endif

// Instance attributes without the host's lookup: the position of `name` among
// the attribute names instances of `tp` share (-1 when the host keeps no such
// list for the class, -2 while the list lacks the name), and the values an
// instance keeps in that order (null when it keeps a dict of its own instead). Only 3.11
// is supported: on 3.12 and 3.13 the answer is always "none", which leaves
// every read to the host.
inline Py_ssize_t sharedAttrIndex(PyTypeObject *tp, PyObject *name)
{
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
    if (!(tp->tp_flags & Py_TPFLAGS_MANAGED_DICT) || !(tp->tp_flags & Py_TPFLAGS_HEAPTYPE)) return -1;
    auto *keys = reinterpret_cast<host311::SharedKeys *>(reinterpret_cast<PyHeapTypeObject *>(tp)->ht_cached_keys);
    if (!keys || keys->kind != 2) return -1;
    auto *entries = reinterpret_cast<host311::KeyEntry *>(keys->indices + (size_t(1) << keys->log2IndexBytes));
    for (Py_ssize_t i = 0; i < keys->nentries; ++i) {
        PyObject *key = entries[i].key;
        if (key == name || (key && PyUnicode_CheckExact(key) && PyUnicode_Compare(key, name) == 0)) return i;
    }
    return -2;
#else
    (void)tp;
    (void)name;
    return -1;
#endif
}

// How many names that list holds (it only grows), or -1.
inline Py_ssize_t sharedAttrCount(PyTypeObject *tp)
{
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
    if (!(tp->tp_flags & Py_TPFLAGS_MANAGED_DICT) || !(tp->tp_flags & Py_TPFLAGS_HEAPTYPE)) return -1;
    auto *keys = reinterpret_cast<host311::SharedKeys *>(reinterpret_cast<PyHeapTypeObject *>(tp)->ht_cached_keys);
    return keys && keys->kind == 2 ? keys->nentries : -1;
#else
    (void)tp;
    return -1;
#endif
}

inline PyObject **instanceValues(PyObject *obj)
{
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
    if (!(Py_TYPE(obj)->tp_flags & Py_TPFLAGS_MANAGED_DICT)) return nullptr;
    // the values array's address sits four words before the object
    return reinterpret_cast<PyObject ***>(obj)[-4];
#else
    (void)obj;
    return nullptr;
#endif
}

} // namespace vantrel::legacy
