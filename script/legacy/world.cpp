// The legacy world: made at the start of a pass, after the host interpreter,
// and gone before the host interpreter is finalized.
#include "world.h"

#include "code.h"
#include "embedded.h"
#include "eval.h"
#include "finalizer.h"
#include "frame.h"
#include "function.h"
#include "marshal.h"
#include "ops.h"
#include "quick.h"
#include "storage_file.h"
#include "verify.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantrel::legacy {

namespace {

constexpr const char *kPatterns[] = {"%s.%s", "Lib\\%s.%s"};
constexpr const char *kPackagePatterns[] = {"%s\\__init__.%s", "Lib\\%s\\__init__.%s"};
struct Candidates {
    const char *name;
    const char *const (&patterns)[2];
    bool package;
};
// Archives are searched for .pyo before .pyc; importFromDirectory() uses the opposite order.
constexpr const char *kExtensions[] = {"pyo", "pyc"};
// The engine's own modules: the same objects in both worlds.
constexpr const char *kSharedModules[] = {"App", "DDraw", "StrHost", "DSound", "SoundMod", "GameBase"};
// Room left below the deepest legacy frame for host code it calls.
constexpr size_t kStackReserve = 512 * 1024;

// Returns null with the ImportError set, so a caller can return the result directly.
PyObject *notFound(const char *name)
{
    PyErr_Format(PyExc_ImportError, "CustomImport: module \"%s\" not found", name);
    return nullptr;
}

// The main thread's stack may grow down from its top to the stack limit
// below it; the top is the page above the program's name, the last thing
// exec put there. pthread_getattr_np finds the same by reading
// /proc/self/maps, which costs more than the rest of the world's native
// set-up together.
uintptr_t mainStackLow()
{
    if (getpid() != gettid()) return 0;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    const auto *name = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    const long page = sysconf(_SC_PAGESIZE);
    if (!name || page <= 0) return 0;
    const uintptr_t mask = uintptr_t(page) - 1;
    const uintptr_t top = (reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1 + mask) & ~mask;
    const uintptr_t size = uintptr_t(limit.rlim_cur) & ~mask;
    const char here = 0;
    const auto sp = reinterpret_cast<uintptr_t>(&here);
    if (size >= top || sp >= top || sp < top - size) return 0;
    return top - size;
}

uintptr_t stackLimitOfThisThread()
{
    const uintptr_t low = stackLowOfThisThread();
    return low ? low + kStackReserve : 0;
}

// Runs compiled bytes (a whole .pyc/.pyo) as module `name`. Null with an
// exception when the module raised; `unusable` when the bytes are not a 2.3
// module.
PyObject *runCompiledBytes(const char *name, const uint8_t *data, size_t size, const char *path, bool &unusable,
                           bool package = false)
{
    unusable = true;
    if (size < kHeaderSize23 || !hasMagic23(data, size)) return nullptr;
    PyRef code = loadCompiled(data + kHeaderSize23, size - kHeaderSize23);
    if (!code) return nullptr;
    unusable = false;
    PyRef nameObj(PyUnicode_DecodeLatin1(name, Py_ssize_t(std::strlen(name)), nullptr));
    PyRef pathObj(PyUnicode_DecodeLatin1(path, Py_ssize_t(std::strlen(path)), nullptr));
    if (!nameObj || !pathObj) return nullptr;
    return runModule(nameObj.get(), code.get(), pathObj.get(), package).release();
}

// py23run's folders hold source too: compile it with the embedded py23c.
PyObject *compileSourceFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    // The support code's compile gives the errors and warnings 2.3's import gave.
    PyRef support(PyImport_ImportModule("legacy23.builtins23"));
    if (!support) return nullptr;
    PyRef src(PyBytes_FromStringAndSize(source.data(), Py_ssize_t(source.size())));
    if (!src) return nullptr;
    return PyObject_CallMethod(support.get(), "compile_source", "Ossiii", src.get(), path.c_str(), "exec", 0, 0, 0);
}

// `found` separates a folder without the module (null, no exception) from a module that exists but
// failed. Only the first lets the search move on to the next folder.
PyObject *importFromDirectory(const char *name, const std::string &dir, bool &found)
{
    found = false;
    for (const char *ext : {".pyc", ".pyo"}) {
        std::string path = dir + "/" + name + ext;
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        found = true;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bool unusable = false;
        PyObject *m = runCompiledBytes(name, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                                       path.c_str(), unusable);
        // The first compiled file that opens decides. An unusable .pyc is reported as not found,
        // without trying the .pyo or the source.
        if (unusable) return notFound(name);
        return m;
    }
    std::string path = dir + "/" + name + ".py";
    if (!std::ifstream(path)) return nullptr;
    found = true;
    PyRef code(compileSourceFile(path));
    if (!code) return nullptr;
    PyRef nameObj(PyUnicode_FromString(name));
    PyRef pathObj(PyUnicode_DecodeFSDefault(path.c_str()));
    if (!nameObj || !pathObj) return nullptr;
    return runModule(nameObj.get(), code.get(), pathObj.get()).release();
}

