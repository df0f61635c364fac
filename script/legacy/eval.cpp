// The 2.3 eval loop: one case per opcode, in the opcode table's order. The
// verifier has checked every argument, jump and stack depth of the code, so
// the cases index tables and the stack without checks of their own; only
// the opcodes that pop a variable number of items check at run time.
#include "eval.h"

#include "function.h"
#include "host_compat.h"
#include "loop_builtins.h"
#include "opcodes.h"
#include "ops.h"
#include "quick.h"
#include "world.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace vantrel::legacy {

namespace {

// As 2.3's default check interval, though counted in loop turns only.
constexpr int kPendingCheckInterval = 100;

// Why the loop stopped running instructions in sequence. The unwind code pushes the number itself
// as an int before a finally body and END_FINALLY reads it back, accepting only WHY_RETURN to
// WHY_CONTINUE (3 to 5), so those three must stay contiguous. WHY_RERAISE is an exception whose
// traceback is already complete: it skips the traceback entry and the trace event, and becomes
// WHY_EXCEPTION once unwinding starts.
enum Why { WHY_NOT = 0, WHY_EXCEPTION = 1, WHY_RERAISE = 2, WHY_RETURN = 3, WHY_BREAK = 4, WHY_CONTINUE = 5, WHY_YIELD = 6 };

// Float arithmetic done in the loop: exact floats, or a float with a small
// int (which 2.3 converted exactly).
inline bool floatOperands(PyObject *a, PyObject *b, double &x, double &y)
{
    // Two ints are refused, so int arithmetic keeps its own rules; 1.5 and 2 give x = 1.5 and y =
    // 2.0. On false x may already have been written, so callers may read x and y only after true.
    bool fa = PyFloat_CheckExact(a), fb = PyFloat_CheckExact(b);
    if (!fa && !fb) return false;
    long i;
    if (fa) x = PyFloat_AS_DOUBLE(a);
    else if (compactInt(a, i)) x = double(i);
    else return false;
    if (fb) y = PyFloat_AS_DOUBLE(b);
    else if (compactInt(b, i)) y = double(i);
    else return false;
    return true;
}

// Returns null so that a function returning an object can end with `return systemError(...)`. The
// loop's cases drop the result and go to the error label themselves.
PyObject *systemError(const char *message)
{
    PyErr_SetString(PyExc_SystemError, message);
    return nullptr;
}

// The format must take exactly one object argument, through %U (a str) or %R. Like systemError it
// returns null for use in a return statement.
PyObject *nameError(PyObject *type, const char *format, PyObject *name)
{
    PyErr_Format(type, format, name);
    return nullptr;
}

// A local read before it was bound; a slot without a name (new.code allows
// one) fails as 2.3's lookup of the name failed.
void unboundLocal(const Code *co, int index)
{
    if (index >= PyTuple_GET_SIZE(co->varnames)) {
        PyErr_SetString(PyExc_IndexError, "tuple index out of range");
        return;
    }
    nameError(PyExc_UnboundLocalError, "local variable '%U' referenced before assignment",
              PyTuple_GET_ITEM(co->varnames, index));
}

// translate_exc for the host exceptions whose arguments 2.3 took as they
// are (a missing key, an index message), which code catches in loops; null
// leaves the exception to translate_exc.
PyObject *plainTranslation(World *w, PyObject *value)
{
    // The match is on the exact host type, so an instance of a subclass finds no entry and is left
    // to translate_exc. Each break below means the shortcut failed part way; the error it left is
    // cleared after the loop and the general translation gets its turn.
    for (const World::PlainException &p : w->plainExceptions) {
        if (reinterpret_cast<PyObject *>(Py_TYPE(value)) != p.host || !p.legacy) continue;
        PyRef args(PyObject_GetAttrString(value, "args"));
        if (!args || !PyTuple_Check(args.get())) break;
        // For a missing d[(1, 2)] the host's args are ((1, 2),), and the legacy class is then
        // called with (1, 2), that is with two arguments.
        if (p.host == PyExc_KeyError && PyTuple_GET_SIZE(args.get()) == 1 &&
            PyTuple_CheckExact(PyTuple_GET_ITEM(args.get(), 0)))
            // 2.3 raised a missing key as the value: a tuple key became the arguments
            args = PyRef::borrow(PyTuple_GET_ITEM(args.get(), 0));
        PyObject *made = PyObject_Call(p.legacy, args.get(), nullptr);
        if (!made || !PyExceptionInstance_Check(made)) {
            Py_XDECREF(made);
            break;
        }
        // PyException_GetTraceback returns a new reference and PyException_SetTraceback takes its
        // own, hence the release. PyException_SetCause steals its argument, which is why it gets a
        // fresh reference while the caller keeps its own to `value`.
        PyObject *tb = PyException_GetTraceback(value);
        PyException_SetTraceback(made, tb ? tb : Py_None);
        Py_XDECREF(tb);
        PyException_SetCause(made, Py_NewRef(value));
        return made;
    }
    PyErr_Clear();
    return nullptr;
}

// The exception just raised by host code or by us, as the legacy world sees
// it: a normalized instance of a legacy class (host exceptions translated).
PyObject *fetchException()
{
    // PyErr_Fetch takes the exception off the thread state, so after a successful return nothing
    // is pending and the caller owns the instance. The instance has to go back through
    // raiseException or be released, or the failure is lost.
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (!type) {
        PyErr_SetString(PyExc_SystemError, "error return without exception set");
        PyErr_Fetch(&type, &value, &tb);
    }
    PyErr_NormalizeException(&type, &value, &tb);
    // The traceback travels separately from the value at this point and is tied to it here,
    // because the translation reads it from the value alone.
    if (tb && value) PyException_SetTraceback(value, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    if (!value) return nullptr;
    World *w = world();
    // Instances of legacy exception classes, subclasses included, and the exact legacyRaise
    // wrapper are already in legacy form. They pass through as the same object, so an exception
    // crossing several legacy frames is not wrapped or copied again at each one.
    if (PyObject_TypeCheck(value, reinterpret_cast<PyTypeObject *>(w->exceptionBase)) ||
        Py_TYPE(value) == reinterpret_cast<PyTypeObject *>(w->legacyRaise))
        return value;
    PyObject *translated = plainTranslation(w, value);
    if (!translated) translated = PyObject_CallOneArg(w->translateExc, value);
    if (translated) {
        Py_DECREF(value);
        return translated;
    }
    // The translation itself failed: go on with the original.
    PyErr_Clear();
    return value;
}

// Steals the reference to `exc`. PyErr_Restore takes over all three references, so the type gets a
// new one, and the traceback already comes as a new one, or as null when there is none.
void raiseException(PyObject *exc)
{
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(exc))), exc, PyException_GetTraceback(exc));
}

// The result is an owned reference and never null: a missing traceback becomes None, so it can be
// pushed on the value stack, packed in a tuple or kept as the handled traceback without a test.
PyObject *tracebackOf(PyObject *exc)
{
    PyObject *tb = storedTraceback(exc);
    return tb ? tb : Py_NewRef(Py_None);
}

