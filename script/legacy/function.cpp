/*
 * Carries out calls to 2.3 functions on the host: a call makes a frame, binds the arguments into
 * its slots, adds the closure cells, then runs the frame in the eval loop or wraps it in a
 * generator. Reading a function through an instance gives a host bound method; reading it through
 * a class gives an unbound one, which checks its first argument and joins the same call path. A
 * generator keeps its frame between resumes and drops it once finished. Objects are allocated from
 * the types the current world holds, so those must exist first.
 */
#include "function.h"

#include "eval.h"
#include "world.h"

#include <cstddef>
#include <string>
#include <structmember.h>

namespace vantrel::legacy {

namespace {

Function *asFunction(PyObject *o) { return reinterpret_cast<Function *>(o); }

// The text is borrowed from the name's str and lasts as long as that does. A name that is not a
// str, or has no UTF-8 form, gives "?", and the encoding error is cleared so that the caller can
// raise its own.
const char *functionName(Function *fn)
{
    const char *s = PyUnicode_Check(fn->name) ? PyUnicode_AsUTF8(fn->name) : nullptr;
    if (!s) PyErr_Clear();
    return s ? s : "?";
}

// 2.3's wording for a bad count: "f() takes exactly 2 arguments (3 given)".
PyObject *countError(Function *fn, const char *quantity, int expected, Py_ssize_t given, bool keywords)
{
    // The plural follows the expected count, not the given one: expected 1 and given 3 reads
    // "takes exactly 1 argument (3 given)". The result is null, with the exception set.
    PyErr_Format(PyExc_TypeError, "%s() takes %s %d %sargument%s (%zd given)", functionName(fn), quantity,
                 expected, keywords ? "non-keyword " : "", expected == 1 ? "" : "s", given);
    return nullptr;
}

// Binds the call's arguments into the fast locals of `f` (2.3's rules and
// messages). False with an exception set.
bool bindArguments(Function *fn, Frame *f, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    // The slots of a new frame start out null, and the code below relies on that: a null slot
    // means the parameter has no value yet. On failure, what is already bound stays in the frame
    // and goes when the caller drops it.
    Code *co = reinterpret_cast<Code *>(fn->code);
    PyObject **fast = f->slots;
    int argcount = co->argcount;
    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    int ndefaults = fn->defaults ? int(PyTuple_GET_SIZE(fn->defaults)) : 0;
    bool varargs = co->flags & CO_VARARGS, varkw = co->flags & CO_VARKEYWORDS;
    // The slot of the ** dict, after the parameters and the * tuple. For def f(a, b, *r, **k)
    // argcount is 2, so the tuple goes to slot 2 and the dict to slot 3.
    int extra = argcount + (varargs ? 1 : 0);

    // Here keywords count as given too: f(1, x=2) on a function without parameters reports 2
    // given. Later checks would word it as a wrong count or an unexpected keyword.
    if (argcount == 0 && !varargs && !varkw && (nargs || nkw)) {
        PyErr_Format(PyExc_TypeError, "%s() takes no arguments (%zd given)", functionName(fn), nargs + nkw);
        return false;
    }
    PyObject *kwdict = nullptr;
    if (varkw) {
        kwdict = PyDict_New();
        if (!kwdict) return false;
        // The frame owns the dict from here on; kwdict is only a second pointer to it, so the
        // error returns below need no release.
        fast[extra] = kwdict;
    }
    if (nargs > argcount && !varargs) {
        countError(fn, ndefaults ? "at most" : "exactly", argcount, nargs, nkw > 0);
        return false;
    }
    Py_ssize_t n = nargs < argcount ? nargs : argcount;
    for (Py_ssize_t i = 0; i < n; ++i) fast[i] = Py_NewRef(args[i]);
    if (varargs) {
        // With argcount 2 and five positional arguments rest is 3, and the tuple gets args[2] to
        // args[4]. Without surplus arguments the slot still gets an empty tuple, never null.
        Py_ssize_t rest = nargs > argcount ? nargs - argcount : 0;
        PyObject *tuple = PyTuple_New(rest);
        if (!tuple) return false;
        for (Py_ssize_t i = 0; i < rest; ++i) PyTuple_SET_ITEM(tuple, i, Py_NewRef(args[argcount + i]));
        fast[argcount] = tuple;
    }
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject *key = PyTuple_GET_ITEM(kwnames, k);
        // A vectorcall passes the keyword values straight after the positional ones, in the order
        // of kwnames.
        PyObject *value = args[nargs + k];
        int j = 0;
        for (; j < argcount; ++j) {
            if (j >= PyTuple_GET_SIZE(co->varnames)) {
                j = argcount; // parameters without names take no keywords
                break;
            }
            PyObject *name = PyTuple_GET_ITEM(co->varnames, j);
            // Identity is tried first because names are usually interned; the text comparison
            // catches equal strings that are separate objects.
            if (name == key) break;
            int eq = PyUnicode_Check(key) ? PyUnicode_Compare(name, key) == 0 : 0;
            if (eq) break;
        }
        // No parameter has this name: the ** dict takes it, or the call fails if the function has
        // none.
        if (j == argcount) {
            if (!kwdict) {
                PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", functionName(fn), key);
                return false;
            }
            if (PyDict_SetItem(kwdict, key, value) < 0) return false;
            continue;
        }
        // The slot was filled by a positional argument or an earlier keyword: f(1, a=2) ends here
        // for def f(a).
        if (fast[j]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%S'", functionName(fn),
                         key);
            return false;
        }
        fast[j] = Py_NewRef(value);
    }
    // With at least argcount positional arguments every parameter is already filled, so only
    // shorter calls need the check and the defaults.
    if (nargs < argcount) {
        int required = argcount - ndefaults;
        // For def f(a, b, c=1) required is 2, and f(1) finds slot 1 empty: "at least 2 arguments
        // (1 given)". The count reported is the index of the first empty slot, so parameters
        // before it that were filled by keyword are included.
        for (int i = int(nargs); i < required; ++i) {
            if (!fast[i]) {
                countError(fn, (varargs || ndefaults) ? "at least" : "exactly", required, i, nkw > 0);
                return false;
            }
        }
        // Defaults belong to the last parameters: with argcount 3 and one default, slot 2 takes
        // defaults[0]. The tuple may be longer than the parameter list, as setDefaults does not
        // compare them: three defaults for two parameters make required -1, and slot 0 takes
        // defaults[1].
        for (int i = required > int(nargs) ? required : int(nargs); i < argcount; ++i) {
            if (!fast[i]) fast[i] = Py_NewRef(PyTuple_GET_ITEM(fn->defaults, i - required));
        }
    }
    return true;
}