// --- the native module _legacy

} // namespace

uintptr_t stackLowOfThisThread()
{
    if (uintptr_t low = mainStackLow()) return low;
    pthread_attr_t attr;
    void *low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    return reinterpret_cast<uintptr_t>(low);
}

namespace {

PyObject *nativeLoads(PyObject *, PyObject *arg)
{
    Py_buffer view;
    if (PyObject_GetBuffer(arg, &view, PyBUF_SIMPLE) < 0) return nullptr;
    std::string why;
    PyRef obj = unmarshal(static_cast<const uint8_t *>(view.buf), size_t(view.len), why);
    // The buffer is released before the result is examined, so the failing path gives it back too.
    PyBuffer_Release(&view);
    if (!obj) {
        // An exception set while reading is kept; the text in `why` is used only when there is
        // none.
        if (!PyErr_Occurred()) PyErr_Format(PyExc_ValueError, "bad marshal data (%s)", why.c_str());
        return nullptr;
    }
    return obj.release();
}

PyObject *nativeDumps(PyObject *, PyObject *arg) { return marshalDumps(arg).release(); }

PyObject *nativeRunCode(PyObject *, PyObject *args)
{
    PyObject *code, *globals, *locals = Py_None;
    if (!PyArg_ParseTuple(args, "OO!|O:run_code", &code, &PyDict_Type, &globals, &locals)) return nullptr;
    // Without locals, or with None, the globals serve as both, as for code at module level.
    return runCode(code, globals, locals == Py_None ? globals : locals);
}

PyObject *nativeArchiveImport(PyObject *, PyObject *args)
{
    const char *name;
    if (!PyArg_ParseTuple(args, "s:archive_import", &name)) return nullptr;
    World *w = world();
    for (const char *shared : kSharedModules) {
        if (std::strcmp(shared, name) != 0) continue;
        PyObject *m = PyImport_GetModule(PyTuple_GET_ITEM(args, 0));
        if (m || PyErr_Occurred()) return m;
    }
    // The first candidate found decides, even when it turns out unusable.
    // After the names as they stand, packages and their modules as folders,
    // as 2.3's own Lib holds them: Lib\a\__init__.pyo, Lib\a\b.pyo.
    std::string folders(name);
    std::replace(folders.begin(), folders.end(), '.', '\\');
    const Candidates forms[] = {{name, kPatterns, false}, {folders.c_str(), kPackagePatterns, true},
                                {folders.c_str(), kPatterns, false}};
    for (const Candidates &form : forms) {
        if (&form == &forms[2] && folders == name) break;
        for (const char *pattern : form.patterns) {
            for (const char *ext : kExtensions) {
                for (const StorageSource *file : w->archives) {
                    char path[260];
                    if (std::snprintf(path, sizeof path, pattern, form.name, ext) >= int(sizeof path))
                        return notFound(name);
                    StorageEntry entry;
                    if (!file->find(path, entry)) continue;
                    bool unusable = false;
                    PyObject *m = runCompiledBytes(name, entry.bytes(), entry.size(), path, unusable, form.package);
                    if (unusable) {
                        PyErr_Clear();
                        return notFound(name);
                    }
                    return m;
                }
            }
        }
    }
    if (!std::strchr(name, '/') && !std::strchr(name, '\\')) {
        for (const std::string &dir : w->directories) {
            bool found = false;
            PyObject *m = importFromDirectory(name, dir, found);
            if (found || m || PyErr_Occurred()) return m;
        }
    }
    Py_RETURN_NONE;
}

PyObject *nativeExcInfo(PyObject *, PyObject *)
{
    World *w = world();
    auto or_none = [](PyObject *o) { return o ? o : Py_None; };
    // The fields are null when no exception is being handled, and PyTuple_Pack needs real objects,
    // so None stands in. The tuple takes its own references.
    return PyTuple_Pack(3, or_none(w->excType), or_none(w->excValue), or_none(w->excTraceback));
}

PyObject *nativeExcClear(PyObject *, PyObject *)
{
    World *w = world();
    // Py_CLEAR empties the field before dropping the object, so code run by its destruction
    // already sees no current exception.
    Py_CLEAR(w->excType);
    Py_CLEAR(w->excValue);
    Py_CLEAR(w->excTraceback);
    Py_RETURN_NONE;
}

PyObject *nativeGetframe(PyObject *, PyObject *args)
{
    int depth = 0;
    if (!PyArg_ParseTuple(args, "|i:getframe", &depth)) return nullptr;
    // Depth 0 is the running frame and each step goes one caller back. A negative depth stops the
    // loop at once and acts like 0.
    Frame *f = world()->frame;
    while (depth-- > 0 && f) f = f->back;
    if (!f) {
        PyErr_SetString(PyExc_ValueError, "call stack is not deep enough");
        return nullptr;
    }
    return Py_NewRef(reinterpret_cast<PyObject *>(f));
}

PyObject *nativeGetRecursionLimit(PyObject *, PyObject *) { return PyLong_FromLong(world()->recursionLimit); }

PyObject *nativeDictProbeKey(PyObject *, PyObject *)
{
    // a comparison the host runs after the pass has ended has no world
    World *w = world();
    return Py_NewRef(w && w->dictProbeKey ? w->dictProbeKey : Py_None);
}

PyObject *nativeSetRecursionLimit(PyObject *, PyObject *arg)
{
    long limit = PyLong_AsLong(arg);
    // -1 is also a legal result of the conversion, so only a pending exception tells a failure
    // apart.
    if (limit == -1 && PyErr_Occurred()) return nullptr;
    if (limit <= 0) {
        PyErr_SetString(PyExc_ValueError, "recursion limit must be positive");
        return nullptr;
    }
    // The C stack guard still holds whatever the limit says.
    world()->recursionLimit = limit > INT32_MAX ? INT32_MAX : int(limit);
    Py_RETURN_NONE;
}

// getattr() with LOAD_ATTR's 2.3 names (iterators' next, methods' im_*)
PyObject *nativeGetattr(PyObject *, PyObject *args)
{
    PyObject *obj, *name;
    if (!PyArg_ParseTuple(args, "OU:getattr", &obj, &name)) return nullptr;
    return loadAttr(obj, name);
}

// getattr() and hasattr() are hot in 2.3 code (feature tests, dispatch by
// name): a plain str name with no keywords is LOAD_ATTR's own lookup here,
// and every other call goes to the support's full version, bound as self.
PyObject *fastGetattr(PyObject *full, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    if (kwnames || nargs < 2 || nargs > 3 || !PyUnicode_CheckExact(args[1]))
        return PyObject_Vectorcall(full, args, size_t(nargs), kwnames);
    PyObject *v = loadAttr(args[0], args[1]);
    if (v || nargs == 2 || !PyErr_ExceptionMatches(PyExc_AttributeError)) return v;
    PyErr_Clear();
    return Py_NewRef(args[2]);
}

PyObject *fastHasattr(PyObject *full, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    if (kwnames || nargs != 2 || !PyUnicode_CheckExact(args[1]))
        return PyObject_Vectorcall(full, args, size_t(nargs), kwnames);
    // (a miss needs no exception made only to be dropped)
    if (surelyMissing(args[0], args[1])) Py_RETURN_FALSE;
    PyObject *v = loadAttr(args[0], args[1]);
    if (v) {
        Py_DECREF(v);
        Py_RETURN_TRUE;
    }
    // 2.3 answered False whatever the lookup raised (the support's version
    // lets the host's own exits through)
    World *w = world();
    if (!PyErr_ExceptionMatches(PyExc_Exception) && !(w->legacyRaise && PyErr_ExceptionMatches(w->legacyRaise)))
        return nullptr;
    PyErr_Clear();
    Py_RETURN_FALSE;
}

PyMethodDef fastAttrDefs[] = {
    {"getattr", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fastGetattr)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"hasattr", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fastHasattr)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
};