// The (type, value) pair an except clause sees.
bool excView(PyObject *exc, PyObject *&type, PyObject *&value)
{
    // On success both outputs are owned references. On false neither has been set and a host
    // exception is pending. An ordinary exception is its own value with its class as the type;
    // only the exact legacyRaise wrapper has to be taken apart by exc_view.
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

// What raise23 makes of `raise type, value` in its common forms: a 2.3
// exception instance alone, or a 2.3 exception class with its value. False
// leaves the statement to raise23; true with exc null is a failed call.
bool raiseForm(World *w, PyObject *type, PyObject *value, PyObject *&exc)
{
    auto *base = reinterpret_cast<PyTypeObject *>(w->exceptionBase);
    if (PyObject_TypeCheck(type, base)) {
        // An instance together with a separate value is not one of the common forms, so raise23
        // decides what it means.
        if (value != Py_None) return false;
        exc = Py_NewRef(type);
    } else if (Py_TYPE(type) == w->classicMeta && PyType_IsSubtype(reinterpret_cast<PyTypeObject *>(type), base)) {
        // A value that is already an instance of the class is raised itself. Otherwise the class
        // is called: `raise E` makes E(), `raise E, (1, 2)` spreads the tuple into E(1, 2), and
        // `raise E, 5` makes E(5).
        if (PyObject_TypeCheck(value, reinterpret_cast<PyTypeObject *>(type))) exc = Py_NewRef(value);
        else if (value == Py_None) exc = PyObject_CallNoArgs(type);
        else if (PyTuple_Check(value)) exc = PyObject_Call(type, value, nullptr);
        else exc = PyObject_CallOneArg(type, value);
        // The constructor's own exception is pending here. Returning false instead would make the
        // caller run raise23 and construct the exception a second time.
        if (!exc) return true;
        if (!PyExceptionInstance_Check(exc)) {
            // (an __init__ cannot change the class, but a __new__ could)
            Py_CLEAR(exc);
            return false;
        }
    } else {
        return false;
    }
    // the mark raise23 leaves: a 2.3 raise statement's own exception
    if (!storeOwnField(exc, w->raisedKey, kRaisedAttr, Py_True)) Py_CLEAR(exc);
    return true;
}

// An exception from a (type, value, traceback) triple as handlers hold it.
PyObject *exceptionFromTriple(PyObject *type, PyObject *value, PyObject *tb)
{
    World *w = world();
    PyObject *exc;
    // An exception instance that comes with a class is used as it stands, so a re-raise keeps the
    // object's identity and attributes. Other pairs, such as a string exception with its value,
    // are built anew by raise23.
    if (PyExceptionInstance_Check(value) && (type == reinterpret_cast<PyObject *>(Py_TYPE(value)) || PyType_Check(type)))
        exc = Py_NewRef(value);
    else
        exc = PyObject_CallFunctionObjArgs(w->raise23, type, value, nullptr);
    if (!exc) return nullptr;
    // A given traceback replaces the exception's own, so the re-raised exception keeps pointing at
    // where it first arose; null or None leaves the exception as it is.
    if (tb && tb != Py_None) storeTraceback(exc, tb);
    return exc;
}

// Makes the triple the world's current exception, the one a bare `raise` reads. The world takes
// new references, so the caller keeps its own.
void setHandled(Frame *f, PyObject *type, PyObject *value, PyObject *tb)
{
    World *w = world();
    // The first time a frame handles an exception, the triple it found moves into the frame's
    // saved fields, references included, so nothing is counted. Later handlers in the same frame
    // only replace their own predecessor, and the saved triple stays the one that was current
    // before the frame handled anything.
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

// The counterpart of setHandled, run as evalFrame leaves, on a yield too, so that a suspended
// generator does not leave its exception current in the code that resumed it. A frame that handled
// nothing changes nothing.
void restoreHandled(Frame *f)
{
    if (!f->savedExc) return;
    World *w = world();
    // The saved references move back into the world and the ones there are released. Clearing the
    // fields and the flag afterwards lets a resumed generator save a new triple at its next
    // handler.
    Py_XSETREF(w->excType, f->savedType);
    Py_XSETREF(w->excValue, f->savedValue);
    Py_XSETREF(w->excTraceback, f->savedTraceback);
    f->savedType = f->savedValue = f->savedTraceback = nullptr;
    f->savedExc = false;
}

// Returns a new reference or null. A null with no exception pending means that the name is
// missing, and a null with one pending means that the lookup itself failed, so callers have to ask
// PyErr_Occurred before they look further.
PyObject *lookupName(PyObject *dict, PyObject *name)
{
    // 2.3 read a dict subclass as a plain dict here, past its __getitem__
    if (PyDict_Check(dict)) return Py_XNewRef(PyDict_GetItemWithError(dict, name));
    PyObject *v = PyObject_GetItem(dict, name);
    // Only KeyError says that a mapping lacks the name; whatever else its __getitem__ raised stays
    // pending for the caller.
    if (!v && PyErr_ExceptionMatches(PyExc_KeyError)) PyErr_Clear();
    return v;
}

// Looks in the locals, then the globals, then the builtins. The error test after each step keeps a
// failed lookup, such as one whose key comparison raised, from being hidden by a hit in the next
// dict.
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

// Global lookup through a cache of 256 slots shared by the whole world, in which a new entry
// simply replaces the one in its slot. LOAD_GLOBAL uses it directly, and LOAD_GLOBAL_CACHED falls
// back on it when its own per-instruction cache does not answer. Returns a new reference, or null
// with an exception set.
PyObject *loadGlobal(World *w, Frame *f, PyObject *name)
{
    PyObject *globals = f->globals, *builtins = f->builtins;
    bool cacheable = PyDict_CheckExact(globals) && PyDict_CheckExact(builtins);
    World::LoopCache::GlobalEntry *e = nullptr;
    if (cacheable) {
        // Objects are aligned, so the low address bits carry nothing and are shifted away. A name
        // at 0x1230 with globals at 0x4000 gives 0x123 ^ 0x100 = 0x23, which is slot 35.
        uintptr_t h = (reinterpret_cast<uintptr_t>(name) >> 4) ^ (reinterpret_cast<uintptr_t>(globals) >> 6);
        e = &w->loop.globals[h & 255];
        // The entry's value is held without a reference, so the versions do two jobs: they show
        // that the answer is still right, and that one of the two dicts still keeps the object
        // alive. Leaving out either version test could return a freed object.
        if (e->name.get() == name && e->globals == globals && e->builtins == builtins &&
            e->globalsVersion == dictVersion(globals) && e->builtinsVersion == dictVersion(builtins))
            return Py_NewRef(e->value);
    }
    // Taken before the lookups, so that a change made while they run is noticed when the result is
    // about to be stored.
    uint64_t globalsVersion = cacheable ? dictVersion(globals) : 0;
    uint64_t builtinsVersion = cacheable ? dictVersion(builtins) : 0;
    PyObject *v = PyDict_GetItemWithError(globals, name);
    if (!v && !PyErr_Occurred()) v = PyDict_GetItemWithError(builtins, name);
    if (v) {
        // Only a result both dicts still stand behind is kept (a key's
        // __eq__ run by the lookups may have changed them).
        if (e && PyUnicode_CheckExact(name) && dictVersion(globals) == globalsVersion &&
            dictVersion(builtins) == builtinsVersion) {
            // The name is the one field kept by reference. If it were freed, another string could
            // get the same address and match this entry.
            if (e->name.get() != name) e->name = PyRef::borrow(name);
            e->globals = globals;
            e->builtins = builtins;
            e->globalsVersion = globalsVersion;
            e->builtinsVersion = builtinsVersion;
            e->value = v;
        }
        return Py_NewRef(v);
    }
    // A null from the lookups with an exception pending is a failed comparison or hash, not a
    // missing name, and must not become a NameError.
    if (PyErr_Occurred()) return nullptr;
    return nameError(PyExc_NameError, "global name '%U' is not defined", name);
}

// LOAD_GLOBAL through its cache, once the loop's own check of it failed:
// the read, then what the next one may skip.
PyObject *loadGlobalCached(World *w, Frame *f, PyObject *name, GlobalCache *c)
{
    PyObject *v = loadGlobal(w, f, name);
    if (!v || !PyDict_CheckExact(f->globals) || !PyDict_CheckExact(f->builtins) || !PyUnicode_CheckExact(name))
        return v;
    // An index of 0 or more means that the globals themselves hold the name, and the loop can then
    // read that entry directly next time. The builtin fields of the cache are not needed in that
    // case.
    c->entry = dictEntryOf(f->globals, name);
    if (c->entry >= 0) return v;
    // (no error can be pending here: both lookups just succeeded)
    uint64_t globalsVersion = dictVersion(f->globals), builtinsVersion = dictVersion(f->builtins);
    // The builtin answer is stored only if a second look confirms it: the globals lack the name,
    // the builtins give the same object, and neither version moved while looking. Like the world's
    // cache, this one holds the value without a reference and relies on the versions.
    if (!PyDict_GetItemWithError(f->globals, name) && !PyErr_Occurred() &&
        PyDict_GetItemWithError(f->builtins, name) == v && dictVersion(f->globals) == globalsVersion &&
        dictVersion(f->builtins) == builtinsVersion) {
        c->globals = f->globals;
        c->builtins = f->builtins;
        c->globalsVersion = globalsVersion;
        c->builtinsVersion = builtinsVersion;
        c->value = v;
    }
    // A failure in the second look costs only the cache entry. The value was found before it, so
    // no error may stay pending beside a successful result.
    PyErr_Clear();
    return v;
}

// Returns 0, or -1 with an exception set. A missing key becomes a NameError in the words of
// `format`, which differ between local and global names; other errors raised by the mapping pass
// unchanged.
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
    // Without keywords the stack already has the layout vectorcall wants, and nothing is copied.
    // The offset flag lets the callee write to args[-1] during the call as long as it restores it,
    // which matters because the loop later pops and releases that slot.
    if (nk == 0) return PyObject_Vectorcall(func, args, size_t(na) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
    PyObject *kwnames = PyTuple_New(nk);
    if (!kwnames) return nullptr;
    // With keywords the stack interleaves names and values, while vectorcall wants all values in a
    // row and the names in a tuple. For f(1, a=2, b=3) the stack holds 1 a 2 b 3, the buffer
    // becomes null 1 2 3 and kwnames (a, b). Up to 31 values fit the local array, and more go to
    // the heap.
    PyObject *small[32];
    PyObject **buffer = na + nk + 1 <= 32 ? small : static_cast<PyObject **>(PyMem_Malloc(sizeof(PyObject *) * (na + nk + 1)));
    if (!buffer) {
        Py_DECREF(kwnames);
        return PyErr_NoMemory();
    }
    // A spare slot in front of the first value, which is what the offset flag below lends to the
    // callee. The values after it are borrowed from the evaluation stack, which keeps them alive
    // through the call.
    buffer[0] = nullptr;
    for (int i = 0; i < na; ++i) buffer[1 + i] = args[i];
    PyObject *result = nullptr;
    bool ok = true;
    for (int k = 0; k < nk; ++k) {
        PyObject *key = args[na + 2 * k];
        if (!PyUnicode_Check(key)) {
            PyErr_SetString(PyExc_TypeError, "keywords must be strings");
            ok = false;
            // Leaves the remaining name slots null, which releasing the tuple tolerates; the
            // shared cleanup below still frees the buffer.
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

// How 2.3's call errors name the callee: "f()", "C constructor",
// "C instance", "int object".
std::string calleeName(PyObject *func)
{
    // A bound method is named after the function it wraps. The order of the tests matters from
    // here on: the more specific kinds come first, since the last two lines would give any object
    // a name.
    PyObject *target = PyMethod_Check(func) ? PyMethod_GET_FUNCTION(func) : func;
    World *w = world();
    const char *name = nullptr;
    if (Py_TYPE(target) == w->functionType) {
        name = PyUnicode_AsUTF8(reinterpret_cast<Function *>(target)->name);
        // A name that cannot be encoded as UTF-8 is no reason to replace the error being reported,
        // so the text falls back to the forms below.
        if (!name) PyErr_Clear();
    }
    if (name) return std::string(name) + "()";
    if (PyType_Check(target)) return std::string(reinterpret_cast<PyTypeObject *>(target)->tp_name) + " constructor";
    // The support's builtins are host functions; 2.3 named them as C functions.
    if (PyCFunction_Check(target) || PyFunction_Check(target)) return std::string(PyEval_GetFuncName(target)) + "()";
    PyTypeObject *t = Py_TYPE(target);
    if (w->classicMeta && Py_TYPE(t) == w->classicMeta) return std::string(t->tp_name) + " instance";
    return std::string(t->tp_name) + " object";
}

// A 2.3 function named itself when refusing a keyword that is no string.
bool keywordsAreStrings(PyObject *func, PyObject *kwargs)
{
    // Only legacy functions, bare or bound, are checked here, because the message carries their
    // name. Other callables return true and meet whatever check the call itself makes.
    PyObject *target = PyMethod_Check(func) ? PyMethod_GET_FUNCTION(func) : func;
    if (Py_TYPE(target) != world()->functionType) return true;
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "%U() keywords must be strings", reinterpret_cast<Function *>(target)->name);
            return false;
        }
    }
    return true;
}

// CALL_FUNCTION_VAR/KW/VAR_KW: the general form with *args and **kwargs.
PyObject *callExtended(PyObject *func, PyObject **args, int na, int nk, PyObject *star, PyObject *starstar)
{
    PyRef kwargs;
    if (starstar) {
        if (!PyDict_Check(starstar)) {
            PyErr_Format(PyExc_TypeError, "%.200s argument after ** must be a dictionary",
                         calleeName(func).c_str());
            return nullptr;
        }
        // A copy, because the explicit keywords are added to it below and must not appear in the
        // dict the program passed after **.
        kwargs = PyRef(PyDict_Copy(starstar));
    } else if (nk) {
        kwargs = PyRef(PyDict_New());
    }
    // A null `kwargs` is a failure only where a dict was asked for. With neither ** nor keywords
    // it stays null on purpose, and PyObject_Call reads that as no keywords.
    if ((starstar || nk) && !kwargs) return nullptr;
    // 2.3 took the keywords from the top of the stack down, so a clash is
    // reported for the last one written.
    for (int k = nk - 1; k >= 0; --k) {
        // In f(a=1, b=2, **d) with both names in d, k starts at 1, so the error names b and a is
        // never looked at.
        PyObject *key = args[na + 2 * k];
        int present = PyDict_Contains(kwargs.get(), key);
        if (present < 0) return nullptr;
        if (present) {
            PyErr_Format(PyExc_TypeError, "%.200s got multiple values for keyword argument '%S'",
                         calleeName(func).c_str(), key);
            return nullptr;
        }
        if (PyDict_SetItem(kwargs.get(), key, args[na + 2 * k + 1]) < 0) return nullptr;
    }
    PyRef rest;
    if (star) {
        // Accepts any iterable, though the message speaks of a sequence. Only a TypeError is
        // reworded; an exception of another kind raised while iterating reaches the program as it
        // was.
        rest = PyRef(PySequence_Tuple(star));
        if (!rest) {
            if (PyErr_ExceptionMatches(PyExc_TypeError)) {
                PyErr_Clear();
                PyErr_Format(PyExc_TypeError, "%.200s argument after * must be a sequence",
                             calleeName(func).c_str());
            }
            return nullptr;
        }
    }
    Py_ssize_t nrest = rest ? PyTuple_GET_SIZE(rest.get()) : 0;
    // Positional values from the stack come first and the starred ones after them, so f(1, 2,
    // *[3]) calls with (1, 2, 3). The tuple takes new references, since the loop still pops and
    // releases its own.
    PyRef all(PyTuple_New(na + nrest));
    if (!all) return nullptr;
    for (int i = 0; i < na; ++i) PyTuple_SET_ITEM(all.get(), i, Py_NewRef(args[i]));
    for (Py_ssize_t i = 0; i < nrest; ++i) PyTuple_SET_ITEM(all.get(), na + i, Py_NewRef(PyTuple_GET_ITEM(rest.get(), i)));
    // Comes after the errors for clashing keywords and for a bad * argument, so those are reported
    // first when a call has several faults.
    if (kwargs && !keywordsAreStrings(func, kwargs.get())) return nullptr;
    return PyObject_Call(func, all.get(), kwargs.get());
}

// UNPACK_SEQUENCE: writes n items at `out` with the first item last (it
// ends on top of the stack).
bool unpack(PyObject *v, int n, PyObject **out)
{
    if ((PyTuple_CheckExact(v) || PyList_CheckExact(v))) {
        bool tuple = PyTuple_CheckExact(v);
        // Exact tuples and lists know their size beforehand, so on a mismatch nothing has been
        // written and there is nothing to undo.
        if (Py_SIZE(v) != n) {
            PyErr_SetString(PyExc_ValueError, tuple ? "unpack tuple of wrong size" : "unpack list of wrong size");
            return false;
        }
        PyObject **items = tuple ? &PyTuple_GET_ITEM(v, 0) : PySequence_Fast_ITEMS(v);
        // For a, b, c = (1, 2, 3) this writes 3 at out[0], 2 at out[1] and 1 at out[2], so the
        // stores that follow pop 1, 2, 3 in source order.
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
            // A null from PyIter_Next means the end or an error, and only the end gets the
            // message. Two items for three targets read "need more than 2 values to unpack".
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "need more than %d value%s to unpack", i, i == 1 ? "" : "s");
            break;
        }
        out[n - 1 - i] = item;
    }
    if (i == n) {
        // One pull past the last target tells an exhausted iterator from one with too much to
        // give. The extra item is only released, and an error raised by this pull fails the
        // unpacking as well.
        PyObject *extra = PyIter_Next(it.get());
        if (!extra && !PyErr_Occurred()) return true;
        Py_XDECREF(extra);
        if (extra) PyErr_SetString(PyExc_ValueError, "too many values to unpack");
    }
    // The caller moves its stack pointer only on success, so the i items already written, at
    // out[n-1] down to out[n-i], have no other owner and are released here.
    for (int k = 0; k < i; ++k) Py_CLEAR(out[n - 1 - k]);
    return false;
}

// Binds the module's names in the frame's locals dict. The fast slots are written out to that dict
// first and read back at the end, so that imported names also reach variables that live in slots.
bool importStar(Frame *f, PyObject *module)
{
    if (!fastToLocals(f)) return false;
    if (!f->locals) {
        systemError("no locals found during 'import *'");
        return false;
    }
    PyRef names(PyObject_GetAttrString(module, "__all__"));
    bool all = bool(names);
    // Only a missing __all__ leads to the keys of __dict__; an error of another kind while reading
    // it ends the import.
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
        // The underscore rule belongs to the __dict__ fallback. A module that lists _x in __all__
        // does export it.
        if (!all && PyUnicode_Check(name) && PyUnicode_READ_CHAR(name, 0) == '_') continue;
        PyRef value(PyObject_GetAttr(module, name));
        if (!value || PyObject_SetItem(f->locals, name, value.get()) < 0) return false;
    }
    // The loop above ends on a null from PyIter_Next, which stands for the end of the names as
    // well as for an error in the iterator, so the pending exception decides.
    if (PyErr_Occurred()) return false;
    localsToFast(f);
    return true;
}

bool execStatement(Frame *f, PyObject *prog, PyObject *globals, PyObject *locals)
{
    World *w = world();
    PyRef p = PyRef::borrow(prog), g = PyRef::borrow(globals), l = PyRef::borrow(locals);
    // The tuple form, `exec (code, globals)` or with locals as a third item, means the same as
    // `exec code in globals, locals`. It is unpacked only when the statement itself named no
    // dicts; a tuple of another length goes on as the program to run.
    if (PyTuple_Check(prog) && globals == Py_None && locals == Py_None) {
        Py_ssize_t n = PyTuple_GET_SIZE(prog);
        if (n == 2 || n == 3) {
            p = PyRef::borrow(PyTuple_GET_ITEM(prog, 0));
            g = PyRef::borrow(PyTuple_GET_ITEM(prog, 1));
            if (n == 3) l = PyRef::borrow(PyTuple_GET_ITEM(prog, 2));
        }
    }
    // Set when the code runs in the frame's own namespace. That namespace is a dict made from the
    // fast slots, so what the code binds has to be copied back into them afterwards.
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
        // With globals given and no locals, one dict plays both parts, so top-level bindings of
        // the code become globals.
        l = g;
    }
    // A classic class's __dict__ is a real dict in 2.3; exec23 finds the class behind the proxy.
    if (Py_IS_TYPE(g.get(), &PyDictProxy_Type)) {
        // Returns ahead of the type tests below, which would refuse the proxy because it is not a
        // dict.
        PyRef r(PyObject_CallFunctionObjArgs(w->exec23, p.get(), g.get(), l.get(), nullptr));
        return bool(r);
    }
    if (!PyDict_Check(g.get())) {
        PyErr_SetString(PyExc_TypeError, "exec: arg 2 must be a dictionary or None");
        return false;
    }
    if (!PyMapping_Check(l.get())) {
        PyErr_SetString(PyExc_TypeError, "exec: arg 3 must be a dictionary or None");
        return false;
    }
    // Code run in a fresh dict would otherwise lack its builtins. The frame's own are put in, so
    // that both see the same set; a dict that already has the key keeps it.
    if (PyDict_GetItemString(g.get(), "__builtins__") == nullptr &&
        PyDict_SetItemString(g.get(), "__builtins__", f->builtins) < 0)
        return false;
    PyRef r(PyObject_CallFunctionObjArgs(w->exec23, p.get(), g.get(), l.get(), nullptr));
    // Runs even when the code failed, so the bindings it made before its exception are still
    // visible in the frame.
    if (plain) localsToFast(f);
    return bool(r);
}

// A stream of None stands for a print without a target. The loop has no formatting or spacing
// rules of its own: those are in the world's printItem callable.
bool printItem(PyObject *stream, PyObject *value)
{
    PyRef r(PyObject_CallFunctionObjArgs(world()->printItem, stream, value, nullptr));
    return bool(r);
}

