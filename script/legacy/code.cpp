// The legacy code object: fields as 2.3's constructor accepts them, the
// cell-to-argument map frames need, and the attributes 2.3 code can read.
#include "code.h"
#include "frame.h"
#include "world.h"

#include <structmember.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vantrel::legacy {

// The loader also links without the frame file (fuzz targets, loader tests);
// no frame, and so no zombie, exists there.
[[gnu::weak]] void releaseZombie(Frame *f);

namespace {

// Pointers that were never filled are still null here, which Py_XDECREF and PyMem_Free both
// accept, so an object from a failed newCode can be released the same way.
void codeDealloc(PyObject *self)
{
    auto *c = reinterpret_cast<Code *>(self);
    PyTypeObject *type = Py_TYPE(self);
    // Weak references go first, because their callbacks can run Python code and the fields must
    // still be intact then.
    if (c->weakreflist) PyObject_ClearWeakRefs(self);
    // The field is emptied before the frame is released, so nothing reached from releaseZombie
    // finds the old pointer in this code object.
    if (c->zombie) releaseZombie(std::exchange(c->zombie, nullptr));
    Py_XDECREF(c->code);
    Py_XDECREF(c->consts);
    Py_XDECREF(c->names);
    Py_XDECREF(c->varnames);
    Py_XDECREF(c->freevars);
    Py_XDECREF(c->cellvars);
    Py_XDECREF(c->filename);
    Py_XDECREF(c->name);
    Py_XDECREF(c->lnotab);
    PyMem_Free(c->cell2arg);
    PyMem_Free(c->depthAt);
    PyMem_Free(c->program);
    PyMem_Free(c->attrCaches);
    PyMem_Free(c->globalCaches);
    type->tp_free(self);
    // An instance of a heap type owns a reference to its type. It is dropped last, since tp_free
    // is read from that type.
    Py_DECREF(type);
}

// %U needs real str objects, which checkFields guarantees for both the name and the filename.
PyObject *codeRepr(PyObject *self)
{
    auto *c = reinterpret_cast<Code *>(self);
    return PyUnicode_FromFormat("<code object %U at %p, file \"%U\", line %d>", c->name, self, c->filename,
                                c->firstlineno);
}

// As 2.3: code objects are equal when everything but their place (file,
// first line, line table) and stack size is, so codeop's results compare.
int codeSame(Code *a, Code *b)
{
    // The flags were normalised by newCode, so a differing CO_NOFREE bit in the input alone does
    // not make two codes unequal.
    if (a->argcount != b->argcount || a->nlocals != b->nlocals || a->flags != b->flags) return 0;
    PyObject *pairs[][2] = {{a->name, b->name},         {a->code, b->code},         {a->consts, b->consts},
                            {a->names, b->names},       {a->varnames, b->varnames}, {a->freevars, b->freevars},
                            {a->cellvars, b->cellvars}};
    for (auto &pair : pairs) {
        int same = PyObject_RichCompareBool(pair[0], pair[1], Py_EQ);
        // Passes on both other outcomes: 0 for a difference, -1 for a comparison that raised.
        if (same != 1) return same;
    }
    return 1;
}

PyObject *codeRichCompare(PyObject *self, PyObject *other, int op)
{
    // Ordering operators and foreign types are left to the interpreter, which falls back to
    // identity for == and raises TypeError for <.
    if ((op != Py_EQ && op != Py_NE) || Py_TYPE(other) != Py_TYPE(self)) Py_RETURN_NOTIMPLEMENTED;
    int same = codeSame(reinterpret_cast<Code *>(self), reinterpret_cast<Code *>(other));
    if (same < 0) return nullptr;
    return PyBool_FromLong(op == Py_EQ ? same : !same);
}

// Mixes exactly the parts codeSame compares, so equal codes hash alike. File, first line, line
// table and stack size must stay out of it. A constant that cannot be hashed makes the whole hash
// fail with its exception.
Py_hash_t codeHash(PyObject *self)
{
    auto *c = reinterpret_cast<Code *>(self);
    Py_uhash_t h = Py_uhash_t(c->argcount) ^ Py_uhash_t(c->nlocals) ^ Py_uhash_t(c->flags);
    for (PyObject *part : {c->name, c->code, c->consts, c->names, c->varnames, c->freevars, c->cellvars}) {
        Py_hash_t ph = PyObject_Hash(part);
        if (ph == -1) return -1;
        // Multiplying before each XOR makes the position of a part count, so swapping names and
        // varnames normally changes the result. The arithmetic is unsigned because it is meant to
        // wrap.
        h = h * 1000003 ^ Py_uhash_t(ph);
    }
    // -1 is reserved for "exception set", so a genuine -1 becomes -2.
    return Py_hash_t(h) == -1 ? -2 : Py_hash_t(h);
}

// 2.3 code sees its byte strings as str: code points 0-255.
PyObject *latin1(PyObject *bytes) { return PyUnicode_DecodeLatin1(PyBytes_AS_STRING(bytes), PyBytes_GET_SIZE(bytes), nullptr); }

PyObject *codeGetCode(PyObject *self, void *) { return latin1(reinterpret_cast<Code *>(self)->code); }

PyObject *codeGetLnotab(PyObject *self, void *) { return latin1(reinterpret_cast<Code *>(self)->lnotab); }

#define CODE_MEMBER(name, type, field) {name, type, offsetof(Code, field), READONLY, nullptr}

// The __weaklistoffset__ entry is read by PyType_FromSpec, which takes from it where the weak
// reference list lies. Without it these objects could not be weakly referenced.
PyMemberDef codeMembers[] = {
    CODE_MEMBER("co_argcount", T_INT, argcount),
    CODE_MEMBER("co_nlocals", T_INT, nlocals),
    CODE_MEMBER("co_stacksize", T_INT, stacksize),
    CODE_MEMBER("co_flags", T_INT, flags),
    CODE_MEMBER("co_consts", T_OBJECT, consts),
    CODE_MEMBER("co_names", T_OBJECT, names),
    CODE_MEMBER("co_varnames", T_OBJECT, varnames),
    CODE_MEMBER("co_freevars", T_OBJECT, freevars),
    CODE_MEMBER("co_cellvars", T_OBJECT, cellvars),
    CODE_MEMBER("co_filename", T_OBJECT, filename),
    CODE_MEMBER("co_name", T_OBJECT, name),
    CODE_MEMBER("co_firstlineno", T_INT, firstlineno),
    CODE_MEMBER("__weaklistoffset__", T_PYSSIZET, weakreflist),
    {nullptr, 0, 0, 0, nullptr},
};

#undef CODE_MEMBER

// These two are getters and not plain members because the fields hold bytes, while 2.3 code
// expects str. Each read builds a new string.
PyGetSetDef codeGetSets[] = {
    {"co_code", codeGetCode, nullptr, nullptr, nullptr},
    {"co_lnotab", codeGetLnotab, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot codeSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(codeDealloc)},
    {Py_tp_repr, reinterpret_cast<void *>(codeRepr)},
    {Py_tp_richcompare, reinterpret_cast<void *>(codeRichCompare)},
    {Py_tp_hash, reinterpret_cast<void *>(codeHash)},
    {Py_tp_members, codeMembers},
    {Py_tp_getset, codeGetSets},
    {0, nullptr},
};

// Scripts cannot call this type to make an instance. It also lacks the base type flag, so it
// cannot be subclassed, and comparing exact types is enough in isCode and codeRichCompare.
PyType_Spec codeSpec = {"code", sizeof(Code), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, codeSlots};

// An empty tuple passes. Subclasses of str are refused.
bool isNameTuple(PyObject *o)
{
    if (!PyTuple_Check(o)) return false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(o); ++i) {
        if (!PyUnicode_CheckExact(PyTuple_GET_ITEM(o, i))) return false;
    }
    return true;
}

