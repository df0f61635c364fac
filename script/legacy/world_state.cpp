#include "world.h"

namespace vantrel::legacy {

// The one world of the running pass; the loader and the loop reach their
// per-pass types through it.
World *currentWorld = nullptr;

void setWorld(World *w) { currentWorld = w; }

PyObject *noWorld()
{
    PyErr_SetString(PyExc_RuntimeError, "the legacy runtime has stopped");
    return nullptr;
}

} // namespace vantrel::legacy
