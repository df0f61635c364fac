#include "native.h"

namespace py23c {

PyObject *generate(PyObject *, PyObject *const *, Py_ssize_t nargs)
{
    if (nargs != 4) {
        PyErr_SetString(PyExc_TypeError, "generate() takes 4 arguments");
        return nullptr;
    }
    Py_RETURN_NONE;
}

} // namespace py23c
