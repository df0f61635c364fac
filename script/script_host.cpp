#include "script_host.h"

#include "custom_import.h"
#include "legacy/embedded.h"
#include "native.h"
#include "legacy/world.h"
#include "py_ref.h"
#include "script_call.h"
#include "storage_set.h"

#include <marshal.h>

#include <cstdio>
#include <cstring>

namespace vantrel {

namespace {

bool running = false;
const StorageSet *mounted = nullptr;
// Kept across passes: once a script asked to exit, no pass follows.
bool exitAsked = false;
int exitCode = 0;

bool startLegacyWorld(const StorageSet &storage, bool importSite)
{
    legacy::WorldOptions options;
    for (int i = 0; i < StorageSet::kSourceCount; ++i) {
        if (const StorageSource *source = storage.source(i)) options.archives.push_back(source);
    }
    options.importSite = importSite;
    return legacy::startWorld(options);
}

// A host game runs no 2.3 code, and host code cannot import 2.3 modules
// from the archives: the legacy world is built only for a 2.3 Main, or a
// 2.3 site or warnings module, which it runs at start as 2.3 did. A site
// that is neither host nor 2.3 is left to the world to refuse.
bool needsLegacyWorld(const StorageSet &storage, ModuleKind site)
{
    if (site != ModuleKind::Host && site != ModuleKind::None) return true;
    for (const char *name : {"Main", "warnings"}) {
        if (archiveModuleKind(storage, name) == ModuleKind::Legacy) return true;
    }
    return false;
}

} // namespace

// The table of built-in modules outlives finalization, and a process may
// start the interpreter more than once.
static bool builtinModuleListed(const char *name)
{
    for (const _inittab *entry = PyImport_Inittab; entry->name; ++entry) {
        if (std::strcmp(entry->name, name) == 0) return true;
    }
    return false;
}

void startSealedInterpreter()
{
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.optimization_level = 2;
    config.verbose = 0;
    // Sealed: no site (it would add the machine's dist-packages), the search
    // path is the host's standard library and nothing else.
    config.site_import = 0;
    config.parse_argv = 0;
    config.install_signal_handlers = 0;
    // Script output and engine output keep their order.
    config.buffered_stdio = 0;
    // Set and dict orders that depend on string hashes are the same every
    // run, so a game (and a test) behaves the same each time.
    config.use_hash_seed = 1;
    config.hash_seed = 0;
    PyStatus status = PyConfig_SetString(&config, &config.program_name, L"");
    config.module_search_paths_set = 1;
    for (const wchar_t *path : {L"" VANTREL_PY_STDLIB, L"" VANTREL_PY_DYNLOAD}) {
        if (!PyStatus_Exception(status)) status = PyWideStringList_Append(&config.module_search_paths, path);
    }
    if (!PyStatus_Exception(status) && !builtinModuleListed("_py23c") &&
        PyImport_AppendInittab("_py23c", PyInit__py23c) < 0) {
        status = PyStatus_NoMemory();
    }
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) Py_ExitStatusException(status);
}

bool ScriptHost::start(const StorageSet &storage)
{
    if (running) stop();
    startSealedInterpreter();
    running = true;
    if (!installCustomImport(storage)) {
        PyErr_Print();
        Py_FatalError("cannot install the import hook");
    }
    mounted = &storage;
    // The original interpreter imported site through the hook at start-up:
    // a 2.3 game's site (or 2.3's complaint that there is none) comes from
    // the legacy world, a site written for the host from the host world.
    ModuleKind site = archiveModuleKind(storage, "site");
    if (needsLegacyWorld(storage, site) && !startLegacyWorld(storage, site != ModuleKind::Host)) {
        PyErr_Print();
        Py_FatalError("cannot start the legacy runtime");
    }
    if (site == ModuleKind::None && !legacy::world()) {
        // What the legacy world's import of a missing site would have said.
        std::fputs(legacy::kSiteImportFailed, stderr);
        std::fflush(stderr);
    }
    if (site == ModuleKind::Host) {
        PyObject *hook = PyDict_GetItemString(PyEval_GetBuiltins(), "__import__"); // borrowed
        PyRef module(PyObject_CallFunction(hook, "s", "site"));
        if (!module) PyErr_Print();
    }
    return true;
}

bool ScriptHost::runMain()
{
    if (!running) return false;
    PyRef main;
    if (archiveModuleKind(*mounted, "Main") == ModuleKind::Legacy) {
        // A 2.3 Main runs in its own world, where its errors print as 2.3's.
        legacy::World *w = legacy::world();
        PyObject *import = PyDict_GetItemString(w->builtins, "__import__"); // borrowed
        main = PyRef(import ? PyObject_CallFunction(import, "s", "Main") : nullptr);
    } else {
        PyObject *globals = PyModule_GetDict(PyImport_AddModule("__main__")); // borrowed
        main = PyRef(globals ? PyRun_String("import Main", Py_file_input, globals, globals) : nullptr);
    }
    if (main) return true;
    bool exited = PyErr_ExceptionMatches(PyExc_SystemExit);
    printScriptError();
    return exited;
}

