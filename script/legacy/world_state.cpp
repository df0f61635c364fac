#include "world.h"

namespace vantrel::legacy {

namespace {
// The one world of the running pass; the loader and the loop reach their
// per-pass types through it.
World *current = nullptr;
} // namespace

World *world() { return current; }
void setWorld(World *w) { current = w; }

PyObject *noWorld()
{
    PyErr_SetString(PyExc_RuntimeError, "the legacy runtime has stopped");
    return nullptr;
}

} // namespace vantrel::legacy
