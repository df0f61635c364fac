// _py23c: the compiler's hot paths in C++. Both entry points return None
// where the Python implementation must take over (any error, any warning,
// anything not handled here), so the Python modules stay the reference for
// messages and the native ones only have to be right on good input.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace py23c {

// parse(source, filename, mode) -> (tree, encoding, lines) or None
PyObject *parse(PyObject *module, PyObject *const *args, Py_ssize_t nargs);

// scan(symtable, tree, mode) -> the root Scope, its names not yet resolved, or None
PyObject *scan(PyObject *module, PyObject *const *args, Py_ssize_t nargs);

// generate(ctx, root, tree, mode) -> Code or None
PyObject *generate(PyObject *module, PyObject *const *args, Py_ssize_t nargs);

// dumps(value) -> 2.3 marshal bytes, or None for the Python writer
PyObject *dumps(PyObject *module, PyObject *const *args, Py_ssize_t nargs);

} // namespace py23c

extern "C" PyObject *PyInit__py23c(void);