// 2.3's dict.keys/values/items (lists) and has_key as C methods, with the
// argument messages of 2.3's METH_NOARGS and METH_O; bound by LOAD_ATTR
// like the support's table methods (self first).
bool dictMethodArgs(const char *name, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames, Py_ssize_t want)
{
    if (nargs < 1 || !PyDict_Check(args[0])) {
        PyErr_Format(PyExc_TypeError, "descriptor '%s' requires a 'dict' object", name);
        return false;
    }
    if (kwnames && PyTuple_GET_SIZE(kwnames)) {
        PyErr_Format(PyExc_TypeError, "%s() takes no keyword arguments", name);
        return false;
    }
    if (nargs - 1 == want) return true;
    if (want == 0) PyErr_Format(PyExc_TypeError, "%s() takes no arguments (%zd given)", name, nargs - 1);
    else PyErr_Format(PyExc_TypeError, "%s() takes exactly one argument (%zd given)", name, nargs - 1);
    return false;
}

PyObject *dictKeys(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    return dictMethodArgs("keys", args, nargs, kwnames, 0) ? PyDict_Keys(args[0]) : nullptr;
}

PyObject *dictValues(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    return dictMethodArgs("values", args, nargs, kwnames, 0) ? PyDict_Values(args[0]) : nullptr;
}

PyObject *dictItems(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    return dictMethodArgs("items", args, nargs, kwnames, 0) ? PyDict_Items(args[0]) : nullptr;
}

PyObject *dictHasKey(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    if (!dictMethodArgs("has_key", args, nargs, kwnames, 1)) return nullptr;
    int in = PyDict_Contains(args[0], args[1]);
    return in < 0 ? nullptr : PyBool_FromLong(in);
}