// The builtins the loop runs itself, taken from __builtin__ before any 2.3
// code can have rebound them.
void takeLoopBuiltins(World *w)
{
    // Leaves `ready` false, so the next evalFrame tries again once the world has its builtins.
    if (!w->builtins) return;
    World::LoopCache &c = w->loop;
    // Failures here only leave a fast path off; the caller's state stays.
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    // The loop compares callees by identity with what is kept here. A program that rebinds `len`
    // therefore calls its own object, since that no longer equals the saved one and goes through
    // the ordinary call.
    auto take = [&](const char *name) { return PyRef::borrow(PyDict_GetItemString(w->builtins, name)); };
    c.len = take("len");
    c.intType = take("int");
    c.ord = take("ord");
    c.chr = take("chr");
    c.range = take("range");
    c.min = take("min");
    c.max = take("max");
    c.isinstance = take("isinstance");
    c.cmp = take("cmp");
    c.strAlias = take("str");
    c.unicodeAlias = take("unicode");
    c.basestringAlias = take("basestring");
    c.longAlias = take("long");
    c.typeAlias = take("type");
    c.repr = take("repr");
    c.abs = take("abs");
    c.round = take("round");
    c.hash = take("hash");
    c.divmod = take("divmod");
    c.xrange = take("xrange");
    c.callable = take("callable");
    c.import = take("__import__");
    c.zip = take("zip");
    c.enumerate = take("enumerate");
    findXrangeSlot(w);
    // The host's slot functions for classes that define __delattr__ and
    // __getattr__ in Python (as InstanceType does), seen on a class made for
    // the purpose.
    c.setattrName = PyRef(PyUnicode_InternFromString("__setattr__"));
    c.getattrName = PyRef(PyUnicode_InternFromString("__getattr__"));
    c.getattributeName = PyRef(PyUnicode_InternFromString("__getattribute__"));
    c.initName = PyRef(PyUnicode_InternFromString("__init__"));
    // (A built-in type's tp_dict is per interpreter from 3.12 on and may be null.)
    c.objectSetattr = c.setattrName ? _PyType_Lookup(&PyBaseObject_Type, c.setattrName.get()) : nullptr;
    c.objectGetattribute = c.getattributeName ? _PyType_Lookup(&PyBaseObject_Type, c.getattributeName.get()) : nullptr;
    // The values do not matter, only that the names are defined: the host picks a class's slot
    // functions by which special methods its namespace has. The probe class is then asked for its
    // two slots, which have no public name.
    PyRef ns(Py_BuildValue("{s:O,s:O}", "__delattr__", Py_None, "__getattr__", Py_None));
    PyRef probe(ns ? PyObject_CallFunction(reinterpret_cast<PyObject *>(&PyType_Type), "s(O)O", "probe",
                                           &PyBaseObject_Type, ns.get())
                   : nullptr);
    // All or nothing: if one lookup failed, both slot fields stay as they were, and a fast path
    // that needs them finds no match.
    if (probe && c.setattrName && c.getattrName && c.getattributeName && c.objectSetattr && c.objectGetattribute) {
        c.slotSetattro = reinterpret_cast<PyTypeObject *>(probe.get())->tp_setattro;
        c.slotGetattrHook = reinterpret_cast<PyTypeObject *>(probe.get())->tp_getattro;
    }
    // Puts the caller's exception state back and in doing so drops whatever the lookups above
    // raised.
    PyErr_Restore(type, value, tb);
    c.ready = true;
}

// The value of a host int or 2.3 long that fits a C long.
bool cLong(PyObject *o, long &v)
{
    // The caller must have checked that `o` is an int or a legacy long. On another type the host
    // call could set an exception, which the overflow flag does not report.
    int overflow;
    v = PyLong_AsLongAndOverflow(o, &overflow);
    return !overflow;
}

// An exact int or 2.3 long (whose comparisons are the host int's), and its value.
bool plainInt(World *w, PyObject *o, long &v)
{
    // The compact test comes first because it is the cheap one. Bigger ints and legacy longs count
    // too as long as the value fits a C long, and callers send larger ones down their slow path.
    if (compactInt(o, v)) return true;
    return (PyLong_CheckExact(o) || Py_TYPE(o) == w->longType) && cLong(o, v);
}

// 2.3's range(lo, hi) of a list no longer than this; the support's range
// handles the rest (with 2.3's limits on the size).
constexpr long kLoopRangeMax = 1 << 20;

// Includes lo and excludes hi: rangeList(3, 6) gives [3, 4, 5], and hi <= lo gives an empty list.
// Callers have limited the length to kLoopRangeMax beforehand.
PyObject *rangeList(long lo, long hi)
{
    Py_ssize_t n = hi > lo ? Py_ssize_t(hi - lo) : 0;
    PyObject *list = PyList_New(n);
    if (!list) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *v = PyLong_FromLong(lo + long(i));
        if (!v) {
            // The slots not yet filled are null, which the list's release tolerates.
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i, v);
    }
    return list;
}

// One-argument calls of len/int/str/ord/chr on exact host values, with the
// results the support's versions give them; false leaves the call to them.
bool loopBuiltin(World *w, PyObject *callee, PyObject *arg, PyObject *&result)
{
    // True means that the call has been made, even if it failed: `result` is then null with an
    // exception pending. False means that nothing was decided and the caller must make the call
    // itself, so a path that returns false must not have had effects the program could see.
    const World::LoopCache &c = w->loop;
    if (callee == c.len.get()) {
        if (PyUnicode_CheckExact(arg)) result = PyLong_FromSsize_t(PyUnicode_GET_LENGTH(arg));
        else if (PyList_CheckExact(arg) || PyTuple_CheckExact(arg)) result = PyLong_FromSsize_t(Py_SIZE(arg));
        else if (PyDict_CheckExact(arg)) result = PyLong_FromSsize_t(PyDict_GET_SIZE(arg));
        else return quickCall1(w, callee, arg, result);
        return true;
    }
    if (callee == c.intType.get()) {
        if (PyLong_CheckExact(arg)) {
            result = Py_NewRef(arg);
            return true;
        }
        // Infinities and NaN are left to the slow path for their errors. PyLong_FromDouble drops
        // the fraction towards zero, so int(3.7) is 3 and int(-3.7) is -3.
        if (PyFloat_CheckExact(arg) && std::isfinite(PyFloat_AS_DOUBLE(arg))) {
            result = PyLong_FromDouble(PyFloat_AS_DOUBLE(arg));
            return true;
        }
        long v;
        // A legacy long that fits a C long comes back as an ordinary int, so int() of 5L is 5. A
        // larger one is left to the support's version.
        if (Py_TYPE(arg) == w->longType && cLong(arg, v)) {
            result = PyLong_FromLong(v);
            return true;
        }
        return quickCall1(w, callee, arg, result);
    }
    if (callee == c.strAlias.get()) {
        // (a 2.3 long is another type: it has its own spelling rules)
        if (PyUnicode_CheckExact(arg)) result = Py_NewRef(arg);
        else if (PyLong_CheckExact(arg)) result = PyObject_Str(arg);
        else if (!(result = floatText23(arg, 12)) && !PyErr_Occurred()) return false;
        return true;
    }
    if (callee == c.range.get()) {
        long v;
        // A negative argument passes the test and gives an empty list. The limit is 1 << 20, so
        // range(1048576) is still built here and range(1048577) is not.
        if (!compactInt(arg, v) || v > kLoopRangeMax) return false;
        result = rangeList(0, v);
        return true;
    }
    if (callee == reinterpret_cast<PyObject *>(&PyFloat_Type) && w->classicMeta &&
        Py_TYPE(Py_TYPE(arg)) == w->classicMeta) {
        // 2.3 handed back whatever a classic instance's __float__ gave
        // (the host insists on a float), and a missing one was the
        // instance's AttributeError.
        result = PyObject_CallMethod(arg, "__float__", nullptr);
        return true;
    }
    if (callee == c.ord.get()) {
        // A string of another length is left to the support's ord for its error.
        if (!PyUnicode_CheckExact(arg) || PyUnicode_GET_LENGTH(arg) != 1) return false;
        result = PyLong_FromLong(long(PyUnicode_READ_CHAR(arg, 0)));
        return true;
    }
    if (callee == c.chr.get()) {
        long v;
        // Codes outside 0 to 255 are refused here because a 2.3 str character is one byte; the
        // support's chr answers for them.
        if (!compactInt(arg, v) || v < 0 || v > 255) return false;
        result = PyUnicode_FromOrdinal(int(v));
        return true;
    }
    // Nothing above knew the callee, so the two wider sets of shortcuts are asked in turn; the
    // second runs only when the first declines.
    return quickCall1(w, callee, arg, result) || loopBuiltinMore(w, callee, arg, result);
}

// Two-argument calls of min/max/cmp on ints (cmp on strs too) and range on small ints.
bool loopBuiltin2(World *w, PyObject *callee, PyObject *a, PyObject *b, PyObject *&result)
{
    const World::LoopCache &c = w->loop;
    if (callee == c.min.get() || callee == c.max.get()) {
        long x, y;
        if (!plainInt(w, a, x) || !plainInt(w, b, y)) return false;
        // the first of equal values wins, as 2.3's loop kept it
        bool second = callee == c.min.get() ? y < x : y > x;
        result = Py_NewRef(second ? b : a);
        return true;
    }
    if (callee == c.cmp.get()) {
        // two plain ints or two 8-bit strs: what cmp23 gives them
        long x, y;
        int order;
        // Subtracting two comparisons yields exactly -1, 0 or 1: for 2 and 5 it is 0 - 1 = -1.
        if (compactInt(a, x) && compactInt(b, y)) order = (x > y) - (x < y);
        else if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) order = PyUnicode_Compare(a, b);
        else return false;
        // PyUnicode_Compare returns -1 for "less" as well as for an error, so the pending
        // exception has to tell them apart.
        if (order == -1 && PyErr_Occurred()) return false;
        result = PyLong_FromLong(order);
        return true;
    }
    if (callee == c.isinstance.get() && w->classicMeta && Py_TYPE(b) == w->classicMeta) {
        // a classic class, whose metaclass checks instances as type does
        int r = PyObject_IsInstance(a, b);
        result = r < 0 ? nullptr : Py_NewRef(r ? Py_True : Py_False);
        return true;
    }
    if (callee == c.range.get()) {
        long lo, hi;
        // Compact ints are small enough that hi - lo cannot overflow. A hi below lo gives a
        // negative difference, which passes the test and yields an empty list.
        if (!compactInt(a, lo) || !compactInt(b, hi) || hi - lo > kLoopRangeMax) return false;
        result = rangeList(lo, hi);
        return true;
    }
    return quickCall2(w, callee, a, b, result) || loopBuiltinMore2(w, callee, a, b, result);
}

// A classic class called with positional arguments whose __init__ is a 2.3
// function: the host's type call (object's __new__, then __init__)
// without the bound method and argument tuple its __init__ slot makes.
// args[-1] is the class; false leaves the call to the host.
bool newInstance(World *w, PyObject **args, int na, PyObject *&result)
{
    auto *tp = reinterpret_cast<PyTypeObject *>(args[-1]);
    // A class with its own __new__ is left to the host, because that method must see the call's
    // arguments and may return something else altogether.
    if (tp->tp_new != PyBaseObject_Type.tp_new || !w->loop.initName) return false;
    PyObject *init = _PyType_Lookup(tp, w->loop.initName.get()); // borrowed
    if (!init || Py_TYPE(init) != w->functionType) return false;
    result = nullptr;
    // object's own __new__, not tp_alloc alone: it also lays out the
    // instance's attribute storage the host's fast attribute access expects
    PyRef noArgs(PyTuple_New(0));
    // The arguments are for __init__ alone, so object's __new__ gets an empty tuple.
    PyObject *self = noArgs ? tp->tp_new(tp, noArgs.get(), nullptr) : nullptr;
    // True with a null result: creation failed with an exception set, and the call must not be
    // tried again by the host path.
    if (!self) return true;
    // The lookup gave a borrowed reference, and the body of __init__ could rebind the class's
    // __init__ while it runs, so the function is held through the call.
    Py_INCREF(init);
    PyObject *cls = args[-1];
    args[-1] = self; // self takes the class's slot for the call only
    // args - 1 is now self followed by the arguments, one contiguous run on the stack, so nothing
    // is copied. The class goes back into the slot afterwards because the loop pops and releases
    // whatever is there, and that slot owns the class.
    PyObject *r = callFunction(init, args - 1, size_t(na) + 1, nullptr);
    args[-1] = cls;
    Py_DECREF(init);
    // As in the host's own type call, an __init__ that returns a value other than None is an
    // error, and the new instance is dropped below.
    if (r && r != Py_None) {
        PyErr_Format(PyExc_TypeError, "__init__() should return None, not '%.200s'", Py_TYPE(r)->tp_name);
        Py_CLEAR(r);
    }
    if (!r) {
        Py_DECREF(self);
        return true;
    }
    Py_DECREF(r);
    result = self;
    return true;
}

// Two limits at once: the number of legacy frames, and the native stack. The address of a local
// stands in for the stack pointer and is compared as on a stack that grows downward, where a lower
// address is deeper. The second test catches recursion through large native frames before the
// frame count is reached.
bool tooDeep(World *w)
{
    char here;
    return w->depth >= w->recursionLimit || reinterpret_cast<uintptr_t>(&here) < w->stackLimit;
}

// --- tracing and profiling (sys.settrace, sys.setprofile)

// Every case ends by jumping through `liveTargets`: a copy of
// `plainTargets`, or, while a trace function is set, of `tracedTargets`,
// whose entries all lead to the line event check first. So an untraced
// loop pays nothing per instruction for tracing.
void *liveTargets[256];
// Indexed by opcode byte and filled by the first evalFrame, since the addresses of its labels
// exist only inside that function. Both stay unchanged afterwards; only liveTargets is rewritten.
void *plainTargets[256];
void *tracedTargets[256];
// False until the tables have been filled. refreshTargets does nothing before that, so a trace
// function set earlier takes effect when evalFrame fills them and refreshes.
bool targetsReady = false;

// Has to follow each change of traceFunc. The live table is overwritten in place, so frames
// already in the middle of their loop switch at their next dispatch, without being told.
void refreshTargets(World *w)
{
    if (!targetsReady) return;
    std::memcpy(liveTargets, w && w->traceFunc ? tracedTargets : plainTargets, sizeof liveTargets);
}

// The flag sums up "a hook is set and none is running", so frame entry and exit test one field. It
// has to be recomputed whenever one of its three inputs changes.
void refreshUseTracing(World *w) { w->useTracing = (w->traceFunc || w->profileFunc) && !w->tracing; }

// The values index the text table in eventName, so the two orders must agree.
enum TraceEvent { TRACE_CALL, TRACE_EXCEPTION, TRACE_LINE, TRACE_RETURN };

// Returns a borrowed reference that lives as long as the process: each name is interned at its
// first use and kept. If that fails the slot stays null, and the next event tries again.
PyObject *eventName(int what)
{
    static PyObject *names[4];
    static const char *const text[4] = {"call", "exception", "line", "return"};
    if (!names[what]) names[what] = PyUnicode_InternFromString(text[what]);
    return names[what];
}

// Calls a trace or profile function as 2.3 did: (frame, event, arg), with
// the frame's fast locals in f_locals for it and taken back after.
PyObject *callTrampoline(PyObject *callback, Frame *f, int what, PyObject *arg)
{
    PyObject *name = eventName(what);
    if (!name) return nullptr;
    // Without its locals the event is still worth delivering, so this failure is dropped.
    if (!fastToLocals(f)) PyErr_Clear();
    PyObject *args[3] = {reinterpret_cast<PyObject *>(f), name, arg ? arg : Py_None};
    PyObject *result = PyObject_Vectorcall(callback, args, 3, nullptr);
    localsToFast(f);
    if (!result) {
        // The hook's exception gets an entry for the traced frame and is made pending again, as if
        // the frame's own code had raised it. If no instance can be had and nothing is pending, a
        // MemoryError is set, because callers take a null result to mean that an exception exists.
        PyObject *exc = fetchException();
        if (exc) {
            addTraceback(exc, f);
            raiseException(exc);
        } else if (!PyErr_Occurred()) {
            PyErr_NoMemory();
        }
    }
    return result;
}

