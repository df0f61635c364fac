/*
 * Calls script callables for the engine and sends a failed argument build or a failed call down
 * one error path, which leaves no exception pending.
 */
#include "script_call.h"

#include "legacy/world.h"
#include "script_host.h"

#include <cstdarg>

namespace vantrel {

void callScript(PyObject *callable, const char *format, ...)
{
    if (!callable) return;
    va_list va;
    va_start(va, format);
    PyRef args(Py_VaBuildValue(format, va));
    va_end(va);
    // A format without parentheses builds a single value: call with it alone.
    if (args && !PyTuple_Check(args.get())) args = PyRef(PyTuple_Pack(1, args.get()));
    if (args) {
        PyRef result(PyObject_Call(callable, args.get(), nullptr));
        if (result) return;
    }
    printScriptError();
}


void printScriptError()
{
    if (!PyErr_Occurred()) return;
    // PyErr_Print would exit the process on SystemExit.
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyErr_Print();
        return;
    }
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    // The fetched value may be null or a bare exit code, but exitStatusOf needs an instance.
    PyErr_NormalizeException(&type, &value, &traceback);
    // Owned only from here, since normalizing may replace the pointers.
    PyRef t(type), v(value), tb(traceback);
    ScriptHost::requestExit(legacy::exitStatusOf(v.get()));
}

} // namespace vantrel
