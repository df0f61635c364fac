#pragma once

#include "py_ref.h"

namespace vantrel {

// Calls a script callable with an argument tuple built from a Py_BuildValue
// format and drops the result. An exception is printed with its traceback and
// cleared: a failing callable never stops the caller. A null callable is skipped.
void callScript(PyObject *callable, const char *format, ...);

// Prints and clears the pending script exception, as the engine does after
// every script call. SystemExit is not printed (nor does it end the process
// inside the interpreter): it becomes the engine's exit request, which ends
// the frame loop and the pass so that teardown and the settings save run.
void printScriptError();

} // namespace vantrel
