// py23c on arbitrary source, both ways: with its native half and with its
// Python modules alone. The first byte picks the mode, the rest is the source.
// Every input must end in a code object or a SyntaxError, and both ways must
// agree byte for byte, message for message: the native half is only allowed
// to hand work back, never to answer differently.
#include "legacy/embedded.h"
#include "py_ref.h"
#include "script_host.h"

#include <cstdlib>

using namespace vantrel;

// The interpreter is never finalized here: what it holds at exit is not a leak.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

const char kHarness[] = R"PY(
import py23c

native = py23c.native

def outcome(source, mode):
    warnings = py23c.Warnings()
    try:
        code = py23c.compile(source, '<fuzz>', mode, warnings=warnings)
    except py23c.Py23SyntaxError as e:
        return ('error', e.format(), warnings.format())
    return ('code', py23c.dumps(code), warnings.format())

def check(data):
    mode = ('exec', 'eval', 'single')[data[0] % 3] if data else 'exec'
    source = data[1:]
    py23c.native = None
    try:
        pure = outcome(source, mode)
    finally:
        py23c.native = native
    both = outcome(source, mode)
    if both != pure:
        raise AssertionError('native and Python differ:\n%r\n%r' % (pure, both))
)PY";

PyObject *check = nullptr;

void startOnce()
{
    static bool started = false;
    if (started) return;
    started = true;
    startSealedInterpreter();
    if (!legacy::installEmbeddedPackages()) abort();
    PyRef globals(PyDict_New());
    if (!globals || PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) < 0) abort();
    PyRef ran(PyRun_String(kHarness, Py_file_input, globals.get(), globals.get()));
    check = ran ? PyDict_GetItemString(globals.get(), "check") : nullptr; // borrowed
    if (!check) {
        PyErr_Print();
        abort();
    }
    Py_INCREF(check);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startOnce();
    PyRef bytes(PyBytes_FromStringAndSize(reinterpret_cast<const char *>(data), static_cast<Py_ssize_t>(size)));
    if (!bytes) abort();
    PyRef result(PyObject_CallOneArg(check, bytes.get()));
    if (!result) {
        PyErr_Print();
        abort();
    }
    return 0;
}
