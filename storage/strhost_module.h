#pragma once

#include "py_ref.h"

namespace vantrel {

class StringTable;

// Creates the "StrHost" module of this pass over the loaded table, enters it
// in sys.modules and returns a new reference (null with the error printed).
PyObject *registerStrHostModule(const StringTable &table);

} // namespace vantrel