// attr_builtin(name, full, module): the fast getattr or hasattr in front of
// the support's full version.
PyObject *nativeAttrBuiltin(PyObject *, PyObject *args)
{
    const char *name;
    PyObject *full, *module;
    if (!PyArg_ParseTuple(args, "sOU:attr_builtin", &name, &full, &module)) return nullptr;
    for (PyMethodDef &def : fastAttrDefs) {
        if (std::strcmp(name, def.ml_name) == 0) return PyCFunction_NewEx(&def, full, module);
    }
    PyErr_SetString(PyExc_ValueError, "attr_builtin: not getattr or hasattr");
    return nullptr;
}

PyObject *nativeBuiltin(PyObject *, PyObject *args)
{
    PyObject *func, *module;
    if (!PyArg_ParseTuple(args, "OU:builtin", &func, &module)) return nullptr;
    return newBuiltin(func, module);
}

PyObject *nativeNewFunction(PyObject *, PyObject *args)
{
    PyObject *code, *globals, *name = Py_None, *closure = Py_None;
    if (!PyArg_ParseTuple(args, "OO!|OO:new_function", &code, &PyDict_Type, &globals, &name, &closure)) return nullptr;
    if (!isCode(code)) {
        PyErr_SetString(PyExc_TypeError, "new_function: arg 1 must be code");
        return nullptr;
    }
    if (name != Py_None && !PyUnicode_Check(name)) {
        PyErr_SetString(PyExc_TypeError, "arg 3 (name) must be None or string");
        return nullptr;
    }
    if (closure != Py_None && !PyTuple_Check(closure)) {
        PyErr_SetString(PyExc_TypeError, "arg 5 (closure) must be None or tuple");
        return nullptr;
    }
    return newFunctionWith(code, globals, name == Py_None ? nullptr : name, closure == Py_None ? nullptr : closure);
}

// new.code: a code object from its fields as given, verified when it can
// be; one that does not verify exists (2.3 made it) but cannot run.
PyObject *nativeNewCode(PyObject *, PyObject *args)
{
    int argcount, nlocals, stacksize, flags, firstlineno;
    PyObject *code, *consts, *names, *varnames, *filename, *name, *lnotab, *freevars, *cellvars;
    if (!PyArg_ParseTuple(args, "iiiiSO!O!O!UUiSO!O!:new_code", &argcount, &nlocals, &stacksize, &flags, &code,
                          &PyTuple_Type, &consts, &PyTuple_Type, &names, &PyTuple_Type, &varnames, &filename,
                          &name, &firstlineno, &lnotab, &PyTuple_Type, &freevars, &PyTuple_Type, &cellvars))
        return nullptr;
    PyRef made(newCode(argcount, nlocals, stacksize, flags, code, consts, names, varnames, freevars, cellvars,
                       filename, name, firstlineno, lnotab));
    if (!made) return nullptr;
    std::string why;
    verifyCode(reinterpret_cast<Code *>(made.get()), why);
    return made.release();
}

// After a 2.3 class is made or its __del__ or bases change: the class and
// every class below it.
PyObject *nativeUseLegacyFinalizer(PyObject *, PyObject *cls)
{
    if (!PyType_Check(cls)) {
        PyErr_SetString(PyExc_TypeError, "use_legacy_finalizer: a class is required");
        return nullptr;
    }
    std::vector<PyRef> todo;
    todo.push_back(PyRef::borrow(cls));
    while (!todo.empty()) {
        PyRef type = std::move(todo.back());
        todo.pop_back();
        useLegacyFinalizer(reinterpret_cast<PyTypeObject *>(type.get()));
        PyRef below(PyObject_CallMethod(type.get(), "__subclasses__", nullptr));
        if (!below) return nullptr;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(below.get()); ++i)
            todo.push_back(PyRef::borrow(PyList_GET_ITEM(below.get(), i)));
    }
    Py_RETURN_NONE;
}

PyObject *nativeSettrace(PyObject *, PyObject *func)
{
    setTraceFunction(func);
    Py_RETURN_NONE;
}

PyObject *nativeSetprofile(PyObject *, PyObject *func)
{
    setProfileFunction(func);
    Py_RETURN_NONE;
}

PyObject *nativeCallTracing(PyObject *, PyObject *args)
{
    PyObject *func, *funcArgs;
    if (!PyArg_ParseTuple(args, "OO!:call_tracing", &func, &PyTuple_Type, &funcArgs)) return nullptr;
    return callTracing(func, funcArgs);
}

