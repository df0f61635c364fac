// CustomImport: the game's modules come from the archives, never from disk.
// Lookup order: the module registry, the interpreter's built-in modules, the
// compiled-module candidates in the archives, and only when no archive holds
// any candidate, the host's own standard library.
#include "custom_import.h"

#include "args.h"
#include "legacy/world.h"
#include "storage_set.h"

#include <marshal.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace vantrel {

namespace {

constexpr const char *kPatterns[] = {"%s.%s", "Lib\\%s.%s"};
constexpr const char *kExtensions[] = {"pyo", "pyc"};
// The original path buffer, terminator included. A name whose longest
// candidate ("Lib\" name ".pyo") would not fit is refused as a whole rather
// than searched under some of its candidates only.
constexpr size_t kPathBuffer = 260;
constexpr size_t kMaxNameLength = kPathBuffer - 1 - (sizeof "Lib\\.pyo" - 1);

// Compiled files of the host carry a 16-byte header.
constexpr size_t kHostHeaderSize = 16;

constexpr const char kCapsuleName[] = "vantrel.storage";

#define PY_STRINGIFY(x) #x
#define PY_VERSION_OF(major, minor) PY_STRINGIFY(major) "." PY_STRINGIFY(minor)
// The host's own release line, "3.11" for example.
#define PY_MAJOR_MINOR PY_VERSION_OF(PY_MAJOR_VERSION, PY_MINOR_VERSION)

struct Candidate {
    char path[kPathBuffer];
    StorageEntry entry;
};

// The host world never sees a game's 2.3 files: a game ships 2.3's own
// `os`, `re` or `types` under Lib, and the host's standard library and the
// legacy runtime's support code import modules of those names for
// themselves. So for the host a 2.3 file is no candidate at all.
bool findCandidate(const StorageSet &storage, const char *name, Candidate &c, bool skipLegacy)
{
    if (std::strlen(name) > kMaxNameLength) return false;
    for (const char *pattern : kPatterns) {
        for (const char *extension : kExtensions) {
            for (int i = 0; i < StorageSet::kSourceCount; ++i) {
                const StorageSource *source = storage.source(i);
                if (!source) continue;
                std::snprintf(c.path, sizeof c.path, pattern, name, extension);
                if (source->find(c.path, c.entry) && !(skipLegacy && legacy::hasMagic23(c.entry.bytes(), c.entry.size())))
                    return true;
            }
        }
    }
    return false;
}

PyObject *raiseImportError(PyObject *type, const char *format, PyObject *name)
{
    PyRef message(PyUnicode_FromFormat(format, name));
    if (message) PyErr_SetImportErrorSubclass(type, message.get(), name, nullptr);
    return nullptr;
}

// ModuleNotFoundError is an ImportError: scripts catching either work, and
// the host's standard library recognises its optional imports failing.
PyObject *notFound(PyObject *name)
{
    return raiseImportError(PyExc_ModuleNotFoundError, "CustomImport: module \"%U\" not found", name);
}

enum class Load { Done, Raised, Unusable };

Load runHostModule(PyObject *name, const Candidate &c, PyRef &module)
{
    uint32_t size = c.entry.size();
    if (size < kHostHeaderSize) return Load::Unusable;
    const char *body = reinterpret_cast<const char *>(c.entry.bytes()) + kHostHeaderSize;
    PyRef code(PyMarshal_ReadObjectFromString(body, Py_ssize_t(size - kHostHeaderSize)));
    if (!code || !PyCode_Check(code.get())) {
        PyErr_Clear();
        return Load::Unusable;
    }
    PyRef path(latin1String(c.path));
    if (!path) return Load::Raised;
    module = PyRef(PyImport_ExecCodeModuleObject(name, code.get(), path.get(), nullptr));
    return module ? Load::Done : Load::Raised;
}

// The Python release line that writes compiled files with this magic number
// (the first number of each line, from the list kept in CPython's
// importlib), or null for none.
const char *pythonOfMagic(const uint8_t *bytes)
{
    struct Line {
        unsigned first;
        const char *version;
    };
    static constexpr Line kLines[] = {
        {3000, "3.0"},  {3141, "3.1"},  {3160, "3.2"},  {3190, "3.3"},   {3250, "3.4"},  {3320, "3.5"},
        {3360, "3.6"},  {3390, "3.7"},  {3400, "3.8"},  {3420, "3.9"},   {3430, "3.10"}, {3450, "3.11"},
        {3500, "3.12"}, {3550, "3.13"}, {3600, "3.14"}, {3650, "3.15"},  {3700, nullptr}, {20121, "1.5"},
        {20122, nullptr}, {50428, "1.6"}, {50429, nullptr}, {50823, "2.0"}, {50824, nullptr}, {60202, "2.1"},
        {60203, nullptr}, {60717, "2.2"}, {60718, nullptr}, {62011, "2.3"}, {62041, "2.4"}, {62071, "2.5"},
        {62151, "2.6"}, {62171, "2.7"}, {62212, nullptr},
    };
    if (bytes[2] != '\r' || bytes[3] != '\n') return nullptr;
    unsigned magic = unsigned(bytes[0]) | unsigned(bytes[1]) << 8;
    const char *found = nullptr;
    for (const Line &line : kLines)
        if (magic >= line.first) found = line.version;
    return magic >= kLines[0].first ? found : nullptr;
}

// Why a candidate the host cannot run is refused, for the import error.
std::string refusalReason(const Candidate &c)
{
    const char *writer = c.entry.size() >= 4 ? pythonOfMagic(c.entry.bytes()) : nullptr;
    char text[400];
    if (writer && std::strcmp(writer, PY_MAJOR_MINOR) != 0)
        std::snprintf(text, sizeof text, "%s was compiled by Python %s, and this engine runs Python %s", c.path, writer,
                      PY_MAJOR_MINOR);
    else if (writer)
        std::snprintf(text, sizeof text, "%s is damaged", c.path);
    else
        std::snprintf(text, sizeof text, "%s is not a compiled Python module", c.path);
    return text;
}

// Which runtime a candidate is for, by its magic number.
ModuleKind kindOf(const StorageEntry &entry)
{
    if (entry.size() < 4) return ModuleKind::Unusable;
    if (legacy::hasMagic23(entry.bytes(), entry.size())) return ModuleKind::Legacy;
    long magic = PyImport_GetMagicNumber();
    const uint8_t host[4] = {uint8_t(magic), uint8_t(magic >> 8), uint8_t(magic >> 16), uint8_t(magic >> 24)};
    return std::memcmp(entry.bytes(), host, 4) == 0 ? ModuleKind::Host : ModuleKind::Unusable;
}

Load runCandidate(PyObject *name, const Candidate &c, PyRef &module)
{
    return kindOf(c.entry) == ModuleKind::Host ? runHostModule(name, c, module) : Load::Unusable;
}

// `import a.b` binds what the import returns to `a`: like the host, answer
// the top-level package when no names are asked for. A dotted archive module
// without such a package is returned as it stands.
PyObject *boundModule(const char *name, PyRef module, int wantsNames)
{
    const char *dot = std::strchr(name, '.');
    if (wantsNames || !dot) return module.release();
    PyRef top(latin1String(name, size_t(dot - name)));
    if (!top) return nullptr;
    PyRef package(PyImport_GetModule(top.get()));
    if (package) return package.release();
    if (PyErr_Occurred()) return nullptr;
    return module.release();
}

int isBuiltinName(PyObject *name)
{
    PyObject *names = PySys_GetObject("builtin_module_names"); // borrowed
    if (!names) return 0;
    return PySequence_Contains(names, name);
}

// The host's way: the replaced __import__ with the arguments as given, which
// also knows packages, relative imports and from-lists. A module missing from
// the host too gets our message.
PyObject *importFromHost(PyObject *original, PyObject *args, PyObject *kwargs, PyObject *name)
{
    PyObject *module = PyObject_Call(original, args, kwargs);
    if (module || !PyErr_ExceptionMatches(PyExc_ModuleNotFoundError)) return module;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef t(type), v(value), tb(traceback);
    PyRef missing(v ? PyObject_GetAttrString(v.get(), "name") : nullptr);
    int same = missing ? PyObject_RichCompareBool(missing.get(), name, Py_EQ) : 0;
    PyErr_Clear();
    if (same == 1) return notFound(name);
    PyErr_Restore(t.release(), v.release(), tb.release());
    return nullptr;
}

// What the hook was called with, and what it needs besides the name.
struct ImportRequest {
    const StorageSet *storage;
    PyObject *original; // the host's __import__ this hook replaced
    PyObject *args;
    PyObject *kwargs;
    const char *name;
    PyObject *nameObj;
    int wantsNames; // a from-list asks for names from the module
};

// The host's own ways that are not the lookup of a module by its whole
// name: relative imports (only host packages have them) and submodules a
// host package is asked for through a from-list.
PyObject *hostImport(const ImportRequest &r) { return PyObject_Call(r.original, r.args, r.kwargs); }

// The legacy runtime's support code and py23c are part of the engine: what
// they import is the host's own standard library, whatever a game ships.
bool isEngineCode(PyObject *globals)
{
    if (!globals || !PyDict_Check(globals)) return false;
    PyObject *name = PyDict_GetItemString(globals, "__name__"); // borrowed
    const char *text = name && PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (!text) {
        PyErr_Clear();
        return false;
    }
    for (const char *package : {"legacy23", "py23c"}) {
        size_t n = std::strlen(package);
        if (std::strncmp(text, package, n) == 0 && (text[n] == '\0' || text[n] == '.')) return true;
    }
    return false;
}

bool isRelative(PyObject *level)
{
    if (!level || !PyLong_Check(level)) return false;
    int overflow = 0;
    long value = PyLong_AsLongAndOverflow(level, &overflow);
    return value > 0 || overflow > 0;
}

// Step 1: the module registry. Null without an exception: not there.
PyObject *fromRegistry(const ImportRequest &r)
{
    PyRef registered(PyImport_GetModule(r.nameObj));
    if (!registered) return nullptr;
    // None is the host's mark of an import that must fail.
    if (registered.get() == Py_None) return notFound(r.nameObj);
    if (r.wantsNames && PyObject_HasAttrString(registered.get(), "__path__")) return hostImport(r);
    return boundModule(r.name, std::move(registered), r.wantsNames);
}

// Step 2: the interpreter's built-in modules, initialised on first use.
PyObject *fromBuiltinTable(const ImportRequest &r)
{
    // The C-level import does not come back through this hook. An
    // initialization that raised reports its own exception.
    PyRef imported(PyImport_ImportModuleLevelObject(r.nameObj, nullptr, nullptr, nullptr, 0));
    if (!imported) return nullptr;
    PyRef module(PyImport_GetModule(r.nameObj));
    if (module) return module.release();
    if (PyErr_Occurred()) return nullptr;
    return raiseImportError(PyExc_ImportError, "customImport : builtin module %U not inited correctly", r.nameObj);
}

// Step 3: the compiled-module candidates of the archives. The first hit
// decides, even when it turns out unusable.
PyObject *fromArchives(const ImportRequest &r, const Candidate &candidate)
{
    PyRef module;
    switch (runCandidate(r.nameObj, candidate, module)) {
    case Load::Done:
        return boundModule(r.name, std::move(module), r.wantsNames);
    case Load::Raised:
        return nullptr;
    case Load::Unusable:
        break;
    }
    PyRef message(PyUnicode_FromFormat("CustomImport: module \"%U\" not found: %s", r.nameObj,
                                       refusalReason(candidate).c_str()));
    if (message) PyErr_SetImportErrorSubclass(PyExc_ModuleNotFoundError, message.get(), r.nameObj, nullptr);
    return nullptr;
}

// self is (capsule of the StorageSet, the replaced __import__).
PyObject *customImport(PyObject *self, PyObject *args, PyObject *kwargs)
{
    const char *name = nullptr;
    PyObject *globals = nullptr, *locals = nullptr, *fromlist = nullptr, *level = nullptr;
    // The host's import statement passes a fifth argument, the level;
    // keyword arguments are ignored except by the host's own import.
    if (!parseArgs(args, "s|OOOO:custom import", &name, &globals, &locals, &fromlist, &level)) return nullptr;
    ImportRequest r{};
    r.storage = static_cast<const StorageSet *>(PyCapsule_GetPointer(PyTuple_GET_ITEM(self, 0), kCapsuleName));
    if (!r.storage) return nullptr;
    r.original = PyTuple_GET_ITEM(self, 1);
    r.args = args;
    r.kwargs = kwargs;
    r.name = name;
    if (isRelative(level) || isEngineCode(globals)) return hostImport(r);
    r.wantsNames = (fromlist && fromlist != Py_None) ? PyObject_IsTrue(fromlist) : 0;
    if (r.wantsNames < 0) return nullptr;
    PyRef nameObj(latin1String(name));
    if (!nameObj) return nullptr;
    r.nameObj = nameObj.get();

    if (PyObject *m = fromRegistry(r)) return m;
    if (PyErr_Occurred()) return nullptr;
    int builtin = isBuiltinName(r.nameObj);
    if (builtin < 0) return nullptr;
    if (builtin) return fromBuiltinTable(r);
    if (std::strlen(name) > kMaxNameLength) return notFound(r.nameObj);
    Candidate candidate;
    if (findCandidate(*r.storage, name, candidate, true)) return fromArchives(r, candidate);
    // Step 4: not in any archive. Host content may use the host's own
    // standard library; a module missing there too gets our message.
    return importFromHost(r.original, args, kwargs, r.nameObj);
}

PyMethodDef hookDef = {"__import__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(customImport)),
                       METH_VARARGS | METH_KEYWORDS,
                       "Imports a module from the registry, the built-in modules, the game's archives "
                       "or the host's standard library."};

} // namespace

