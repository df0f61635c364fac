// The 2.3 eval loop: one case per opcode, in the opcode table's order. The
// verifier has checked every argument, jump and stack depth of the code, so
// the cases index tables and the stack without checks of their own; only
// the opcodes that pop a variable number of items check at run time.
#include "eval.h"

#include "function.h"
#include "opcodes.h"
#include "ops.h"
#include "world.h"

#include <cstdint>

namespace vantrel::legacy {

namespace {

enum Why { WHY_NOT = 0, WHY_EXCEPTION = 1, WHY_RERAISE = 2, WHY_RETURN = 3, WHY_BREAK = 4, WHY_CONTINUE = 5, WHY_YIELD = 6 };

PyObject *systemError(const char *message)
{
    PyErr_SetString(PyExc_SystemError, message);
    return nullptr;
}

PyObject *nameError(PyObject *type, const char *format, PyObject *name)
{
    PyErr_Format(type, format, name);
    return nullptr;
}

// The exception just raised by host code or by us, as the legacy world sees
// it: a normalized instance of a legacy class (host exceptions translated).
PyObject *fetchException()
{
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (!type) {
        PyErr_SetString(PyExc_SystemError, "error return without exception set");
        PyErr_Fetch(&type, &value, &tb);
    }
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb && value) PyException_SetTraceback(value, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    if (!value) return nullptr;
    World *w = world();
    if (PyObject_TypeCheck(value, reinterpret_cast<PyTypeObject *>(w->exceptionBase)) ||
        Py_TYPE(value) == reinterpret_cast<PyTypeObject *>(w->legacyRaise))
        return value;
    PyObject *translated = PyObject_CallOneArg(w->translateExc, value);
    if (translated) {
        Py_DECREF(value);
        return translated;
    }
    // The translation itself failed: go on with the original.
    PyErr_Clear();
    return value;
}

void raiseException(PyObject *exc)
{
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(exc))), exc, PyException_GetTraceback(exc));
}

PyObject *tracebackOf(PyObject *exc)
{
    PyObject *tb = PyObject_GetAttrString(exc, kTracebackAttr);
    if (!tb) {
        PyErr_Clear();
        return Py_NewRef(Py_None);
    }
    return tb;
}

// The (type, value) pair an except clause sees.
bool excView(PyObject *exc, PyObject *&type, PyObject *&value)
{
    World *w = world();
    if (Py_TYPE(exc) != reinterpret_cast<PyTypeObject *>(w->legacyRaise)) {
        type = Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(exc)));
        value = Py_NewRef(exc);
        return true;
    }
    PyObject *pair = PyObject_CallOneArg(w->excView, exc);
    if (!pair) return false;
    if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2) {
        Py_DECREF(pair);
        systemError("exc_view must return a pair");
        return false;
    }
    type = Py_NewRef(PyTuple_GET_ITEM(pair, 0));
    value = Py_NewRef(PyTuple_GET_ITEM(pair, 1));
    Py_DECREF(pair);
    return true;
}

// An exception from a (type, value, traceback) triple as handlers hold it.
PyObject *exceptionFromTriple(PyObject *type, PyObject *value, PyObject *tb)
{
    World *w = world();
    PyObject *exc;
    if (PyExceptionInstance_Check(value) && (type == reinterpret_cast<PyObject *>(Py_TYPE(value)) || PyType_Check(type)))
        exc = Py_NewRef(value);
    else
        exc = PyObject_CallFunctionObjArgs(w->raise23, type, value, nullptr);
    if (!exc) return nullptr;
    if (tb && tb != Py_None && PyObject_SetAttrString(exc, kTracebackAttr, tb) < 0) PyErr_Clear();
    return exc;
}

void setHandled(Frame *f, PyObject *type, PyObject *value, PyObject *tb)
{
    World *w = world();
    if (!f->savedExc) {
        f->savedType = w->excType;
        f->savedValue = w->excValue;
        f->savedTraceback = w->excTraceback;
        f->savedExc = true;
    } else {
        Py_XDECREF(w->excType);
        Py_XDECREF(w->excValue);
        Py_XDECREF(w->excTraceback);
    }
    w->excType = Py_NewRef(type);
    w->excValue = Py_NewRef(value);
    w->excTraceback = Py_NewRef(tb);
}

void restoreHandled(Frame *f)
{
    if (!f->savedExc) return;
    World *w = world();
    Py_XSETREF(w->excType, f->savedType);
    Py_XSETREF(w->excValue, f->savedValue);
    Py_XSETREF(w->excTraceback, f->savedTraceback);
    f->savedType = f->savedValue = f->savedTraceback = nullptr;
    f->savedExc = false;
}

PyObject *lookupName(PyObject *dict, PyObject *name)
{
    if (PyDict_CheckExact(dict)) return Py_XNewRef(PyDict_GetItemWithError(dict, name));
    PyObject *v = PyObject_GetItem(dict, name);
    if (!v && PyErr_ExceptionMatches(PyExc_KeyError)) PyErr_Clear();
    return v;
}

PyObject *loadName(Frame *f, PyObject *name)
{
    if (!f->locals) return nameError(PyExc_SystemError, "no locals when loading %R", name);
    PyObject *v = lookupName(f->locals, name);
    if (v || PyErr_Occurred()) return v;
    v = Py_XNewRef(PyDict_GetItemWithError(f->globals, name));
    if (v || PyErr_Occurred()) return v;
    v = Py_XNewRef(PyDict_GetItemWithError(f->builtins, name));
    if (v || PyErr_Occurred()) return v;
    return nameError(PyExc_NameError, "name '%U' is not defined", name);
}