PyMethodDef nativeMethods[] = {
    {"loads", nativeLoads, METH_O, nullptr},
    {"dumps", nativeDumps, METH_O, nullptr},
    {"run_code", nativeRunCode, METH_VARARGS, nullptr},
    {"archive_import", nativeArchiveImport, METH_VARARGS, nullptr},
    {"exc_info", nativeExcInfo, METH_NOARGS, nullptr},
    {"exc_clear", nativeExcClear, METH_NOARGS, nullptr},
    {"getframe", nativeGetframe, METH_VARARGS, nullptr},
    {"get_recursion_limit", nativeGetRecursionLimit, METH_NOARGS, nullptr},
    {"dict_probe_key", nativeDictProbeKey, METH_NOARGS, nullptr},
    {"set_recursion_limit", nativeSetRecursionLimit, METH_O, nullptr},
    {"builtin", nativeBuiltin, METH_VARARGS, nullptr},
    {"getattr", nativeGetattr, METH_VARARGS, nullptr},
    {"attr_builtin", nativeAttrBuiltin, METH_VARARGS, nullptr},
    {"dict_keys", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(dictKeys)), METH_FASTCALL | METH_KEYWORDS,
     nullptr},
    {"dict_values", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(dictValues)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"dict_items", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(dictItems)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"dict_has_key", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(dictHasKey)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"new_function", nativeNewFunction, METH_VARARGS, nullptr},
    {"use_legacy_finalizer", nativeUseLegacyFinalizer, METH_O, nullptr},
    {"new_code", nativeNewCode, METH_VARARGS, nullptr},
    {"settrace", nativeSettrace, METH_O, nullptr},
    {"setprofile", nativeSetprofile, METH_O, nullptr},
    {"call_tracing", nativeCallTracing, METH_VARARGS, nullptr},
    {"sre_quick", nativeSreQuick, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

bool makeTypes(World *w)
{
    w->codeType = makeCodeType();
    w->frameType = makeFrameType();
    w->tracebackType = makeTracebackType();
    w->functionType = makeFunctionType();
    w->generatorType = makeGeneratorType();
    w->unboundType = makeUnboundType();
    w->longType = makeLongType();
    w->unicodeType = makeUnicodeType();
    w->builtinBodyType = makeBuiltinBodyType();
    return w->builtinBodyType && w->codeType && w->frameType && w->tracebackType && w->functionType && w->generatorType && w->unboundType &&
           w->longType && w->unicodeType;
}

bool makeNative(World *w)
{
    w->native = PyModule_New("_legacy");
    if (!w->native || PyModule_AddFunctions(w->native, nativeMethods) < 0) return false;
    struct {
        const char *name;
        PyTypeObject *type;
    } types[] = {{"Code", w->codeType},         {"Frame", w->frameType}, {"Traceback", w->tracebackType},
                 {"Function", w->functionType}, {"Generator", w->generatorType}, {"long", w->longType},
                 {"unicode", w->unicodeType},   {"Unbound", w->unboundType}};
    for (auto &t : types) {
        if (PyModule_AddObjectRef(w->native, t.name, reinterpret_cast<PyObject *>(t.type)) < 0) return false;
    }
    return true;
}

// Returns a borrowed pointer, so it is good only while the support module keeps the attribute.
PyObject *entry(World *w, const char *name)
{
    PyObject *o = PyObject_GetAttrString(w->support, name);
    if (o) Py_DECREF(o); // the support module keeps it for the pass
    return o;
}

bool bindSupport(World *w)
{
    struct {
        PyObject **slot;
        const char *name;
    } entries[] = {
        {&w->buildClass, "build_class"},   {&w->repr23, "repr23"},         {&w->str23, "str23"},
        {&w->format23, "format23"},        {&w->printItem, "print_item"},  {&w->printNewline, "print_newline"},
        {&w->translateExc, "translate_exc"}, {&w->raise23, "raise23"},     {&w->excView, "exc_view"},
        {&w->methodTables, "method_tables"}, {&w->exec23, "exec23"},       {&w->legacyRaise, "LegacyRaise"},
        {&w->divide23, "div23"},           {&w->excMatch, "exc_match"},    {&w->excepthook, "excepthook"},
        {&w->builtins, "builtins"},        {&w->modules, "modules"},       {&w->moduleType, "module_type"},
    };
    for (auto &e : entries) {
        if (!(*e.slot = entry(w, e.name))) return false;
    }
    PyRef methods(PyImport_ImportModule("legacy23.methods23"));
    if (!methods) return false;
    w->cmp23 = PyObject_GetAttrString(methods.get(), "cmp23");
    if (!w->cmp23) return false;
    Py_DECREF(w->cmp23); // held by the module
    w->richcmp23 = PyObject_GetAttrString(methods.get(), "richcmp23");
    if (!w->richcmp23) return false;
    Py_DECREF(w->richcmp23); // held by the module
    w->hiddenMethods = PyObject_GetAttrString(methods.get(), "hidden_methods");
    if (w->hiddenMethods) Py_DECREF(w->hiddenMethods);
    else PyErr_Clear();
    auto table = [&](PyTypeObject *t) { return PyDict_GetItem(w->methodTables, reinterpret_cast<PyObject *>(t)); };
    w->strMethods = table(&PyUnicode_Type);
    if (installQuickStrMethods(w, methods.get()) < 0) return false;
    w->unicodeMethods = table(w->unicodeType);
    w->dictMethods = table(&PyDict_Type);
    w->listMethods = table(&PyList_Type);
    PyObject *exceptions = PyDict_GetItemString(w->modules, "exceptions"); // borrowed
    w->exceptionBase = exceptions ? PyObject_GetAttrString(exceptions, "Exception") : nullptr;
    if (!w->exceptionBase) return false;
    Py_DECREF(w->exceptionBase); // held by the exceptions module
    w->attributeError = PyObject_GetAttrString(exceptions, "AttributeError");
    if (!w->attributeError) return false;
    Py_DECREF(w->attributeError); // held by exceptions23's class table for the pass
    const std::pair<PyObject *, const char *> plain[] = {
        {PyExc_KeyError, "KeyError"}, {PyExc_IndexError, "IndexError"}, {PyExc_StopIteration, "StopIteration"}};
    static_assert(std::size(plain) == std::extent_v<decltype(World::plainExceptions)>);
    for (size_t i = 0; i < std::size(plain); ++i) {
        PyObject *legacy = PyObject_GetAttrString(exceptions, plain[i].second);
        if (!legacy) return false;
        Py_DECREF(legacy); // held by exceptions23's class table for the pass
        w->plainExceptions[i] = {plain[i].first, legacy};
    }
    PyRef classes(PyImport_ImportModule("legacy23.classes23"));
    PyRef classobj(classes ? PyObject_GetAttrString(classes.get(), "classobj") : nullptr);
    if (!classobj || !PyType_Check(classobj.get())) return false;
    w->classicMeta = reinterpret_cast<PyTypeObject *>(classobj.get()); // held by classes23
    w->classicBinop = PyObject_GetAttrString(classes.get(), "classic_binop");
    if (!w->classicBinop) return false;
    Py_DECREF(w->classicBinop); // held by classes23
    w->coerceName = PyRef(PyUnicode_InternFromString("__coerce__"));
    if (!w->coerceName) return false;
    w->sys = PyDict_GetItemString(w->modules, "sys");
    if (!w->sys) {
        PyErr_SetString(PyExc_RuntimeError, "the legacy world has no sys module");
        return false;
    }
    return true;
}

bool setArgv(World *w, const std::vector<std::string> &argv)
{
    PyRef list(PyList_New(0));
    if (!list) return false;
    for (const std::string &a : argv) {
        PyRef s(PyUnicode_DecodeLatin1(a.data(), Py_ssize_t(a.size()), nullptr));
        if (!s || PyList_Append(list.get(), s.get()) < 0) return false;
    }
    // An empty argument list still gives argv one empty string, so that sys.argv[0] exists.
    if (argv.empty()) {
        PyRef empty(PyUnicode_FromString(""));
        if (!empty || PyList_Append(list.get(), empty.get()) < 0) return false;
    }
    return PyObject_SetAttrString(w->sys, "argv", list.get()) == 0;
}

bool startSupport(World *w, const WorldOptions &options)
{
    if (!installEmbeddedPackages()) return false;
    PyRef types(PyImport_ImportModule("legacy23.types23"));
    if (!types) return false;
    PyRef set(PyObject_CallMethod(types.get(), "set_types", "OO", w->longType, w->unicodeType));
    if (!set) return false;
    w->support = PyImport_ImportModule("legacy23");
    if (!w->support) return false;
    PyRef init(PyObject_CallMethod(w->support, "init", "O", w->native));
    if (!init || !bindSupport(w) || !setArgv(w, options.argv)) return false;
    // Uncaught legacy exceptions reach the engine's error printing through
    // the host's hook.
    if (PySys_SetObject("excepthook", w->excepthook) < 0) return false;
    PyRef traceback(PyImport_ImportModule("legacy23.traceback23"));
    PyRef unraisable(traceback ? PyObject_GetAttrString(traceback.get(), "unraisablehook") : nullptr);
    return unraisable && PySys_SetObject("unraisablehook", unraisable.get()) == 0;
}

void importSite(World *w)
{
    PyObject *import = PyDict_GetItemString(w->builtins, "__import__"); // borrowed
    PyRef site(import ? PyObject_CallFunction(import, "s", "site") : nullptr);
    if (site) return;
    PyErr_Clear();
    std::fputs(kSiteImportFailed, stderr);
    std::fflush(stderr);
}

// The objects made so far go to the oldest generation as they are, without
// the walk a collection would give them: the first collection after the
// world's start then looks only at what the game made (freeze and unfreeze
// move lists, and nothing stays frozen, hidden from gc.get_referrers).
bool ageObjects()
{
    PyRef gc(PyImport_ImportModule("gc"));
    PyRef frozen(gc ? PyObject_CallMethod(gc.get(), "freeze", nullptr) : nullptr);
    PyRef thawed(frozen ? PyObject_CallMethod(gc.get(), "unfreeze", nullptr) : nullptr);
    return bool(thawed);
}

// 2.3 imported its warnings module right after site, from the library: a
// game that ships it has the 2.3 warning filters (and, through it, os and
// its path module) from the start. A game without it gets 2.3's own
// fallback for warnings, and nothing is said.
void importWarnings(World *w)
{
    PyObject *import = PyDict_GetItemString(w->builtins, "__import__"); // borrowed
    PyRef warnings(import ? PyObject_CallFunction(import, "s", "warnings") : nullptr);
    PyErr_Clear();
}

// 2.3 converted ints and strings of any length. The host's guard against
// huge conversions is process-wide: it is lifted while a world runs (the
// engine's own Python parses no numbers from outside) and put back after.
bool setDigitLimit(long limit, long *previous)
{
    if (previous) {
        PyObject *get = PySys_GetObject("get_int_max_str_digits"); // borrowed
        PyRef old(get ? PyObject_CallNoArgs(get) : nullptr);
        if (!old) return false;
        *previous = PyLong_AsLong(old.get());
        if (*previous == -1 && PyErr_Occurred()) return false;
    }
    PyObject *set = PySys_GetObject("set_int_max_str_digits"); // borrowed
    PyRef done(set ? PyObject_CallFunction(set, "l", limit) : nullptr);
    return bool(done);
}

// 2.3's end of the interpreter, while the world still runs: modules are
// cleared as 2.3 cleared them, so the __del__ methods of 2.3 objects run
// now, in 2.3's order, and not later in the host's finalization where no
// world is left to run them. As in 2.3 there is no collection after it:
// cycles holding destructors stay uncollected (finalizer.cpp).
void cleanUpModules(World *w)
{
    if (!w->support) return;
    PyRef shared(PyTuple_New(std::size(kSharedModules)));
    if (shared) {
        for (size_t i = 0; i < std::size(kSharedModules); ++i)
            PyTuple_SET_ITEM(shared.get(), Py_ssize_t(i), PyUnicode_FromString(kSharedModules[i]));
        PyRef imports(PyImport_ImportModule("legacy23.imports23"));
        PyRef done(imports ? PyObject_CallMethod(imports.get(), "cleanup", "(O)", shared.get()) : nullptr);
        if (!done) PyErr_WriteUnraisable(nullptr);
    }
    PyErr_Clear();
    flushStandardStreams();
}

} // namespace

