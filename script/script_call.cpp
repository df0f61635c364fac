#include "script_call.h"

#include "legacy/world.h"
#include "script_host.h"

#include <cstdarg>
#include <cstdio>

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

namespace {

// The status SystemExit asks for, as the interpreter's own exit would give
// it: None is 0, an int is itself, anything else is printed and gives 1.
int exitStatusOf(PyObject *exc)
{
    PyRef code(exc ? PyObject_GetAttrString(exc, "code") : nullptr);
    PyErr_Clear();
    if (!code || code.get() == Py_None) return 0;
    if (PyLong_Check(code.get())) {
        long status = PyLong_AsLong(code.get());
        PyErr_Clear();
        return int(status);
    }
    legacy::World *w = legacy::world();
    PyRef text(w && w->str23 ? PyObject_CallOneArg(w->str23, code.get()) : PyObject_Str(code.get()));
    PyRef bytes(text ? PyUnicode_AsEncodedString(text.get(), "latin-1", "replace") : nullptr);
    if (bytes) std::fprintf(stderr, "%s\n", PyBytes_AS_STRING(bytes.get()));
    std::fflush(stderr);
    PyErr_Clear();
    return 1;
}

} // namespace

void printScriptError()
{
    if (!PyErr_Occurred()) return;
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyErr_Print();
        return;
    }
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef t(type), v(value), tb(traceback);
    ScriptHost::requestExit(exitStatusOf(v.get()));
}

} // namespace vantrel
