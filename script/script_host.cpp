#include "script_host.h"

#include "custom_import.h"
#include "py_ref.h"
#include "storage_set.h"

namespace vantrel {

namespace {

bool running = false;

} // namespace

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
    // The original interpreter imported site through the hook at start-up;
    // ours does so only when a game ships one, and says nothing otherwise.
    if (archiveHoldsModule(storage, "site")) {
        PyObject *hook = PyDict_GetItemString(PyEval_GetBuiltins(), "__import__"); // borrowed
        PyRef site(PyObject_CallFunction(hook, "s", "site"));
        if (!site) PyErr_Print();
    }
    return true;
}

void ScriptHost::runMain()
{
    if (!running) return;
    PyRun_SimpleString("import Main");
}

void ScriptHost::stop()
{
    if (!running) return;
    Py_FinalizeEx();
    running = false;
}

bool ScriptHost::isRunning() { return running; }

} // namespace vantrel