// The global trace function gets "call" events; the others go to the
// frame's own f_trace. Its result (unless None) becomes the frame's f_trace;
// an error removes the global trace function and the frame's.
bool traceTrampoline(World *w, Frame *f, int what, PyObject *arg)
{
    // If the global function returns None from the "call" event, a new frame has no f_trace. The
    // callback is then null for its later events, and they return true without calling anything.
    PyObject *callback = what == TRACE_CALL ? w->traceFunc : f->trace;
    if (!callback) return true;
    // The hook may call settrace or replace f_trace while it runs, which would drop the reference
    // that keeps it alive.
    Py_INCREF(callback);
    PyObject *result = callTrampoline(callback, f, what, arg);
    Py_DECREF(callback);
    if (!result) {
        setTraceFunction(nullptr);
        Py_CLEAR(f->trace);
        return false;
    }
    // The result's reference moves into the frame in one branch and is released in the other, so a
    // None leaves the present f_trace in force.
    if (result != Py_None) Py_XSETREF(f->trace, result);
    else Py_DECREF(result);
    return true;
}

// Unlike a trace function, a profile function stays the same for all frames, and its result is
// ignored. If it raises, it alone is removed, and a trace function stays set.
bool profileTrampoline(World *w, Frame *f, int what, PyObject *arg)
{
    PyObject *callback = w->profileFunc;
    if (!callback) return true;
    Py_INCREF(callback);
    PyObject *result = callTrampoline(callback, f, what, arg);
    Py_DECREF(callback);
    if (!result) {
        setProfileFunction(nullptr);
        return false;
    }
    Py_DECREF(result);
    return true;
}

// No events while a trace or profile function runs.
bool callTrace(World *w, bool profile, Frame *f, int what, PyObject *arg)
{
    // A hook's own frames produce no events, and true is returned because nothing went wrong.
    if (w->tracing) return true;
    ++w->tracing;
    w->useTracing = false;
    bool ok = profile ? profileTrampoline(w, f, what, arg) : traceTrampoline(w, f, what, arg);
    --w->tracing;
    // Computed afresh rather than restored, since the hook may have set or removed a trace or
    // profile function.
    refreshUseTracing(w);
    return ok;
}

// A profile call while an exception is pending: the exception survives
// unless the profile function raises its own.
void callTraceKeeping(World *w, Frame *f, int what)
{
    PyObject *type, *value, *tb;
    // Takes the pending exception away so that the hook runs with a clean error state; otherwise
    // its calls could mistake the old exception for one of their own.
    PyErr_Fetch(&type, &value, &tb);
    if (callTrace(w, true, f, what, nullptr)) {
        PyErr_Restore(type, value, tb);
    } else {
        // The hook raised, and its exception stays pending in place of the old one, whose
        // references are released.
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
    }
}

// Sent each time a frame is entered, which includes each resumption of a generator. The trace
// function comes first, and if it raises, the profile function is not called.
bool callEvents(World *w, Frame *f)
{
    if (w->traceFunc && !callTrace(w, false, f, TRACE_CALL, Py_None)) return false;
    return !w->profileFunc || callTrace(w, true, f, TRACE_CALL, Py_None);
}

// The "return" events as the frame ends or yields; the result, or null
// with an exception set when a trace or profile function raised.
PyObject *returnEvents(World *w, Frame *f, bool raising, PyObject *retval)
{
    // A trace function gets no "return" event for a frame ending in an exception, which was
    // announced by its own event. The profile function is told of both, below, so that its calls
    // and returns pair up.
    if (w->traceFunc && !raising) {
        f->jumpable = f->finished ? kJumpUnwinding : kNoJump;
        // A finished frame has had its stack emptied, and stackTop shows that while the hook looks
        // at the frame. On a yield stackTop already marks the live stack that the next resumption
        // needs, so it is neither set nor cleared.
        if (f->finished) f->stackTop = f->stackBase();
        bool ok = callTrace(w, false, f, TRACE_RETURN, retval);
        if (f->finished) f->stackTop = nullptr;
        f->jumpable = kNoJump;
        if (!ok) {
            // The trace function's exception takes the place of the result. The profile function
            // then sees the frame as raising, with that exception kept across its call.
            Py_CLEAR(retval);
            raising = true;
        }
    }
    if (w->profileFunc) {
        if (raising) {
            callTraceKeeping(w, f, TRACE_RETURN);
        } else if (!callTrace(w, true, f, TRACE_RETURN, retval)) {
            Py_CLEAR(retval);
        }
    }
    return retval;
}

// Whether 2.3 would still hold the exception's value as it was raised by
// C code (a message string, a key, None), not as an instance: raised by
// something other than a raise statement and not yet caught by an except
// clause.
bool rawException(World *w, PyObject *tb)
{
    // With no legacy traceback there is nothing to tell how the exception arose, so it is treated
    // as an instance.
    if (Py_TYPE(tb) != w->tracebackType) return false;
    auto *entry = reinterpret_cast<Traceback *>(tb);
    // Walks to the last entry, the frame where the exception arose. An entry marked `caught` on
    // the way means that an except clause has already seen it, which is where 2.3 turned the value
    // into an instance.
    for (;; entry = entry->next) {
        if (entry->caught) return false;
        if (!entry->next) break;
    }
    const Code *co = entry->frame->code;
    // The instruction at the last entry decides: a raise statement made an instance, and anything
    // else was an error from C code. An offset outside the bytecode cannot be a raise statement
    // and counts as raw.
    return entry->lasti < 0 || entry->lasti >= co->size() || co->bytes()[entry->lasti] != op::RAISE_VARARGS;
}

// The value a raw exception had in 2.3: its single argument, None for none,
// else the argument tuple.
PyObject *rawValue(PyObject *exc, PyObject *value)
{
    // Takes over the reference to `value` and returns an owned one. KeyError('k') gives 'k', an
    // exception without arguments gives None, and one with args (1, 2) gives that tuple. If the
    // arguments cannot be read, `value` comes back untouched.
    PyObject *args = PyObject_GetAttrString(exc, "args");
    if (!args || !PyTuple_Check(args)) {
        PyErr_Clear();
        Py_XDECREF(args);
        return value;
    }
    Py_DECREF(value);
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    // The host keeps the file name out of args, so (2, 'No such file or directory') with filename
    // 'x' is put together again as a triple. Without a file name the pair is returned as it is.
    if (n == 2 && PyLong_Check(PyTuple_GET_ITEM(args, 0))) {
        // An EnvironmentError from a file name: (errno, strerror, filename).
        PyRef filename(PyObject_GetAttrString(exc, "filename"));
        PyErr_Clear();
        if (filename && filename.get() != Py_None) {
            PyObject *three = Py_BuildValue("(OOO)", PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1),
                                            filename.get());
            if (three) {
                Py_DECREF(args);
                return three;
            }
            PyErr_Clear();
        }
    }
    if (n > 1) return args;
    PyObject *raw = Py_NewRef(n ? PyTuple_GET_ITEM(args, 0) : Py_None);
    Py_DECREF(args);
    return raw;
}

// The "exception" event for `exc` just raised in `f` (its stack saved in
// stackTop). Returns the exception to unwind with: `exc`, or the one the
// trace function raised instead.
PyObject *exceptionEvent(World *w, Frame *f, PyObject *exc)
{
    PyObject *type, *value;
    // A failure while preparing the event costs only the event. The exception being raised matters
    // more, so the new error is cleared and the original goes on.
    if (!excView(exc, type, value)) {
        PyErr_Clear();
        return exc;
    }
    PyObject *tb = tracebackOf(exc);
    if (value == exc && rawException(w, tb)) value = rawValue(exc, value);
    PyObject *arg = PyTuple_Pack(3, type, value, tb);
    Py_DECREF(type);
    Py_DECREF(value);
    Py_DECREF(tb);
    if (!arg) {
        PyErr_Clear();
        return exc;
    }
    // Tells the setter of f_lineno, while the hook runs, that this frame is unwinding and not at a
    // line where execution could be moved.
    f->jumpable = kJumpUnwinding;
    bool ok = callTrace(w, false, f, TRACE_EXCEPTION, arg);
    f->jumpable = kNoJump;
    Py_DECREF(arg);
    if (ok) return exc;
    // The hook failed, and its exception replaces the one being raised; the old one is released
    // because this function was given ownership of it.
    PyObject *raised = fetchException();
    if (!raised) return exc;
    Py_DECREF(exc);
    return raised;
}

// 2.3's "line" events: one when execution reaches an instruction that
// starts a line in co_lnotab, not when a jump lands inside a line. [lb, ub)
// is the frame's span of offsets known to stay on the line last looked up,
// so that most instructions need no lookup.
bool lineEvent(World *w, Frame *f)
{
    int &lb = f->lineLow, &ub = f->lineHigh;
    int lasti = f->lasti;
    // Still on the line last looked up. evalFrame sets the span to [0, -1) at the start of each
    // run, which contains no offset, so the first instruction is always looked up.
    if (lasti >= lb && lasti < ub) return true;
    const Code *co = f->code;
    const auto *p = reinterpret_cast<const uint8_t *>(PyBytes_AS_STRING(co->lnotab));
    Py_ssize_t size = PyBytes_GET_SIZE(co->lnotab) / 2;
    int addr = 0, line = co->firstlineno;
    for (; size > 0; --size, p += 2) {
        if (addr + p[0] > lasti) break;
        addr += p[0];
        // A pair with a line step of zero only stretches a long line, so it does not start a new
        // span.
        if (p[1]) lb = addr;
        line += p[1];
    }
    bool ok = true;
    if (addr == lasti) {
        f->lineno = line;
        // Only during this event may the hook assign f_lineno to move execution, and it does so by
        // changing f->lasti, which the loop reads back.
        f->jumpable = kJumpLine;
        ok = callTrace(w, false, f, TRACE_LINE, Py_None);
        f->jumpable = kNoJump;
    }
    if (size > 0) {
        // The next entry that changes the line ends the span.
        while (--size >= 0) {
            addr += p[0];
            bool changes = p[1] != 0;
            p += 2;
            if (changes) break;
        }
        // In the example the remaining pair (8, 2) changes the line, so the span becomes [6, 14).
        ub = addr;
    } else {
        // No entries are left, so the line runs to the end of the code.
        ub = INT32_MAX;
    }
    return ok;
}

} // namespace

// None and null both switch tracing off. The new function is counted before the old one is
// released, since they may be the same object. Both the flag and the dispatch table depend on
// traceFunc, and without the second refresh running loops would go on with the old table.
void setTraceFunction(PyObject *func)
{
    World *w = world();
    if (!w) return;
    if (func == Py_None) func = nullptr;
    Py_XINCREF(func);
    Py_XSETREF(w->traceFunc, func);
    refreshUseTracing(w);
    refreshTargets(w);
}

// As setTraceFunction, but without refreshing the dispatch table: profile events are sent only
// where a frame is entered and left, never per instruction.
void setProfileFunction(PyObject *func)
{
    World *w = world();
    if (!w) return;
    if (func == Py_None) func = nullptr;
    Py_XINCREF(func);
    Py_XSETREF(w->profileFunc, func);
    refreshUseTracing(w);
}

// Calls `func` from inside a hook with events switched on again: clearing the nesting count makes
// callTrace deliver them. Both values are put back afterwards, failed call or not, so the hook
// that asked for this goes on untraced.
PyObject *callTracing(PyObject *func, PyObject *args)
{
    World *w = world();
    if (!w) return noWorld();
    int savedTracing = w->tracing;
    bool savedUse = w->useTracing;
    w->tracing = 0;
    refreshUseTracing(w);
    PyObject *result = PyObject_Call(func, args, nullptr);
    w->tracing = savedTracing;
    w->useTracing = savedUse;
    return result;
}

