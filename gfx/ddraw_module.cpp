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

struct ModuleState {
    const StorageSet *storage;
    PyObject *pageType; // strong
    PyObject *animType;  // strong
    PyObject *lightType; // strong
    bool ambientLight;
};

ModuleState &stateOf(PyObject *module) { return *static_cast<ModuleState *>(PyModule_GetState(module)); }

// ---- DDrawPage ----

struct PageObject {
    PyObject_HEAD
    PageImage image;
};

PageImage &imageOf(PyObject *self) { return reinterpret_cast<PageObject *>(self)->image; }

void Page_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    imageOf(self).~PageImage();
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject *Page_SizeX(PyObject *self, void *) { return PyLong_FromLong(uint16_t(imageOf(self).width)); }

PyObject *Page_SizeY(PyObject *self, void *) { return PyLong_FromLong(uint16_t(imageOf(self).height)); }

PyObject *Page_RectOut(PyObject *self, PyObject *args)
{
    Rect dst, clip = kScreenRect;
    int32_t srcX, srcY;
    unsigned char transparent = 1;
    if (!parseArgs(args, "llllll|bllll:page rect out", &dst.left, &dst.top, &dst.right, &dst.bottom, &srcX, &srcY,
                   &transparent, &clip.left, &clip.top, &clip.right, &clip.bottom))
        return nullptr;
    if (clipWithSource(dst, srcX, srcY, clip)) imageOf(self).draw(dst, srcX, srcY, transparent != 0);
    Py_RETURN_NONE;
}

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

