// The slow paths of the eval loop: 2.3's arithmetic, comparisons, slicing,
// attribute lookup and exception matching on host objects.
#pragma once

#include "code.h"
#include "host_compat.h"
#include "py_ref.h"

namespace vantrel::legacy {

// A binary or in-place operator by its 2.3 opcode (BINARY_* or INPLACE_*).
PyObject *binaryOp(int opcode, PyObject *a, PyObject *b);
PyObject *unaryOp(int opcode, PyObject *a);
// COMPARE_OP 0-9.
PyObject *compareOp(int op, PyObject *a, PyObject *b);
// COMPARE_OP 10: does raised type `type` match the handler's `spec`? -1 on error.
int excMatches(PyObject *type, PyObject *spec);
PyObject *loadAttr(PyObject *obj, PyObject *name);
// The host class every classic class's MRO ends with (before object), or null.
PyObject *classicInstanceType(PyTypeObject *classic);
// Whether reading obj.name can only end in a classic instance's "has no
// attribute": neither the instance nor any class in the chain has it and no
// __getattr__ of the program's own can answer; found out without running code.
bool surelyMissing(PyObject *obj, PyObject *name);
// LOAD_METHOD: when reading obj.name would give a method bound to obj (a
// 2.3 function of a classic instance's class, a method of an exact str,
// unicode, list or dict), the callable that, given obj as its first
// argument, makes the same call (a new reference); else null, with an
// exception set only when the lookup failed.
PyObject *methodFor(PyObject *obj, PyObject *name);

// The same through an instruction's cache (code.h), which they fill with
// what the next read or store of obj's class may skip; the loop tries the
// cache first (cachedRead, cachedMethod, and the store it does itself).
PyObject *loadAttrCached(PyObject *obj, PyObject *name, AttrCache *cache);
PyObject *methodForCached(PyObject *obj, PyObject *name, AttrCache *cache);
int storeAttrCached(PyObject *obj, PyObject *name, PyObject *value, AttrCache *cache);

// Floor division and modulo as 2.3 ints had them (b not zero).
inline long floorDiv(long a, long b)
{
    long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

inline long floorMod(long a, long b)
{
    long m = a % b;
    if (m != 0 && ((m < 0) != (b < 0))) m += b;
    return m;
}

// The entry of a cache that matches class t, or null.
inline const AttrEntry *entryFor(const AttrCache *c, PyTypeObject *t)
{
    for (const AttrEntry &e : c->entries) {
        if (e.type == t && typeVersion(t) == e.version) return &e;
    }
    return nullptr;
}

// A read through the entry of obj's class: true with the value (a new
// reference; null with an error only when the bound method could not be
// made), false when the entry cannot tell.
inline bool cachedRead(const AttrEntry *c, PyObject *obj, PyObject *&v)
{
    PyObject **values = instanceValues(obj);
    if (!values || c->kind == kAttrHostMethod || c->kind == kAttrStore) return false;
    if (c->index >= 0 && values[c->index]) {
        v = Py_NewRef(values[c->index]);
        return true;
    }
    if (c->index < 0 && sharedAttrCount(c->type) != c->count) return false;
    if (c->kind == kAttrMethod) v = PyMethod_New(c->value, obj);
    else if (c->kind == kAttrClassValue) v = Py_NewRef(c->value);
    else return false;
    return true;
}

// LOAD_METHOD's callable through the entry of obj's class, or null (no error).
inline PyObject *cachedMethod(const AttrEntry *c, PyObject *obj)
{
    if (c->kind == kAttrHostMethod) return Py_NewRef(c->value);
    if (c->kind != kAttrMethod) return nullptr;
    PyObject **values = instanceValues(obj);
    if (!values || (c->index >= 0 ? values[c->index] != nullptr : sharedAttrCount(c->type) != c->count))
        return nullptr;
    return Py_NewRef(c->value);
}

// STORE_ATTR (PyObject_SetAttr's result).
int storeAttr(PyObject *obj, PyObject *name, PyObject *value);
// SLICE+n; lo and hi may be null (absent).
PyObject *getSlice(PyObject *obj, PyObject *lo, PyObject *hi);
// STORE_SLICE+n (value) and DELETE_SLICE+n (value null).
int setSlice(PyObject *obj, PyObject *lo, PyObject *hi, PyObject *value);
// The value a 2.3 str/unicode operation on `src` should give: unicode when
// src was, for results the host made plain str.
PyObject *keepUnicode(PyObject *src, PyObject *result);
// What World::dictProbeKey should be while `container[key]` or `key in
// container` runs: key when the container is a dict and key a classic
// instance, else `current`.
PyObject *dictProbeKey(PyObject *container, PyObject *key, PyObject *current);
// The 2.3 truth of `o` (1, 0, -1 on error).
int isTrue(PyObject *o);

} // namespace vantrel::legacy