bool startWorld(const WorldOptions &options)
{
    if (world()) stopWorld();
    setWorld(new World);
    World *w = world();
    w->archives = options.archives;
    w->directories = options.directories;
    w->stackLimit = stackLimitOfThisThread();
    if (!setDigitLimit(0, &w->hostDigitLimit)) return false;
    // The world's thousands of objects live for the whole pass: collections
    // while it is built would only walk them again and again.
    const bool collecting = PyGC_Disable();
    const bool made = makeTypes(w) && makeNative(w) && startSupport(w, options) && ageObjects();
    if (collecting) PyGC_Enable();
    if (!made) return false;
    if (options.importSite) importSite(w);
    importWarnings(w);
    return true;
}

void stopWorld()
{
    World *w = world();
    if (!w) return;
    // The end of the pass runs no trace or profile function.
    setTraceFunction(nullptr);
    setProfileFunction(nullptr);
    cleanUpModules(w);
    Py_CLEAR(w->excType);
    Py_CLEAR(w->excValue);
    Py_CLEAR(w->excTraceback);
    // Borrowed entries die with the support module.
    PyObject *sysModules = PyImport_GetModuleDict();
    for (const char *name : {"legacy23"}) {
        if (PyDict_GetItemString(sysModules, name)) PyDict_DelItemString(sysModules, name);
    }
    PyErr_Clear();
    if (w->modules) PyDict_Clear(w->modules);
    Py_CLEAR(w->support);
    Py_CLEAR(w->native);
    PyTypeObject **types[] = {&w->codeType,      &w->frameType,   &w->tracebackType, &w->functionType,
                              &w->generatorType, &w->unboundType, &w->longType,      &w->unicodeType,
                              &w->builtinBodyType};
    for (PyTypeObject **t : types) Py_CLEAR(*t);
    if (w->hostDigitLimit >= 0 && !setDigitLimit(w->hostDigitLimit, nullptr)) PyErr_Clear();
    setWorld(nullptr);
    delete w;
}

