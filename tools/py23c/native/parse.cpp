#include "native.h"

namespace py23c {

PyObject *parse(PyObject *, PyObject *const *, Py_ssize_t nargs)
{
    if (nargs != 3) {
        PyErr_SetString(PyExc_TypeError, "parse() takes 3 arguments");
        return nullptr;
    }
    Py_RETURN_NONE;
}

} // namespace py23c
