// The DDraw module: pages, fills and colours for the game's scripts.
#include "ddraw_module.h"

#include "anim.h"
#include "args.h"
#include "ddraw_page_methods.h"
#include "display_device.h"
#include "light.h"
#include "page_image.h"

#include <cstdio>
#include <new>
#include <string>

namespace vantrel {

namespace {

// Builds the Python module through which scripts load pictures and draw on the display.
// registerDDrawModule creates the module, fills the per-module state below with the storage, the
// light flag and the types made for this pass, and enters the module in sys.modules. Module
// functions receive the module and read that state from it. Native code that is handed an
// arbitrary object goes the other way, from the object's type to the module recorded in it and so
// to the same state. Drawing calls parse their arguments first, clip where they offer clipping,
// and end in the page image or the display device.
struct ModuleState {
    // Borrowed, and dereferenced by PageMake without a test, so the storage must outlive every
    // call into the module.
    const StorageSet *storage;
    // Null when the type could not be made, and again after ddrawClear. The module's dictionary
    // holds a separate reference, so a script that deletes DDraw.DDrawPage does not stop PageMake.
    PyObject *pageType; // strong
    PyObject *animType;  // strong
    PyObject *lightType; // strong
    bool ambientLight;
};

// Valid only for a module created from ddrawModule. Python zeroes the state on creation, so the
// type pointers read as null until registration fills them.
ModuleState &stateOf(PyObject *module) { return *static_cast<ModuleState *>(PyModule_GetState(module)); }

// ---- DDrawPage ----

struct PageObject {
    // The object header has to come first, since the casts between PyObject and PageObject rely on
    // both starting at the same address.
    PyObject_HEAD
    PageImage image;
};

// A plain cast without a type check: callers pass a page's self, or test the object first as
// pageImageOf does.
PageImage &imageOf(PyObject *self) { return reinterpret_cast<PageObject *>(self)->image; }

void Page_dealloc(PyObject *self)
{
    // Read before the object is freed, because the type is still needed afterwards.
    PyTypeObject *type = Py_TYPE(self);
    // The image was built with placement new, and tp_free only returns memory, so its destructor
    // has to be called by hand.
    imageOf(self).~PageImage();
    type->tp_free(self);
    // Each instance of a heap type owns a reference to its type. It is given up last, as this may
    // be the one that keeps the type alive.
    Py_DECREF(type);
}

// The cast keeps the low 16 bits, so scripts always get a value from 0 to 65535.
PyObject *Page_SizeX(PyObject *self, void *) { return PyLong_FromLong(uint16_t(imageOf(self).width)); }

PyObject *Page_SizeY(PyObject *self, void *) { return PyLong_FromLong(uint16_t(imageOf(self).height)); }

PyObject *Page_RectOut(PyObject *self, PyObject *args)
{
    // The clip starts as the whole screen, so a call that leaves out trailing clip arguments keeps
    // the screen's edges for those sides.
    Rect dst, clip = kScreenRect;
    int32_t srcX, srcY;
    unsigned char transparent = 1;
    if (!parseArgs(args, "llllll|bllll:page rect out", &dst.left, &dst.top, &dst.right, &dst.bottom, &srcX, &srcY,
                   &transparent, &clip.left, &clip.top, &clip.right, &clip.bottom))
        return nullptr;
    // When clipWithSource returns false nothing is drawn, and the script still gets None rather
    // than an error.
    if (clipWithSource(dst, srcX, srcY, clip)) imageOf(self).draw(dst, srcX, srcY, transparent != 0);
    Py_RETURN_NONE;
}

// Takes RectOut's arguments without the clip and skips clipWithSource, so draw receives the
// script's rectangle and source point unchanged.
PyObject *Page_RectOutFast(PyObject *self, PyObject *args)
{
    Rect dst;
    int32_t srcX, srcY;
    unsigned char transparent = 1;
    if (!parseArgs(args, "llllll|b:page rect out fast", &dst.left, &dst.top, &dst.right, &dst.bottom, &srcX, &srcY,
                   &transparent))
        return nullptr;
    imageOf(self).draw(dst, srcX, srcY, transparent != 0);
    Py_RETURN_NONE;
}

PyDoc_STRVAR(Page_RectOut__doc__,
             "RectOut(left, top, right, bottom, src_x, src_y, transparent=1, clip_left=0, clip_top=0, "
             "clip_right=800, clip_bottom=600)\n\n"
             "Draws the page's pixels from (src_x, src_y) into the rectangle, cut to the clip rectangle; transparent "
             "uses the colour key.");
PyDoc_STRVAR(Page_RectOutFast__doc__,
             "RectOutFast(left, top, right, bottom, src_x, src_y, transparent=1)\n\n"
             "Draws like RectOut without any clipping: the rectangle must lie on the screen and not be empty.");
PyDoc_STRVAR(Page_IsFont__doc__,
             "IsFont()\n\n"
             "Returns True when the page carries a font.");
PyDoc_STRVAR(Page_TextOutLeft__doc__,
             "TextOutLeft(text, x, y, transparent=1, clip_left=0, clip_top=0, clip_right=800, clip_bottom=600)\n\n"
             "Draws text in the page's font with the pen starting at (x, y).");
PyDoc_STRVAR(Page_TextOutCenter__doc__,
             "TextOutCenter(text, x, y, transparent=1, clip_left=0, clip_top=0, clip_right=800, clip_bottom=600)\n\n"
             "Draws text in the page's font centred on x.");
PyDoc_STRVAR(Page_TextOutRight__doc__,
             "TextOutRight(text, x, y, transparent=1, clip_left=0, clip_top=0, clip_right=800, clip_bottom=600)\n\n"
             "Draws text in the page's font ending at x.");
PyDoc_STRVAR(Page_TextPosGet__doc__,
             "TextPosGet(text, x, y, count)\n\n"
             "Returns the pen position (x, y) after the first count bytes of text, starting at (x, y).");
PyDoc_STRVAR(Page_TextOutRectGet__doc__,
             "TextOutRectGet(text, x=0, y=0)\n\n"
             "Returns (left, top, right, bottom) enclosing the glyphs text draws from (x, y).");
PyDoc_STRVAR(Page_TextCharInfoGet__doc__,
             "TextCharInfoGet(char, x, y)\n\n"
             "Returns (has_glyph, pen_x, pen_y, left, top, right, bottom, src_x, src_y) for the first character of "
             "char drawn at (x, y).");
PyDoc_STRVAR(Page_IsSeq__doc__,
             "IsSeq()\n\n"
             "Returns True when the page carries a sequence.");
PyDoc_STRVAR(Page_AnimMake__doc__,
             "AnimMake(names)\n\n"
             "Returns a DDrawAnim of the frame indices named by the list of strings names (an empty name gives "
             "0xFFFF).");
PyDoc_STRVAR(Page_AnimOut__doc__,
             "AnimOut(frame, x, y, transparent=1, clip_left=0, clip_top=0, clip_right=800, clip_bottom=600)\n\n"
             "Draws the sequence frame placed at (x, y), cut to the clip rectangle.");
PyDoc_STRVAR(Page_AnimOutFast__doc__,
             "AnimOutFast(frame, x, y, transparent=1)\n\n"
             "Draws the sequence frame placed at (x, y) without clipping.");
PyDoc_STRVAR(Page_AnimListOut__doc__,
             "AnimListOut(anim, x, y, transparent=1, clip_left=0, clip_top=0, clip_right=800, clip_bottom=600)\n\n"
             "Draws every frame of the DDrawAnim anim at (x, y), one over the other.");
PyDoc_STRVAR(Page_AnimRect__doc__,
             "AnimRect(frame, x=0, y=0)\n\n"
             "Returns (left, top, right, bottom) of the frame placed at (x, y).");
PyDoc_STRVAR(Page_AnimRectGet__doc__,
             "AnimRectGet(frame, x=0, y=0)\n\n"
             "The same as AnimRect: (left, top, right, bottom) of the frame placed at (x, y).");
PyDoc_STRVAR(Page_AnimInfoGet__doc__,
             "AnimInfoGet(frame, x=0, y=0)\n\n"
             "Returns (src_x, src_y, left, top, right, bottom) of the frame placed at (x, y).");
PyDoc_STRVAR(Page_AnimIndGet__doc__,
             "AnimIndGet(name)\n\n"
             "Returns the index of the sequence frame called name.");
PyDoc_STRVAR(Page_AnimListGet__doc__,
             "AnimListGet(names)\n\n"
             "Returns a list of the indices of the frames named in the list names.");
PyDoc_STRVAR(Page_AnimListOutEx__doc__,
             "AnimListOutEx(items, x, y, transparent=1, clip_left=0, clip_top=0, clip_right=800, clip_bottom=600)\n\n"
             "Draws each (frame, dx, dy) of the list items at (x + dx, y + dy), in order.");
PyDoc_STRVAR(Page_TileOutX__doc__,
             "TileOutX(frame, x_from, y, x_to, gap=0, transparent=1, unused1=0, unused2=0)\n\n"
             "Repeats the frame along a row from x_from to x_to, gap pixels apart; the last copy is cut at x_to.");
PyDoc_STRVAR(Page_TileOutY__doc__,
             "TileOutY(frame, x, y_from, y_to, gap=0, transparent=1, unused1=0, unused2=0)\n\n"
             "Repeats the frame down a column from y_from to y_to, gap pixels apart; the last copy is cut at y_to.");
PyDoc_STRVAR(Page_SizeX__doc__, "int: the page's width in pixels (read-only).");
PyDoc_STRVAR(Page_SizeY__doc__, "int: the page's height in pixels (read-only).");
PyDoc_STRVAR(Page__doc__, "A picture from the archives (PageMake), optionally carrying a font or a sequence.");

// AnimRect and AnimRectGet share one function and differ only in their help text. Python keeps
// pointers into this table, so it must stay in static storage, and the null entry marks its end.
PyMethodDef pageMethods[] = {
    {"RectOut", Page_RectOut, METH_VARARGS, Page_RectOut__doc__},
    {"RectOutFast", Page_RectOutFast, METH_VARARGS, Page_RectOutFast__doc__},
    {"IsFont", Page_IsFont, METH_NOARGS, Page_IsFont__doc__},
    {"TextOutLeft", Page_TextOutLeft, METH_VARARGS, Page_TextOutLeft__doc__},
    {"TextOutCenter", Page_TextOutCenter, METH_VARARGS, Page_TextOutCenter__doc__},
    {"TextOutRight", Page_TextOutRight, METH_VARARGS, Page_TextOutRight__doc__},
    {"TextPosGet", Page_TextPosGet, METH_VARARGS, Page_TextPosGet__doc__},
    {"TextOutRectGet", Page_TextOutRectGet, METH_VARARGS, Page_TextOutRectGet__doc__},
    {"TextCharInfoGet", Page_TextCharInfoGet, METH_VARARGS, Page_TextCharInfoGet__doc__},
    {"IsSeq", Page_IsSeq, METH_NOARGS, Page_IsSeq__doc__},
    {"AnimMake", Page_AnimMake, METH_VARARGS, Page_AnimMake__doc__},
    {"AnimOut", Page_AnimOut, METH_VARARGS, Page_AnimOut__doc__},
    {"AnimOutFast", Page_AnimOutFast, METH_VARARGS, Page_AnimOutFast__doc__},
    {"AnimListOut", Page_AnimListOut, METH_VARARGS, Page_AnimListOut__doc__},
    {"AnimRect", Page_AnimRect, METH_VARARGS, Page_AnimRect__doc__},
    {"AnimRectGet", Page_AnimRect, METH_VARARGS, Page_AnimRectGet__doc__},
    {"AnimInfoGet", Page_AnimInfoGet, METH_VARARGS, Page_AnimInfoGet__doc__},
    {"AnimIndGet", Page_AnimIndGet, METH_VARARGS, Page_AnimIndGet__doc__},
    {"AnimListGet", Page_AnimListGet, METH_VARARGS, Page_AnimListGet__doc__},
    {"AnimListOutEx", Page_AnimListOutEx, METH_VARARGS, Page_AnimListOutEx__doc__},
    {"TileOutX", Page_TileOutX, METH_VARARGS, Page_TileOutX__doc__},
    {"TileOutY", Page_TileOutY, METH_VARARGS, Page_TileOutY__doc__},
    {nullptr, nullptr, 0, nullptr},
};

// The null setter is what makes both attributes read-only: assigning to them raises
// AttributeError.
PyGetSetDef pageGetSets[] = {
    {"SizeX", Page_SizeX, nullptr, Page_SizeX__doc__, nullptr},
    {"SizeY", Page_SizeY, nullptr, Page_SizeY__doc__, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot pageSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(Page_dealloc)},
    {Py_tp_methods, pageMethods},
    {Py_tp_getset, pageGetSets},
    {Py_tp_doc, const_cast<char *>(Page__doc__)},
    {0, nullptr},
};

// Pages come only from PageMake: the type can be neither called nor subclassed.
// Its name has no module part, so pages print as "DDrawPage" (see makePageType).
PyType_Spec pageSpec = {
    "DDrawPage", sizeof(PageObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, pageSlots,
};

// ---- module functions ----

void fillClipped(Rect r, uint32_t colour, const Rect &clip)
{
    // Each side is pulled in on its own. With a clip of 0 to 800, a span of 790 to 820 becomes 790
    // to 800, while 810 to 820 becomes 810 to 800, with left beyond right. The empty() test
    // therefore has to follow all four cuts.
    if (r.left < clip.left) r.left = clip.left;
    if (r.right > clip.right) r.right = clip.right;
    if (r.top < clip.top) r.top = clip.top;
    if (r.bottom > clip.bottom) r.bottom = clip.bottom;
    DisplayDevice &dev = DisplayDevice::instance();
    // With no display open the fill is silently dropped, so scripts can call it without checking.
    if (!r.empty() && dev.isOpen()) dev.fillRect(r, colour);
}

PyObject *FillRect(PyObject *, PyObject *args)
{
    Rect r, clip = kScreenRect;
    // Read as signed because RGBA returns signed numbers. The cast to uint32_t below restores the
    // bit pattern: -16776961 becomes 0xFF0000FF.
    int32_t colour;
    if (!parseArgs(args, "lllll|llll:Fill rect", &r.left, &r.top, &r.right, &r.bottom, &colour, &clip.left, &clip.top,
                   &clip.right, &clip.bottom))
        return nullptr;
    fillClipped(r, uint32_t(colour), clip);
    Py_RETURN_NONE;
}

// Differs from FillRect only in taking no clip: the rectangle is still cut, with the screen as the
// fixed limit.
PyObject *FillRectFast(PyObject *, PyObject *args)
{
    Rect r;
    int32_t colour;
    if (!parseArgs(args, "lllll: fill rect clip", &r.left, &r.top, &r.right, &r.bottom, &colour)) return nullptr;
    fillClipped(r, uint32_t(colour), kScreenRect);
    Py_RETURN_NONE;
}

PyObject *PageMake(PyObject *module, PyObject *args)
{
    const char *name;
    // Parsed only so that calls passing the second argument are accepted; its value is never read.
    unsigned char unused = 0;
    if (!parseArgs(args, "s|b:make page", &name, &unused)) return nullptr;
    ModuleState &state = stateOf(module);
    auto *type = reinterpret_cast<PyTypeObject *>(state.pageType);
    // The type is missing if registration could not make it or the module has been cleared.
    if (!type) {
        PyErr_SetString(PyExc_ValueError, "");
        return nullptr;
    }
    // From here the PyRef frees the page on an early return, and Page_dealloc then destroys the
    // image. No return may therefore come between a successful allocation and the construction of
    // the image.
    PyRef page(type->tp_alloc(type, 0));
    if (!page) {
        // Replaces whatever error the allocation left with a MemoryError that has an empty
        // message.
        PyErr_Clear();
        PyErr_SetString(PyExc_MemoryError, "");
        return nullptr;
    }
    // The image lives inside the object: constructed here, destroyed by dealloc.
    PageImage &image = *new (&imageOf(page.get())) PageImage();
    // The script sees only the bare error the game always had; the author
    // learns the reason here.
    std::string why;
    // On failure the page is dropped with its image already constructed, so the normal dealloc
    // path cleans it up.
    if (!image.load(*state.storage, name, &why)) {
        fprintf(stderr, "vantrel: DDraw.PageMake(\"%s\") refused: %s\n", name, why.c_str());
        PyErr_SetString(PyExc_ValueError, "");
        return nullptr;
    }
    // Hands the only reference to the script; without release the PyRef would destroy the page on
    // return.
    return page.release();
}

// The type comes from the state of the module the function was called on, so a light gets the type
// made in that module's pass.
PyObject *LightMake(PyObject *module, PyObject *) { return newDDrawLight(stateOf(module).lightType); }

PyObject *LightIsPresent(PyObject *module, PyObject *) { return PyBool_FromLong(lightIsPresent(stateOf(module).ambientLight)); }

PyObject *RGBA(PyObject *, PyObject *args)
{
    unsigned char r, g, b, a;
    if (!parseArgs(args, "bbbb:RGBA", &r, &g, &b, &a)) return nullptr;
    // Red lands in the top byte: RGBA(1, 2, 3, 4) gives 0x01020304. Widening to uint32_t first
    // keeps the shift by 24 out of a signed int's sign bit. The final int32_t makes colours with
    // red of 128 or more negative, so RGBA(255, 0, 0, 255) returns -16776961, which the fill
    // functions turn back.
    return PyLong_FromLong(int32_t(uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a));
}

PyDoc_STRVAR(FillRect__doc__,
             "FillRect(left, top, right, bottom, colour, clip_left=0, clip_top=0, clip_right=800, clip_bottom=600)\n\n"
             "Fills the rectangle, cut to the clip rectangle, with the colour 0xRRGGBBAA.");
PyDoc_STRVAR(FillRectFast__doc__,
             "FillRectFast(left, top, right, bottom, colour)\n\n"
             "Fills the rectangle, cut to the screen, with the colour 0xRRGGBBAA.");
PyDoc_STRVAR(PageMake__doc__,
             "PageMake(name, flag=0)\n\n"
             "Loads the picture name (no extension) from the archives and returns a DDrawPage; flag has no effect.");
PyDoc_STRVAR(LightMake__doc__,
             "LightMake()\n\n"
             "Returns a new, empty DDrawLight.");
PyDoc_STRVAR(LightIsPresent__doc__,
             "LightIsPresent()\n\n"
             "Returns True when ambient light is on in the settings and the display can draw it.");
PyDoc_STRVAR(RGBA__doc__,
             "RGBA(r, g, b, a)\n\n"
             "Returns the colour 0xRRGGBBAA built from four bytes.");

// Python passes the module itself as the first argument of these functions, which is how PageMake
// and the light functions reach their state.
PyMethodDef ddrawMethods[] = {
    {"FillRect", FillRect, METH_VARARGS, FillRect__doc__},
    {"FillRectFast", FillRectFast, METH_VARARGS, FillRectFast__doc__},
    {"PageMake", PageMake, METH_VARARGS, PageMake__doc__},
    {"LightMake", LightMake, METH_NOARGS, LightMake__doc__},
    {"LightIsPresent", LightIsPresent, METH_NOARGS, LightIsPresent__doc__},
    {"RGBA", RGBA, METH_VARARGS, RGBA__doc__},
    {nullptr, nullptr, 0, nullptr},
};

struct Constant {
    const char *name;
    long value;
};

// Several names stand for the same value, so scripts may use either spelling; registration adds
// each as a module attribute.
const Constant ddrawConstants[] = {
    {"PageTypePng8", kPagePng8}, {"PageTypePNG8", kPagePng8}, {"PageTypeJpg32", kPageJpg32},
    {"PageTypeJPG32", kPageJpg32}, {"PageTypeLast", kPageTypeNone}, {"ResTypeSeq", kResSeq},
    {"ResTypeFnt", kResFont}, {"ResTypeFont", kResFont}, {"ResTypeLast", kResTypeNone},
    {"ScrSizeX", kScreenWidth}, {"ScrSizeY", kScreenHeight},
};

// The module owns its types, and the page type refers back to the module, which makes a cycle that
// reference counts alone never free. Every strong reference in ModuleState has to be visited here
// and dropped in ddrawClear, so a new one must be added to both.
int ddrawTraverse(PyObject *module, visitproc visit, void *arg)
{
    // Py_VISIT skips null and returns from this function at once if the visitor reports a nonzero
    // result.
    Py_VISIT(stateOf(module).pageType);
    Py_VISIT(stateOf(module).animType);
    Py_VISIT(stateOf(module).lightType);
    return 0;
}

int ddrawClear(PyObject *module)
{
    // Py_CLEAR sets the field to null before releasing the reference, so running this twice, from
    // the collector and then from ddrawFree, does no harm. The storage is not owned and is left
    // alone.
    Py_CLEAR(stateOf(module).pageType);
    Py_CLEAR(stateOf(module).animType);
    Py_CLEAR(stateOf(module).lightType);
    return 0;
}

// Covers a module freed without the collector having cleared it first.
void ddrawFree(void *module) { ddrawClear(static_cast<PyObject *>(module)); }

PyDoc_STRVAR(DDraw__doc__, "Pages, fills, colours, text, sequences, lights and particles.");

// The state size gives each module object its own ModuleState. The address of this definition also
// serves as the mark by which ownerState recognises a DDraw module.
PyModuleDef ddrawModule = {
    PyModuleDef_HEAD_INIT, "DDraw", DDraw__doc__, sizeof(ModuleState), ddrawMethods, nullptr,
    ddrawTraverse, ddrawClear, ddrawFree,
};

// A fresh type each pass: a static type would outlive the interpreter. Like
// a built-in type it belongs to no module, which keeps its printed name bare.
PyObject *makePageType(PyObject *module)
{
    // Records the module inside the type, which is what ownerState and ddrawAnimTypeOf read later.
    PyRef type(PyType_FromModuleAndSpec(module, &pageSpec, nullptr));
    if (!type) return nullptr;
    PyRef builtins(PyUnicode_FromString("builtins"));
    // Changes only the attribute used for printing; the module recorded in the type stays, so
    // lookups through it still work. On failure the PyRef drops the unfinished type.
    if (!builtins || PyObject_SetAttrString(type.get(), "__module__", builtins.get()) != 0) return nullptr;
    return type.release();
}

} // namespace

namespace {

// Every pass makes its own page and anim types, so an object is told by the
// DDraw module its type belongs to; asking raises nothing, whatever obj is.
const ModuleState *ownerState(PyObject *obj)
{
    // Only heap types have the larger PyHeapTypeObject layout, so this test must come before the
    // cast; a static type such as int has no ht_module field to read.
    if (!obj || !PyType_HasFeature(Py_TYPE(obj), Py_TPFLAGS_HEAPTYPE)) return nullptr;
    // The field is read directly because PyType_GetModule would raise TypeError for a type without
    // a module.
    PyObject *module = reinterpret_cast<PyHeapTypeObject *>(Py_TYPE(obj))->ht_module;
    // Types of other extension modules can carry a module too, so the definition's address decides
    // whether the state has the ModuleState layout.
    if (!module || PyModule_GetDef(module) != &ddrawModule) return nullptr;
    return &stateOf(module);
}

} // namespace

bool isDDrawPage(PyObject *obj)
{
    const ModuleState *state = ownerState(obj);
    // The owning module alone is not enough, as anims share it with pages. An exact comparison
    // will do because the type cannot be subclassed. Once ddrawClear has run, pageType is null and
    // this returns false even for pages still alive.
    return state && reinterpret_cast<PyObject *>(Py_TYPE(obj)) == state->pageType;
}

bool isDDrawAnim(PyObject *obj)
{
    const ModuleState *state = ownerState(obj);
    return state && reinterpret_cast<PyObject *>(Py_TYPE(obj)) == state->animType;
}

// The pointer leads into the object itself, so it is valid only while the caller keeps obj alive.
PageImage *pageImageOf(PyObject *obj) { return isDDrawPage(obj) ? &imageOf(obj) : nullptr; }

PyObject *ddrawAnimTypeOf(PyObject *page)
{
    // Expects a real page and does not test for one. The module is borrowed from the type, which
    // the page keeps alive.
    PyObject *module = PyType_GetModule(Py_TYPE(page));
    // Can be null without a Python error set, when the anim type could not be made; newDDrawAnim
    // accepts a null type and answers with MemoryError.
    return module ? stateOf(module).animType : nullptr;
}

PyObject *registerDDrawModule(const StorageSet &storage, bool ambientLight)
{
    PyRef module(PyModule_Create(&ddrawModule));
    if (!module) {
        // The error is printed here and thereby cleared, so the caller only has to test for null.
        PyErr_Print();
        return nullptr;
    }
    ModuleState &state = stateOf(module.get());
    // The state is filled before the module enters sys.modules at the end, so no script can import
    // it half set up.
    state.storage = &storage;
    state.ambientLight = ambientLight;
    for (const Constant &c : ddrawConstants) PyModule_AddIntConstant(module.get(), c.name, c.value);
    // A fresh type each pass: a static type would outlive the interpreter.
    // Made with the module so that page methods find the module's other types.
    state.pageType = makePageType(module.get());
    // PyModule_AddObjectRef takes its own reference and leaves the one in the state untouched. If
    // a type is missing, its name is left out and registration carries on.
    if (state.pageType) PyModule_AddObjectRef(module.get(), "DDrawPage", state.pageType);
    state.animType = makeDDrawAnimType(module.get());
    if (state.animType) PyModule_AddObjectRef(module.get(), "DDrawAnim", state.animType);
    state.lightType = makeDDrawLightType();
    if (state.lightType) PyModule_AddObjectRef(module.get(), "DDrawLight", state.lightType);
    // DDrawAnim (sequences) and DDrawLight (lights) are published after
    // DDrawPage; the particle type is registered here as well.
    if (PyDict_SetItemString(PyImport_GetModuleDict(), "DDraw", module.get()) != 0 || PyErr_Occurred())
        PyErr_Print();
    // The caller owns this reference, separate from the one sys.modules holds. It is returned even
    // when the step above printed an error.
    return module.release();
}

} // namespace vantrel