// Fills the slots after the fast locals: new cells first, then the closure's cells. With nlocals
// 3, ncells 1 and nfree 2 these are slot 3 and slots 4 and 5. It must run after the arguments are
// bound, since a parameter's cell takes its value from the parameter's slot. Cells made before a
// failure are released with the frame.
bool makeCells(Function *fn, Frame *f)
{
    Code *co = reinterpret_cast<Code *>(fn->code);
    PyObject **cells = f->slots + co->nlocals;
    for (int i = 0; i < co->ncells; ++i) {
        // cell2arg gives the parameter slot whose value the cell starts with, or a negative number
        // for a plain local, whose cell starts empty.
        int arg = co->cell2arg ? co->cell2arg[i] : -1;
        PyObject *cell = PyCell_New(arg >= 0 ? f->slots[arg] : nullptr);
        if (!cell) return false;
        cells[i] = cell;
    }
    PyObject **free = cells + co->ncells;
    for (int i = 0; i < co->nfree; ++i) {
        // Assigning func_code can leave a closure that is too short for the new code, so its
        // length is checked again at each call before an entry is read.
        PyObject *cell = fn->closure && i < PyTuple_GET_SIZE(fn->closure) ? PyTuple_GET_ITEM(fn->closure, i) : nullptr;
        if (!cell || !PyCell_Check(cell)) {
            PyErr_SetString(PyExc_SystemError, "bad closure");
            return false;
        }
        free[i] = Py_NewRef(cell);
    }
    return true;
}

// Takes over the caller's reference to the frame, on failure as well.
PyObject *newGenerator(Frame *f);

// The common entry for calls: plain ones through the object's vectorcall pointer, unbound methods
// once their first argument is checked, and callFunction. It returns a new reference, or null with
// an exception set.
PyObject *functionVectorcall(PyObject *callable, PyObject *const *args, size_t nargsf, PyObject *kwnames)
{
    Function *fn = asFunction(callable);
    Code *co = reinterpret_cast<Code *>(fn->code);
    World *w = world();
    // A 2.3 object the host collects after the pass has ended (a __del__,
    // a callback kept by host code) finds no world to run in.
    if (!w) return noWorld();
    // The frame running now becomes the caller. The new frame takes its own reference to the code,
    // so co stays valid even if func_code is replaced during the call.
    Frame *f = newFrame(co, fn->globals, nullptr, w->frame);
    if (!f) return nullptr;
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    // Defaults play no part here, because each parameter has its argument. Any keyword, * or **
    // parameter, or different count takes the slower path.
    if (!kwnames && nargs == co->argcount && !(co->flags & (CO_VARARGS | CO_VARKEYWORDS))) {
        // The usual call: exactly the positional parameters, nothing to check.
        for (Py_ssize_t i = 0; i < nargs; ++i) f->slots[i] = Py_NewRef(args[i]);
    } else if (!bindArguments(fn, f, args, nargs, kwnames)) {
        Py_DECREF(f);
        return nullptr;
    }
    if ((co->ncells || co->nfree) && !makeCells(fn, f)) {
        Py_DECREF(f);
        return nullptr;
    }
    // Calling a generator function runs none of its body; that starts with the first next(). The
    // frame now belongs to the generator, so it is not released here.
    if (co->flags & CO_GENERATOR) return newGenerator(f);
    PyObject *result = evalFrame(f);
    // If nothing else holds the frame, such as a traceback, this lets its code keep it for the
    // next call (frameFree).
    Py_DECREF(f);
    return result;
}

