#include "quit_interrupt.h"

#include "application.h"
#include "py_ref.h"
#include "quit_signal.h"

#include <signal.h>

namespace vantrel {

namespace {

const int kQuitSignals[] = {SIGINT, SIGTERM};

PyObject *raiseQuit(PyObject *, PyObject *args)
{
    int sig;
    PyObject *frame;
    if (!PyArg_ParseTuple(args, "iO", &sig, &frame)) return nullptr;
    if (Application::instance().isRunningLoop()) Py_RETURN_NONE;
    PyErr_SetNone(sig == SIGINT ? PyExc_KeyboardInterrupt : PyExc_SystemExit);
    return nullptr;
}

PyMethodDef raiseQuitDef = {"raise_quit", raiseQuit, METH_VARARGS, nullptr};

// The interpreter runs the handler at its next check, on the main thread.
void tripInterpreter(int sig) { PyErr_SetInterruptEx(sig); }

// The interpreter only runs a handler of its own table, and setting one
// there puts its C handler in place of ours: ours goes back at once.
bool setScriptHandlers(PyObject *handler)
{
    PyRef module(PyImport_ImportModule("_signal"));
    bool ok = bool(module);
    for (int sig : kQuitSignals) {
        PyRef old(ok ? PyObject_CallMethod(module.get(), "signal", "iO", sig, handler) : nullptr);
        ok = ok && old;
    }
    installQuitSignals();
    if (!ok) PyErr_Print();
    return ok;
}

} // namespace

void armQuitInterrupt()
{
    PyRef handler(PyCFunction_New(&raiseQuitDef, nullptr));
    if (handler && setScriptHandlers(handler.get())) setQuitForwarder(tripInterpreter);
}

void disarmQuitInterrupt()
{
    setQuitForwarder(nullptr);
    // A signal the interpreter has not looked at yet would be reported as
    // ignored once the handler is gone; the pass ends anyway.
    if (PyErr_CheckSignals() < 0) PyErr_Clear();
    PyRef module(PyImport_ImportModule("_signal"));
    PyRef ignore(module ? PyObject_GetAttrString(module.get(), "SIG_IGN") : nullptr);
    if (ignore)
        setScriptHandlers(ignore.get());
    else
        PyErr_Print();
}

} // namespace vantrel
