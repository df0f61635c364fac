// Legacy functions (host type "function") and generators.
#pragma once

#include "frame.h"

namespace vantrel::legacy {

struct Function {
    PyObject_HEAD
    PyObject *code;     // Code, owned
    PyObject *globals;  // dict
    PyObject *defaults; // tuple or null
    PyObject *closure;  // tuple of cells or null
    PyObject *doc;
    PyObject *name;
    PyObject *dict; // func_dict, made on demand
    PyObject *module;
    PyObject *weakreflist;
    vectorcallfunc vectorcall;
};

PyTypeObject *makeFunctionType();
PyTypeObject *makeGeneratorType();
PyTypeObject *makeUnboundType();

// MAKE_FUNCTION: a function of `code` in `globals` (both borrowed).
PyObject *newFunction(PyObject *code, PyObject *globals);

// A host builtin_function_or_method named as `func` (a host callable of the
// support code) that calls it: 2.3's built-in functions were of that type.
PyTypeObject *makeBuiltinBodyType();
PyObject *newBuiltin(PyObject *func, PyObject *module);

// new.function: a function of `code` in `globals` named `name` (null: the
// code's name) whose free variables are the cells of `closure` (null when
// the code has none).
PyObject *newFunctionWith(PyObject *code, PyObject *globals, PyObject *name, PyObject *closure);

// Calls a legacy function the host way (vectorcall conventions).
PyObject *callFunction(PyObject *func, PyObject *const *args, size_t nargsf, PyObject *kwnames);

struct Generator {
    PyObject_HEAD
    Frame *frame; // owned
    PyObject *weakreflist;
};

} // namespace vantrel::legacy