// --- function type

void functionDealloc(PyObject *self)
{
    Function *fn = asFunction(self);
    PyTypeObject *type = Py_TYPE(self);
    // Untracked first, so that a collection started by the releases below does not visit a
    // half-cleared object.
    PyObject_GC_UnTrack(self);
    // Weak reference callbacks can run arbitrary code, so they come before any field is taken
    // away.
    if (fn->weakreflist) PyObject_ClearWeakRefs(self);
    Py_CLEAR(fn->code);
    Py_CLEAR(fn->globals);
    Py_CLEAR(fn->defaults);
    Py_CLEAR(fn->closure);
    Py_CLEAR(fn->doc);
    Py_CLEAR(fn->name);
    Py_CLEAR(fn->dict);
    Py_CLEAR(fn->module);
    type->tp_free(self);
    // An instance of a heap type holds a reference to its type. It goes last, as tp_free still
    // needs the type.
    Py_DECREF(type);
}

// Must visit each owned field, the type included: a reference left out looks to the collector like
// one from outside and keeps a whole cycle alive.
int functionTraverse(PyObject *self, visitproc visit, void *arg)
{
    Function *fn = asFunction(self);
    Py_VISIT(fn->code);
    Py_VISIT(fn->globals);
    Py_VISIT(fn->defaults);
    Py_VISIT(fn->closure);
    Py_VISIT(fn->doc);
    Py_VISIT(fn->name);
    Py_VISIT(fn->dict);
    Py_VISIT(fn->module);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

// Breaks cycles, for instance a function stored in its own globals. code, name and doc stay,
// because the call path, the repr and the getters use them without a null test, and the object can
// still be reached while the collector works.
int functionClear(PyObject *self)
{
    Function *fn = asFunction(self);
    Py_CLEAR(fn->globals);
    Py_CLEAR(fn->defaults);
    Py_CLEAR(fn->closure);
    Py_CLEAR(fn->dict);
    Py_CLEAR(fn->module);
    return 0;
}

PyObject *newUnbound(PyObject *func, PyObject *cls);

// Three results: a host bound method for an instance, the function itself when there is neither
// instance nor class, and an unbound method for a class. None counts as absent for both obj and
// type.
PyObject *functionGet(PyObject *self, PyObject *obj, PyObject *type)
{
    if (obj && obj != Py_None) return PyMethod_New(self, obj);
    if (!type || type == Py_None) return Py_NewRef(self);
    // A class's __new__ is a static method: 2.3 made it one when the class
    // was made, the host does so only for its own functions.
    if (PyUnicode_Check(asFunction(self)->name) && PyUnicode_CompareWithASCIIString(asFunction(self)->name, "__new__") == 0)
        return Py_NewRef(self);
    return newUnbound(self, type);
}

PyObject *functionRepr(PyObject *self)
{
    return PyUnicode_FromFormat("<function %U at %p>", asFunction(self)->name, self);
}

PyObject *getDefaults(PyObject *self, void *)
{
    PyObject *d = asFunction(self)->defaults;
    return Py_NewRef(d ? d : Py_None);
}

int setDefaults(PyObject *self, PyObject *value, void *)
{
    // Deleting the attribute arrives as a null value and, like None, removes the defaults.
    if (value == Py_None) value = nullptr;
    if (value && !PyTuple_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "func_defaults must be set to a tuple object");
        return -1;
    }
    Py_XINCREF(value);
    // The new value is in place before the old one is released, so code run by that release finds
    // a valid field.
    Py_XSETREF(asFunction(self)->defaults, value);
    return 0;
}

PyObject *getCode(PyObject *self, void *) { return Py_NewRef(asFunction(self)->code); }

int setCode(PyObject *self, PyObject *value, void *)
{
    // Only verified legacy code can be run; a free variable count that does
    // not match the closure is refused when the function is called.
    if (!value || !isCode(value)) {
        PyErr_SetString(PyExc_TypeError, "func_code must be set to a code object");
        return -1;
    }
    // Takes effect at the next call; frames already running hold their own reference to the old
    // code.
    Py_SETREF(asFunction(self)->code, Py_NewRef(value));
    return 0;
}

