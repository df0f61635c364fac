// The 2.3 number and text types the host lacks: long (a host int that
// remembers it was a long) and unicode (a host str that remembers it was
// unicode). Heap types, made afresh for every interpreter pass.
#include "world.h"

namespace vantrel::legacy {

namespace {

// 2.3 writes a long with an L suffix; the host int's text supplies the digits.
PyObject *longRepr(PyObject *self)
{
    PyRef digits(PyLong_Type.tp_repr(self));
    if (!digits) return nullptr;
    return PyUnicode_FromFormat("%UL", digits.get());
}

PyType_Slot longSlots[] = {
    {Py_tp_repr, reinterpret_cast<void *>(longRepr)},
    {0, nullptr},
};

PyType_Spec longSpec = {"long", 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, longSlots};

PyType_Slot unicodeSlots[] = {
    {0, nullptr},
};

PyType_Spec unicodeSpec = {"unicode", 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, unicodeSlots};

PyTypeObject *subtypeOf(PyType_Spec *spec, PyTypeObject *base)
{
    PyRef bases(PyTuple_Pack(1, reinterpret_cast<PyObject *>(base)));
    if (!bases) return nullptr;
    return reinterpret_cast<PyTypeObject *>(PyType_FromSpecWithBases(spec, bases.get()));
}

} // namespace

PyTypeObject *makeLongType() { return subtypeOf(&longSpec, &PyLong_Type); }

PyTypeObject *makeUnicodeType() { return subtypeOf(&unicodeSpec, &PyUnicode_Type); }

} // namespace vantrel::legacy
