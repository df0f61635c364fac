// Builtins the eval loop answers itself for their common arguments, beside
// those eval.cpp handles inline: each gives what the support code's version
// gives, and false leaves the call to it.
#pragma once

#include "world.h"

namespace vantrel::legacy {

// Where the loop cache's xrange class keeps its host range (eval.cpp's
// cache set-up calls it once the builtins are taken); -1 leaves it off.
void findXrangeSlot(World *w);

bool loopBuiltinMore(World *w, PyObject *callee, PyObject *arg, PyObject *&result);
bool loopBuiltinMore2(World *w, PyObject *callee, PyObject *a, PyObject *b, PyObject *&result);

// IMPORT_NAME of a module 2.3 already has, imported by name alone from a
// module outside any package with the builtins' own __import__ (no
// package-relative names to try first); null with no error leaves the
// statement to __import__.
PyObject *importKnown(World *w, PyObject *import, PyObject *name, PyObject *globals, PyObject *fromlist);

// str() (prec 12) or repr() (prec 17) of an exact finite float as 2.3
// spelled it: %.<prec>g, with '.0' after a text of digits alone; null with
// no error for anything else.
PyObject *floatText23(PyObject *x, int prec);

// GET_ITER of an xrange: the iterator of its host range, without the
// class's Python __iter__; null with no error when obj is no plain xrange.
PyObject *xrangeIter(World *w, PyObject *obj);

} // namespace vantrel::legacy
