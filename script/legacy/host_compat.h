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

// The dict and instance layouts read below are 3.11's and 3.13's (the same
// for dicts; 3.13 keeps instances' values inline); 3.12, and builds without
// the GIL, take the host's general paths.
#if (PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000) || \
    (PY_VERSION_HEX >= 0x030D0000 && PY_VERSION_HEX < 0x030E0000 && !defined(Py_GIL_DISABLED))
#define VANTREL_HOST_LAYOUTS 1
#endif

#ifdef VANTREL_HOST_LAYOUTS
namespace host311 {
// The layout of a class's shared attribute keys (PyDictKeysObject, whose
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
// A combined table's entry when some key is not a str (kind 0).
struct GeneralEntry {
    Py_hash_t hash;
    PyObject *key;
    PyObject *value;
};
// PyDictObject, whose fields 3.11 and 3.13 still declare (ma_version_tag
// aside); `values` is only ever tested for null.
struct Dict {
    PyObject_HEAD
    Py_ssize_t used;
    uint64_t versionTag;
    SharedKeys *keys;
    PyObject **values;
};

inline Py_ssize_t indexAt(const SharedKeys *k, size_t i)
{
    switch (k->log2IndexBytes - k->log2Size) {
    case 0: return reinterpret_cast<const int8_t *>(k->indices)[i];
    case 1: return reinterpret_cast<const int16_t *>(k->indices)[i];
    case 2: return reinterpret_cast<const int32_t *>(k->indices)[i];
    default: return Py_ssize_t(reinterpret_cast<const int64_t *>(k->indices)[i]);
    }
}

// The key and value slots of entry ix of a combined table.
inline PyObject **entrySlots(SharedKeys *k, Py_ssize_t ix)
{
    char *entries = k->indices + (size_t(1) << k->log2IndexBytes);
    if (k->kind == 0) return &reinterpret_cast<GeneralEntry *>(entries)[ix].key;
    return &reinterpret_cast<KeyEntry *>(entries)[ix].key;
}
// The hash the table keeps for live entry ix: the entry's, or its str key's.
inline Py_hash_t entryHash(SharedKeys *k, Py_ssize_t ix, PyObject *key)
{
    if (k->kind == 0) return reinterpret_cast<GeneralEntry *>(k->indices + (size_t(1) << k->log2IndexBytes))[ix].hash;
    return reinterpret_cast<PyASCIIObject *>(key)->hash;
}
} // namespace host311
#endif

#ifdef VANTREL_HOST_LAYOUTS
namespace host311 {
// The host's probe of a dict with a table of its own for a str's hash:
// look(ix) for each live entry until it answers other than -2; `absent`
// when an empty slot ends the probe (the table always keeps one), or -1
// when the dict cannot be probed this way.
template <class Look>
inline Py_ssize_t probe(PyObject *dict, PyObject *name, Py_ssize_t absent, Look look)
{
    auto *d = reinterpret_cast<Dict *>(dict);
    Py_hash_t hash = reinterpret_cast<PyASCIIObject *>(name)->hash;
    if (d->values || d->keys->kind == 2 || hash == -1) return -1;
    SharedKeys *k = d->keys;
    size_t mask = (size_t(1) << k->log2Size) - 1, perturb = size_t(hash), i = size_t(hash) & mask;
    for (;;) {
        Py_ssize_t ix = indexAt(k, i);
        if (ix == -1) return absent;
        if (ix >= 0) {
            Py_ssize_t r = look(k, ix, hash);
            if (r != -2) return r;
        }
        perturb >>= 5;
        i = (i * 5 + perturb + 1) & mask;
    }
}
} // namespace host311
#endif