PyObject *getClosure(PyObject *self, void *)
{
    PyObject *c = asFunction(self)->closure;
    return Py_NewRef(c ? c : Py_None);
}

PyObject *getName(PyObject *self, void *) { return Py_NewRef(asFunction(self)->name); }

int setName(PyObject *self, PyObject *, void *)
{
    // 2.3's function names are read-only.
    (void)self;
    // Raised from a setter because the host answers a missing setter with AttributeError instead
    // of TypeError.
    PyErr_SetString(PyExc_TypeError, "readonly attribute");
    return -1;
}

PyObject *getDoc(PyObject *self, void *) { return Py_NewRef(asFunction(self)->doc); }

int setDoc(PyObject *self, PyObject *value, void *)
{
    // Any object is accepted, and deleting stores None, so doc is not null and getDoc can return
    // it untested.
    Py_XSETREF(asFunction(self)->doc, Py_NewRef(value ? value : Py_None));
    return 0;
}

PyObject *getDict(PyObject *self, void *)
{
    Function *fn = asFunction(self);
    // The dict is made on first use, so a function without attributes carries none.
    if (!fn->dict && !(fn->dict = PyDict_New())) return nullptr;
    return Py_NewRef(fn->dict);
}

int setDict(PyObject *self, PyObject *value, void *)
{
    // Deletion (a null value) is refused along with non-dicts.
    if (!value || !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "setting function's dictionary to a non-dict");
        return -1;
    }
    Py_XSETREF(asFunction(self)->dict, Py_NewRef(value));
    return 0;
}