// GCC would merge the cases' identical jumps to the next case into one
// shared indirect jump (and predict it badly); grouped cases fall through
// on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-crossjumping", "no-gcse")
#endif
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
// Runs a frame until it returns, yields or fails. Returns an owned value, or null with an
// exception set; f->finished tells an ended frame from a suspended one. Cases hand results to each
// other on the value stack, whose top is `sp`, and failures go to the labels at the bottom, which
// look for a block to continue in. The rule that ties it together: whenever a case jumps to
// `error`, each slot below sp must still own its reference, because unwinding releases them.
PyObject *evalFrame(Frame *f)
{
    World *w = world();
    if (!w) {
        f->finished = true;
        return noWorld();
    }
    // Tested before the depth is raised and the frame linked in, so this return has nothing to
    // undo. The frame is marked finished because it cannot be resumed.
    if (tooDeep(w)) {
        PyErr_SetString(PyExc_RuntimeError, "maximum recursion depth exceeded");
        f->finished = true;
        return nullptr;
    }
    if (!w->loop.ready) takeLoopBuiltins(w);
    ++w->depth;
    // The frame becomes the world's current one for the length of this run. The caller is
    // remembered here and relinked at every exit below this point.
    Frame *caller = w->frame;
    w->frame = f;
    f->running = true;
    if (w->useTracing && !callEvents(w, f)) {
        // The frame stays as it was: a generator can be resumed again.
        f->running = false;
        w->frame = caller;
        --w->depth;
        return nullptr;
    }

    Code *co = f->code;
    const uint8_t *code = co->loopBytes();
    PyObject *const *consts = &PyTuple_GET_ITEM(co->consts, 0);
    PyObject *const *names = &PyTuple_GET_ITEM(co->names, 0);
    AttrCache *attrCaches = co->attrCaches;
    GlobalCache *globalCaches = co->globalCaches;
    PyObject **fast = f->slots;
    // The cells follow the locals in the same array: first the frame's own cell variables, then
    // the free variables of its closure.
    PyObject **cells = f->slots + co->nlocals;
    PyObject **base = f->stackBase();
    // A resumed generator continues with the stack it had at its yield, while a null stackTop
    // means an empty one. While the loop runs, stackTop is null and only `sp` is current; the
    // field is filled for the length of a trace call and at a yield.
    PyObject **sp = f->stackTop ? f->stackTop : base;
    f->stackTop = nullptr;
    // lasti is the last instruction executed, so a frame that has not begun must hold -1 to start
    // at offset 0. A generator last executed YIELD_VALUE, which has no argument and takes one
    // byte, so one more is the next instruction.
    int pc = f->lasti + 1;
    int why = WHY_NOT;
    PyObject *retval = nullptr;
    PyObject *exc = nullptr; // the exception being unwound, owned
    // Each run starts without a known line: the first check looks it up.
    f->lineLow = 0;
    f->lineHigh = -1;

// PUSH and POP move ownership and count nothing: a pushed value must be an owned reference, and a
// popped one is the case's to release. SET_TOP overwrites the slot without releasing what was
// there.
#define PUSH(v) (*sp++ = (v))
#define POP() (*--sp)
#define TOP() (sp[-1])
#define SECOND() (sp[-2])
#define THIRD() (sp[-3])
#define FOURTH() (sp[-4])
#define SET_TOP(v) (sp[-1] = (v))
// Failure exit for a condition. Values a case has popped are invisible to unwinding, so they must
// be released before a CHECK that may jump.
#define CHECK(x)                                                                                                       \
    do {                                                                                                               \
        if (__builtin_expect(!(x), 0)) goto error;                                                                     \
    } while (0)

    // Each case ends by jumping straight to the next instruction's case
    // through this table (GCC's labels as values): one indirect jump per
    // instruction, predicted per case. The switch is the way in (first
    // instruction, after an unwind).
    auto &targets = plainTargets;
    if (!targetsReady) {
        // Bytes that name no opcode lead to the same error as the switch's default.
        for (void *&t : targets) t = &&target_unknown;
        targets[op::POP_TOP] = &&target_POP_TOP;
        targets[op::ROT_TWO] = &&target_ROT_TWO;
        targets[op::ROT_THREE] = &&target_ROT_THREE;
        targets[op::DUP_TOP] = &&target_DUP_TOP;
        targets[op::ROT_FOUR] = &&target_ROT_FOUR;
        targets[op::UNARY_POSITIVE] = &&target_UNARY_POSITIVE;
        targets[op::UNARY_NEGATIVE] = &&target_UNARY_NEGATIVE;
        targets[op::UNARY_CONVERT] = &&target_UNARY_CONVERT;
        targets[op::UNARY_INVERT] = &&target_UNARY_INVERT;
        targets[op::UNARY_NOT] = &&target_UNARY_NOT;
        targets[op::BINARY_ADD] = &&target_BINARY_ADD;
        targets[op::INPLACE_ADD] = &&target_INPLACE_ADD;
        targets[op::BINARY_SUBTRACT] = &&target_BINARY_SUBTRACT;
        targets[op::INPLACE_SUBTRACT] = &&target_INPLACE_SUBTRACT;
        targets[op::BINARY_POWER] = &&target_BINARY_POWER;
        targets[op::BINARY_MULTIPLY] = &&target_BINARY_MULTIPLY;
        targets[op::BINARY_DIVIDE] = &&target_BINARY_DIVIDE;
        targets[op::BINARY_MODULO] = &&target_BINARY_MODULO;
        targets[op::BINARY_FLOOR_DIVIDE] = &&target_BINARY_FLOOR_DIVIDE;
        targets[op::BINARY_TRUE_DIVIDE] = &&target_BINARY_TRUE_DIVIDE;
        targets[op::INPLACE_FLOOR_DIVIDE] = &&target_INPLACE_FLOOR_DIVIDE;
        targets[op::INPLACE_TRUE_DIVIDE] = &&target_INPLACE_TRUE_DIVIDE;
        targets[op::INPLACE_MULTIPLY] = &&target_INPLACE_MULTIPLY;
        targets[op::INPLACE_DIVIDE] = &&target_INPLACE_DIVIDE;
        targets[op::INPLACE_MODULO] = &&target_INPLACE_MODULO;
        targets[op::BINARY_LSHIFT] = &&target_BINARY_LSHIFT;
        targets[op::BINARY_RSHIFT] = &&target_BINARY_RSHIFT;
        targets[op::BINARY_AND] = &&target_BINARY_AND;
        targets[op::BINARY_XOR] = &&target_BINARY_XOR;
        targets[op::BINARY_OR] = &&target_BINARY_OR;
        targets[op::INPLACE_POWER] = &&target_INPLACE_POWER;
        targets[op::INPLACE_LSHIFT] = &&target_INPLACE_LSHIFT;
        targets[op::INPLACE_RSHIFT] = &&target_INPLACE_RSHIFT;
        targets[op::INPLACE_AND] = &&target_INPLACE_AND;
        targets[op::INPLACE_XOR] = &&target_INPLACE_XOR;
        targets[op::INPLACE_OR] = &&target_INPLACE_OR;
        targets[op::BINARY_SUBSCR] = &&target_BINARY_SUBSCR;
        targets[op::SLICE] = &&target_SLICE;
        targets[op::SLICE + 1] = &&target_SLICE_1;
        targets[op::SLICE + 2] = &&target_SLICE_2;
        targets[op::SLICE + 3] = &&target_SLICE_3;
        targets[op::STORE_SLICE] = &&target_STORE_SLICE;
        targets[op::STORE_SLICE + 1] = &&target_STORE_SLICE_1;
        targets[op::STORE_SLICE + 2] = &&target_STORE_SLICE_2;
        targets[op::STORE_SLICE + 3] = &&target_STORE_SLICE_3;
        targets[op::DELETE_SLICE] = &&target_DELETE_SLICE;
        targets[op::DELETE_SLICE + 1] = &&target_DELETE_SLICE_1;
        targets[op::DELETE_SLICE + 2] = &&target_DELETE_SLICE_2;
        targets[op::DELETE_SLICE + 3] = &&target_DELETE_SLICE_3;
        targets[op::STORE_SUBSCR] = &&target_STORE_SUBSCR;
        targets[op::DELETE_SUBSCR] = &&target_DELETE_SUBSCR;
        targets[op::GET_ITER] = &&target_GET_ITER;
        targets[op::PRINT_EXPR] = &&target_PRINT_EXPR;
        targets[op::PRINT_ITEM] = &&target_PRINT_ITEM;
        targets[op::PRINT_ITEM_TO] = &&target_PRINT_ITEM_TO;
        targets[op::PRINT_NEWLINE] = &&target_PRINT_NEWLINE;
        targets[op::PRINT_NEWLINE_TO] = &&target_PRINT_NEWLINE_TO;
        targets[op::BREAK_LOOP] = &&target_BREAK_LOOP;
        targets[op::LOAD_LOCALS] = &&target_LOAD_LOCALS;
        targets[op::RETURN_VALUE] = &&target_RETURN_VALUE;
        targets[op::IMPORT_STAR] = &&target_IMPORT_STAR;
        targets[op::EXEC_STMT] = &&target_EXEC_STMT;
        targets[op::YIELD_VALUE] = &&target_YIELD_VALUE;
        targets[op::POP_BLOCK] = &&target_POP_BLOCK;
        targets[op::END_FINALLY] = &&target_END_FINALLY;
        targets[op::BUILD_CLASS] = &&target_BUILD_CLASS;
        targets[op::STORE_NAME] = &&target_STORE_NAME;
        targets[op::DELETE_NAME] = &&target_DELETE_NAME;
        targets[op::UNPACK_SEQUENCE] = &&target_UNPACK_SEQUENCE;
        targets[op::FOR_ITER] = &&target_FOR_ITER;
        targets[op::STORE_ATTR] = &&target_STORE_ATTR;
        targets[op::DELETE_ATTR] = &&target_DELETE_ATTR;
        targets[op::STORE_GLOBAL] = &&target_STORE_GLOBAL;
        targets[op::DELETE_GLOBAL] = &&target_DELETE_GLOBAL;
        targets[op::DUP_TOPX] = &&target_DUP_TOPX;
        targets[op::LOAD_CONST] = &&target_LOAD_CONST;
        targets[op::LOAD_NAME] = &&target_LOAD_NAME;
        targets[op::BUILD_TUPLE] = &&target_BUILD_TUPLE;
        targets[op::BUILD_LIST] = &&target_BUILD_LIST;
        targets[op::BUILD_MAP] = &&target_BUILD_MAP;
        targets[op::LOAD_ATTR] = &&target_LOAD_ATTR;
        targets[op::COMPARE_OP] = &&target_COMPARE_OP;
        targets[op::IMPORT_NAME] = &&target_IMPORT_NAME;
        targets[op::IMPORT_FROM] = &&target_IMPORT_FROM;
        targets[op::JUMP_FORWARD] = &&target_JUMP_FORWARD;
        targets[op::JUMP_IF_FALSE] = &&target_JUMP_IF_FALSE;
        targets[op::JUMP_IF_TRUE] = &&target_JUMP_IF_TRUE;
        targets[op::JUMP_ABSOLUTE] = &&target_JUMP_ABSOLUTE;
        targets[op::LOAD_GLOBAL] = &&target_LOAD_GLOBAL;
        targets[op::CONTINUE_LOOP] = &&target_CONTINUE_LOOP;
        targets[op::SETUP_LOOP] = &&target_SETUP_LOOP;
        targets[op::SETUP_EXCEPT] = &&target_SETUP_EXCEPT;
        targets[op::SETUP_FINALLY] = &&target_SETUP_FINALLY;
        targets[op::LOAD_FAST] = &&target_LOAD_FAST;
        targets[op::STORE_FAST] = &&target_STORE_FAST;
        targets[op::DELETE_FAST] = &&target_DELETE_FAST;
        targets[op::RAISE_VARARGS] = &&target_RAISE_VARARGS;
        targets[op::CALL_FUNCTION] = &&target_CALL_FUNCTION;
        targets[op::MAKE_FUNCTION] = &&target_MAKE_FUNCTION;
        targets[op::MAKE_CLOSURE] = &&target_MAKE_CLOSURE;
        targets[op::BUILD_SLICE] = &&target_BUILD_SLICE;
        targets[op::LOAD_CLOSURE] = &&target_LOAD_CLOSURE;
        targets[op::LOAD_DEREF] = &&target_LOAD_DEREF;
        targets[op::STORE_DEREF] = &&target_STORE_DEREF;
        targets[op::CALL_FUNCTION_VAR] = &&target_CALL_FUNCTION_VAR;
        targets[op::CALL_FUNCTION_KW] = &&target_CALL_FUNCTION_KW;
        targets[op::CALL_FUNCTION_VAR_KW] = &&target_CALL_FUNCTION_VAR_KW;
        targets[op::EXTENDED_ARG] = &&target_EXTENDED_ARG;
        targets[op::LOAD_METHOD] = &&target_LOAD_METHOD;
        targets[op::CALL_METHOD] = &&target_CALL_METHOD;
        targets[op::LOAD_ATTR_CACHED] = &&target_LOAD_ATTR_CACHED;
        targets[op::STORE_ATTR_CACHED] = &&target_STORE_ATTR_CACHED;
        targets[op::LOAD_GLOBAL_CACHED] = &&target_LOAD_GLOBAL_CACHED;
        // All entries are the same label, so the opcode found by a dispatch is ignored while
        // tracing; trace_line reads it again after the hook may have moved the frame.
        for (void *&t : tracedTargets) t = &&trace_line;
        targetsReady = true;
        // Has to come after the flag is set, since refreshTargets returns early without it. From
        // here on liveTargets is valid.
        refreshTargets(w);
    }
    // lasti is kept exact at every instruction start: tracebacks, f_lineno
    // of calling frames and generator resumption all read it. Each case
    // decodes its own argument (whether it has one is known there), which
    // keeps the jump to the next case a few instructions the compiler copies
    // into every case; decoding again after falling into a grouped case
    // gives the same result. `extended` holds EXTENDED_ARG's high bits for
    // the one instruction after it.
    int opcode = 0, oparg = 0, instr = pc, extended = 0;
// The offset is stored before the jump, so even an instruction that fails at once is reported at
// its own position. The jump reads liveTargets each time, which is how a trace function set in the
// middle of a frame takes hold.
#define DISPATCH()                                                                                                     \
    do {                                                                                                               \
        instr = pc;                                                                                                    \
        f->lasti = pc;                                                                                                 \
        extended = 0;                                                                                                  \
        opcode = code[pc];                                                                                             \
        goto *liveTargets[opcode];                                                                                     \
    } while (0)
// The argument's low byte comes first: bytes 2C 01 give 0x012C, or 300. Positions are counted from
// `instr` and not from `pc`, which has already moved on when a grouped case decodes again. A case
// without an argument leaves oparg as it was.
#define DECODE(o)                                                                                                      \
    do {                                                                                                               \
        if constexpr ((o) >= op::HAVE_ARGUMENT) {                                                                      \
            oparg = extended | code[instr + 1] | (code[instr + 2] << 8);                                               \
            pc = instr + 3;                                                                                            \
        } else {                                                                                                       \
            pc = instr + 1;                                                                                            \
        }                                                                                                              \
    } while (0)
// Gives each case two entrances, the switch's label and the one whose address is in the table.
#define TARGET(name)                                                                                                   \
    case op::name:                                                                                                     \
    target_##name:                                                                                                     \
        DECODE(op::name);
// For the opcodes numbered base + n, which have no name of their own in `op`.
#define TARGET_PLUS(name, n)                                                                                           \
    case op::name + n:                                                                                                 \
    target_##name##_##n:                                                                                               \
        DECODE(op::name + n);

    for (;;) {
        // The switch is not reached through liveTargets, so the first instruction and the one
        // after an unwind need this test to get their line event.
        if (w->traceFunc) goto trace_line;
    untraced:
        instr = pc;
        f->lasti = pc;
        extended = 0;
        opcode = code[pc];
        switch (opcode) {
        TARGET(POP_TOP)
            Py_DECREF(POP());
            DISPATCH();
        TARGET(ROT_TWO) {
            PyObject *v = TOP();
            SET_TOP(SECOND());
            SECOND() = v;
            DISPATCH();
        }
        // Moves the top under the next two: a b c, with c on top, becomes c a b.
        TARGET(ROT_THREE) {
            PyObject *v = TOP();
            SET_TOP(SECOND());
            SECOND() = THIRD();
            THIRD() = v;
            DISPATCH();
        }
        TARGET(DUP_TOP) {
            PyObject *v = TOP();
            PUSH(Py_NewRef(v));
            DISPATCH();
        }
        // Moves the top under the next three: a b c d becomes d a b c.
        TARGET(ROT_FOUR) {
            PyObject *v = TOP();
            SET_TOP(SECOND());
            SECOND() = THIRD();
            THIRD() = FOURTH();
            FOURTH() = v;
            DISPATCH();
        }
        TARGET(UNARY_POSITIVE)
        TARGET(UNARY_NEGATIVE)
        TARGET(UNARY_CONVERT)
        TARGET(UNARY_INVERT) {
            PyObject *v = TOP();
            // The operand stays on the stack until the result exists, so on failure the stack
            // still owns it and unwinding releases it. The binary operations below follow the same
            // pattern.
            PyObject *r = unaryOp(opcode, v);
            CHECK(r);
            Py_DECREF(v);
            SET_TOP(r);
            DISPATCH();
        }
        TARGET(UNARY_NOT) {
            PyObject *v = TOP();
            long x;
            // Constants and small ints are settled without a call. isTrue covers the rest and may
            // fail with a negative result, since it can run the object's own code.
            int t = v == Py_True ? 1 : v == Py_False ? 0 : v == Py_None ? 0 : compactInt(v, x) ? x != 0 : isTrue(v);
            CHECK(t >= 0);
            Py_DECREF(TOP());
            SET_TOP(Py_NewRef(t ? Py_False : Py_True));
            DISPATCH();
        }
        TARGET(BINARY_ADD)
        TARGET(INPLACE_ADD) {
            PyObject *b = TOP(), *a = SECOND();
            PyObject *r;
            long x, y;
            double dx, dy;
            // The shortcuts go from cheap to general: 1 + 2 as ints, 1 + 2.5 as floats, two exact
            // strs joined, and everything else by opcode in binaryOp. The left operand is the
            // lower one on the stack.
            if (compactInt(a, x) && compactInt(b, y)) r = PyLong_FromLong(x + y);
            else if (floatOperands(a, b, dx, dy)) r = PyFloat_FromDouble(dx + dy);
            else if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) r = PyUnicode_Concat(a, b);
            else r = binaryOp(opcode, a, b);
            CHECK(r);
            Py_DECREF(b);
            Py_DECREF(a);
            --sp;
            SET_TOP(r);
            DISPATCH();
        }
        TARGET(BINARY_SUBTRACT)
        TARGET(INPLACE_SUBTRACT) {
            PyObject *b = TOP(), *a = SECOND();
            PyObject *r;
            long x, y;
            double dx, dy;
            if (compactInt(a, x) && compactInt(b, y)) r = PyLong_FromLong(x - y);
            else if (floatOperands(a, b, dx, dy)) r = PyFloat_FromDouble(dx - dy);
            else r = binaryOp(opcode, a, b);
            CHECK(r);
            Py_DECREF(b);
            Py_DECREF(a);
            --sp;
            SET_TOP(r);
            DISPATCH();
        }
        TARGET(BINARY_MULTIPLY)
        TARGET(INPLACE_MULTIPLY)
        TARGET(BINARY_DIVIDE)
        TARGET(INPLACE_DIVIDE)
        TARGET(BINARY_FLOOR_DIVIDE)
        TARGET(INPLACE_FLOOR_DIVIDE)
        TARGET(BINARY_MODULO)
        TARGET(INPLACE_MODULO)
        TARGET(BINARY_AND)
        TARGET(INPLACE_AND) {
            // Small exact ints: 2.3 int arithmetic, done here (a product of
            // two 30-bit digits fits a long); floats with floats or small
            // ints multiply and divide here too. Division by zero goes on
            // to binaryOp for its error.
            PyObject *b = TOP(), *a = SECOND();
            PyObject *r = nullptr;
            bool multiply = opcode == op::BINARY_MULTIPLY || opcode == op::INPLACE_MULTIPLY;
            bool divide = opcode == op::BINARY_DIVIDE || opcode == op::INPLACE_DIVIDE;
            long x, y;
            double dx, dy;
            if (compactInt(a, x) && compactInt(b, y)) {
                switch (opcode) {
                // 46340 * 46340 = 2147395600 is made here, while 46341 * 46341 = 2147488281
                // exceeds 2147483647 and goes to binaryOp.
                case op::BINARY_MULTIPLY:
                case op::INPLACE_MULTIPLY:
                    // a product beyond 32 bits is 2.3's overflow: binaryOp warns
                    if (x * y >= INT32_MIN && x * y <= INT32_MAX) r = PyLong_FromLong(x * y);
                    else r = binaryOp(opcode, a, b);
                    break;
                case op::BINARY_AND:
                case op::INPLACE_AND: r = PyLong_FromLong(x & y); break;
                case op::BINARY_MODULO:
                case op::INPLACE_MODULO:
                    if (y) r = PyLong_FromLong(floorMod(x, y));
                    else r = binaryOp(opcode, a, b);
                    break;
                // The two kinds of division, which agree for ints in 2.3. Quotients are rounded
                // down, so -7 / 3 is -3 and -7 % 3 is 2, where C's own operators give -2 and -1.
                default:
                    if (y) r = PyLong_FromLong(floorDiv(x, y));
                    else r = binaryOp(opcode, a, b);
                    break;
                }
            } else if ((multiply || divide) && floatOperands(a, b, dx, dy) && (multiply || dy != 0.0)) {
                // Only * and / come here with floats, so 7 / 2.0 gives 3.5; floor division and
                // modulo of floats have rules of their own in binaryOp.
                r = PyFloat_FromDouble(multiply ? dx * dy : dx / dy);
            } else {
                r = binaryOp(opcode, a, b);
            }
            CHECK(r);
            Py_DECREF(b);
            Py_DECREF(a);
            --sp;
            SET_TOP(r);
            DISPATCH();
        }
        TARGET(BINARY_POWER)
        TARGET(BINARY_TRUE_DIVIDE)
        TARGET(INPLACE_TRUE_DIVIDE)
        TARGET(BINARY_LSHIFT)
        TARGET(BINARY_RSHIFT)
        TARGET(BINARY_XOR)
        TARGET(BINARY_OR)
        TARGET(INPLACE_POWER)
        TARGET(INPLACE_LSHIFT)
        TARGET(INPLACE_RSHIFT)
        TARGET(INPLACE_XOR)
        TARGET(INPLACE_OR) {
            PyObject *b = TOP(), *a = SECOND();
            // No shortcuts for these. The opcode goes along so that binaryOp can tell the
            // operations, and their in-place forms, apart.
            PyObject *r = binaryOp(opcode, a, b);
            CHECK(r);
            Py_DECREF(b);
            Py_DECREF(a);
            --sp;
            SET_TOP(r);
            DISPATCH();
        }
        TARGET(BINARY_SUBSCR) {
            PyObject *k = TOP(), *a = SECOND();
            PyObject *r;
            long i;
            if ((PyList_CheckExact(a) || PyTuple_CheckExact(a)) && compactInt(k, i)) {
                Py_ssize_t n = Py_SIZE(a);
                // Counts from the end: -1 in a list of 3 becomes 2. An index that is still out of
                // range goes to the host with the original key, which raises the IndexError.
                if (i < 0) i += n;
                if (i >= 0 && i < n) r = Py_NewRef(PyList_CheckExact(a) ? PyList_GET_ITEM(a, i) : PyTuple_GET_ITEM(a, i));
                else r = PyObject_GetItem(a, k);
            } else if (PyUnicode_CheckExact(a) && compactInt(k, i)) {
                Py_ssize_t n = PyUnicode_GET_LENGTH(a);
                if (i < 0) i += n;
                r = i >= 0 && i < n ? PySequence_GetItem(a, i) : PyObject_GetItem(a, k);
            } else {
                // The probe key is world state that holds only for this one lookup. The lookup may
                // run Python code that subscripts in turn, so the earlier value is kept and put
                // back whether or not it succeeded.
                PyObject *saved = w->dictProbeKey;
                w->dictProbeKey = dictProbeKey(a, k, saved);
                r = PyObject_GetItem(a, k);
                w->dictProbeKey = saved;
                if (r) r = keepUnicode(a, r);
            }
            CHECK(r);
            Py_DECREF(k);
            Py_DECREF(a);
            --sp;
            SET_TOP(r);
            DISPATCH();
        }
        TARGET(SLICE)
        TARGET_PLUS(SLICE, 1)
        TARGET_PLUS(SLICE, 2)
        TARGET_PLUS(SLICE, 3) {
            // The opcode's offset works as two bits: 1 says that a lower bound is on the stack and
            // 2 an upper one. So 0 is a[:], 1 is a[lo:], 2 is a[:hi] and 3 is a[lo:hi], with hi on
            // top; an absent bound is passed as null.
            int n = opcode - op::SLICE;
            PyObject *hi = (n & 2) ? POP() : nullptr;
            PyObject *lo = (n & 1) ? POP() : nullptr;
            PyObject *r = getSlice(TOP(), lo, hi);
            // The bounds have left the stack, so they are released before the CHECK. The object
            // itself is still in its slot and is covered by unwinding.
            Py_XDECREF(lo);
            Py_XDECREF(hi);
            CHECK(r);
            Py_DECREF(TOP());
            SET_TOP(r);
            DISPATCH();
        }
        TARGET(STORE_SLICE)
        TARGET_PLUS(STORE_SLICE, 1)
        TARGET_PLUS(STORE_SLICE, 2)
        TARGET_PLUS(STORE_SLICE, 3) {
            // The same two bits as for SLICE. Beneath the bounds lie the object and then the value
            // to store.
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
            DISPATCH();
        }
        TARGET(DELETE_SLICE)
        TARGET_PLUS(DELETE_SLICE, 1)
        TARGET_PLUS(DELETE_SLICE, 2)
        TARGET_PLUS(DELETE_SLICE, 3) {
            int n = opcode - op::DELETE_SLICE;
            PyObject *hi = (n & 2) ? POP() : nullptr;
            PyObject *lo = (n & 1) ? POP() : nullptr;
            PyObject *a = POP();
            // A null value makes setSlice delete the range.
            int r = setSlice(a, lo, hi, nullptr);
            Py_XDECREF(lo);
            Py_XDECREF(hi);
            Py_DECREF(a);
            CHECK(r == 0);
            DISPATCH();
        }
        TARGET(STORE_SUBSCR) {
            PyObject *k = TOP(), *a = SECOND(), *v = THIRD();
            // All three operands leave the stack at once and belong to this case, which releases
            // them on either outcome before it tests the result.
            sp -= 3;
            int r;
            long i;
            // The range test covers both signs before the index is changed, so a miss reaches
            // PyObject_SetItem with everything as it was. In a list of 3, -3 to 2 are taken here.
            if (PyList_CheckExact(a) && compactInt(k, i) && (i < 0 ? i + PyList_GET_SIZE(a) >= 0 : i < PyList_GET_SIZE(a))) {
                if (i < 0) i += PyList_GET_SIZE(a);
                PyObject *old = PyList_GET_ITEM(a, i);
                PyList_SET_ITEM(a, i, Py_NewRef(v));
                // Released only after the new item is in place, because the old one's finalizer
                // may look at the list.
                Py_DECREF(old);
                r = 0;
            } else {
                PyObject *saved = w->dictProbeKey;
                w->dictProbeKey = dictProbeKey(a, k, saved);
                r = PyObject_SetItem(a, k, v);
                w->dictProbeKey = saved;
            }
            Py_DECREF(k);
            Py_DECREF(a);
            Py_DECREF(v);
            CHECK(r == 0);
            DISPATCH();
        }
        TARGET(DELETE_SUBSCR) {
            PyObject *k = TOP(), *a = SECOND();
            sp -= 2;
            PyObject *saved = w->dictProbeKey;
            w->dictProbeKey = dictProbeKey(a, k, saved);
            int r = PyObject_DelItem(a, k);
            w->dictProbeKey = saved;
            Py_DECREF(k);
            Py_DECREF(a);
            CHECK(r == 0);
            DISPATCH();
        }
        TARGET(GET_ITER) {
            // Null without an exception means that the object is no xrange, and the general path
            // is tried. Null with one is a failure and must not be retried.
            PyObject *it = xrangeIter(w, TOP());
            if (!it && !PyErr_Occurred()) it = quickIter(w, TOP());
            CHECK(it);
            Py_DECREF(TOP());
            SET_TOP(it);
            DISPATCH();
        }
        TARGET(PRINT_EXPR) {
            // No owning holders in a case: a computed goto may not leave
            // the scope of an object with a destructor.
            PyObject *v = POP();
            // Read from sys each time, so a hook the program installs takes effect at once. Only a
            // missing attribute becomes "lost sys.displayhook"; another error stays as it is.
            PyObject *hook = PyObject_GetAttrString(w->sys, "displayhook");
            if (!hook && PyErr_ExceptionMatches(PyExc_AttributeError)) {
                PyErr_SetString(PyExc_RuntimeError, "lost sys.displayhook");
            }
            PyObject *r = hook ? PyObject_CallOneArg(hook, v) : nullptr;
            Py_XDECREF(hook);
            Py_DECREF(v);
            CHECK(r);
            Py_DECREF(r);
            DISPATCH();
        }
        TARGET(PRINT_ITEM) {
            PyObject *v = POP();
            bool ok = printItem(Py_None, v);
            Py_DECREF(v);
            CHECK(ok);
            DISPATCH();
        }
        TARGET(PRINT_ITEM_TO) {
            PyObject *stream = POP();
            PyObject *v = POP();
            bool ok = printItem(stream, v);
            Py_DECREF(v);
            Py_DECREF(stream);
            CHECK(ok);
            DISPATCH();
        }
        TARGET(PRINT_NEWLINE)
        TARGET(PRINT_NEWLINE_TO) {
            // The plain form supplies a None of its own, with a reference, so that both forms
            // release `stream` alike.
            PyObject *stream = opcode == op::PRINT_NEWLINE_TO ? POP() : Py_NewRef(Py_None);
            PyObject *r = PyObject_CallOneArg(w->printNewline, stream);
            Py_DECREF(stream);
            CHECK(r);
            Py_DECREF(r);
            DISPATCH();
        }
        // The jump is not made here: unwinding has to drop inner blocks and run finally bodies on
        // the way out to the nearest loop, whose handler is the place to go on.
        TARGET(BREAK_LOOP)
            why = WHY_BREAK;
            goto unwind;
        TARGET(LOAD_LOCALS)
            if (!f->locals) {
                systemError("no locals");
                goto error;
            }
            PUSH(Py_NewRef(f->locals));
            DISPATCH();
        // The value waits in `retval` while unwinding runs the enclosing finally bodies, and one
        // of those may still replace it by returning itself.
        TARGET(RETURN_VALUE)
            retval = POP();
            why = WHY_RETURN;
            goto unwind;
        TARGET(IMPORT_STAR) {
            PyObject *m = POP();
            bool ok = importStar(f, m);
            Py_DECREF(m);
            CHECK(ok);
            DISPATCH();
        }
        TARGET(EXEC_STMT) {
            PyObject *l = POP(), *g = POP(), *p = POP();
            bool ok = execStatement(f, p, g, l);
            Py_DECREF(l);
            Py_DECREF(g);
            Py_DECREF(p);
            CHECK(ok);
            DISPATCH();
        }
        TARGET(YIELD_VALUE)
            retval = POP();
            why = WHY_YIELD;
            // The result has been popped already, so the saved stack is exactly what the next
            // instruction expects. Going straight to `leave` keeps the blocks too: a yield inside
            // a loop or try resumes inside it.
            f->stackTop = sp;
            goto leave;
        TARGET(POP_BLOCK) {
            // The block ended normally. What its body left above the level the stack had at SETUP,
            // such as a loop's iterator, is released.
            Block *b = &f->blocks[--f->iblock];
            while (sp > base + b->level) Py_XDECREF(POP());
            DISPATCH();
        }
        // Resumes what was going on before the finally body. The top of the stack tells which: an
        // int is a postponed return, break or continue; None means that nothing was pending; a
        // class or a string is the type of an exception, with its value and traceback beneath. An
        // except chain that matched no clause ends here as well.
        TARGET(END_FINALLY) {
            PyObject *v = POP();
            if (PyLong_CheckExact(v)) {
                long saved = PyLong_AsLong(v);
                Py_DECREF(v);
                // Only 3 to 5 are ever saved by unwinding, so another int was pushed by the code
                // itself.
                if (saved < WHY_RETURN || saved > WHY_CONTINUE) {
                    systemError("'finally' pops bad exception");
                    goto error;
                }
                why = int(saved);
                if (why == WHY_RETURN || why == WHY_CONTINUE) {
                    // The number of items to pop depends on a run-time value, which no earlier
                    // check of the code can foresee, so the stack is tested here. The second test,
                    // for an exception's two extra items, has the same reason.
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
                // The traceback already has an entry for this frame from when the exception was
                // raised, so neither a second entry nor a second event is wanted.
                why = WHY_RERAISE;
                goto unwind;
            } else {
                Py_DECREF(v);
                systemError("'finally' pops bad exception");
                goto error;
            }
            // Nothing was pending, so execution falls through to the next instruction, at `pc`. A
            // deeper stack than the one recorded for that offset would overrun the space later
            // instructions count on.
            if (sp - base > co->depthAt[pc]) {
                systemError("'finally' left a bad stack");
                goto error;
            }
            DISPATCH();
        }
        TARGET(BUILD_CLASS) {
            PyObject *dict = POP(), *bases = POP(), *name = TOP();
            // The dict is on top, the bases beneath it and the name below. The name keeps its slot
            // until the class exists, and the class then replaces it.
            PyObject *cls = PyObject_CallFunctionObjArgs(w->buildClass, name, bases, dict, f->globals, nullptr);
            Py_DECREF(dict);
            Py_DECREF(bases);
            CHECK(cls);
            Py_DECREF(name);
            SET_TOP(cls);
            DISPATCH();
        }
        TARGET(STORE_NAME) {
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
            DISPATCH();
        }
        TARGET(DELETE_NAME)
            if (!f->locals) {
                nameError(PyExc_SystemError, "no locals when deleting %R", names[oparg]);
                goto error;
            }
            CHECK(deleteFrom(f->locals, names[oparg], "name '%U' is not defined") == 0);
            DISPATCH();
        TARGET(UNPACK_SEQUENCE) {
            PyObject *v = POP();
            // The items are written from the current `sp` upward, above what counts as the stack.
            // Only success moves sp over them, so after a failure unwinding does not see those
            // slots.
            bool ok = unpack(v, oparg, sp);
            Py_DECREF(v);
            CHECK(ok);
            sp += oparg;
            DISPATCH();
        }
        TARGET(FOR_ITER) {
            PyObject *it = TOP();
            iternextfunc iternext = Py_TYPE(it)->tp_iternext;
            // Tested before the slot read above is called, because an object that is no iterator
            // may have none.
            if (!isIterator(it)) {
                PyErr_SetString(PyExc_TypeError, "iteration over non-sequence");
                goto error;
            }
            PyObject *next = iternext(it);
            if (next) {
                PUSH(next);
                DISPATCH();
            }
            // An iterator may end by returning null alone or with StopIteration set. Both end the
            // loop, and another exception is passed on.
            if (PyErr_Occurred()) {
                if (!PyErr_ExceptionMatches(PyExc_StopIteration)) goto error;
                PyErr_Clear();
            }
            // The exhausted iterator leaves the stack here, so the loop's exit starts one level
            // lower than its body. The offset counts from the instruction after this one.
            Py_DECREF(POP());
            pc += oparg;
            DISPATCH();
        }
        TARGET(STORE_ATTR) {
            PyObject *a = TOP(), *v = SECOND();
            sp -= 2;
            int r = storeAttr(a, names[oparg], v);
            Py_DECREF(a);
            Py_DECREF(v);
            CHECK(r == 0);
            DISPATCH();
        }
        TARGET(DELETE_ATTR) {
            PyObject *a = POP();
            int r = PyObject_DelAttr(a, names[oparg]);
            Py_DECREF(a);
            CHECK(r == 0);
            DISPATCH();
        }
        TARGET(STORE_GLOBAL) {
            PyObject *v = POP();
            int r = PyDict_SetItem(f->globals, names[oparg], v);
            Py_DECREF(v);
            CHECK(r == 0);
            DISPATCH();
        }
        TARGET(DELETE_GLOBAL)
            CHECK(deleteFrom(f->globals, names[oparg], "global name '%U' is not defined") == 0);
            DISPATCH();
        // Copies the top oparg items in their order: with 2, a b becomes a b a b. The reads stay
        // below the old top, so copies are not copied again.
        TARGET(DUP_TOPX)
            for (int i = 0; i < oparg; ++i) sp[i] = Py_NewRef(sp[i - oparg]);
            sp += oparg;
            DISPATCH();
        TARGET(LOAD_CONST)
            PUSH(Py_NewRef(consts[oparg]));
            DISPATCH();
        TARGET(LOAD_NAME) {
            PyObject *v = loadName(f, names[oparg]);
            CHECK(v);
            PUSH(v);
            DISPATCH();
        }
        TARGET(BUILD_TUPLE) {
            PyObject *t = PyTuple_New(oparg);
            CHECK(t);
            // Filled from the end because the last item is on top. The references move from the
            // stack into the tuple, so nothing is counted.
            for (int i = oparg - 1; i >= 0; --i) PyTuple_SET_ITEM(t, i, POP());
            PUSH(t);
            DISPATCH();
        }
        TARGET(BUILD_LIST) {
            PyObject *l = PyList_New(oparg);
            CHECK(l);
            for (int i = oparg - 1; i >= 0; --i) PyList_SET_ITEM(l, i, POP());
            PUSH(l);
            DISPATCH();
        }
        TARGET(BUILD_MAP) {
            PyObject *d = PyDict_New();
            CHECK(d);
            PUSH(d);
            DISPATCH();
        }
        TARGET(LOAD_ATTR) {
            PyObject *a = TOP();
            PyObject *v = loadAttr(a, names[oparg]);
            CHECK(v);
            Py_DECREF(a);
            SET_TOP(v);
            DISPATCH();
        }
        TARGET(COMPARE_OP) {
            PyObject *b = TOP(), *a = SECOND();
            PyObject *r;
            long x, y;
            // Arguments 0 to 5 are numbered like the host's Py_LT to Py_GE, which is why the same
            // number can be passed to PyObject_RichCompare below.
            if (oparg <= 5 && compactInt(a, x) && compactInt(b, y)) {
                bool t = false;
                switch (oparg) {
                case Py_LT: t = x < y; break;
                case Py_LE: t = x <= y; break;
                case Py_EQ: t = x == y; break;
                case Py_NE: t = x != y; break;
                case Py_GT: t = x > y; break;
                case Py_GE: t = x >= y; break;
                }
                r = Py_NewRef(t ? Py_True : Py_False);
            } else if (oparg == 8 || oparg == 9) {
                // 8 is `is` and 9 is `is not`: for two different objects the left comparison is
                // false, which equals (oparg == 8) only for 9, so `is not` gives True.
                r = Py_NewRef((a == b) == (oparg == 8) ? Py_True : Py_False);
            } else if (oparg <= 5 && ((PyLong_CheckExact(a) && PyLong_CheckExact(b)) ||
                                      (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)))) {
                // Two ints too large for the compact test, or two strs, for which the host's order
                // is taken. Mixed types, `in` and the rest need compareOp.
                r = PyObject_RichCompare(a, b, oparg);
            } else {
                r = compareOp(oparg, a, b);
            }
            CHECK(r);
            Py_DECREF(b);
            Py_DECREF(a);
            --sp;
            SET_TOP(r);
            DISPATCH();
        }
        TARGET(IMPORT_NAME) {
            // Looked up for each import, so a replacement the program puts in its builtins is
            // honoured.
            PyObject *import = PyDict_GetItemString(f->builtins, "__import__"); // borrowed
            if (!import) {
                PyErr_SetString(PyExc_ImportError, "__import__ not found");
                goto error;
            }
            PyObject *fromlist = TOP();
            PyObject *m = importKnown(w, import, names[oparg], f->globals, fromlist);
            // importKnown gave no module, so the import function is called in full. A frame
            // without a locals dict passes None.
            if (!m) m = PyObject_CallFunctionObjArgs(import, names[oparg], f->globals,
                                                     f->locals ? f->locals : Py_None, fromlist, nullptr);
            CHECK(m);
            Py_DECREF(fromlist);
            SET_TOP(m);
            DISPATCH();
        }
        TARGET(IMPORT_FROM) {
            // The module stays on the stack beneath the value, ready for the next name of the same
            // statement.
            PyObject *v = PyObject_GetAttr(TOP(), names[oparg]);
            if (!v) {
                if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
                    PyErr_Clear();
                    nameError(PyExc_ImportError, "cannot import name %U", names[oparg]);
                }
                goto error;
            }
            PUSH(v);
            DISPATCH();
        }
        TARGET(JUMP_FORWARD)
            pc += oparg;
            DISPATCH();
        TARGET(JUMP_IF_FALSE)
        TARGET(JUMP_IF_TRUE) {
            PyObject *v = TOP();
            long x;
            // The same truth test as in UNARY_NOT, but the value stays on the stack: both paths of
            // the jump still find it there, which is how `and` and `or` give their operand as the
            // result.
            int t = v == Py_True ? 1 : v == Py_False ? 0 : v == Py_None ? 0 : compactInt(v, x) ? x != 0 : isTrue(v);
            CHECK(t >= 0);
            // The comparison yields 1 for JUMP_IF_TRUE and 0 for JUMP_IF_FALSE, so the jump is
            // taken when the truth matches the opcode.
            if (t == (opcode == op::JUMP_IF_TRUE)) pc += oparg;
            DISPATCH();
        }
        // Only a jump backwards, which closes a loop, counts down. After a reset to 100 the 101st
        // such jump goes below zero and lets the host run its pending calls, signal handlers among
        // them. Without this `while 1: pass` could not be interrupted.
        TARGET(JUMP_ABSOLUTE)
            if (oparg <= instr && --w->pendingCheckCountdown < 0) {
                w->pendingCheckCountdown = kPendingCheckInterval;
                CHECK(Py_MakePendingCalls() == 0);
            }
            pc = oparg;
            DISPATCH();
        TARGET(LOAD_GLOBAL) {
            PyObject *v = loadGlobal(w, f, names[oparg]);
            CHECK(v);
            PUSH(v);
            DISPATCH();
        }
        TARGET(LOAD_GLOBAL_CACHED) {
            // The argument numbers a cache of the code object, not a name; the cache itself holds
            // the name's index.
            GlobalCache *c = &globalCaches[oparg];
            // An entry of 0 or more means that the name was last found in the globals at that
            // place. The name is passed too, so that the place can be checked; null sends the read
            // on to the tests below.
            PyObject *v = c->entry >= 0 ? dictEntryValue(f->globals, c->entry, names[c->name]) : nullptr;
            // a builtin: while builtins stay as they were and the globals
            // still lack the name (by their version, or a look at their
            // table, which then vouches for the version they have now)
            if (!v && c->builtins == f->builtins && dictVersion(f->builtins) == c->builtinsVersion && c->value) {
                if (c->globals == f->globals && dictVersion(f->globals) == c->globalsVersion) {
                    v = c->value;
                } else if (dictHolds(f->globals, names[c->name]) == 0) {
                    c->globals = f->globals;
                    c->globalsVersion = dictVersion(f->globals);
                    v = c->value;
                }
            }
            if (v) {
                PUSH(Py_NewRef(v));
                DISPATCH();
            }
            // Nothing cached could answer, so the full lookup runs and fills the cache for the
            // next time.
            v = loadGlobalCached(w, f, names[c->name], c);
            CHECK(v);
            PUSH(v);
            DISPATCH();
        }
        TARGET(CONTINUE_LOOP)
            retval = PyLong_FromLong(oparg);
            CHECK(retval);
            // The jump target travels in `retval` as an int object. A finally body in between can
            // thus save and restore it just like a return value.
            why = WHY_CONTINUE;
            goto unwind;
        TARGET(SETUP_LOOP)
        TARGET(SETUP_EXCEPT)
        TARGET(SETUP_FINALLY) {
            // The handler is kept as an absolute offset, and the level is the stack depth at this
            // moment, to which unwinding cuts the stack back before it goes to the handler.
            Block *b = &f->blocks[f->iblock++];
            b->type = opcode;
            b->handler = pc + oparg;
            b->level = int(sp - base);
            DISPATCH();
        }
        TARGET(LOAD_FAST) {
            PyObject *v = fast[oparg];
            if (!v) {
                unboundLocal(co, oparg);
                goto error;
            }
            PUSH(Py_NewRef(v));
            DISPATCH();
        }
        TARGET(STORE_FAST)
            Py_XSETREF(fast[oparg], POP());
            DISPATCH();
        TARGET(DELETE_FAST)
            if (!fast[oparg]) {
                unboundLocal(co, oparg);
                goto error;
            }
            Py_CLEAR(fast[oparg]);
            DISPATCH();
        TARGET(RAISE_VARARGS) {
            if (oparg == 0) {
                // A bare `raise` repeats the exception being handled, which may have been set by a
                // calling frame, as the world holds one for all. None counts as no exception.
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
            // The traceback is on top if there are three operands, the value beneath it and the
            // type below. A missing value becomes an owned None, so the release further down fits
            // all forms.
            PyObject *tb = oparg == 3 ? POP() : nullptr;
            PyObject *value = oparg >= 2 ? POP() : Py_NewRef(Py_None);
            PyObject *type = POP();
            bool ok = true;
            if (tb && tb != Py_None && Py_TYPE(tb) != w->tracebackType) {
                PyErr_SetString(PyExc_TypeError, "raise: arg 3 must be a traceback or None");
                ok = false;
            }
            // The common forms are made directly, and raise23 is called only when raiseForm
            // declines. Either way a null `exc` means that an exception is pending from the
            // attempt.
            if (ok && !raiseForm(w, type, value, exc)) exc = PyObject_CallFunctionObjArgs(w->raise23, type, value, nullptr);
            Py_DECREF(type);
            Py_DECREF(value);
            if (!ok || !exc) {
                Py_XDECREF(tb);
                goto error;
            }
            bool given = tb && tb != Py_None;
            // A fresh raise starts a fresh traceback, even for an instance
            // raised before.
            storeTraceback(exc, given ? tb : Py_None);
            Py_XDECREF(tb);
            // With a traceback supplied the statement counts as a re-raise: the given chain is
            // kept as it is, without an entry for this line and without an "exception" event.
            if (given) {
                why = WHY_RERAISE;
                goto unwind;
            }
            why = WHY_EXCEPTION;
            // The exception is in legacy form already, so the entry is added here and the jump
            // passes over the `error` label, which would try to fetch a pending one.
            addTraceback(exc, f);
            goto raised;
        }
        TARGET(CALL_FUNCTION) {
            // The low byte counts positional values and the next one keyword pairs. 0x0102 means 2
            // values and 1 pair, so n = 4 items lie above the callee, which is at args[-1].
            int na = oparg & 0xff, nk = (oparg >> 8) & 0xff;
            int n = na + 2 * nk;
            PyObject **args = sp - n;
            PyObject *callee = args[-1];
            PyObject *r;
            // The branches run from the most specific to the general call, and each leaves `r` as
            // the result or as null with an exception set. Keywords are handled first, so the
            // shortcuts below them deal with positional arguments only.
            if (nk) {
                r = callWithPairs(callee, args, na, nk);
            } else if (Py_TYPE(callee) == w->functionType) {
                r = callFunction(callee, args, size_t(na), nullptr);
            } else if (Py_TYPE(callee) == &PyMethod_Type && Py_TYPE(PyMethod_GET_FUNCTION(callee)) == w->functionType) {
                // A bound legacy method: self takes the callable's slot, so
                // the arguments go on from the stack as they are.
                PyObject *func = Py_NewRef(PyMethod_GET_FUNCTION(callee));
                // Self gets a new reference for its slot and the bound method's is dropped in
                // exchange, so the cleanup loop still releases one reference per slot. The
                // function is held separately, since the method that owned it may now be gone.
                args[-1] = Py_NewRef(PyMethod_GET_SELF(callee));
                Py_DECREF(callee);
                r = callFunction(func, args - 1, size_t(na) + 1, nullptr);
                Py_DECREF(func);
            } else if (Py_TYPE(callee) == w->classicMeta && newInstance(w, args, na, r)) {
                // made by newInstance
            } else if (!(na == 1 && loopBuiltin(w, callee, args[0], r)) &&
                       !(na == 2 && loopBuiltin2(w, callee, args[0], args[1], r))) {
                r = PyObject_Vectorcall(callee, args, size_t(na) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
            }
            while (sp > args - 1) Py_DECREF(POP());
            // The callee and all its arguments are off the stack by now, whatever the outcome, so
            // a failure leaves nothing of the call behind.
            CHECK(r);
            PUSH(r);
            DISPATCH();
        }
        TARGET(MAKE_FUNCTION)
        TARGET(MAKE_CLOSURE) {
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
                // The stack holds, from the top, the code, then the cells of a closure, then the
                // defaults. The number of cells is taken from the new function's code, while oparg
                // counts the defaults.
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
                // With no defaults the field stays as newFunction made it and no empty tuple is
                // stored.
                PyObject *defaults = PyTuple_New(oparg);
                if (!defaults) {
                    Py_DECREF(fn);
                    goto error;
                }
                for (int i = oparg - 1; i >= 0; --i) PyTuple_SET_ITEM(defaults, i, POP());
                func->defaults = defaults;
            }
            PUSH(fn);
            DISPATCH();
        }
        TARGET(BUILD_SLICE) {
            // An absent step is passed as null, which PySlice_New turns into None.
            PyObject *step = oparg == 3 ? POP() : nullptr;
            PyObject *stop = POP();
            PyObject *start = TOP();
            PyObject *s = PySlice_New(start, stop, step);
            Py_DECREF(stop);
            Py_XDECREF(step);
            CHECK(s);
            Py_DECREF(start);
            SET_TOP(s);
            DISPATCH();
        }
        TARGET(LOAD_CLOSURE)
            PUSH(Py_NewRef(cells[oparg]));
            DISPATCH();
        TARGET(LOAD_DEREF) {
            PyObject *v = PyCell_GET(cells[oparg]);
            if (!v) {
                // The index runs over the frame's own cells first and the free variables after
                // them. With ncells 2, argument 3 means freevars[1], and the message tells an
                // unset local from an unset outer variable.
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
            DISPATCH();
        }
        TARGET(STORE_DEREF) {
            PyObject *v = POP();
            int r = PyCell_Set(cells[oparg], v);
            Py_DECREF(v);
            CHECK(r == 0);
            DISPATCH();
        }
        TARGET(CALL_FUNCTION_VAR)
        TARGET(CALL_FUNCTION_KW)
        TARGET(CALL_FUNCTION_VAR_KW) {
            int na = oparg & 0xff, nk = (oparg >> 8) & 0xff;
            // The opcodes follow CALL_FUNCTION in number, so the distance works as two bits. The
            // ** dict is on top of the stack with the * sequence beneath it.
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
            DISPATCH();
        }
        // Avoids making a bound method for `a.name(...)`. It leaves two slots for the matching
        // CALL_METHOD: the function with the object above it as self, or a null with an ordinary
        // callable above it.
        TARGET(LOAD_METHOD) {
            AttrCache *c = &attrCaches[oparg];
            PyObject *a = TOP();
            PyObject *func = nullptr, *v = nullptr;
            const AttrEntry *known = entryFor(c, Py_TYPE(a));
            // First asks what the cache knows about this type: a plain function, or failing that a
            // value it can read. A cached read that succeeds as a lookup but gives null has
            // raised, hence the CHECK.
            if (known && !(func = cachedMethod(known, a)) && cachedRead(known, a, v)) CHECK(v);
            if (!func && !v) {
                // A null with no exception means that the name is no plain method on this object,
                // and the ordinary attribute read follows.
                func = methodForCached(a, names[c->name], c);
                CHECK(func || !PyErr_Occurred());
            }
            if (func) {
                // The function replaces the object in its slot and the object moves one up. Its
                // reference moves with it, so nothing is counted for `a`.
                SET_TOP(func);
                PUSH(a);
                DISPATCH();
            }
            if (!v) {
                v = loadAttrCached(a, names[c->name], c);
                CHECK(v);
            }
            // The null marks the second form. It stays on the stack while the arguments are
            // evaluated, which is why the loops that clear the stack accept nulls.
            SET_TOP(nullptr);
            PUSH(v);
            Py_DECREF(a);
            DISPATCH();
        }
        TARGET(LOAD_ATTR_CACHED) {
            AttrCache *c = &attrCaches[oparg];
            PyObject *a = TOP();
            PyObject *v = nullptr;
            const AttrEntry *known = entryFor(c, Py_TYPE(a));
            // The cache answers only if it has an entry for the object's type and that entry can
            // serve this very object. Otherwise the full read runs and may renew the cache.
            if (!(known && cachedRead(known, a, v))) v = loadAttrCached(a, names[c->name], c);
            CHECK(v);
            Py_DECREF(a);
            SET_TOP(v);
            DISPATCH();
        }
        TARGET(STORE_ATTR_CACHED) {
            AttrCache *c = &attrCaches[oparg];
            PyObject *a = TOP(), *v = SECOND();
            sp -= 2;
            PyObject **values;
            const AttrEntry *known = entryFor(c, Py_TYPE(a));
            // The direct store needs the slot to be filled already. A null there means that the
            // instance lacks the attribute so far, and adding one takes more than writing a
            // pointer. On this path the stack's reference to `v` moves into the slot and only the
            // old value is released.
            if (known && known->kind == kAttrStore && (values = instanceValues(a)) && values[known->index]) {
                // what the generic store does to an attribute the instance has
                Py_SETREF(values[known->index], v);
                Py_DECREF(a);
                DISPATCH();
            }
            int r = storeAttrCached(a, names[c->name], v, c);
            Py_DECREF(a);
            Py_DECREF(v);
            CHECK(r == 0);
            DISPATCH();
        }
        TARGET(CALL_METHOD) {
            int na = oparg & 0xff; // the verifier pairs calls without keywords only
            // args[-1] is self or the callable, and args[-2] is the function or null, as
            // LOAD_METHOD left them.
            PyObject **args = sp - na;
            PyObject *func = args[-2];
            if (!func) {
                // Any other value: the call CALL_FUNCTION makes, once the
                // null below the callable is gone.
                std::memmove(args - 2, args - 1, sizeof(PyObject *) * size_t(na + 1));
                --sp;
                goto target_CALL_FUNCTION;
            }
            PyObject *r;
            if (Py_TYPE(func) == w->functionType)
                r = callFunction(func, args - 1, size_t(na) + 1, nullptr);
            else
                r = PyObject_Vectorcall(func, args - 1, (size_t(na) + 1) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
            while (sp > args - 2) Py_DECREF(POP());
            CHECK(r);
            PUSH(r);
            DISPATCH();
        }
        TARGET(EXTENDED_ARG) {
            // A prefix for the next instruction: 1 here and 5 there give 0x10000 | 5 = 65541.
            extended = oparg << 16;
            instr = pc;
            opcode = code[pc];
            // Jumps through the plain table, not the live one, so no line event comes between the
            // prefix and its instruction. f->lasti stays at the prefix, and `extended` is not
            // cleared as DISPATCH would do.
            goto *targets[opcode];
        }
        default:
        target_unknown:
            systemError("unknown opcode");
            goto error;
        }

    trace_line:
        // Every instruction comes here while a trace function is set, with
        // pc at its start. The trace function may move the frame (f_lineno)
        // and pop blocks off its stack; execution goes on where it says.
        f->lasti = pc;
        // A frame run by the hook itself passes through here as well, and the nesting count keeps
        // it from being traced.
        if (w->traceFunc && !w->tracing) {
            f->stackTop = sp;
            bool ok = lineEvent(w, f);
            // The stack pointer and the offset are both read back, because the hook may have
            // changed them through the frame. With stackTop null again, `sp` is once more the only
            // record of the stack.
            sp = f->stackTop;
            f->stackTop = nullptr;
            pc = f->lasti;
            // The hook's exception is pending and is handled as if the instruction about to run
            // had raised it.
            if (!ok) goto error;
        }
        goto untraced;

    // Reached with a host exception pending. It is turned into a legacy instance owned by `exc`,
    // gets an entry for this frame, and then looks for a handler.
    error:
        why = WHY_EXCEPTION;
        // Leaves with `why` still WHY_EXCEPTION and no exception object, so the code after the
        // loop cleans up and returns null.
        if (w->indexEndDepth == w->depth && quietIndexEnd(w, f)) break;
        exc = fetchException();
        if (!exc) {
            // Not even the error could be made (no memory): end the frame.
            if (!PyErr_Occurred()) PyErr_NoMemory();
            break;
        }
        addTraceback(exc, f);

    // Entrance for an exception that already has its instance and traceback entry, as a raise
    // statement makes it. Re-raised ones go to `unwind` directly and send no event.
    raised:
        if (w->traceFunc && !w->tracing) {
            f->stackTop = sp;
            // Takes over `exc` and gives back the one to unwind with, which is another object if
            // the hook raised.
            exc = exceptionEvent(w, f, exc);
            sp = f->stackTop;
            f->stackTop = nullptr;
        }

    unwind:
        if (why == WHY_RERAISE) why = WHY_EXCEPTION;
        // Goes through the blocks from the innermost outwards until one takes over, which is shown
        // by `why` becoming WHY_NOT, or until none are left and the frame ends.
        while (why != WHY_NOT && f->iblock > 0) {
            Block *b = &f->blocks[f->iblock - 1];
            // A continue keeps its loop's block, because the loop is still running; every other
            // outcome removes the block below.
            if (b->type == op::SETUP_LOOP && why == WHY_CONTINUE) {
                long target = PyLong_AsLong(retval);
                Py_CLEAR(retval);
                why = WHY_NOT;
                pc = int(target);
                // The stack is not cut back to the block's level here, since the loop's iterator
                // lies above it. Instead the depth is compared with the one recorded for the
                // target.
                if (sp - base > co->depthAt[pc]) {
                    systemError("continue left a bad stack");
                    exc = fetchException();
                    why = WHY_EXCEPTION;
                    addTraceback(exc, f);
                    // Goes round again with an exception in place of the continue. The loop's
                    // block is still there and is removed by the next turn like any other.
                    continue;
                }
                break;
            }
            // The block goes before its handler runs, so an exception raised inside the handler
            // looks for an outer block and not for the same one again.
            --f->iblock;
            // (a method pair waiting for its call may hold a null)
            while (sp > base + b->level) Py_XDECREF(POP());
            if (b->type == op::SETUP_LOOP && why == WHY_BREAK) {
                why = WHY_NOT;
                pc = b->handler;
                break;
            }
            // A finally body runs whatever the reason for leaving, an except clause only for
            // exceptions. Other blocks, such as a loop left by a return, have just been dropped,
            // and the search goes on outwards.
            if (b->type == op::SETUP_FINALLY || (b->type == op::SETUP_EXCEPT && why == WHY_EXCEPTION)) {
                if (why == WHY_EXCEPTION) {
                    PyObject *type, *value;
                    // If the view cannot be made, the error from making it becomes the exception
                    // to handle, shown directly as its class and itself.
                    if (!excView(exc, type, value)) {
                        Py_DECREF(exc);
                        exc = fetchException();
                        type = Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(exc)));
                        value = Py_NewRef(exc);
                    }
                    PyObject *tb = tracebackOf(exc);
                    if (b->type == op::SETUP_EXCEPT) {
                        // Only an except clause makes the exception current for a bare `raise`; a
                        // finally body just passes it by. The mark on the traceback tells later
                        // trace events that the value has been seen as an instance.
                        setHandled(f, type, value, tb);
                        if (Py_TYPE(tb) == w->tracebackType) reinterpret_cast<Traceback *>(tb)->caught = true;
                    }
                    Py_CLEAR(exc);
                    // Pushed so that the type ends on top, the order in which except clauses
                    // compare it and END_FINALLY takes the three back.
                    PUSH(tb);
                    PUSH(value);
                    PUSH(type);
                } else {
                    // A return value or continue target goes beneath the number, so END_FINALLY
                    // finds the number first and knows whether to pop another item. A break has
                    // only its number.
                    if (why == WHY_RETURN || why == WHY_CONTINUE) PUSH(retval);
                    // The stack owns the value now, or there was none; keeping the pointer would
                    // release it twice.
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
        // A block took over, and the loop starts again at the `pc` set for it.
        if (why == WHY_NOT) continue;
        if (why == WHY_EXCEPTION) {
            // No block in this frame handles it, so the exception becomes pending for the caller
            // and its reference goes to the thread state. `exc` is null where the frame ended
            // without an instance.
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
#undef DECODE
#undef DISPATCH
#undef TARGET
#undef TARGET_PLUS
    // Everything but a yield ends the frame for good: the stack is emptied, the blocks are
    // dropped, and `finished` tells that it cannot be resumed. After a yield all of that is still
    // needed.
    if (why != WHY_YIELD) {
        while (sp > base) Py_XDECREF(*--sp);
        f->iblock = 0;
        f->finished = true;
        // Makes sure that a null result goes with each failure, since the caller tells success
        // from failure by the result alone.
        if (why != WHY_RETURN) Py_CLEAR(retval);
    }
    // A failed event on a yield leaves the generator resumable, as in 2.3.
    if (w->useTracing) retval = returnEvents(w, f, !retval, retval);
    // Comes after the events, so that a hook still finds this frame as the current one with its
    // exception being handled. Only then are the caller's exception, frame link and depth put
    // back, undoing what the start of the run set up.
    restoreHandled(f);
    f->running = false;
    w->frame = caller;
    --w->depth;
    return retval;
}
#pragma GCC diagnostic pop
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

} // namespace vantrel::legacy