PyObject *badCode(const char *why)
{
    PyErr_Format(PyExc_ValueError, "bad code object: %s", why);
    return nullptr;
}

// Returns null when the fields are acceptable, otherwise the reason, without setting an exception.
// The type checks must stay ahead of the size checks, whose macros read the objects without
// testing them.
const char *checkFields(int argcount, int nlocals, int flags, PyObject *code, PyObject *consts, PyObject *names,
                        PyObject *varnames, PyObject *freevars, PyObject *cellvars, PyObject *filename,
                        PyObject *name, PyObject *lnotab)
{
    if (argcount < 0 || nlocals < 0) return "negative argument or local count";
    if (!PyBytes_Check(code)) return "co_code is not a string";
    if (!PyTuple_Check(consts)) return "co_consts is not a tuple";
    if (!isNameTuple(names) || !isNameTuple(varnames) || !isNameTuple(freevars) || !isNameTuple(cellvars))
        return "a name table is not a tuple of strings";
    if (!PyUnicode_CheckExact(filename) || !PyUnicode_CheckExact(name)) return "co_filename or co_name is not a string";
    if (!PyBytes_Check(lnotab)) return "co_lnotab is not a string";
    // 2.3 took more local slots than names (new.code makes such code); the
    // runtime reads a slot's name only where one exists. The slots stay
    // bounded by what the data holds, so a small file cannot ask every call
    // for a huge frame.
    if (nlocals - PyTuple_GET_SIZE(varnames) > PyBytes_GET_SIZE(code)) return "co_nlocals exceeds co_varnames";
    // Frames bind every parameter, *args and **kw included, to a fast slot.
    int64_t params = int64_t(argcount) + ((flags & CO_VARARGS) != 0) + ((flags & CO_VARKEYWORDS) != 0);
    // With argcount 2 and both *args and **kw, params is 4, so nlocals must be at least 4. The sum
    // is 64-bit so that an argcount near INT_MAX cannot overflow.
    if (params > nlocals) return "more parameters than local slots";
    // Keeps the counts within int when newCode narrows them, and their sum as well.
    if (PyTuple_GET_SIZE(cellvars) > INT_MAX / 4 || PyTuple_GET_SIZE(freevars) > INT_MAX / 4)
        return "too many cell or free variables";
    return nullptr;
}