// The old and new spellings share their accessors, so a change through one shows through the
// other.
PyGetSetDef functionGetset[] = {
    {"func_defaults", getDefaults, setDefaults, nullptr, nullptr},
    {"__defaults__", getDefaults, setDefaults, nullptr, nullptr},
    {"func_code", getCode, setCode, nullptr, nullptr},
    {"__code__", getCode, setCode, nullptr, nullptr},
    {"func_closure", getClosure, nullptr, nullptr, nullptr},
    {"__closure__", getClosure, nullptr, nullptr, nullptr},
    {"func_name", getName, setName, nullptr, nullptr},
    {"__name__", getName, setName, nullptr, nullptr},
    {"func_doc", getDoc, setDoc, nullptr, nullptr},
    {"__doc__", getDoc, setDoc, nullptr, nullptr},
    {"func_dict", getDict, setDict, nullptr, nullptr},
    {"__dict__", getDict, setDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// PyType_FromSpec reads the three offset entries to learn where the weak reference list, the
// attribute dict and the vectorcall pointer lie in the object. Without the last one,
// PyVectorcall_Call in the tp_call slot would find nothing to call.
PyMemberDef functionMembers[] = {
    {"func_globals", T_OBJECT, offsetof(Function, globals), READONLY, nullptr},
    {"__globals__", T_OBJECT, offsetof(Function, globals), READONLY, nullptr},
    {"__module__", T_OBJECT, offsetof(Function, module), 0, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(Function, weakreflist), READONLY, nullptr},
    // Attributes set on a function (f.tag = 1) live in its func_dict.
    {"__dictoffset__", T_PYSSIZET, offsetof(Function, dict), READONLY, nullptr},
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(Function, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot functionSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(functionDealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(functionTraverse)},
    {Py_tp_clear, reinterpret_cast<void *>(functionClear)},
    {Py_tp_descr_get, reinterpret_cast<void *>(functionGet)},
    {Py_tp_repr, reinterpret_cast<void *>(functionRepr)},
    {Py_tp_call, reinterpret_cast<void *>(PyVectorcall_Call)},
    {Py_tp_getset, functionGetset},
    {Py_tp_members, functionMembers},
    {0, nullptr},
};

// The method descriptor flag lets the host call obj.f(x) as f(obj, x) without building a bound
// method. That holds only while functionGet binds an instance as the plain first argument.
PyType_Spec functionSpec = {"function", sizeof(Function), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                                Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                            functionSlots};

// --- unbound methods: a function read through its class, as 2.3 had them

struct Unbound {
    PyObject_HEAD
    PyObject *func;  // Function, owned
    PyObject *cls;   // the class it was read through, owned
    // Kept in each object, as the host looks for it at the offset given in unboundMembers.
    vectorcallfunc vectorcall;
    PyObject *weakreflist;
};

Unbound *asUnbound(PyObject *o) { return reinterpret_cast<Unbound *>(o); }

// 2.3's name for what a wrong first argument was: its class or type.
std::string argumentKind(PyObject *arg) { return std::string(Py_TYPE(arg)->tp_name) + " instance"; }

// Checks that the first positional argument is an instance of cls, then calls the function with
// the arguments unchanged. A self passed by keyword does not count: with no positional argument
// the message says "got nothing".
PyObject *unboundVectorcall(PyObject *callable, PyObject *const *args, size_t nargsf, PyObject *kwnames)
{
    Unbound *u = asUnbound(callable);
    Py_ssize_t n = PyVectorcall_NARGS(nargsf);
    // The class chain decides, as in 2.3; no __instancecheck__ hook.
    int ok = 0;
    if (n > 0) ok = PyType_Check(u->cls) ? PyObject_TypeCheck(args[0], reinterpret_cast<PyTypeObject *>(u->cls))
                                         : PyObject_IsInstance(args[0], u->cls);
    if (ok < 0) return nullptr;
    if (!ok) {
        // The temporary string from argumentKind lives until the whole call expression ends, so
        // its c_str() is valid while the message is formatted.
        PyErr_Format(PyExc_TypeError, "unbound method %s() must be called with %s instance as first argument (got %s instead)",
                     functionName(asFunction(u->func)), reinterpret_cast<PyTypeObject *>(u->cls)->tp_name,
                     n > 0 ? argumentKind(args[0]).c_str() : "nothing");
        return nullptr;
    }
    // functionVectorcall strips the flag bit that nargsf may carry, so the value is handed on as
    // it came.
    return functionVectorcall(u->func, args, nargsf, kwnames);
}

void unboundDealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (asUnbound(self)->weakreflist) PyObject_ClearWeakRefs(self);
    Py_CLEAR(asUnbound(self)->func);
    Py_CLEAR(asUnbound(self)->cls);
    type->tp_free(self);
    Py_DECREF(type);
}

// The type has no tp_clear, and its two references do not change after creation. A cycle through
// it is broken elsewhere, for instance at the function's dict.
int unboundTraverse(PyObject *self, visitproc visit, void *arg)
{
    Py_VISIT(asUnbound(self)->func);
    Py_VISIT(asUnbound(self)->cls);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

PyObject *unboundRepr(PyObject *self)
{
    Unbound *u = asUnbound(self);
    return PyUnicode_FromFormat("<unbound method %s.%U>", reinterpret_cast<PyTypeObject *>(u->cls)->tp_name,
                                asFunction(u->func)->name);
}

// Everything else a method has is its function's (2.3 delegated too).
PyObject *unboundGetattr(PyObject *self, PyObject *name)
{
    // 2.3 took only data descriptors from the method's type: __get__ is the function's.
    if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "__get__") == 0)
        return PyObject_GetAttr(asUnbound(self)->func, name);
    // The method's own attributes, such as im_func and im_class, win. Only an AttributeError leads
    // on to the function, so after C.f.tag misses here, a tag set on f is found; other errors pass
    // through.
    PyObject *v = PyObject_GenericGetAttr(self, name);
    if (v || !PyErr_ExceptionMatches(PyExc_AttributeError)) return v;
    PyErr_Clear();
    return PyObject_GetAttr(asUnbound(self)->func, name);
}

// Each read through a class makes a new object, so C.f == C.f needs this comparison of the parts.
// The same function read through a subclass is not equal, as cls differs.
PyObject *unboundCompare(PyObject *a, PyObject *b, int op)
{
    if ((op != Py_EQ && op != Py_NE) || Py_TYPE(a) != Py_TYPE(b)) Py_RETURN_NOTIMPLEMENTED;
    bool same = asUnbound(a)->func == asUnbound(b)->func && asUnbound(a)->cls == asUnbound(b)->cls;
    return PyBool_FromLong(op == Py_EQ ? same : !same);
}

// Equal methods share their function, so hashing the function alone keeps equal objects at equal
// hashes. Methods of one function read through different classes collide, and unboundCompare tells
// them apart.
Py_hash_t unboundHash(PyObject *self)
{
    Py_hash_t h = PyObject_Hash(asUnbound(self)->func);
    return h == -1 ? -1 : h ^ 0x5bd1e995;
}

// Stored on a class again, an unbound method binds as its function does,
// but only through its own class or a subclass of it: fetched through any
// other class it stays what it is, and the call checks its first argument.
PyObject *unboundGet(PyObject *self, PyObject *obj, PyObject *type)
{
    // Take f from class A. Stored on a subclass of A, it binds to instances there like the plain
    // function. Stored on an unrelated class X, X().f gives this same object, and a call must
    // still pass an A instance first.
    Unbound *u = asUnbound(self);
    if (type && type != Py_None) {
        int ok = PyType_Check(type) && PyType_Check(u->cls)
                     ? PyType_IsSubtype(reinterpret_cast<PyTypeObject *>(type), reinterpret_cast<PyTypeObject *>(u->cls))
                     : PyObject_IsSubclass(type, u->cls);
        if (ok < 0) return nullptr;
        if (!ok) return Py_NewRef(self);
    }
    if (obj && obj != Py_None) return PyMethod_New(u->func, obj);
    if (!type || type == Py_None) return Py_NewRef(self);
    // Wrapped anew so that im_class, and with it the check on the first argument, follows the
    // class it was read through now.
    return newUnbound(u->func, type);
}

PyObject *unboundSelf(PyObject *, void *) { Py_RETURN_NONE; }

// Needs its own getter: the host gives a type without a doc string a __doc__ of None, which the
// generic lookup would find before unboundGetattr could turn to the function.
PyObject *unboundDoc(PyObject *self, void *) { return PyObject_GetAttrString(asUnbound(self)->func, "__doc__"); }

PyGetSetDef unboundGetset[] = {
    {"im_self", unboundSelf, nullptr, nullptr, nullptr},
    {"__self__", unboundSelf, nullptr, nullptr, nullptr},
    {"__doc__", unboundDoc, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef unboundMembers[] = {
    {"im_func", T_OBJECT, offsetof(Unbound, func), READONLY, nullptr},
    {"__func__", T_OBJECT, offsetof(Unbound, func), READONLY, nullptr},
    {"im_class", T_OBJECT, offsetof(Unbound, cls), READONLY, nullptr},
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(Unbound, vectorcall), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(Unbound, weakreflist), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot unboundSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(unboundDealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(unboundTraverse)},
    {Py_tp_repr, reinterpret_cast<void *>(unboundRepr)},
    {Py_tp_getattro, reinterpret_cast<void *>(unboundGetattr)},
    {Py_tp_richcompare, reinterpret_cast<void *>(unboundCompare)},
    {Py_tp_hash, reinterpret_cast<void *>(unboundHash)},
    {Py_tp_call, reinterpret_cast<void *>(PyVectorcall_Call)},
    {Py_tp_descr_get, reinterpret_cast<void *>(unboundGet)},
    {Py_tp_getset, unboundGetset},
    {Py_tp_members, unboundMembers},
    {0, nullptr},
};

// Unlike functions, this type lacks the method descriptor flag: the host would then pass the
// instance as first argument without asking unboundGet, which may decide not to bind.
PyType_Spec unboundSpec = {"instancemethod", sizeof(Unbound), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                               Py_TPFLAGS_DISALLOW_INSTANTIATION,
                           unboundSlots};

// func must be a Function: unboundVectorcall and unboundRepr cast it without a check. Both callers
// here keep to that.
PyObject *newUnbound(PyObject *func, PyObject *cls)
{
    World *w = world();
    Unbound *u = PyObject_GC_New(Unbound, w->unboundType);
    if (!u) return nullptr;
    Py_INCREF(w->unboundType);
    u->func = Py_NewRef(func);
    u->cls = Py_NewRef(cls);
    u->vectorcall = unboundVectorcall;
    u->weakreflist = nullptr;
    PyObject_GC_Track(u);
    return reinterpret_cast<PyObject *>(u);
}

// --- generators

Generator *asGenerator(PyObject *o) { return reinterpret_cast<Generator *>(o); }

void generatorDealloc(PyObject *self)
{
    Generator *g = asGenerator(self);
    PyTypeObject *type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (g->weakreflist) PyObject_ClearWeakRefs(self);
    // Dropping an unfinished generator releases the frame's variables and saved stack without
    // running any more of its code, if nothing else holds the frame.
    Py_CLEAR(g->frame);
    type->tp_free(self);
    Py_DECREF(type);
}

// There is no tp_clear here either; a cycle through a suspended generator is broken by frameClear
// on its frame.
int generatorTraverse(PyObject *self, visitproc visit, void *arg)
{
    Py_VISIT(asGenerator(self)->frame);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

// Resumes the frame until the next yield. It returns the yielded value, null with an exception if
// the body raised, or plain null at the end, which the iterator protocol reads as exhausted.
PyObject *generatorIternext(PyObject *self)
{
    Generator *g = asGenerator(self);
    Frame *f = g->frame;
    if (!f || f->finished) return nullptr;
    // Happens when the body, directly or through something it calls, asks its own generator for
    // the next value.
    if (f->running) {
        PyErr_SetString(PyExc_ValueError, "generator already executing");
        return nullptr;
    }
    // The generator's caller is whoever resumes it now.
    Frame *caller = world()->frame;
    Py_XINCREF(caller);
    Py_XSETREF(f->back, caller);
    PyObject *result = evalFrame(f);
    // Otherwise a suspended generator would keep its last caller's frame, and that frame's
    // variables, alive.
    Py_CLEAR(f->back);
    if (f->finished) {
        // A return ends the iteration without an error; an exception passes.
        Py_CLEAR(result);
        // Frees the variables at once, not when the generator dies. Later calls see the null frame
        // and report the end again.
        Py_CLEAR(g->frame);
    }
    return result;
}

PyObject *generatorNext(PyObject *self, PyObject *)
{
    PyObject *r = generatorIternext(self);
    // A method call may not return null without an exception, so the silent end from
    // generatorIternext becomes StopIteration here.
    if (!r && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
    return r;
}

PyObject *getFrame(PyObject *self, void *)
{
    // None once the generator has finished, as its frame is gone by then.
    PyObject *f = reinterpret_cast<PyObject *>(asGenerator(self)->frame);
    return Py_NewRef(f ? f : Py_None);
}

PyObject *getRunning(PyObject *self, void *)
{
    Frame *f = asGenerator(self)->frame;
    return PyBool_FromLong(f && f->running);
}

// Only next needs an entry; the host derives __next__ from the tp_iternext slot.
PyMethodDef generatorMethods[] = {
    {"next", generatorNext, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef generatorGetset[] = {
    {"gi_frame", getFrame, nullptr, nullptr, nullptr},
    {"gi_running", getRunning, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef generatorMembers[] = {
    {"__weaklistoffset__", T_PYSSIZET, offsetof(Generator, weakreflist), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot generatorSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(generatorDealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(generatorTraverse)},
    {Py_tp_iter, reinterpret_cast<void *>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void *>(generatorIternext)},
    {Py_tp_methods, generatorMethods},
    {Py_tp_getset, generatorGetset},
    {Py_tp_members, generatorMembers},
    {0, nullptr},
};

PyType_Spec generatorSpec = {"generator", sizeof(Generator), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                             generatorSlots};

PyObject *newGenerator(Frame *f)
{
    World *w = world();
    Generator *g = PyObject_GC_New(Generator, w->generatorType);
    if (!g) {
        Py_DECREF(f);
        return nullptr;
    }
    Py_INCREF(w->generatorType);
    g->frame = f; // takes over the reference
    Py_CLEAR(f->back); // set again on each resume
    g->weakreflist = nullptr;
    PyObject_GC_Track(g);
    return reinterpret_cast<PyObject *>(g);
}

// --- built-in functions: the body a host builtin_function_or_method calls

struct BuiltinBody {
    // The host function keeps a pointer to its PyMethodDef, not a copy. So def lives in this
    // object, which the function owns as its self, and lasts as long as the function does.
    PyObject_HEAD
    PyObject *func; // the callable run, owned
    PyObject *name; // str, owned: def.ml_name points into it
    PyObject *doc;  // str or null, owned: def.ml_doc points into it
    PyMethodDef def;
};

// self is the BuiltinBody, not an instance. nargs is a plain count here, so it can be passed on as
// the vectorcall argument count with no flag set.
PyObject *builtinCall(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    return PyObject_Vectorcall(reinterpret_cast<BuiltinBody *>(self)->func, args, nargs, kwnames);
}

void builtinBodyDealloc(PyObject *self)
{
    auto *b = reinterpret_cast<BuiltinBody *>(self);
    PyTypeObject *type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    Py_CLEAR(b->func);
    Py_CLEAR(b->name);
    Py_CLEAR(b->doc);
    type->tp_free(self);
    Py_DECREF(type);
}

int builtinBodyTraverse(PyObject *self, visitproc visit, void *arg)
{
    Py_VISIT(reinterpret_cast<BuiltinBody *>(self)->func);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

int builtinBodyClear(PyObject *self)
{
    // name and doc stay: the function object may still read def
    Py_CLEAR(reinterpret_cast<BuiltinBody *>(self)->func);
    return 0;
}

PyType_Slot builtinBodySlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(builtinBodyDealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(builtinBodyTraverse)},
    {Py_tp_clear, reinterpret_cast<void *>(builtinBodyClear)},
    {0, nullptr},
};

PyType_Spec builtinBodySpec = {"builtin_body", sizeof(BuiltinBody), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                               builtinBodySlots};

} // namespace

PyTypeObject *makeBuiltinBodyType() { return reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&builtinBodySpec)); }

// Wraps a callable as a host builtin function. Such a function has no __get__, so stored on a
// class it is not bound to the instances. func must have __name__ and __doc__.
PyObject *newBuiltin(PyObject *func, PyObject *module)
{
    World *w = world();
    if (!w) return noWorld();
    PyRef name(PyObject_GetAttrString(func, "__name__"));
    if (!name) return nullptr;
    PyRef doc(PyObject_GetAttrString(func, "__doc__"));
    if (!doc) return nullptr;
    if (!PyUnicode_Check(name.get())) {
        PyErr_SetString(PyExc_TypeError, "builtin: __name__ must be a string");
        return nullptr;
    }
    // Both texts point into memory owned by their str objects, so the body must take over those
    // references below.
    const char *nameText = PyUnicode_AsUTF8(name.get());
    const char *docText = PyUnicode_Check(doc.get()) ? PyUnicode_AsUTF8(doc.get()) : nullptr;
    // A null docText alone is no error, as the doc may be None; PyErr_Occurred tells that apart
    // from a failed conversion.
    if (!nameText || PyErr_Occurred()) return nullptr;
    auto *b = PyObject_GC_New(BuiltinBody, w->builtinBodyType);
    if (!b) return nullptr;
    Py_INCREF(w->builtinBodyType);
    b->func = Py_NewRef(func);
    b->name = name.release();
    b->doc = docText ? doc.release() : nullptr;
    // The flags tell the host the real signature behind the cast; the parameters of builtinCall
    // and these flags must change together.
    b->def = {nameText, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(builtinCall)),
              METH_FASTCALL | METH_KEYWORDS, docText};
    PyObject_GC_Track(b);
    PyObject *result = PyCFunction_NewEx(&b->def, reinterpret_cast<PyObject *>(b), module);
    // The function holds its own reference to the body. If creating it failed, this was the last
    // one and frees the body.
    Py_DECREF(b);
    return result;
}

// code must be a Code, and closure a tuple or null; neither is checked here. A code with nfree 2
// and a closure of one cell fails with "requires closure of length 2, not 1".
PyObject *newFunctionWith(PyObject *code, PyObject *globals, PyObject *name, PyObject *closure)
{
    auto *co = reinterpret_cast<Code *>(code);
    Py_ssize_t given = closure ? PyTuple_GET_SIZE(closure) : 0;
    if (given != co->nfree) {
        PyErr_Format(PyExc_ValueError, "%U requires closure of length %d, not %zd", co->name, co->nfree, given);
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < given; ++i) {
        PyObject *cell = PyTuple_GET_ITEM(closure, i);
        if (!PyCell_Check(cell)) {
            PyErr_Format(PyExc_TypeError, "arg 5 (closure) expected cell, found %s", Py_TYPE(cell)->tp_name);
            return nullptr;
        }
    }
    PyObject *fn = newFunction(code, globals);
    if (!fn) return nullptr;
    if (name) Py_SETREF(asFunction(fn)->name, Py_NewRef(name));
    // An empty closure tuple is not stored: func_closure then reads None.
    if (given) asFunction(fn)->closure = Py_NewRef(closure);
    return fn;
}

PyTypeObject *makeFunctionType() { return reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&functionSpec)); }
PyTypeObject *makeUnboundType() { return reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&unboundSpec)); }
PyTypeObject *makeGeneratorType() { return reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&generatorSpec)); }