PyMethodDef pageMethods[] = {
    {"RectOut", Page_RectOut, METH_VARARGS, nullptr},
    {"RectOutFast", Page_RectOutFast, METH_VARARGS, nullptr},
    {"IsFont", Page_IsFont, METH_NOARGS, nullptr},
    {"TextOutLeft", Page_TextOutLeft, METH_VARARGS, nullptr},
    {"TextOutCenter", Page_TextOutCenter, METH_VARARGS, nullptr},
    {"TextOutRight", Page_TextOutRight, METH_VARARGS, nullptr},
    {"TextPosGet", Page_TextPosGet, METH_VARARGS, nullptr},
    {"TextOutRectGet", Page_TextOutRectGet, METH_VARARGS, nullptr},
    {"TextCharInfoGet", Page_TextCharInfoGet, METH_VARARGS, nullptr},
    {"IsSeq", Page_IsSeq, METH_NOARGS, nullptr},
    {"AnimMake", Page_AnimMake, METH_VARARGS, nullptr},
    {"AnimOut", Page_AnimOut, METH_VARARGS, nullptr},
    {"AnimOutFast", Page_AnimOutFast, METH_VARARGS, nullptr},
    {"AnimListOut", Page_AnimListOut, METH_VARARGS, nullptr},
    {"AnimRect", Page_AnimRect, METH_VARARGS, nullptr},
    {"AnimRectGet", Page_AnimRect, METH_VARARGS, nullptr},
    {"AnimInfoGet", Page_AnimInfoGet, METH_VARARGS, nullptr},
    {"AnimIndGet", Page_AnimIndGet, METH_VARARGS, nullptr},
    {"AnimListGet", Page_AnimListGet, METH_VARARGS, nullptr},
    {"AnimListOutEx", Page_AnimListOutEx, METH_VARARGS, nullptr},
    {"TileOutX", Page_TileOutX, METH_VARARGS, nullptr},
    {"TileOutY", Page_TileOutY, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef pageGetSets[] = {
    {"SizeX", Page_SizeX, nullptr, nullptr, nullptr},
    {"SizeY", Page_SizeY, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot pageSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(Page_dealloc)},
    {Py_tp_methods, pageMethods},
    {Py_tp_getset, pageGetSets},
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
    if (r.left < clip.left) r.left = clip.left;
    if (r.right > clip.right) r.right = clip.right;
    if (r.top < clip.top) r.top = clip.top;
    if (r.bottom > clip.bottom) r.bottom = clip.bottom;
    DisplayDevice &dev = DisplayDevice::instance();
    if (!r.empty() && dev.isOpen()) dev.fillRect(r, colour);
}

PyObject *FillRect(PyObject *, PyObject *args)
{
    Rect r, clip = kScreenRect;
    int32_t colour;
    if (!parseArgs(args, "lllll|llll:Fill rect", &r.left, &r.top, &r.right, &r.bottom, &colour, &clip.left, &clip.top,
                   &clip.right, &clip.bottom))
        return nullptr;
    fillClipped(r, uint32_t(colour), clip);
    Py_RETURN_NONE;
}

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
    unsigned char unused = 0;
    if (!parseArgs(args, "s|b:make page", &name, &unused)) return nullptr;
    ModuleState &state = stateOf(module);
    auto *type = reinterpret_cast<PyTypeObject *>(state.pageType);
    if (!type) {
        PyErr_SetString(PyExc_ValueError, "");
        return nullptr;
    }
    PyRef page(type->tp_alloc(type, 0));
    if (!page) {
        PyErr_Clear();
        PyErr_SetString(PyExc_MemoryError, "");
        return nullptr;
    }
    // The image lives inside the object: constructed here, destroyed by dealloc.
    PageImage &image = *new (&imageOf(page.get())) PageImage();
    // The script sees only the bare error the game always had; the author
    // learns the reason here.
    std::string why;
    if (!image.load(*state.storage, name, &why)) {
        fprintf(stderr, "vantrel: DDraw.PageMake(\"%s\") refused: %s\n", name, why.c_str());
        PyErr_SetString(PyExc_ValueError, "");
        return nullptr;
    }
    return page.release();
}

PyObject *LightMake(PyObject *module, PyObject *) { return newDDrawLight(stateOf(module).lightType); }

PyObject *LightIsPresent(PyObject *module, PyObject *) { return PyBool_FromLong(lightIsPresent(stateOf(module).ambientLight)); }

PyObject *RGBA(PyObject *, PyObject *args)
{
    unsigned char r, g, b, a;
    if (!parseArgs(args, "bbbb:RGBA", &r, &g, &b, &a)) return nullptr;
    return PyLong_FromLong(int32_t(uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a));
}

PyMethodDef ddrawMethods[] = {
    {"FillRect", FillRect, METH_VARARGS, nullptr},
    {"FillRectFast", FillRectFast, METH_VARARGS, nullptr},
    {"PageMake", PageMake, METH_VARARGS, nullptr},
    {"LightMake", LightMake, METH_NOARGS, nullptr},
    {"LightIsPresent", LightIsPresent, METH_NOARGS, nullptr},
    {"RGBA", RGBA, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

struct Constant {
    const char *name;
    long value;
};

const Constant ddrawConstants[] = {
    {"PageTypePng8", kPagePng8}, {"PageTypePNG8", kPagePng8}, {"PageTypeJpg32", kPageJpg32},
    {"PageTypeJPG32", kPageJpg32}, {"PageTypeLast", kPageTypeNone}, {"ResTypeSeq", kResSeq},
    {"ResTypeFnt", kResFont}, {"ResTypeFont", kResFont}, {"ResTypeLast", kResTypeNone},
    {"ScrSizeX", kScreenWidth}, {"ScrSizeY", kScreenHeight},
};

int ddrawTraverse(PyObject *module, visitproc visit, void *arg)
{
    Py_VISIT(stateOf(module).pageType);
    Py_VISIT(stateOf(module).animType);
    Py_VISIT(stateOf(module).lightType);
    return 0;
}

int ddrawClear(PyObject *module)
{
    Py_CLEAR(stateOf(module).pageType);
    Py_CLEAR(stateOf(module).animType);
    Py_CLEAR(stateOf(module).lightType);
    return 0;
}

void ddrawFree(void *module) { ddrawClear(static_cast<PyObject *>(module)); }

PyModuleDef ddrawModule = {
    PyModuleDef_HEAD_INIT, "DDraw", nullptr, sizeof(ModuleState), ddrawMethods, nullptr,
    ddrawTraverse, ddrawClear, ddrawFree,
};

// A fresh type each pass: a static type would outlive the interpreter. Like
// a built-in type it belongs to no module, which keeps its printed name bare.
PyObject *makePageType(PyObject *module)
{
    PyRef type(PyType_FromModuleAndSpec(module, &pageSpec, nullptr));
    if (!type) return nullptr;
    PyRef builtins(PyUnicode_FromString("builtins"));
    if (!builtins || PyObject_SetAttrString(type.get(), "__module__", builtins.get()) != 0) return nullptr;
    return type.release();
}

} // namespace

namespace {

// Every pass makes its own page and anim types, so an object is told by the
// DDraw module its type belongs to; asking raises nothing, whatever obj is.
const ModuleState *ownerState(PyObject *obj)
{
    if (!obj || !PyType_HasFeature(Py_TYPE(obj), Py_TPFLAGS_HEAPTYPE)) return nullptr;
    PyObject *module = reinterpret_cast<PyHeapTypeObject *>(Py_TYPE(obj))->ht_module;
    if (!module || PyModule_GetDef(module) != &ddrawModule) return nullptr;
    return &stateOf(module);
}

} // namespace

bool isDDrawPage(PyObject *obj)
{
    const ModuleState *state = ownerState(obj);
    return state && reinterpret_cast<PyObject *>(Py_TYPE(obj)) == state->pageType;
}

bool isDDrawAnim(PyObject *obj)
{
    const ModuleState *state = ownerState(obj);
    return state && reinterpret_cast<PyObject *>(Py_TYPE(obj)) == state->animType;
}

PageImage *pageImageOf(PyObject *obj) { return isDDrawPage(obj) ? &imageOf(obj) : nullptr; }

PyObject *ddrawAnimTypeOf(PyObject *page)
{
    PyObject *module = PyType_GetModule(Py_TYPE(page));
    return module ? stateOf(module).animType : nullptr;
}

PyObject *registerDDrawModule(const StorageSet &storage, bool ambientLight)
{
    PyRef module(PyModule_Create(&ddrawModule));
    if (!module) {
        PyErr_Print();
        return nullptr;
    }
    ModuleState &state = stateOf(module.get());
    state.storage = &storage;
    state.ambientLight = ambientLight;
    for (const Constant &c : ddrawConstants) PyModule_AddIntConstant(module.get(), c.name, c.value);
    // A fresh type each pass: a static type would outlive the interpreter.
    // Made with the module so that page methods find the module's other types.
    state.pageType = makePageType(module.get());
    if (state.pageType) PyModule_AddObjectRef(module.get(), "DDrawPage", state.pageType);
    state.animType = makeDDrawAnimType(module.get());
    if (state.animType) PyModule_AddObjectRef(module.get(), "DDrawAnim", state.animType);
    state.lightType = makeDDrawLightType();
    if (state.lightType) PyModule_AddObjectRef(module.get(), "DDrawLight", state.lightType);
    // DDrawAnim (sequences) and DDrawLight (lights) are published after
    // DDrawPage; the particle type is registered here as well.
    if (PyDict_SetItemString(PyImport_GetModuleDict(), "DDraw", module.get()) != 0 || PyErr_Occurred())
        PyErr_Print();
    return module.release();
}

} // namespace vantrel