int warn(const char *category, const char *message)
{
    World *w = world();
    if (!w || !w->frame) {
        PyObject *host = PyDict_GetItemString(PyEval_GetBuiltins(), category); // borrowed
        return PyErr_WarnEx(host ? host : PyExc_RuntimeWarning, message, 1);
    }
    PyRef warnings(PyImport_ImportModule("legacy23.warnings23"));
    PyRef done(warnings ? PyObject_CallMethod(warnings.get(), "warn", "ss", category, message) : nullptr);
    return done ? 0 : -1;
}

// Follows Python's exit rule: no code or None gives 0, an int gives itself, and anything else is
// printed to stderr and gives 1. So an exit code of 3 returns 3, while the text "bye" is printed
// and returns 1.
int exitStatusOf(PyObject *systemExit)
{
    PyRef code(systemExit ? PyObject_GetAttrString(systemExit, "code") : nullptr);
    PyErr_Clear();
    if (!code || code.get() == Py_None) return 0;
    if (PyLong_Check(code.get())) {
        // An int too large for a long comes back as -1 with an OverflowError, which is cleared, so
        // the status is then -1.
        long status = PyLong_AsLong(code.get());
        PyErr_Clear();
        return int(status);
    }
    World *w = world();
    // Uses the legacy text conversion while a world exists and the host's otherwise. Characters
    // outside Latin-1 are printed as question marks.
    PyRef text(w && w->str23 ? PyObject_CallOneArg(w->str23, code.get()) : PyObject_Str(code.get()));
    PyRef bytes(text ? PyUnicode_AsEncodedString(text.get(), "latin-1", "replace") : nullptr);
    if (bytes) std::fprintf(stderr, "%s\n", PyBytes_AS_STRING(bytes.get()));
    PyErr_Clear();
    std::fflush(stderr);
    return 1;
}

