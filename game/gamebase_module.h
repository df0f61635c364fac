#pragma once

#include "py_ref.h"

namespace vantrel {

// The types of this pass's GameBase module (borrowed from its state).
struct GameBaseState {
    PyTypeObject *queueType, *queueIterType, *array2DType, *objBaseType, *objListType, *objListIterType,
        *coinFieldType;
};

// The state of the module that defined type (or one of its bases).
GameBaseState &gameBaseState(PyTypeObject *type);

// Creates the "GameBase" module of this pass, enters it in sys.modules and
// returns a new reference to it (null with the error printed if it cannot be
// made).
PyObject *registerGameBaseModule();

} // namespace vantrel