PyObject *loadGlobal(Frame *f, PyObject *name)
{
    PyObject *v = PyDict_GetItemWithError(f->globals, name);
    if (!v && !PyErr_Occurred()) v = PyDict_GetItemWithError(f->builtins, name);
    if (v) return Py_NewRef(v);
    if (PyErr_Occurred()) return nullptr;
    return nameError(PyExc_NameError, "global name '%U' is not defined", name);
}

int deleteFrom(PyObject *dict, PyObject *name, const char *format)
{
    if (PyObject_DelItem(dict, name) == 0) return 0;
    if (PyErr_ExceptionMatches(PyExc_KeyError)) {
        PyErr_Clear();
        nameError(PyExc_NameError, format, name);
    }
    return -1;
}

// CALL_FUNCTION: `args` holds na positional values then nk (name, value)
// pairs; args[-1] is the callable's slot, which vectorcall may borrow.
PyObject *callWithPairs(PyObject *func, PyObject **args, int na, int nk)
{
    if (nk == 0) return PyObject_Vectorcall(func, args, size_t(na) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
    PyObject *kwnames = PyTuple_New(nk);
    if (!kwnames) return nullptr;
    PyObject *small[32];
    PyObject **buffer = na + nk + 1 <= 32 ? small : static_cast<PyObject **>(PyMem_Malloc(sizeof(PyObject *) * (na + nk + 1)));
    if (!buffer) {
        Py_DECREF(kwnames);
        return PyErr_NoMemory();
    }
    buffer[0] = nullptr;
    for (int i = 0; i < na; ++i) buffer[1 + i] = args[i];
    PyObject *result = nullptr;
    bool ok = true;
    for (int k = 0; k < nk; ++k) {
        PyObject *key = args[na + 2 * k];
        if (!PyUnicode_Check(key)) {
            PyErr_SetString(PyExc_TypeError, "keywords must be strings");
            ok = false;
            break;
        }
        PyTuple_SET_ITEM(kwnames, k, Py_NewRef(key));
        buffer[1 + na + k] = args[na + 2 * k + 1];
    }
    if (ok) result = PyObject_Vectorcall(func, buffer + 1, size_t(na) | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames);
    if (buffer != small) PyMem_Free(buffer);
    Py_DECREF(kwnames);
    return result;
}

const char *calleeName(PyObject *func)
{
    if (PyType_Check(func)) return " constructor";
    return "()";
}

// CALL_FUNCTION_VAR/KW/VAR_KW: the general form with *args and **kwargs.
PyObject *callExtended(PyObject *func, PyObject **args, int na, int nk, PyObject *star, PyObject *starstar)
{
    PyRef kwargs;
    if (starstar) {
        if (!PyDict_Check(starstar)) {
            PyErr_Format(PyExc_TypeError, "%.200s%s argument after ** must be a dictionary",
                         PyEval_GetFuncName(func), calleeName(func));
            return nullptr;
        }
        kwargs = PyRef(PyDict_Copy(starstar));
    } else if (nk) {
        kwargs = PyRef(PyDict_New());
    }
    if ((starstar || nk) && !kwargs) return nullptr;
    for (int k = 0; k < nk; ++k) {
        PyObject *key = args[na + 2 * k];
        int present = PyDict_Contains(kwargs.get(), key);
        if (present < 0) return nullptr;
        if (present) {
            PyErr_Format(PyExc_TypeError, "%.200s%s got multiple values for keyword argument '%S'",
                         PyEval_GetFuncName(func), calleeName(func), key);
            return nullptr;
        }
        if (PyDict_SetItem(kwargs.get(), key, args[na + 2 * k + 1]) < 0) return nullptr;
    }
    PyRef rest;
    if (star) {
        rest = PyRef(PySequence_Tuple(star));
        if (!rest) {
            if (PyErr_ExceptionMatches(PyExc_TypeError)) {
                PyErr_Clear();
                PyErr_Format(PyExc_TypeError, "%.200s%s argument after * must be a sequence",
                             PyEval_GetFuncName(func), calleeName(func));
            }
            return nullptr;
        }
    }
    Py_ssize_t nrest = rest ? PyTuple_GET_SIZE(rest.get()) : 0;
    PyRef all(PyTuple_New(na + nrest));
    if (!all) return nullptr;
    for (int i = 0; i < na; ++i) PyTuple_SET_ITEM(all.get(), i, Py_NewRef(args[i]));
    for (Py_ssize_t i = 0; i < nrest; ++i) PyTuple_SET_ITEM(all.get(), na + i, Py_NewRef(PyTuple_GET_ITEM(rest.get(), i)));
    return PyObject_Call(func, all.get(), kwargs.get());
}

// UNPACK_SEQUENCE: writes n items at `out` with the first item last (it
// ends on top of the stack).
bool unpack(PyObject *v, int n, PyObject **out)
{
    if ((PyTuple_CheckExact(v) || PyList_CheckExact(v))) {
        bool tuple = PyTuple_CheckExact(v);
        if (Py_SIZE(v) != n) {
            PyErr_SetString(PyExc_ValueError, tuple ? "unpack tuple of wrong size" : "unpack list of wrong size");
            return false;
        }
        PyObject **items = tuple ? &PyTuple_GET_ITEM(v, 0) : PySequence_Fast_ITEMS(v);
        for (int i = 0; i < n; ++i) out[n - 1 - i] = Py_NewRef(items[i]);
        return true;
    }
    PyRef it(PyObject_GetIter(v));
    if (!it) {
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            PyErr_SetString(PyExc_TypeError, "unpack non-sequence");
        }
        return false;
    }
    int i = 0;
    for (; i < n; ++i) {
        PyObject *item = PyIter_Next(it.get());
        if (!item) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "need more than %d value%s to unpack", i, i == 1 ? "" : "s");
            break;
        }
        out[n - 1 - i] = item;
    }
    if (i == n) {
        PyObject *extra = PyIter_Next(it.get());
        if (!extra && !PyErr_Occurred()) return true;
        Py_XDECREF(extra);
        if (extra) PyErr_SetString(PyExc_ValueError, "too many values to unpack");
    }
    for (int k = 0; k < i; ++k) Py_CLEAR(out[n - 1 - k]);
    return false;
}

