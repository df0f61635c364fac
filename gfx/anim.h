// DDrawAnim: a list of frame indices of one page's sequence, which game
// objects and particles step through.
#pragma once

#include "py_ref.h"

#include <cstdint>

namespace vantrel {

constexpr uint16_t kNoFrame = 0xFFFF; // an entry made from an empty name

struct DDrawAnim {
    PyObject_HEAD
    uint16_t *frames; // owned
    Py_ssize_t count;
};

// The anim behind a script object, or null when obj is not a DDrawAnim.
DDrawAnim *ddrawAnimOf(PyObject *obj);

// A key of the mapping protocol as an integer: a float rounds toward minus
// infinity (and leaves the rounding mode set to downward), an int is taken
// as it is. False with ValueError("") for any other key, OverflowError when
// the int does not fit.
bool animKeyIndex(PyObject *key, long long &index);
// The entry for any index, taken modulo the count; anim.count > 0.
uint16_t animEntry(const DDrawAnim &anim, long long index);

// The DDrawAnim type of this pass (made once per pass by the DDraw module).
PyObject *makeDDrawAnimType(PyObject *module);
// A new anim of count entries, all kNoFrame; null with MemoryError("").
PyObject *newDDrawAnim(PyObject *type, Py_ssize_t count);

} // namespace vantrel
