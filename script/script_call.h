#pragma once

#include "py_ref.h"

namespace vantrel {

// Calls a script callable with an argument tuple built from a Py_BuildValue
// format and drops the result. An exception is printed with its traceback and
// cleared: a failing callable never stops the caller. A null callable is skipped.
void callScript(PyObject *callable, const char *format, ...);

} // namespace vantrel
