// The 2.3 eval loop.
#pragma once

#include "frame.h"

namespace vantrel::legacy {

// Runs (or resumes) `f` until it returns, yields or raises. Returns the
// value (the returned or yielded one) or null with an exception set; after a
// return or an exception f->finished is true.
PyObject *evalFrame(Frame *f);

// sys.settrace and sys.setprofile: the global trace or profile function of
// the running world (null or None for none).
void setTraceFunction(PyObject *func);
void setProfileFunction(PyObject *func);

// sys.call_tracing: func(*args) with events on, even inside a trace call.
PyObject *callTracing(PyObject *func, PyObject *args);

} // namespace vantrel::legacy