namespace {

void flushStream(PyObject *owner, const char *name, bool isModule)
{
    PyRef stream = isModule ? PyRef(PyObject_GetAttrString(owner, name)) : PyRef::borrow(PySys_GetObject(name));
    if (stream && stream.get() != Py_None) {
        PyRef done(PyObject_CallMethod(stream.get(), "flush", nullptr));
    }
    PyErr_Clear();
}

} // namespace

void flushStandardStreams()
{
    if (World *w = world(); w && w->sys) {
        flushStream(w->sys, "stdout", true);
        flushStream(w->sys, "stderr", true);
    }
    flushStream(nullptr, "stdout", false);
    flushStream(nullptr, "stderr", false);
    std::fflush(stdout);
    std::fflush(stderr);
}

bool runExitFunc(int &status)
{
    World *w = world();
    if (!w || !w->sys || !PyObject_HasAttrString(w->sys, "exitfunc")) return false;
    PyRef func(PyObject_GetAttrString(w->sys, "exitfunc"));
    if (!func || PyObject_DelAttrString(w->sys, "exitfunc") < 0) {
        PyErr_Clear();
        return false;
    }
    PyRef result(PyObject_CallNoArgs(func.get()));
    if (result) return false;
    if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
        status = handleUncaught();
        return true;
    }
    flushStandardStreams();
    std::fputs("Error in sys.exitfunc:\n", stderr);
    handleUncaught();
    return false;
}

// Returns the exit status for the pending exception and leaves none pending; 0 when there was
// none. SystemExit is handled first because PyErr_Print would end the process on it.
int handleUncaught()
{
    if (!PyErr_Occurred()) return 0;
    if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);
        // The fetched value may be a bare argument instead of an exception instance; normalizing
        // creates the instance whose `code` is read. The three references are owned from here on.
        PyErr_NormalizeException(&type, &value, &tb);
        PyRef t(type), v(value), traceback(tb);
        return exitStatusOf(v.get());
    }
    // Goes through sys.excepthook, which startSupport() set to the legacy hook.
    PyErr_Print();
    std::fflush(stderr);
    return 1;
}

// Returns null with no exception set for both unreadable data and an object that is not code, so
// each caller reports the failure in its own way.
PyRef loadCompiled(const uint8_t *data, size_t size)
{
    std::string why;
    PyRef obj = unmarshal(data, size, why);
    if (!obj || !isCode(obj.get())) {
        PyErr_Clear();
        return PyRef();
    }
    return obj;
}

PyRef runModule(PyObject *name, PyObject *code, PyObject *path, bool package)
{
    World *w = world();
    PyRef module(PyObject_CallOneArg(w->moduleType, name));
    if (!module) return module;
    PyObject *dict = PyModule_GetDict(module.get()); // borrowed
    if (PyDict_SetItemString(dict, "__file__", path) < 0 || PyDict_SetItemString(dict, "__builtins__", w->builtins) < 0 ||
        PyDict_SetItem(w->modules, name, module.get()) < 0)
        return PyRef();
    if (package) {
        PyRef none(PyList_New(0));
        if (!none || PyDict_SetItemString(dict, "__path__", none.get()) < 0) return PyRef();
    }
    PyRef result(runCode(code, dict, dict));
    if (!result) return PyRef();
    // The module may have replaced itself in the registry, as 2.3 allowed.
    PyObject *registered = PyDict_GetItem(w->modules, name); // borrowed
    return PyRef::borrow(registered ? registered : module.get());
}

PyObject *runCode(PyObject *codeObj, PyObject *globals, PyObject *locals)
{
    World *w = world();
    if (!w) return noWorld();
    if (!isCode(codeObj)) {
        PyErr_SetString(PyExc_TypeError, "exec: arg 1 must be a string, file, or code object");
        return nullptr;
    }
    auto *code = reinterpret_cast<Code *>(codeObj);
    if (code->nfree > 0) {
        PyErr_SetString(PyExc_TypeError, "code object passed to exec may not contain free variables");
        return nullptr;
    }
    Frame *f = newFrame(code, globals, locals, w->frame);
    if (!f) return nullptr;
    for (int i = 0; i < code->ncells; ++i) {
        if (!(f->slots[code->nlocals + i] = PyCell_New(nullptr))) {
            Py_DECREF(f);
            return nullptr;
        }
    }
    PyObject *result = evalFrame(f);
    Py_DECREF(f);
    return result;
}

} // namespace vantrel::legacy
