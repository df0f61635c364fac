// 2.3's pickle loader (lib23/cPickle.py) on arbitrary bytes, inside a started
// legacy world. Every input must end in a value or a Python exception: no
// crash, no hang, no host error left behind.
//
// Globals named by the input are limited to a few harmless built-in types:
// a pickle may call whatever it names, and the legacy world's built-ins
// include ones that sleep, read stdin or touch files. The loader is reached
// through Unpickler (the same loop loads uses) so that find_global can say so.
#include "legacy/embedded.h"
#include "legacy/world.h"
#include "py_ref.h"
#include "script_host.h"

#include <cstdlib>

using namespace vantrel;

// The interpreter is never finalized here, so what it still holds at exit
// (the legacy world, module state) is not a leak of the loader: the exit-time
// leak check would only report those.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

const char kHarness[] = R"PY(
def make(imp):
    cPickle = imp('cPickle')
    cStringIO = imp('cStringIO')
    builtin = imp('__builtin__')
    allowed = frozenset(('list', 'tuple', 'object', 'complex', 'float', 'int', 'long',
                         'str', 'unicode', 'bool'))
    def find_global(module, name):
        if module != '__builtin__' or name not in allowed:
            raise cPickle.UnpicklingError('global not allowed here')
        return getattr(builtin, name)
    def one(data):
        u = cPickle.Unpickler(cStringIO.StringIO(data))
        u.find_global = find_global
        return u.load()
    return one
)PY";

PyObject *loadOne = nullptr;

void startOnce()
{
    static bool started = false;
    if (started) return;
    started = true;
    startSealedInterpreter();
    if (!legacy::installEmbeddedPackages()) abort();
    legacy::WorldOptions options;
    if (!legacy::startWorld(options)) {
        PyErr_Print();
        abort();
    }
    PyObject *imp = PyDict_GetItemString(legacy::world()->builtins, "__import__"); // borrowed
    PyRef globals(PyDict_New());
    if (!imp || !globals || PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) < 0) abort();
    PyRef ran(PyRun_String(kHarness, Py_file_input, globals.get(), globals.get()));
    PyObject *make = ran ? PyDict_GetItemString(globals.get(), "make") : nullptr; // borrowed
    loadOne = make ? PyObject_CallOneArg(make, imp) : nullptr;
    if (!loadOne) {
        PyErr_Print();
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startOnce();
    PyRef text(PyUnicode_DecodeLatin1(reinterpret_cast<const char *>(data), static_cast<Py_ssize_t>(size), nullptr));
    if (!text) abort();
    PyRef result(PyObject_CallOneArg(loadOne, text.get()));
    if (!result) {
        if (!PyErr_Occurred()) abort();
        PyErr_Clear();
    }
    return 0;
}