// Makes a function without defaults or closure; newFunctionWith adds a closure, and func_defaults
// can be set later. code must be a Code and globals a dict.
PyObject *newFunction(PyObject *code, PyObject *globals)
{
    World *w = world();
    Function *fn = PyObject_GC_New(Function, w->functionType);
    if (!fn) return nullptr;
    Py_INCREF(w->functionType);
    Code *co = reinterpret_cast<Code *>(code);
    fn->code = Py_NewRef(code);
    fn->globals = Py_NewRef(globals);
    fn->defaults = nullptr;
    fn->closure = nullptr;
    // The first constant of the code is its doc string if it is a str; otherwise, or with no
    // constants at all, the doc is None.
    PyObject *doc = PyTuple_GET_SIZE(co->consts) ? PyTuple_GET_ITEM(co->consts, 0) : Py_None;
    fn->doc = Py_NewRef(PyUnicode_Check(doc) ? doc : Py_None);
    fn->name = Py_NewRef(co->name);
    fn->dict = nullptr;
    // __module__ is read once, at creation: changing __name__ in the globals later does not alter
    // it.
    PyObject *module = PyDict_GetItemString(globals, "__name__"); // borrowed
    fn->module = Py_NewRef(module ? module : Py_None);
    fn->weakreflist = nullptr;
    fn->vectorcall = functionVectorcall;
    // Tracked only when each field is set, since from here on a collection may traverse the
    // object.
    PyObject_GC_Track(fn);
    return reinterpret_cast<PyObject *>(fn);
}

// Lets other files call a function without going through the object's vectorcall pointer. func
// must be a Function, as it is cast without a check.
PyObject *callFunction(PyObject *func, PyObject *const *args, size_t nargsf, PyObject *kwnames)
{
    return functionVectorcall(func, args, nargsf, kwnames);
}

} // namespace vantrel::legacy
