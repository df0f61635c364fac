#pragma once

#include "py_ref.h"

namespace vantrel {

class Application;

// Creates the "App" module of this pass, enters it in sys.modules and returns
// a new reference to it (null with the error printed if it cannot be made).
PyObject *registerAppModule(Application &app);

} // namespace vantrel
