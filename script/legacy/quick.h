// Native answers for the plain cases of hot builtins and str methods: type(),
// long() and isinstance() of the host's own values, and the common 2.3 str
// methods with plain str and int arguments. Every other case is left to the
// support code's versions, whose results these repeat.
#pragma once

#include "py_ref.h"

namespace vantrel::legacy {

struct World;
struct Frame;

// One- and two-argument calls: true when answered (result set, or null with
// an exception), false to leave the call to the builtin itself.
bool quickCall1(World *w, PyObject *callee, PyObject *arg, PyObject *&result);
bool quickCall2(World *w, PyObject *callee, PyObject *a, PyObject *b, PyObject *&result);
// GET_ITER: for a classic instance whose class gives __getitem__ as a 2.3
// function and no __iter__, an iterator whose end (the IndexError that
// function raises) costs no 2.3 exception; otherwise the host's iterator.
PyObject *quickIter(World *w, PyObject *o);
// At an error in frame f: true when it is the IndexError ending such an
// iteration, which nothing can see, so it may leave f as the host raised it.
bool quietIndexEnd(World *w, Frame *f);
// _legacy.sre_quick(pattern class, match class, {name: the class's own
// method}): gives _sre's pattern class native search, match, findall, sub
// and split for the calls its own methods hand straight to the host
// pattern (their matches of a native type, which it returns), and its own
// for the rest.
PyObject *nativeSreQuick(PyObject *self, PyObject *args);
// The truth of a classic instance whose class gives __nonzero__ or
// __len__ (2.3's rules, as the support's mirror applies them): true when
// answered (r is 1, 0, or -1 with an exception), false to leave it to the host.
bool quickTruth(World *w, PyObject *o, int &r);
// Puts native versions of the common str methods in the str method table
// (methods23's), each falling back to the support's version; 0, or -1 with
// an exception.
int installQuickStrMethods(World *w, PyObject *methods);

} // namespace vantrel::legacy
