// The 2.3 eval loop.
#pragma once

#include "frame.h"

namespace vantrel::legacy {

// Runs (or resumes) `f` until it returns, yields or raises. Returns the
// value (the returned or yielded one) or null with an exception set; after a
// return or an exception f->finished is true.
PyObject *evalFrame(Frame *f);

} // namespace vantrel::legacy
