// Array2DType: a fixed grid of script values, row by row.
#include "args.h"
#include "py_ref.h"

#include <cstdlib>
#include <structmember.h>

namespace vantrel {

namespace {

struct Array2D {
    PyObject_HEAD
    PyObject **cells; // owned, every cell a reference
    uint32_t ulSizeX, ulSizeY;
};

Array2D *asArray(PyObject *self) { return reinterpret_cast<Array2D *>(self); }

// Beyond this many cells the array is refused rather than left to exhaust memory.
constexpr uint64_t kMaxCells = uint64_t(1) << 28;

size_t cellCount(const Array2D *a) { return size_t(a->ulSizeX) * a->ulSizeY; }

// Sizes go to zero before any value is released, so script code run by a
// release never sees sizes larger than the cell array.
void freeCells(Array2D *a)
{
    PyObject **cells = a->cells;
    const size_t count = cellCount(a);
    a->cells = nullptr;
    a->ulSizeX = a->ulSizeY = 0;
    for (size_t i = 0; i < count; ++i) Py_XDECREF(cells[i]);
    std::free(cells);
}

int Array_init(PyObject *self, PyObject *args, PyObject *)
{
    int32_t x, y;
    if (!parseArgs(args, "ll:Array2D::__init__", &x, &y)) return -1;
    freeCells(asArray(self));
    const uint64_t count = uint64_t(uint32_t(x)) * uint32_t(y);
    PyObject **cells = count > kMaxCells ? nullptr : static_cast<PyObject **>(std::malloc(count * sizeof(PyObject *) + 1));
    if (!cells) {
        PyErr_NoMemory();
        return -1;
    }
    for (uint64_t i = 0; i < count; ++i) cells[i] = Py_NewRef(Py_None);
    Array2D *a = asArray(self);
    a->cells = cells;
    a->ulSizeX = uint32_t(x);
    a->ulSizeY = uint32_t(y);
    return 0;
}

// The cell (x, y), or null with the range error.
PyObject **cellAt(PyObject *self, int32_t x, int32_t y)
{
    Array2D *a = asArray(self);
    if (uint32_t(x) < a->ulSizeX && uint32_t(y) < a->ulSizeY) return &a->cells[uint32_t(x) + size_t(a->ulSizeX) * uint32_t(y)];
    PyErr_SetString(PyExc_ValueError, "not valid get inds");
    return nullptr;
}

PyObject *Array_ObjGet(PyObject *self, PyObject *args)
{
    int32_t x, y;
    if (!parseArgs(args, "ll:ObjGet", &x, &y)) return nullptr;
    PyObject **cell = cellAt(self, x, y);
    return cell ? Py_NewRef(*cell) : nullptr;
}

PyObject *Array_ObjSet(PyObject *self, PyObject *args)
{
    int32_t x, y;
    PyObject *value;
    if (!parseArgs(args, "llO:ObjSet", &x, &y, &value)) return nullptr;
    PyObject **cell = cellAt(self, x, y);
    if (!cell) return nullptr;
    Py_SETREF(*cell, Py_NewRef(value));
    Py_RETURN_NONE;
}

PyObject *Array_FlushAll(PyObject *self, PyObject *)
{
    Array2D *a = asArray(self);
    // Re-measured at every cell: a release may run script code that re-sizes the array.
    for (size_t i = 0; i < cellCount(a); ++i) Py_SETREF(a->cells[i], Py_NewRef(Py_None));
    Py_RETURN_NONE;
}

PyDoc_STRVAR(Array_ObjGet__doc__, "ObjGet(x, y)\n\n"
                                 "Returns the value in cell (x, y).");
PyDoc_STRVAR(Array_ObjSet__doc__, "ObjSet(x, y, value)\n\n"
                                 "Stores value in cell (x, y).");
PyDoc_STRVAR(Array_FlushAll__doc__, "FlushAll()\n\n"
                                   "Sets every cell to None.");
PyDoc_STRVAR(Array__doc__, "Array2DType(size_x, size_y)\n\nA fixed 2-D array of values, every cell None at first.");

PyMethodDef arrayMethods[] = {
    {"ObjGet", Array_ObjGet, METH_VARARGS, Array_ObjGet__doc__},
    {"ObjSet", Array_ObjSet, METH_VARARGS, Array_ObjSet__doc__},
    {"FlushAll", Array_FlushAll, METH_NOARGS, Array_FlushAll__doc__},
    {nullptr, nullptr, 0, nullptr},
};

PyDoc_STRVAR(Array_ulSizeX__doc__, "int: the number of columns, x (read-only).");
PyDoc_STRVAR(Array_ulSizeY__doc__, "int: the number of rows, y (read-only).");

PyMemberDef arrayMembers[] = {
    {"ulSizeX", T_UINT, offsetof(Array2D, ulSizeX), READONLY, Array_ulSizeX__doc__},
    {"ulSizeY", T_UINT, offsetof(Array2D, ulSizeY), READONLY, Array_ulSizeY__doc__},
    {nullptr, 0, 0, 0, nullptr},
};

int Array_traverse(PyObject *self, visitproc visit, void *arg)
{
    Py_VISIT(Py_TYPE(self));
    Array2D *a = asArray(self);
    for (size_t i = 0; i < cellCount(a); ++i) Py_VISIT(a->cells[i]);
    return 0;
}

// Clearing empties the cells: each holds None afterwards.
int Array_clear(PyObject *self)
{
    Array2D *a = asArray(self);
    for (size_t i = 0; i < cellCount(a); ++i) Py_SETREF(a->cells[i], Py_NewRef(Py_None));
    return 0;
}

void Array_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    // Arrays holding arrays die one inside the other: the trashcan defers
    // deep chains so the C stack does not run out.
    Py_TRASHCAN_BEGIN(self, Array_dealloc)
    freeCells(asArray(self));
    type->tp_free(self);
    Py_DECREF(type);
    Py_TRASHCAN_END
}

PyType_Slot arraySlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void *>(Array_init)},
    {Py_tp_dealloc, reinterpret_cast<void *>(Array_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(Array_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(Array_clear)},
    {Py_tp_methods, arrayMethods},
    {Py_tp_members, arrayMembers},
    {Py_tp_doc, const_cast<char *>(Array__doc__)},
    {0, nullptr},
};

} // namespace

PyType_Spec array2DSpec = {"GameBase.Array2DType", sizeof(Array2D), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, arraySlots};

} // namespace vantrel
