// CoinFieldType: the gem field, columns of cells that hold objects and flags.
#include "args.h"
#include "legacy/world.h"
#include "gamebase_module.h"
#include "numerics.h"
#include "obj_base.h"

#include <cstdlib>

namespace vantrel {

namespace {

// Gives scripts a jagged grid: __init__ sets the number of columns, and ObjSet lengthens a single
// column when it writes past its end. ObjGet and FlagGet answer with None or a default outside the
// grid, while ObjSet and FlagSet raise for a bad column. Cells own references to their objects,
// and dropping one can run script code that calls back into the same field, so clearing re-checks
// its bounds and storing puts the new value in place first. CoinRender walks the columns and
// passes each occupied cell to draw at a position built from the grid steps, the column's shift
// and the object's own offset.
struct CoinCell {
    PyObject *object; // owned ObjBase, or null
    uint8_t flag;
};

// Index y is valid only below size; a column with size 0 has a null cells pointer, so compare with
// size before touching cells.
struct CoinColumn {
    CoinCell *cells; // owned, null until first written
    uint32_t size;
};

// The generic allocator zero-fills this, so before __init__ runs the field is a valid one with no
// columns.
struct CoinField {
    PyObject_HEAD
    CoinColumn *columns; // owned
    uint32_t columnCount;
};

// Limits that keep a hostile script from asking for more memory than exists.
constexpr uint32_t kMaxColumns = 1u << 20;
// At 16 bytes a cell on a 64-bit build, a column at this limit takes 256 MB.
constexpr uint64_t kMaxColumnCells = uint64_t(1) << 24;

CoinField *asField(PyObject *self) { return reinterpret_cast<CoinField *>(self); }

// The column, or null when x is not a valid column.
CoinColumn *columnAt(PyObject *self, int32_t x)
{
    CoinField *f = asField(self);
    // The unsigned cast turns a negative x into a huge number, so one comparison rejects both
    // ends: -1 becomes 4294967295.
    return uint32_t(x) < f->columnCount ? &f->columns[uint32_t(x)] : nullptr;
}

// For callers that must report a bad x; those that treat it as an empty place call columnAt
// directly.
CoinColumn *validColumn(PyObject *self, int32_t x)
{
    CoinColumn *c = columnAt(self, x);
    if (!c) PyErr_SetString(PyExc_ValueError, "not valid x");
    return c;
}

// Empties every cell. A released object may run script code that changes the
// field, so every index is checked again after each release.
void emptyCells(CoinField *f)
{
    for (uint32_t x = 0; x < f->columnCount; ++x) {
        // x is tested again in the inner loop because a release may re-run __init__ with fewer
        // columns. Py_CLEAR nulls the cell before it drops the reference, so re-entrant code finds
        // the cell empty.
        for (uint32_t y = 0; x < f->columnCount && y < f->columns[x].size; ++y) Py_CLEAR(f->columns[x].cells[y].object);
    }
}

void freeColumns(CoinField *f)
{
    emptyCells(f);
    // Read only after emptyCells, since script code run there may have replaced the array. From
    // here on no script code runs, so the array can be detached and freed in one go.
    CoinColumn *columns = f->columns;
    const uint32_t count = f->columnCount;
    f->columns = nullptr;
    f->columnCount = 0;
    for (uint32_t x = 0; x < count; ++x) std::free(columns[x].cells);
    std::free(columns);
}

// Grows column c to hold index y; the new cells start empty with flag 0.
bool grow(CoinColumn &c, uint32_t y)
{
    // The sum is done in 64 bits so that y = 4294967295, which is what -1 becomes, asks for
    // 4294967296 cells and is refused instead of wrapping to 0.
    const uint64_t wanted = uint64_t(y) + 1, half = uint64_t(c.size) * 3 / 2;
    // Growing by half keeps repeated appends cheap: size 10 with y = 10 needs 11 cells but gets
    // 15, while an empty column with y = 4 gets exactly 5.
    const uint64_t size = wanted > half ? wanted : half;
    if (size > kMaxColumnCells) {
        PyErr_NoMemory();
        return false;
    }
    // The old cells are untouched until the new block exists, so a failure leaves the column as it
    // was.
    auto *cells = static_cast<CoinCell *>(std::calloc(size_t(size), sizeof(CoinCell)));
    if (!cells) {
        PyErr_NoMemory();
        return false;
    }
    // Plain copies move the references to the new block; no counts change, and the old block is
    // freed without releasing any object.
    for (uint32_t i = 0; i < c.size; ++i) cells[i] = c.cells[i];
    std::free(c.cells);
    c.cells = cells;
    c.size = uint32_t(size);
    return true;
}

int Field_init(PyObject *self, PyObject *args, PyObject *)
{
    int32_t count;
    if (!parseArgs(args, "l:__init__", &count)) return -1;
    // Arguments are parsed first, so a call with bad ones keeps the old contents. Past this point
    // they are gone, and a later failure leaves a field with no columns.
    freeColumns(asField(self));
    if (uint32_t(count) > kMaxColumns) {
        PyErr_SetString(PyExc_ValueError, "not valid column count");
        return -1;
    }
    // The extra record keeps the request above zero bytes, so a null result means out of memory
    // even for a count of 0. Zeroed records are valid empty columns.
    auto *columns = static_cast<CoinColumn *>(std::calloc(uint32_t(count) + 1, sizeof(CoinColumn)));
    if (!columns) {
        PyErr_NoMemory();
        return -1;
    }
    asField(self)->columns = columns;
    asField(self)->columnCount = uint32_t(count);
    return 0;
}

PyObject *Field_ObjSet(PyObject *self, PyObject *args)
{
    int32_t x, y;
    PyObject *obj;
    if (!parseArgs(args, "llO:ObjSet", &x, &y, &obj)) return nullptr;
    // CoinRender casts cells to ObjBase without checking, so this test is what keeps that cast
    // valid. Subclasses of ObjBaseType pass.
    if (obj != Py_None && !PyObject_TypeCheck(obj, gameBaseState(Py_TYPE(self)).objBaseType)) {
        PyErr_SetString(PyExc_ValueError, "obj should be ObjBase or None");
        return nullptr;
    }
    CoinColumn *c = validColumn(self, x);
    if (!c) return nullptr;
    if (uint32_t(y) >= c->size && !grow(*c, uint32_t(y))) return nullptr;
    PyObject *old = c->cells[uint32_t(y)].object;
    // The new reference is stored before the old one is dropped: storing an object over itself
    // cannot destroy it, and script code run by the release sees the finished cell. c is not used
    // afterwards, as that code may have moved the column.
    c->cells[uint32_t(y)].object = obj == Py_None ? nullptr : Py_NewRef(obj);
    Py_XDECREF(old);
    Py_RETURN_NONE;
}

PyObject *Field_ObjGet(PyObject *self, PyObject *args)
{
    int32_t x, y;
    if (!parseArgs(args, "ll:ObjGet", &x, &y)) return nullptr;
    CoinColumn *c = columnAt(self, x);
    // Any place outside the grid, negative indexes included, reads as empty and raises nothing.
    PyObject *o = c && uint32_t(y) < c->size ? c->cells[uint32_t(y)].object : nullptr;
    return Py_NewRef(o ? o : Py_None);
}

PyObject *Field_ColSizeYGet(PyObject *self, PyObject *args)
{
    int32_t x;
    if (!parseArgs(args, "l:ColSizeYGet", &x)) return nullptr;
    CoinColumn *c = validColumn(self, x);
    return c ? PyLong_FromLong(long(int32_t(c->size))) : nullptr;
}

PyObject *Field_FlushAll(PyObject *self, PyObject *)
{
    emptyCells(asField(self));
    Py_RETURN_NONE;
}

// The highest non-empty index of c above `below`, or -1.
int64_t topIndex(const CoinColumn &c, int64_t below)
{
    // Signed 64-bit arithmetic makes an empty column start at -1, so the loop ends at once for any
    // `below` of -1 or more.
    for (int64_t y = int64_t(c.size) - 1; y > below; --y) {
        if (c.cells[y].object) return y;
    }
    return -1;
}

PyObject *Field_NotEmptyAllFind(PyObject *self, PyObject *)
{
    CoinField *f = asField(self);
    int64_t best = -1;
    for (uint32_t x = 0; x < f->columnCount; ++x) {
        // The best so far is the floor of the next search: with 3 found in column 0, column 1 is
        // scanned only down to y = 4, and a result of -1 leaves best alone.
        int64_t y = topIndex(f->columns[x], best);
        if (y > best) best = y;
    }
    return PyLong_FromLongLong(best);
}

PyObject *Field_NotEmptyColFind(PyObject *self, PyObject *args)
{
    int32_t x;
    if (!parseArgs(args, "l:NotEmptyColFind", &x)) return nullptr;
    CoinColumn *c = validColumn(self, x);
    return c ? PyLong_FromLongLong(topIndex(*c, -1)) : nullptr;
}

PyObject *Field_FlagSetAll(PyObject *self, PyObject *args)
{
    unsigned char flag = 0;
    if (!parseArgs(args, "|b:FlagSetall", &flag)) return nullptr;
    CoinField *f = asField(self);
    for (uint32_t x = 0; x < f->columnCount; ++x) {
        // Touches allocated cells only; cells added by a later ObjSet start at flag 0 whatever was
        // set here. Nothing is released, so the bounds cannot change during the loops.
        for (uint32_t y = 0; y < f->columns[x].size; ++y) f->columns[x].cells[y].flag = flag;
    }
    Py_RETURN_NONE;
}

PyObject *Field_FlagGet(PyObject *self, PyObject *args)
{
    int32_t x, y;
    unsigned char fallback = 1;
    if (!parseArgs(args, "ll|b:FlagGet", &x, &y, &fallback)) return nullptr;
    CoinColumn *c = columnAt(self, x);
    // The fallback covers a bad x as well as a y past the column's end, so the answer outside can
    // change once the column grows.
    if (!c || uint32_t(y) >= c->size) return PyBool_FromLong(fallback);
    return PyBool_FromLong(c->cells[uint32_t(y)].flag);
}

PyObject *Field_FlagSet(PyObject *self, PyObject *args)
{
    int32_t x, y;
    unsigned char flag = 1;
    if (!parseArgs(args, "ll|b:FlagSet", &x, &y, &flag)) return nullptr;
    CoinColumn *c = validColumn(self, x);
    if (!c) return nullptr;
    // Unlike ObjSet, this does not grow the column; a cell must have been allocated before its
    // flag can be set.
    if (uint32_t(y) >= c->size) {
        PyErr_SetString(PyExc_ValueError, "not valid y");
        return nullptr;
    }
    CoinCell &cell = c->cells[uint32_t(y)];
    const bool was = cell.flag != 0;
    cell.flag = flag;
    return PyBool_FromLong(was);
}

// A column's shift: ints as they are (low 32 bits), floats rounded in the
// current mode. False with the type error for anything else.
bool shiftOf(PyObject *entry, int32_t &shift)
{
    // Integers that isLong23 recognises fall through to the type error, although they pass
    // PyLong_Check.
    if (PyLong_Check(entry) && !legacy::isLong23(entry)) {
        shift = int32_t(uint32_t(PyLong_AsUnsignedLongMask(entry)));
        return true;
    }
    if (PyFloat_Check(entry)) {
        shift = roundToInt32(PyFloat_AS_DOUBLE(entry));
        return true;
    }
    PyErr_SetString(PyExc_ValueError, "vert shift should be int or float type");
    return false;
}

PyObject *Field_CoinRender(PyObject *self, PyObject *args)
{
    int32_t x0, y0, colStep, rowStep;
    PyObject *shifts;
    // The optional arguments overwrite the edges in the order left, top, right, bottom; those left
    // out keep the screen's value.
    Rect clip = kScreenRect;
    if (!parseArgs(args, "llllO!|llll:CoinRender", &x0, &y0, &colStep, &rowStep, &PyList_Type, &shifts, &clip.left,
                   &clip.top, &clip.right, &clip.bottom))
        return nullptr;
    CoinField *f = asField(self);
    if (PyList_GET_SIZE(shifts) != Py_ssize_t(f->columnCount)) {
        PyErr_SetString(PyExc_ValueError, "not valid vshift list size");
        return nullptr;
    }
    // Drawing runs no script code: the field and the list stay as they are.
    for (uint32_t i = 0; i < f->columnCount; ++i) {
        int32_t shift;
        // Shifts are checked column by column, so a bad entry raises after the columns before it
        // have been drawn.
        if (!shiftOf(PyList_GET_ITEM(shifts, i), shift)) return nullptr;
        // Computed unsigned because signed overflow is undefined; the cast back gives the expected
        // value. With x0 = 100 and colStep = 40, column 3 lies at 220.
        const int32_t cx = int32_t(uint32_t(x0) + i * uint32_t(colStep));
        const CoinColumn &c = f->columns[i];
        for (uint32_t j = 0; j < c.size; ++j) {
            auto *o = reinterpret_cast<ObjBase *>(c.cells[j].object);
            if (!o) continue;
            // A negative step works through the same wrap-around: y0 = 500, shift = 5 and rowStep
            // = -40 put row 2 at 425.
            const int32_t cy = int32_t(uint32_t(y0) + uint32_t(shift) + j * uint32_t(rowStep));
            // fX and fY act as offsets from the grid position here, and rounding comes after the
            // addition so that fractions count.
            draw(o, roundToInt32(float(cx) + o->fX), roundToInt32(float(cy) + o->fY), clip);
        }
    }
    Py_RETURN_NONE;
}

PyDoc_STRVAR(Field_ObjSet__doc__, "ObjSet(x, y, obj)\n\n"
                                 "Puts the ObjBaseType obj, or None, into cell (x, y), growing the column as needed.");
PyDoc_STRVAR(Field_ObjGet__doc__, "ObjGet(x, y)\n\n"
                                 "Returns the object in cell (x, y), or None.");
PyDoc_STRVAR(Field_ColSizeYGet__doc__, "ColSizeYGet(x)\n\n"
                                      "Returns the number of cells allocated in column x.");
PyDoc_STRVAR(Field_FlushAll__doc__, "FlushAll()\n\n"
                                   "Empties every cell; sizes and flags stay.");
PyDoc_STRVAR(Field_CoinRender__doc__, "CoinRender(x0, y0, col_step, row_step, vshifts, clip_left=0, clip_top=0, "
                                      "clip_right=800, clip_bottom=600)\n\n"
                                     "Draws every object of the field on its grid position, each column shifted down "
                                     "by its entry of vshifts.");
PyDoc_STRVAR(Field_NotEmptyAllFind__doc__, "NotEmptyAllFind()\n\n"
                                          "Returns the highest y of an occupied cell in any column, or -1.");
PyDoc_STRVAR(Field_NotEmptyColFind__doc__, "NotEmptyColFind(x)\n\n"
                                          "Returns the highest y of an occupied cell in column x, or -1.");
PyDoc_STRVAR(Field_FlagSetAll__doc__, "FlagSetAll(flag=0)\n\n"
                                     "Sets the flag of every allocated cell.");
PyDoc_STRVAR(Field_FlagGet__doc__, "FlagGet(x, y, default=1)\n\n"
                                  "Returns the flag of cell (x, y) as a bool, or default outside the field.");
PyDoc_STRVAR(Field_FlagSet__doc__, "FlagSet(x, y, flag=1)\n\n"
                                  "Sets the flag of cell (x, y) and returns its previous value.");
PyDoc_STRVAR(Field__doc__, "CoinFieldType(columns)\n\nThe gem field: columns of cells, each holding an ObjBaseType "
                           "or nothing, and a flag.");

PyMethodDef fieldMethods[] = {
    {"ObjSet", Field_ObjSet, METH_VARARGS, Field_ObjSet__doc__},
    {"ObjGet", Field_ObjGet, METH_VARARGS, Field_ObjGet__doc__},
    {"ColSizeYGet", Field_ColSizeYGet, METH_VARARGS, Field_ColSizeYGet__doc__},
    {"FlushAll", Field_FlushAll, METH_NOARGS, Field_FlushAll__doc__},
    {"CoinRender", Field_CoinRender, METH_VARARGS, Field_CoinRender__doc__},
    {"NotEmptyAllFind", Field_NotEmptyAllFind, METH_NOARGS, Field_NotEmptyAllFind__doc__},
    {"NotEmptyColFind", Field_NotEmptyColFind, METH_VARARGS, Field_NotEmptyColFind__doc__},
    {"FlagSetAll", Field_FlagSetAll, METH_VARARGS, Field_FlagSetAll__doc__},
    {"FlagGet", Field_FlagGet, METH_VARARGS, Field_FlagGet__doc__},
    {"FlagSet", Field_FlagSet, METH_VARARGS, Field_FlagSet__doc__},
    {nullptr, nullptr, 0, nullptr},
};

int Field_traverse(PyObject *self, visitproc visit, void *arg)
{
    // Instances of a heap type own a reference to it, which the collector must see to free a cycle
    // through the type.
    Py_VISIT(Py_TYPE(self));
    CoinField *f = asField(self);
    for (uint32_t x = 0; x < f->columnCount; ++x) {
        for (uint32_t y = 0; y < f->columns[x].size; ++y) Py_VISIT(f->columns[x].cells[y].object);
    }
    return 0;
}

int Field_clear(PyObject *self)
{
    // Breaks cycles by dropping the objects only; columns and sizes stay, so the field is still
    // usable until it is deallocated.
    emptyCells(asField(self));
    return 0;
}

void Field_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    // Untracking comes first so that a collection started by a release below does not traverse a
    // field being torn down.
    PyObject_GC_UnTrack(self);
    freeColumns(asField(self));
    type->tp_free(self);
    // The type was saved above because self is gone by now, and its reference is dropped last
    // since tp_free is still read from it.
    Py_DECREF(type);
}

PyType_Slot fieldSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void *>(Field_init)},
    {Py_tp_dealloc, reinterpret_cast<void *>(Field_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(Field_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(Field_clear)},
    {Py_tp_methods, fieldMethods},
    {Py_tp_doc, const_cast<char *>(Field__doc__)},
    {0, nullptr},
};

} // namespace

PyType_Spec coinFieldSpec = {"GameBase.CoinFieldType", sizeof(CoinField), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, fieldSlots};

} // namespace vantrel