bool importStar(Frame *f, PyObject *module)
{
    if (!fastToLocals(f)) return false;
    if (!f->locals) {
        systemError("no locals found during 'import *'");
        return false;
    }
    PyRef names(PyObject_GetAttrString(module, "__all__"));
    bool all = bool(names);
    if (!names) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
        PyErr_Clear();
        PyRef dict(PyObject_GetAttrString(module, "__dict__"));
        if (!dict) {
            PyErr_Clear();
            PyErr_SetString(PyExc_ImportError, "from-import-* object has no __dict__ and no __all__");
            return false;
        }
        names = PyRef(PyMapping_Keys(dict.get()));
        if (!names) return false;
    }
    PyRef it(PyObject_GetIter(names.get()));
    if (!it) return false;
    while (PyObject *name = PyIter_Next(it.get())) {
        PyRef n(name);
        if (!all && PyUnicode_Check(name) && PyUnicode_READ_CHAR(name, 0) == '_') continue;
        PyRef value(PyObject_GetAttr(module, name));
        if (!value || PyObject_SetItem(f->locals, name, value.get()) < 0) return false;
    }
    if (PyErr_Occurred()) return false;
    localsToFast(f);
    return true;
}

bool execStatement(Frame *f, PyObject *prog, PyObject *globals, PyObject *locals)
{
    World *w = world();
    PyRef p = PyRef::borrow(prog), g = PyRef::borrow(globals), l = PyRef::borrow(locals);
    if (PyTuple_Check(prog) && globals == Py_None && locals == Py_None) {
        Py_ssize_t n = PyTuple_GET_SIZE(prog);
        if (n == 2 || n == 3) {
            p = PyRef::borrow(PyTuple_GET_ITEM(prog, 0));
            g = PyRef::borrow(PyTuple_GET_ITEM(prog, 1));
            if (n == 3) l = PyRef::borrow(PyTuple_GET_ITEM(prog, 2));
        }
    }
    bool plain = false;
    if (g.get() == Py_None) {
        g = PyRef::borrow(f->globals);
        if (l.get() == Py_None) {
            PyObject *locs = fastToLocals(f);
            if (!locs) return false;
            l = PyRef::borrow(locs);
            plain = true;
        }
    } else if (l.get() == Py_None) {
        l = g;
    }
    if (!PyDict_Check(g.get())) {
        PyErr_SetString(PyExc_TypeError, "exec: arg 2 must be a dictionary or None");
        return false;
    }
    if (!PyMapping_Check(l.get())) {
        PyErr_SetString(PyExc_TypeError, "exec: arg 3 must be a dictionary or None");
        return false;
    }
    if (PyDict_GetItemString(g.get(), "__builtins__") == nullptr &&
        PyDict_SetItemString(g.get(), "__builtins__", f->builtins) < 0)
        return false;
    PyRef r(PyObject_CallFunctionObjArgs(w->exec23, p.get(), g.get(), l.get(), nullptr));
    if (plain) localsToFast(f);
    return bool(r);
}

bool printItem(PyObject *stream, PyObject *value)
{
    PyRef r(PyObject_CallFunctionObjArgs(world()->printItem, stream, value, nullptr));
    return bool(r);
}

bool tooDeep(World *w)
{
    char here;
    return w->depth >= w->recursionLimit || reinterpret_cast<uintptr_t>(&here) < w->stackLimit;
}

} // namespace