void ScriptHost::stop()
{
    if (!running) return;
    // As 2.3's finalization did: the game's atexit handlers, then the clean-up.
    int status = 0;
    if (legacy::runExitFunc(status)) requestExit(status);
    legacy::flushStandardStreams();
    legacy::stopWorld();
    Py_FinalizeEx();
    running = false;
    mounted = nullptr;
}

bool ScriptHost::isRunning() { return running; }

namespace {

void putU32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += char(uint8_t(v >> 8 * i));
}

bool bytesOut(PyObject *bytes, std::string &out)
{
    if (!bytes || !PyBytes_Check(bytes)) return false;
    out.append(PyBytes_AS_STRING(bytes), size_t(PyBytes_GET_SIZE(bytes)));
    return true;
}

// A file as the host's py_compile writes it: magic, flags, time, size, code.
bool compileHost(const std::string &source, const std::string &name, uint32_t mtime, std::string &compiled)
{
    PyObject *compile = PyDict_GetItemString(PyEval_GetBuiltins(), "compile"); // borrowed
    if (!compile) return false;
    PyRef code(PyObject_CallFunction(compile, "y#ssiii", source.data(), Py_ssize_t(source.size()), name.c_str(),
                                     "exec", 0, 1, 2));
    if (!code) return false;
    PyRef body(PyMarshal_WriteObjectToString(code.get(), Py_MARSHAL_VERSION));
    if (!body) return false;
    compiled.clear();
    putU32(compiled, uint32_t(PyImport_GetMagicNumber()));
    putU32(compiled, 0);
    putU32(compiled, mtime);
    putU32(compiled, uint32_t(source.size()));
    return bytesOut(body.get(), compiled);
}

// py23c's own report of a syntax error: file:line:column, the line, a caret.
// Any other error stays set.
void reportPy23Error(PyObject *py23c, const std::string &name)
{
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef t(type), v(value), tb(traceback);
    PyRef errorType(PyObject_GetAttrString(py23c, "Py23SyntaxError"));
    PyErr_Clear();
    if (errorType && PyErr_GivenExceptionMatches(t.get(), errorType.get())) {
        PyRef text(PyObject_CallMethod(v.get(), "format", nullptr));
        const char *utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
        if (utf8) {
            fprintf(stderr, "%s\n", utf8);
            return;
        }
        PyErr_Clear();
    } else if (PyErr_GivenExceptionMatches(t.get(), PyExc_RecursionError)) {
        fprintf(stderr, "%s: expression or statements nested too deeply\n", name.c_str());
        return;
    }
    PyErr_Restore(t.release(), v.release(), tb.release());
}

bool compile23(const std::string &source, const std::string &name, uint32_t mtime, std::string &compiled)
{
    // The C-level import does not go through the game's import hook.
    PyRef py23c(PyImport_ImportModuleLevel("py23c", nullptr, nullptr, nullptr, 0));
    if (!py23c) {
        PyErr_Clear();
        if (!legacy::installEmbeddedPackages()) return false;
        py23c = PyRef(PyImport_ImportModuleLevel("py23c", nullptr, nullptr, nullptr, 0));
        if (!py23c) return false;
    }
    PyRef warnings(PyObject_CallMethod(py23c.get(), "Warnings", nullptr));
    PyRef compile(PyObject_GetAttrString(py23c.get(), "compile"));
    PyRef args(Py_BuildValue("(y#ss)", source.data(), Py_ssize_t(source.size()), name.c_str(), "exec"));
    PyRef kwargs(warnings ? Py_BuildValue("{s:i,s:O}", "optimize", 2, "warnings", warnings.get()) : nullptr);
    if (!compile || !args || !kwargs) return false;
    PyRef code(PyObject_Call(compile.get(), args.get(), kwargs.get()));
    if (!code) {
        reportPy23Error(py23c.get(), name);
        return false;
    }
    PyRef pyc(PyObject_CallMethod(py23c.get(), "pyc_bytes", "OI", code.get(), unsigned(mtime)));
    compiled.clear();
    return bytesOut(pyc.get(), compiled);
}

} // namespace

bool ScriptHost::compileSource(const std::string &source, const std::string &name, bool host, uint32_t mtime,
                               std::string &compiled)
{
    if (!running) return false;
    bool ok = host ? compileHost(source, name, mtime, compiled) : compile23(source, name, mtime, compiled);
    // A host SyntaxError prints with its file, line and caret.
    if (PyErr_Occurred()) PyErr_Print();
    return ok;
}

void ScriptHost::forgetExitRequest()
{
    exitAsked = false;
    exitCode = 0;
}

void ScriptHost::requestExit(int status)
{
    if (exitAsked) return;
    exitAsked = true;
    exitCode = status;
}

bool ScriptHost::exitRequested() { return exitAsked; }
int ScriptHost::exitStatus() { return exitCode; }

} // namespace vantrel
