#include "anim.h"
#include "ddraw_module.h"

#include <cfenv>
#include <climits>
#include <cmath>
#include <cstring>

namespace vantrel {

namespace {

void Anim_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    PyMem_Free(reinterpret_cast<DDrawAnim *>(self)->frames);
    type->tp_free(self);
    Py_DECREF(type);
}

Py_ssize_t Anim_length(PyObject *self) { return reinterpret_cast<DDrawAnim *>(self)->count; }

PyObject *Anim_subscript(PyObject *self, PyObject *key)
{
    const DDrawAnim &anim = *reinterpret_cast<DDrawAnim *>(self);
    long long index;
    if (!animKeyIndex(key, index)) return nullptr;
    if (anim.count == 0) {
        // Callers never index an empty anim; an IndexError beats a division by zero.
        PyErr_SetString(PyExc_IndexError, "");
        return nullptr;
    }
    return PyLong_FromLong(animEntry(anim, index));
}

PyDoc_STRVAR(Anim__doc__, "A list of sequence frame indices (AnimMake); len(anim) and anim[i], i taken modulo the "
                          "length.");

PyType_Slot animSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(Anim_dealloc)},
    {Py_mp_length, reinterpret_cast<void *>(Anim_length)},
    {Py_mp_subscript, reinterpret_cast<void *>(Anim_subscript)},
    {Py_tp_doc, const_cast<char *>(Anim__doc__)},
    {0, nullptr},
};

// Anims come only from AnimMake: the type can be neither called nor subclassed.
PyType_Spec animSpec = {
    "DDraw.DDrawAnim", sizeof(DDrawAnim), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, animSlots,
};

} // namespace

DDrawAnim *ddrawAnimOf(PyObject *obj)
{
    return isDDrawAnim(obj) ? reinterpret_cast<DDrawAnim *>(obj) : nullptr;
}

bool animKeyIndex(PyObject *key, long long &index)
{
    if (PyFloat_Check(key)) {
        // The game's conversion ran in the processor's rounding mode after
        // setting it downward, and left it so; scripts rely on that mode.
        fesetround(FE_DOWNWARD);
        const double v = std::nearbyint(PyFloat_AS_DOUBLE(key));
        // Out of range (or NaN) gives the x87's "integer indefinite", as the game got.
        index = (v >= double(INT32_MIN) && v <= double(INT32_MAX)) ? (long long)v : INT32_MIN;
        return true;
    }
    if (PyLong_Check(key)) {
        index = PyLong_AsLongLong(key);
        return !(index == -1 && PyErr_Occurred());
    }
    PyErr_SetString(PyExc_ValueError, "");
    return false;
}

uint16_t animEntry(const DDrawAnim &anim, long long index)
{
    long long i = index % anim.count;
    if (i < 0) i += anim.count;
    return anim.frames[i];
}

PyObject *makeDDrawAnimType(PyObject *module) { return PyType_FromModuleAndSpec(module, &animSpec, nullptr); }

PyObject *newDDrawAnim(PyObject *type, Py_ssize_t count)
{
    auto *t = reinterpret_cast<PyTypeObject *>(type);
    PyObject *obj = t ? t->tp_alloc(t, 0) : nullptr;
    auto *frames = static_cast<uint16_t *>(PyMem_Malloc(size_t(count > 0 ? count : 1) * sizeof(uint16_t)));
    if (!obj || !frames) {
        Py_XDECREF(obj);
        PyMem_Free(frames);
        PyErr_Clear();
        PyErr_SetString(PyExc_MemoryError, "");
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < count; ++i) frames[i] = kNoFrame;
    auto *anim = reinterpret_cast<DDrawAnim *>(obj);
    anim->frames = frames;
    anim->count = count;
    return obj;
}

} // namespace vantrel