bool installCustomImport(const StorageSet &storage)
{
    PyObject *builtins = PyEval_GetBuiltins(); // borrowed
    PyObject *current = builtins ? PyDict_GetItemString(builtins, "__import__") : nullptr;
    if (!current) {
        PyErr_SetString(PyExc_RuntimeError, "builtins has no __import__ to replace");
        return false;
    }
    // Installed already: keep the function it replaced.
    if (PyCFunction_Check(current) && PyCFunction_GET_FUNCTION(current) == hookDef.ml_meth)
        current = PyTuple_GET_ITEM(PyCFunction_GET_SELF(current), 1);
    PyRef capsule(PyCapsule_New(const_cast<StorageSet *>(&storage), kCapsuleName, nullptr));
    if (!capsule) return false;
    PyRef self(PyTuple_Pack(2, capsule.get(), current));
    if (!self) return false;
    PyRef hook(PyCFunction_NewEx(&hookDef, self.get(), nullptr));
    if (!hook) return false;
    return PyDict_SetItemString(builtins, "__import__", hook.get()) == 0;
}

ModuleKind archiveModuleKind(const StorageSet &storage, const char *name)
{
    Candidate c;
    if (!findCandidate(storage, name, c, false)) return ModuleKind::None;
    return kindOf(c.entry);
}

} // namespace vantrel