PyObject *evalFrame(Frame *f)
{
    World *w = world();
    if (tooDeep(w)) {
        PyErr_SetString(PyExc_RuntimeError, "maximum recursion depth exceeded");
        f->finished = true;
        return nullptr;
    }
    ++w->depth;
    Frame *caller = w->frame;
    w->frame = f;
    f->running = true;

    Code *co = f->code;
    const uint8_t *code = co->bytes();
    PyObject *const *consts = &PyTuple_GET_ITEM(co->consts, 0);
    PyObject *const *names = &PyTuple_GET_ITEM(co->names, 0);
    PyObject **fast = f->slots;
    PyObject **cells = f->slots + co->nlocals;
    PyObject **base = f->stackBase();
    PyObject **sp = f->stackTop ? f->stackTop : base;
    f->stackTop = nullptr;
    int pc = f->lasti + 1;
    int why = WHY_NOT;
    PyObject *retval = nullptr;
    PyObject *exc = nullptr; // the exception being unwound, owned

#define PUSH(v) (*sp++ = (v))
#define POP() (*--sp)
#define TOP() (sp[-1])
#define SECOND() (sp[-2])
#define THIRD() (sp[-3])
#define FOURTH() (sp[-4])
#define SET_TOP(v) (sp[-1] = (v))
#define CHECK(x)                                                                                                       \
    do {                                                                                                               \
        if (!(x)) goto error;                                                                                          \
    } while (0)

    for (;;) {
        f->lasti = pc;
        int opcode = code[pc];
        int oparg = 0;
        if (opcode >= op::HAVE_ARGUMENT) {
            oparg = code[pc + 1] | (code[pc + 2] << 8);
            pc += 3;
        } else {
            pc += 1;
        }
    dispatch:
        switch (opcode) {
        case op::POP_TOP:
            Py_DECREF(POP());
            continue;
        case op::ROT_TWO: {
            PyObject *v = TOP();
            SET_TOP(SECOND());
            SECOND() = v;
            continue;
        }
        case op::ROT_THREE: {
            PyObject *v = TOP();
            SET_TOP(SECOND());
            SECOND() = THIRD();
            THIRD() = v;
            continue;
        }
        case op::DUP_TOP: {
            PyObject *v = TOP();
            PUSH(Py_NewRef(v));
            continue;
        }
        case op::ROT_FOUR: {
            PyObject *v = TOP();
            SET_TOP(SECOND());
            SECOND() = THIRD();
            THIRD() = FOURTH();
            FOURTH() = v;
            continue;
        }
        case op::UNARY_POSITIVE:
        case op::UNARY_NEGATIVE:
        case op::UNARY_CONVERT:
        case op::UNARY_INVERT: {
            PyObject *v = TOP();
            PyObject *r = unaryOp(opcode, v);
            CHECK(r);
            Py_DECREF(v);
            SET_TOP(r);
            continue;
        }
        case op::UNARY_NOT: {
            int t = isTrue(TOP());
            CHECK(t >= 0);
            Py_DECREF(TOP());
            SET_TOP(Py_NewRef(t ? Py_False : Py_True));
            continue;
        }
        case op::BINARY_ADD:
        case op::INPLACE_ADD: {
            PyObject *b = TOP(), *a = SECOND();
            PyObject *r;
            if (PyLong_CheckExact(a) && PyLong_CheckExact(b)) r = PyNumber_Add(a, b);
            else r = binaryOp(opcode, a, b);
            CHECK(r);
            Py_DECREF(b);
            Py_DECREF(a);
            --sp;
            SET_TOP(r);
            continue;
        }
        case op::BINARY_SUBTRACT:
        case op::INPLACE_SUBTRACT: {
            PyObject *b = TOP(), *a = SECOND();
            PyObject *r;
            if (PyLong_CheckExact(a) && PyLong_CheckExact(b)) r = PyNumber_Subtract(a, b);
            else r = binaryOp(opcode, a, b);
            CHECK(r);
            Py_DECREF(b);
            Py_DECREF(a);
            --sp;
            SET_TOP(r);
            continue;
        }
        case op::BINARY_POWER:
        case op::BINARY_MULTIPLY:
        case op::BINARY_DIVIDE:
        case op::BINARY_MODULO:
        case op::BINARY_FLOOR_DIVIDE:
        case op::BINARY_TRUE_DIVIDE:
        case op::INPLACE_FLOOR_DIVIDE:
        case op::INPLACE_TRUE_DIVIDE:
        case op::INPLACE_MULTIPLY:
        case op::INPLACE_DIVIDE:
        case op::INPLACE_MODULO:
        case op::BINARY_LSHIFT:
        case op::BINARY_RSHIFT:
        case op::BINARY_AND:
        case op::BINARY_XOR:
        case op::BINARY_OR:
        case op::INPLACE_POWER:
        case op::INPLACE_LSHIFT:
        case op::INPLACE_RSHIFT:
        case op::INPLACE_AND:
        case op::INPLACE_XOR:
        case op::INPLACE_OR: {
            PyObject *b = TOP(), *a = SECOND();
            PyObject *r = binaryOp(opcode, a, b);
            CHECK(r);
            Py_DECREF(b);
            Py_DECREF(a);
            --sp;
            SET_TOP(r);
            continue;
        }
        case op::BINARY_SUBSCR: {
            PyObject *k = TOP(), *a = SECOND();
            PyObject *r;
            if (PyList_CheckExact(a) && PyLong_CheckExact(k)) {
                Py_ssize_t i = PyLong_AsSsize_t(k);
                if (i < 0 && !PyErr_Occurred()) i += PyList_GET_SIZE(a);
                if (i >= 0 && i < PyList_GET_SIZE(a)) r = Py_NewRef(PyList_GET_ITEM(a, i));
                else r = PyObject_GetItem(a, k);
            } else {
                r = PyObject_GetItem(a, k);
                if (r) r = keepUnicode(a, r);
            }
            CHECK(r);
            Py_DECREF(k);
            Py_DECREF(a);
            --sp;
            SET_TOP(r);
            continue;
        }
        case op::SLICE:
        case op::SLICE + 1:
        case op::SLICE + 2:
        case op::SLICE + 3: {
            int n = opcode - op::SLICE;
            PyObject *hi = (n & 2) ? POP() : nullptr;
            PyObject *lo = (n & 1) ? POP() : nullptr;
            PyObject *r = getSlice(TOP(), lo, hi);
            Py_XDECREF(lo);
            Py_XDECREF(hi);
            CHECK(r);
            Py_DECREF(TOP());
            SET_TOP(r);
            continue;
        }
        case op::STORE_SLICE:
        case op::STORE_SLICE + 1:
        case op::STORE_SLICE + 2:
        case op::STORE_SLICE + 3: {
            int n = opcode - op::STORE_SLICE;
            PyObject *hi = (n & 2) ? POP() : nullptr;
            PyObject *lo = (n & 1) ? POP() : nullptr;
            PyObject *a = POP();
            PyObject *v = POP();
            int r = setSlice(a, lo, hi, v);
            Py_XDECREF(lo);
            Py_XDECREF(hi);
            Py_DECREF(a);
            Py_DECREF(v);
            CHECK(r == 0);
            continue;
        }
        case op::DELETE_SLICE:
        case op::DELETE_SLICE + 1:
        case op::DELETE_SLICE + 2:
        case op::DELETE_SLICE + 3: {
            int n = opcode - op::DELETE_SLICE;
            PyObject *hi = (n & 2) ? POP() : nullptr;
            PyObject *lo = (n & 1) ? POP() : nullptr;
            PyObject *a = POP();
            int r = setSlice(a, lo, hi, nullptr);
            Py_XDECREF(lo);
            Py_XDECREF(hi);
            Py_DECREF(a);
            CHECK(r == 0);
            continue;
        }
        case op::STORE_SUBSCR: {
            PyObject *k = TOP(), *a = SECOND(), *v = THIRD();
            sp -= 3;
            int r = PyObject_SetItem(a, k, v);
            Py_DECREF(k);
            Py_DECREF(a);
            Py_DECREF(v);
            CHECK(r == 0);
            continue;
        }
        case op::DELETE_SUBSCR: {
            PyObject *k = TOP(), *a = SECOND();
            sp -= 2;
            int r = PyObject_DelItem(a, k);
            Py_DECREF(k);
            Py_DECREF(a);
            CHECK(r == 0);
            continue;
        }
        case op::GET_ITER: {
            PyObject *it = PyObject_GetIter(TOP());
            CHECK(it);
            Py_DECREF(TOP());
            SET_TOP(it);
            continue;
        }
        case op::PRINT_EXPR: {
            PyObject *v = POP();
            PyRef hook(PyObject_GetAttrString(w->sys, "displayhook"));
            PyRef r(hook ? PyObject_CallOneArg(hook.get(), v) : nullptr);
            Py_DECREF(v);
            CHECK(r);
            continue;
        }
        case op::PRINT_ITEM: {
            PyObject *v = POP();
            bool ok = printItem(Py_None, v);
            Py_DECREF(v);
            CHECK(ok);
            continue;
        }
        case op::PRINT_ITEM_TO: {
            PyObject *stream = POP();
            PyObject *v = POP();
            bool ok = printItem(stream, v);
            Py_DECREF(v);
            Py_DECREF(stream);
            CHECK(ok);
            continue;
        }
        case op::PRINT_NEWLINE:
        case op::PRINT_NEWLINE_TO: {
            PyObject *stream = opcode == op::PRINT_NEWLINE_TO ? POP() : Py_NewRef(Py_None);
            PyRef r(PyObject_CallOneArg(w->printNewline, stream));
            Py_DECREF(stream);
            CHECK(r);
            continue;
        }
        case op::BREAK_LOOP:
            why = WHY_BREAK;
            goto unwind;
        case op::LOAD_LOCALS:
            if (!f->locals) {
                systemError("no locals");
                goto error;
            }
            PUSH(Py_NewRef(f->locals));
            continue;
        case op::RETURN_VALUE:
            retval = POP();
            why = WHY_RETURN;
            goto unwind;
        case op::IMPORT_STAR: {
            PyObject *m = POP();
            bool ok = importStar(f, m);
            Py_DECREF(m);
            CHECK(ok);
            continue;
        }
        case op::EXEC_STMT: {
            PyObject *l = POP(), *g = POP(), *p = POP();
            bool ok = execStatement(f, p, g, l);
            Py_DECREF(l);
            Py_DECREF(g);
            Py_DECREF(p);
            CHECK(ok);
            continue;
        }
        case op::YIELD_VALUE:
            retval = POP();
            why = WHY_YIELD;
            f->stackTop = sp;
            goto leave;
        case op::POP_BLOCK: {
            Block *b = &f->blocks[--f->iblock];
            while (sp > base + b->level) Py_DECREF(POP());
            continue;
        }
        case op::END_FINALLY: {
            PyObject *v = POP();
            if (PyLong_CheckExact(v)) {
                long saved = PyLong_AsLong(v);
                Py_DECREF(v);
                if (saved < WHY_RETURN || saved > WHY_CONTINUE) {
                    systemError("'finally' pops bad exception");
                    goto error;
                }
                why = int(saved);
                if (why == WHY_RETURN || why == WHY_CONTINUE) {
                    if (sp <= base) {
                        systemError("'finally' pops bad exception");
                        goto error;
                    }
                    retval = POP();
                }
                goto unwind;
            }
            if (v == Py_None) {
                Py_DECREF(v);
            } else if (PyType_Check(v) || PyUnicode_Check(v)) {
                if (sp - base < 2) {
                    Py_DECREF(v);
                    systemError("'finally' pops bad exception");
                    goto error;
                }
                PyObject *value = POP(), *tb = POP();
                exc = exceptionFromTriple(v, value, tb);
                Py_DECREF(v);
                Py_DECREF(value);
                Py_DECREF(tb);
                if (!exc) goto error;
                why = WHY_RERAISE;
                goto unwind;
            } else {
                Py_DECREF(v);
                systemError("'finally' pops bad exception");
                goto error;
            }
            if (sp - base > co->depthAt[pc]) {
                systemError("'finally' left a bad stack");
                goto error;
            }
            continue;
        }
        case op::BUILD_CLASS: {
            PyObject *dict = POP(), *bases = POP(), *name = TOP();
            PyObject *cls = PyObject_CallFunctionObjArgs(w->buildClass, name, bases, dict, f->globals, nullptr);
            Py_DECREF(dict);
            Py_DECREF(bases);
            CHECK(cls);
            Py_DECREF(name);
            SET_TOP(cls);
            continue;
        }
        case op::STORE_NAME: {
            PyObject *v = POP();
            int r;
            if (!f->locals) {
                nameError(PyExc_SystemError, "no locals found when storing %R", names[oparg]);
                r = -1;
            } else if (PyDict_CheckExact(f->locals)) {
                r = PyDict_SetItem(f->locals, names[oparg], v);
            } else {
                r = PyObject_SetItem(f->locals, names[oparg], v);
            }
            Py_DECREF(v);
            CHECK(r == 0);
            continue;
        }
        case op::DELETE_NAME:
            if (!f->locals) {
                nameError(PyExc_SystemError, "no locals when deleting %R", names[oparg]);
                goto error;
            }
            CHECK(deleteFrom(f->locals, names[oparg], "name '%U' is not defined") == 0);
            continue;
        case op::UNPACK_SEQUENCE: {
            PyObject *v = POP();
            bool ok = unpack(v, oparg, sp);
            Py_DECREF(v);
            CHECK(ok);
            sp += oparg;
            continue;
        }
        case op::FOR_ITER: {
            PyObject *it = TOP();
            iternextfunc iternext = Py_TYPE(it)->tp_iternext;
            if (!iternext || iternext == &_PyObject_NextNotImplemented) {
                PyErr_SetString(PyExc_TypeError, "iteration over non-sequence");
                goto error;
            }
            PyObject *next = iternext(it);
            if (next) {
                PUSH(next);
                continue;
            }
            if (PyErr_Occurred()) {
                if (!PyErr_ExceptionMatches(PyExc_StopIteration)) goto error;
                PyErr_Clear();
            }
            Py_DECREF(POP());
            pc += oparg;
            continue;
        }
        case op::STORE_ATTR: {
            PyObject *a = TOP(), *v = SECOND();
            sp -= 2;
            int r = PyObject_SetAttr(a, names[oparg], v);
            Py_DECREF(a);
            Py_DECREF(v);
            CHECK(r == 0);
            continue;
        }
        case op::DELETE_ATTR: {
            PyObject *a = POP();
            int r = PyObject_DelAttr(a, names[oparg]);
            Py_DECREF(a);
            CHECK(r == 0);
            continue;
        }
        case op::STORE_GLOBAL: {
            PyObject *v = POP();
            int r = PyDict_SetItem(f->globals, names[oparg], v);
            Py_DECREF(v);
            CHECK(r == 0);
            continue;
        }
        case op::DELETE_GLOBAL:
            CHECK(deleteFrom(f->globals, names[oparg], "global name '%U' is not defined") == 0);
            continue;
        case op::DUP_TOPX:
            for (int i = 0; i < oparg; ++i) sp[i] = Py_NewRef(sp[i - oparg]);
            sp += oparg;
            continue;
        case op::LOAD_CONST:
            PUSH(Py_NewRef(consts[oparg]));
            continue;
        case op::LOAD_NAME: {
            PyObject *v = loadName(f, names[oparg]);
            CHECK(v);
            PUSH(v);
            continue;
        }
        case op::BUILD_TUPLE: {
            PyObject *t = PyTuple_New(oparg);
            CHECK(t);
            for (int i = oparg - 1; i >= 0; --i) PyTuple_SET_ITEM(t, i, POP());
            PUSH(t);
            continue;
        }
        case op::BUILD_LIST: {
            PyObject *l = PyList_New(oparg);
            CHECK(l);
            for (int i = oparg - 1; i >= 0; --i) PyList_SET_ITEM(l, i, POP());
            PUSH(l);
            continue;
        }
        case op::BUILD_MAP: {
            PyObject *d = PyDict_New();
            CHECK(d);
            PUSH(d);
            continue;
        }
        case op::LOAD_ATTR: {
            PyObject *a = TOP();
            PyObject *v = loadAttr(a, names[oparg]);
            CHECK(v);
            Py_DECREF(a);
            SET_TOP(v);
            continue;
        }
        case op::COMPARE_OP: {
            PyObject *b = TOP(), *a = SECOND();
            PyObject *r;
            if (PyLong_CheckExact(a) && PyLong_CheckExact(b) && oparg <= 5) r = PyObject_RichCompare(a, b, oparg);
            else r = compareOp(oparg, a, b);
            CHECK(r);
            Py_DECREF(b);
            Py_DECREF(a);
            --sp;
            SET_TOP(r);
            continue;
        }
        case op::IMPORT_NAME: {
            PyObject *import = PyDict_GetItemString(f->builtins, "__import__"); // borrowed
            if (!import) {
                PyErr_SetString(PyExc_ImportError, "__import__ not found");
                goto error;
            }
            PyObject *fromlist = TOP();
            PyObject *m = PyObject_CallFunctionObjArgs(import, names[oparg], f->globals,
                                                       f->locals ? f->locals : Py_None, fromlist, nullptr);
            CHECK(m);
            Py_DECREF(fromlist);
            SET_TOP(m);
            continue;
        }
        case op::IMPORT_FROM: {
            PyObject *v = PyObject_GetAttr(TOP(), names[oparg]);
            if (!v) {
                if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
                    PyErr_Clear();
                    nameError(PyExc_ImportError, "cannot import name %U", names[oparg]);
                }
                goto error;
            }
            PUSH(v);
            continue;
        }
        case op::JUMP_FORWARD:
            pc += oparg;
            continue;
        case op::JUMP_IF_FALSE:
        case op::JUMP_IF_TRUE: {
            PyObject *v = TOP();
            int t = v == Py_True ? 1 : v == Py_False ? 0 : isTrue(v);
            CHECK(t >= 0);
            if (t == (opcode == op::JUMP_IF_TRUE)) pc += oparg;
            continue;
        }
        case op::JUMP_ABSOLUTE:
            pc = oparg;
            continue;
        case op::LOAD_GLOBAL: {
            PyObject *v = loadGlobal(f, names[oparg]);
            CHECK(v);
            PUSH(v);
            continue;
        }
        case op::CONTINUE_LOOP:
            retval = PyLong_FromLong(oparg);
            CHECK(retval);
            why = WHY_CONTINUE;
            goto unwind;
        case op::SETUP_LOOP:
        case op::SETUP_EXCEPT:
        case op::SETUP_FINALLY: {
            Block *b = &f->blocks[f->iblock++];
            b->type = opcode;
            b->handler = pc + oparg;
            b->level = int(sp - base);
            continue;
        }
        case op::LOAD_FAST: {
            PyObject *v = fast[oparg];
            if (!v) {
                nameError(PyExc_UnboundLocalError, "local variable '%U' referenced before assignment",
                          PyTuple_GET_ITEM(co->varnames, oparg));
                goto error;
            }
            PUSH(Py_NewRef(v));
            continue;
        }
        case op::STORE_FAST:
            Py_XSETREF(fast[oparg], POP());
            continue;
        case op::DELETE_FAST:
            if (!fast[oparg]) {
                nameError(PyExc_UnboundLocalError, "local variable '%U' referenced before assignment",
                          PyTuple_GET_ITEM(co->varnames, oparg));
                goto error;
            }
            Py_CLEAR(fast[oparg]);
            continue;
        case op::RAISE_VARARGS: {
            if (oparg == 0) {
                if (!w->excType || w->excType == Py_None) {
                    PyErr_SetString(PyExc_TypeError,
                                    "exceptions must be classes, instances, or strings (deprecated), not NoneType");
                    goto error;
                }
                exc = exceptionFromTriple(w->excType, w->excValue, w->excTraceback);
                CHECK(exc);
                why = WHY_RERAISE;
                goto unwind;
            }
            PyObject *tb = oparg == 3 ? POP() : nullptr;
            PyObject *value = oparg >= 2 ? POP() : Py_NewRef(Py_None);
            PyObject *type = POP();
            bool ok = true;
            if (tb && tb != Py_None && Py_TYPE(tb) != w->tracebackType) {
                PyErr_SetString(PyExc_TypeError, "raise: arg 3 must be a traceback or None");
                ok = false;
            }
            if (ok) exc = PyObject_CallFunctionObjArgs(w->raise23, type, value, nullptr);
            Py_DECREF(type);
            Py_DECREF(value);
            if (!ok || !exc) {
                Py_XDECREF(tb);
                goto error;
            }
            bool given = tb && tb != Py_None;
            // A fresh raise starts a fresh traceback, even for an instance
            // raised before.
            if (PyObject_SetAttrString(exc, kTracebackAttr, given ? tb : Py_None) < 0) PyErr_Clear();
            Py_XDECREF(tb);
            if (given) {
                why = WHY_RERAISE;
                goto unwind;
            }
            why = WHY_EXCEPTION;
            addTraceback(exc, f);
            goto unwind;
        }
        case op::CALL_FUNCTION: {
            int na = oparg & 0xff, nk = (oparg >> 8) & 0xff;
            int n = na + 2 * nk;
            PyObject **args = sp - n;
            PyObject *r = callWithPairs(args[-1], args, na, nk);
            while (sp > args - 1) Py_DECREF(POP());
            CHECK(r);
            PUSH(r);
            continue;
        }
        case op::MAKE_FUNCTION:
        case op::MAKE_CLOSURE: {
            PyObject *codeObj = POP();
            if (!isCode(codeObj)) {
                Py_DECREF(codeObj);
                systemError("MAKE_FUNCTION needs a code object");
                goto error;
            }
            PyObject *fn = newFunction(codeObj, f->globals);
            Py_DECREF(codeObj);
            CHECK(fn);
            auto *func = reinterpret_cast<Function *>(fn);
            if (opcode == op::MAKE_CLOSURE) {
                int nfree = reinterpret_cast<Code *>(func->code)->nfree;
                PyObject *closure = PyTuple_New(nfree);
                if (!closure) {
                    Py_DECREF(fn);
                    goto error;
                }
                for (int i = nfree - 1; i >= 0; --i) PyTuple_SET_ITEM(closure, i, POP());
                func->closure = closure;
            }
            if (oparg > 0) {
                PyObject *defaults = PyTuple_New(oparg);
                if (!defaults) {
                    Py_DECREF(fn);
                    goto error;
                }
                for (int i = oparg - 1; i >= 0; --i) PyTuple_SET_ITEM(defaults, i, POP());
                func->defaults = defaults;
            }
            PUSH(fn);
            continue;
        }
        case op::BUILD_SLICE: {
            PyObject *step = oparg == 3 ? POP() : nullptr;
            PyObject *stop = POP();
            PyObject *start = TOP();
            PyObject *s = PySlice_New(start, stop, step);
            Py_DECREF(stop);
            Py_XDECREF(step);
            CHECK(s);
            Py_DECREF(start);
            SET_TOP(s);
            continue;
        }
        case op::LOAD_CLOSURE:
            PUSH(Py_NewRef(cells[oparg]));
            continue;
        case op::LOAD_DEREF: {
            PyObject *v = PyCell_GET(cells[oparg]);
            if (!v) {
                if (oparg < co->ncells)
                    nameError(PyExc_UnboundLocalError, "local variable '%U' referenced before assignment",
                              PyTuple_GET_ITEM(co->cellvars, oparg));
                else
                    nameError(PyExc_NameError,
                              "free variable '%U' referenced before assignment in enclosing scope",
                              PyTuple_GET_ITEM(co->freevars, oparg - co->ncells));
                goto error;
            }
            PUSH(Py_NewRef(v));
            continue;
        }
        case op::STORE_DEREF: {
            PyObject *v = POP();
            int r = PyCell_Set(cells[oparg], v);
            Py_DECREF(v);
            CHECK(r == 0);
            continue;
        }
        case op::CALL_FUNCTION_VAR:
        case op::CALL_FUNCTION_KW:
        case op::CALL_FUNCTION_VAR_KW: {
            int na = oparg & 0xff, nk = (oparg >> 8) & 0xff;
            int flags = opcode - op::CALL_FUNCTION; // 1 var, 2 kw, 3 both
            PyObject *starstar = (flags & 2) ? POP() : nullptr;
            PyObject *star = (flags & 1) ? POP() : nullptr;
            int n = na + 2 * nk;
            PyObject **args = sp - n;
            PyObject *r = callExtended(args[-1], args, na, nk, star, starstar);
            Py_XDECREF(star);
            Py_XDECREF(starstar);
            while (sp > args - 1) Py_DECREF(POP());
            CHECK(r);
            PUSH(r);
            continue;
        }
        case op::EXTENDED_ARG: {
            int high = oparg;
            opcode = code[pc];
            oparg = (high << 16) | code[pc + 1] | (code[pc + 2] << 8);
            pc += 3;
            goto dispatch;
        }
        default:
            systemError("unknown opcode");
            goto error;
        }

    error:
        why = WHY_EXCEPTION;
        exc = fetchException();
        if (!exc) {
            // Not even the error could be made (no memory): end the frame.
            if (!PyErr_Occurred()) PyErr_NoMemory();
            break;
        }
        addTraceback(exc, f);

    unwind:
        if (why == WHY_RERAISE) why = WHY_EXCEPTION;
        while (why != WHY_NOT && f->iblock > 0) {
            Block *b = &f->blocks[f->iblock - 1];
            if (b->type == op::SETUP_LOOP && why == WHY_CONTINUE) {
                long target = PyLong_AsLong(retval);
                Py_CLEAR(retval);
                why = WHY_NOT;
                pc = int(target);
                if (sp - base > co->depthAt[pc]) {
                    systemError("continue left a bad stack");
                    exc = fetchException();
                    why = WHY_EXCEPTION;
                    addTraceback(exc, f);
                    continue;
                }
                break;
            }
            --f->iblock;
            while (sp > base + b->level) Py_DECREF(POP());
            if (b->type == op::SETUP_LOOP && why == WHY_BREAK) {
                why = WHY_NOT;
                pc = b->handler;
                break;
            }
            if (b->type == op::SETUP_FINALLY || (b->type == op::SETUP_EXCEPT && why == WHY_EXCEPTION)) {
                if (why == WHY_EXCEPTION) {
                    PyObject *type, *value;
                    if (!excView(exc, type, value)) {
                        Py_DECREF(exc);
                        exc = fetchException();
                        type = Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(exc)));
                        value = Py_NewRef(exc);
                    }
                    PyObject *tb = tracebackOf(exc);
                    if (b->type == op::SETUP_EXCEPT) setHandled(f, type, value, tb);
                    Py_CLEAR(exc);
                    PUSH(tb);
                    PUSH(value);
                    PUSH(type);
                } else {
                    if (why == WHY_RETURN || why == WHY_CONTINUE) PUSH(retval);
                    retval = nullptr;
                    PyObject *saved = PyLong_FromLong(why);
                    if (!saved) {
                        // Out of memory inside an unwind: end the frame.
                        exc = fetchException();
                        why = WHY_EXCEPTION;
                        break;
                    }
                    PUSH(saved);
                }
                why = WHY_NOT;
                pc = b->handler;
                break;
            }
        }
        if (why == WHY_NOT) continue;
        if (why == WHY_EXCEPTION) {
            if (exc) raiseException(exc);
            exc = nullptr;
            Py_CLEAR(retval);
        }
        break;
    }

leave:
#undef PUSH
#undef POP
#undef TOP
#undef SECOND
#undef THIRD
#undef FOURTH
#undef SET_TOP
#undef CHECK
    if (why != WHY_YIELD) {
        while (sp > base) Py_XDECREF(*--sp);
        f->iblock = 0;
        f->finished = true;
        if (why != WHY_RETURN) Py_CLEAR(retval);
    }
    restoreHandled(f);
    f->running = false;
    w->frame = caller;
    --w->depth;
    return retval;
}

} // namespace vantrel::legacy
