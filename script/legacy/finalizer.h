// Destructors of 2.3 classes with 2.3's rules (finalizer.cpp).
#pragma once

#include <Python.h>

namespace vantrel::legacy {

// Gives a class whose lookup finds __del__ 2.3's destructor protocol (and
// takes it away again when __del__ is gone). Call after creating a 2.3 class
// and after anything that changes what its lookup finds. False for a type
// that is not a heap type.
bool useLegacyFinalizer(PyTypeObject *type);

} // namespace vantrel::legacy
