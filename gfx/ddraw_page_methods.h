// The text and sequence methods of DDrawPage. They live beside the font and
// sequence code; ddraw_module.cpp lists them in the page's method table.
#pragma once

#include "py_ref.h"

namespace vantrel {

// Text (fonts).
PyObject *Page_IsFont(PyObject *self, PyObject *);
PyObject *Page_TextOutLeft(PyObject *self, PyObject *args);
PyObject *Page_TextOutCenter(PyObject *self, PyObject *args);
PyObject *Page_TextOutRight(PyObject *self, PyObject *args);
PyObject *Page_TextPosGet(PyObject *self, PyObject *args);
PyObject *Page_TextOutRectGet(PyObject *self, PyObject *args);
PyObject *Page_TextCharInfoGet(PyObject *self, PyObject *args);

// Sequences.
PyObject *Page_IsSeq(PyObject *self, PyObject *);
PyObject *Page_AnimMake(PyObject *self, PyObject *args);
PyObject *Page_AnimOut(PyObject *self, PyObject *args);
PyObject *Page_AnimOutFast(PyObject *self, PyObject *args);
PyObject *Page_AnimListOut(PyObject *self, PyObject *args);
PyObject *Page_AnimRect(PyObject *self, PyObject *args); // also AnimRectGet
PyObject *Page_AnimInfoGet(PyObject *self, PyObject *args);
PyObject *Page_AnimIndGet(PyObject *self, PyObject *args);
PyObject *Page_AnimListGet(PyObject *self, PyObject *args);
PyObject *Page_AnimListOutEx(PyObject *self, PyObject *args);
PyObject *Page_TileOutX(PyObject *self, PyObject *args);
PyObject *Page_TileOutY(PyObject *self, PyObject *args);

} // namespace vantrel