// A cell named like a parameter starts with the argument's value.
bool fillCell2Arg(Code *c)
{
    // Without cells the map stays null, so readers must look at ncells first.
    if (c->ncells == 0) return true;
    c->cell2arg = PyMem_New(int, c->ncells);
    if (!c->cell2arg) {
        PyErr_NoMemory();
        return false;
    }
    int params = c->argcount + ((c->flags & CO_VARARGS) != 0) + ((c->flags & CO_VARKEYWORDS) != 0);
    for (int i = 0; i < c->ncells; ++i) {
        PyObject *cell = PyTuple_GET_ITEM(c->cellvars, i);
        c->cell2arg[i] = -1;
        // Slots may outnumber names, hence the second bound. With argcount 2, varnames (a, b) and
        // cellvars (b, x), the map becomes {1, -1}. If a name occurs twice, the first slot wins.
        for (int j = 0; j < params && j < PyTuple_GET_SIZE(c->varnames); ++j) {
            if (PyUnicode_Compare(cell, PyTuple_GET_ITEM(c->varnames, j)) == 0) {
                c->cell2arg[i] = j;
                break;
            }
        }
    }
    return true;
}

} // namespace

PyTypeObject *makeCodeType() { return reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&codeSpec)); }

// Accepts null, and answers false while no world or code type exists.
bool isCode(PyObject *o)
{
    World *w = world();
    return o && w && w->codeType && Py_IS_TYPE(o, w->codeType);
}

PyObject *newCode(int argcount, int nlocals, int stacksize, int flags, PyObject *code, PyObject *consts,
                  PyObject *names, PyObject *varnames, PyObject *freevars, PyObject *cellvars, PyObject *filename,
                  PyObject *name, int firstlineno, PyObject *lnotab)
{
    World *w = world();
    if (!w || !w->codeType) {
        PyErr_SetString(PyExc_RuntimeError, "no legacy world to make code objects in");
        return nullptr;
    }
    // Checked before anything is allocated, so a refusal leaves nothing to undo.
    if (const char *why = checkFields(argcount, nlocals, flags, code, consts, names, varnames, freevars, cellvars,
                                      filename, name, lnotab))
        return badCode(why);
    // The allocation is zeroed, so zombie, depthAt, program and the caches start out null and
    // extraStack 0, as codeDealloc relies on.
    PyRef self(PyType_GenericAlloc(w->codeType, 0));
    if (!self) return nullptr;
    auto *c = reinterpret_cast<Code *>(self.get());
    c->argcount = argcount;
    c->nlocals = nlocals;
    c->stacksize = stacksize;
    c->firstlineno = firstlineno;
    PyObject **fields[] = {&c->code,     &c->consts,   &c->names,    &c->varnames, &c->freevars,
                           &c->cellvars, &c->filename, &c->name,     &c->lnotab};
    PyObject *values[] = {code, consts, names, varnames, freevars, cellvars, filename, name, lnotab};
    // fields and values are matched by position, so a new field must be added at the same place in
    // both.
    for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i) *fields[i] = Py_NewRef(values[i]);
    c->ncells = int(PyTuple_GET_SIZE(cellvars));
    c->nfree = int(PyTuple_GET_SIZE(freevars));
    // CO_NOFREE follows the actual tables, not the caller: flags 0x43 with one cell become 0x03,
    // and 0x03 with no cell or free variable becomes 0x43.
    c->flags = (c->ncells == 0 && c->nfree == 0) ? (flags | CO_NOFREE) : (flags & ~CO_NOFREE);
    if (!fillCell2Arg(c)) return nullptr;
    return self.release();
}

int lineOf(const Code *code, int offset)
{
    const auto *table = reinterpret_cast<const uint8_t *>(PyBytes_AS_STRING(code->lnotab));
    // The table is pairs of unsigned bytes, an address step and a line step. An odd last byte is
    // ignored.
    Py_ssize_t pairs = PyBytes_GET_SIZE(code->lnotab) / 2;
    int addr = 0;
    int line = code->firstlineno;
    for (Py_ssize_t i = 0; i < pairs; ++i) {
        addr += table[2 * i];
        if (addr > offset) break;
        line += table[2 * i + 1];
    }
    return line;
}

} // namespace vantrel::legacy