// The entry of a dict with a table of its own that holds `name` itself (an
// exact str; an equal but distinct key is not looked for), or -1; always -1
// on the hosts whose layouts are not read (see above), which leaves the
// reads to the host.
inline Py_ssize_t dictEntryOf(PyObject *dict, PyObject *name)
{
#ifdef VANTREL_HOST_LAYOUTS
    return host311::probe(dict, name, -1, [name](host311::SharedKeys *k, Py_ssize_t ix, Py_hash_t) {
        return host311::entrySlots(k, ix)[0] == name ? ix : Py_ssize_t(-2);
    });
#else
    (void)dict;
    (void)name;
    return -1;
#endif
}

// Whether a dict with a table of its own has a key equal to `name` (an exact
// str): 1 or 0, -1 when that cannot be told without running code (a key of
// another type with the same hash) or on the hosts whose layouts are not read.
inline int dictHolds(PyObject *dict, PyObject *name)
{
#ifdef VANTREL_HOST_LAYOUTS
    return int(host311::probe(dict, name, 0, [name](host311::SharedKeys *k, Py_ssize_t ix, Py_hash_t hash) {
        PyObject *key = host311::entrySlots(k, ix)[0];
        if (key == name) return Py_ssize_t(1);
        if (host311::entryHash(k, ix, key) != hash) return Py_ssize_t(-2);
        if (!PyUnicode_CheckExact(key)) return Py_ssize_t(-1);
        return PyUnicode_Compare(key, name) == 0 ? Py_ssize_t(1) : Py_ssize_t(-2);
    }));
#else
    (void)dict;
    (void)name;
    return -1;
#endif
}

// The value of entry ix of the dict, when that entry still holds `name`
// (a deleted entry holds no key), else null; borrowed.
inline PyObject *dictEntryValue(PyObject *dict, Py_ssize_t ix, PyObject *name)
{
#ifdef VANTREL_HOST_LAYOUTS
    auto *d = reinterpret_cast<host311::Dict *>(dict);
    host311::SharedKeys *k = d->keys;
    if (d->values || k->kind == 2 || ix >= k->nentries) return nullptr;
    PyObject **slots = host311::entrySlots(k, ix);
    return slots[0] == name ? slots[1] : nullptr;
#else
    (void)dict;
    (void)ix;
    (void)name;
    return nullptr;
#endif
}

// Instance attributes without the host's lookup: the position of `name` among
// the attribute names instances of `tp` share (-1 when the host keeps no such
// list for the class, -2 while the list lacks the name), and the values an
// instance keeps in that order (null when it keeps a dict of its own instead).
// On the hosts whose layouts are not read the answer is always "none", which
// leaves every read to the host.
inline Py_ssize_t sharedAttrIndex(PyTypeObject *tp, PyObject *name)
{
#ifdef VANTREL_HOST_LAYOUTS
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
#ifdef VANTREL_HOST_LAYOUTS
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
#elif defined(VANTREL_HOST_LAYOUTS)
    // 3.13 keeps them in the object, after its header, while they are valid
    // (a dict of the instance's own replaces them when it stops sharing the
    // class's keys); they have room for every name of the class's keys
    // when made, and the keys never grow past that, which the check keeps
    struct Values {
        uint8_t capacity, size, embedded, valid;
        PyObject *values[1];
    };
    PyTypeObject *tp = Py_TYPE(obj);
    if (!(tp->tp_flags & Py_TPFLAGS_INLINE_VALUES) || !(tp->tp_flags & Py_TPFLAGS_HEAPTYPE) ||
        tp->tp_basicsize != sizeof(PyObject))
        return nullptr;
    auto *v = reinterpret_cast<Values *>(reinterpret_cast<char *>(obj) + sizeof(PyObject));
    auto *keys = reinterpret_cast<host311::SharedKeys *>(reinterpret_cast<PyHeapTypeObject *>(tp)->ht_cached_keys);
    if (!v->valid || !keys || keys->kind != 2 || v->capacity < keys->nentries) return nullptr;
    return v->values;
#else
    (void)obj;
    return nullptr;
#endif
}

} // namespace vantrel::legacy
