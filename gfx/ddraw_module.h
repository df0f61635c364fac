#pragma once

#include "py_ref.h"

namespace vantrel {

class StorageSet;
class PageImage;

// Creates the "DDraw" module of this pass, enters it in sys.modules and
// returns a new reference to it (null with the error printed if it cannot be
// made). Pages are loaded from storage, which outlives the pass.
// ambientLight: the settings' flag that LightIsPresent consults.
PyObject *registerDDrawModule(const StorageSet &storage, bool ambientLight = false);

// Whether obj is a page (an anim) made by a live DDraw module.
bool isDDrawPage(PyObject *obj);
bool isDDrawAnim(PyObject *obj);

// The native image of a DDrawPage, or null when obj is not a page.
PageImage *pageImageOf(PyObject *obj);

// The DDrawAnim type of the module a page belongs to (borrowed).
PyObject *ddrawAnimTypeOf(PyObject *page);

} // namespace vantrel
