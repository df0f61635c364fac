// PartsType: the particle systems of the DDraw module.
#pragma once

#include "py_ref.h"

namespace vantrel {

// Makes this pass's PartsType and publishes it in the DDraw module.
void addPartsType(PyObject *ddrawModule);

} // namespace vantrel
