// The GameBase module: numeric helpers, the game object types and the event ids.
#include "gamebase_module.h"

#include "args.h"
#include "numerics.h"
#include "obj_base.h"

namespace vantrel {

// Publishes the numeric functions and object types to scripts as one module. The wrappers unpack
// their arguments, call a numeric helper and box the result. registerGameBaseModule creates the
// module, builds each type from its spec, keeps a reference to it in the module's state, adds the
// event ids and enters the module in sys.modules. Methods of those types get back to the state
// through gameBaseState, as CoinFieldType does to check its objects. The collector hooks treat
// that state as a plain array of type pointers.
extern PyType_Spec queueSpec, queueIterSpec, array2DSpec, objListSpec, objListIterSpec, coinFieldSpec;

namespace {

PyObject *FloatWeight(PyObject *, PyObject *args)
{
    float a, b, c;
    if (!parseArgs(args, "fff:FloatWeight", &a, &b, &c)) return nullptr;
    return PyFloat_FromDouble(floatWeight(a, b, c));
}

PyObject *FloatTrim(PyObject *, PyObject *args)
{
    float a, b;
    if (!parseArgs(args, "ff:FloatTrim", &a, &b)) return nullptr;
    return PyFloat_FromDouble(floatTrim(a, b));
}

// The three conversions share one format text, so their argument errors all
// name Float2IntNear.
template <int32_t (*convert)(float)>
PyObject *Float2Int(PyObject *, PyObject *args)
{
    // A float holds 24 significant bits, so large integers lose precision before the conversion:
    // 16777217 has no exact float.
    float v;
    if (!parseArgs(args, "f:Float2IntNear", &v)) return nullptr;
    return PyLong_FromLong(convert(v));
}

PyObject *StiffCalc(PyObject *, PyObject *args)
{
    float o, u, w, k, posEps, limit, speedEps;
    int32_t t;
    // The third value is an integer amid floats; format letters and addresses must stay in the
    // same order, as the compiler does not match them up.
    if (!parseArgs(args, "fflfffff:StiffCalc", &o, &u, &t, &w, &k, &posEps, &limit, &speedEps)) return nullptr;
    Spring s = stiffCalc(o, u, t, w, k, posEps, limit, speedEps);
    return Py_BuildValue("(ff)", double(s.position), double(s.speed));
}

PyObject *VecMakeLen(PyObject *, PyObject *args)
{
    Vec2 v, out;
    float len;
    if (!parseArgs(args, "(ff)f:VecMakeLen", &v.x, &v.y, &len)) return nullptr;
    // out is read only after success; a vector that cannot be scaled becomes a ValueError.
    if (!vecMakeLen(v, len, out)) {
        PyErr_SetString(PyExc_ValueError, "vector has no length");
        return nullptr;
    }
    return Py_BuildValue("(ff)", double(out.x), double(out.y));
}

PyObject *VecRotate(PyObject *, PyObject *args)
{
    Vec2 v;
    float angle;
    if (!parseArgs(args, "(ff)f:VecRotate", &v.x, &v.y, &angle)) return nullptr;
    Vec2 out = vecRotate(v, angle);
    return Py_BuildValue("(ff)", double(out.x), double(out.y));
}

PyDoc_STRVAR(FloatWeight__doc__, "FloatWeight(a, b, c)\n\n"
                                "Returns c times the sum a + (a - b) + (a - 2b) + ... of the n = round(a / b + 0.5) "
                                "terms.");
PyDoc_STRVAR(FloatTrim__doc__, "FloatTrim(a, b)\n\n"
                              "Returns a snapped onto a multiple of b (a / b converted in the current rounding mode).");
PyDoc_STRVAR(Float2IntNear__doc__, "Float2IntNear(v)\n\n"
                                  "Returns v rounded to the nearest integer (ties to even); the rounding mode stays "
                                  "nearest.");
PyDoc_STRVAR(Float2IntUp__doc__, "Float2IntUp(v)\n\n"
                                "Returns v rounded up; the rounding mode stays upward.");
PyDoc_STRVAR(Float2IntDown__doc__, "Float2IntDown(v)\n\n"
                                  "Returns v rounded down; the rounding mode stays downward.");
PyDoc_STRVAR(StiffCalc__doc__, "StiffCalc(o, u, t, w, k, pos_eps, limit, speed_eps)\n\n"
                              "Advances a spring at offset o with speed u by t ticks and returns its (position, "
                              "speed).");
PyDoc_STRVAR(VecMakeLen__doc__, "VecMakeLen((x, y), length)\n\n"
                               "Returns the vector (x, y) scaled to the given length.");
PyDoc_STRVAR(VecRotate__doc__, "VecRotate((x, y), angle)\n\n"
                              "Returns (x, y) turned by angle radians, counter-clockwise on the screen (y down).");

// The three Float2Int entries are separate instantiations of one template, differing only in the
// conversion they call.
PyMethodDef gameBaseMethods[] = {
    {"FloatWeight", FloatWeight, METH_VARARGS, FloatWeight__doc__},
    {"FloatTrim", FloatTrim, METH_VARARGS, FloatTrim__doc__},
    {"Float2IntNear", Float2Int<float2IntNear>, METH_VARARGS, Float2IntNear__doc__},
    {"Float2IntUp", Float2Int<float2IntUp>, METH_VARARGS, Float2IntUp__doc__},
    {"Float2IntDown", Float2Int<float2IntDown>, METH_VARARGS, Float2IntDown__doc__},
    {"StiffCalc", StiffCalc, METH_VARARGS, StiffCalc__doc__},
    {"VecMakeLen", VecMakeLen, METH_VARARGS, VecMakeLen__doc__},
    {"VecRotate", VecRotate, METH_VARARGS, VecRotate__doc__},
    {nullptr, nullptr, 0, nullptr},
};

// The position is the id scripts see: EvAnimEnd is 0, EvOutLeft 2 and EvTimeOut 7. Reordering the
// names changes those values.
const char *const eventNames[kEventCount] = {"EvAnimEnd",  "EvOnKill",    "EvOutLeft", "EvOutTop",
                                              "EvOutRight", "EvOutBottom", "EvTimeEnd", "EvTimeOut"};

GameBaseState &stateOf(PyObject *module) { return *static_cast<GameBaseState *>(PyModule_GetState(module)); }

// Views the state as an array, which holds only while queueType is its first member and every
// member is a type pointer.
PyObject **typeSlots(GameBaseState &s) { return reinterpret_cast<PyObject **>(&s.queueType); }
// Derived from the size, so a new type pointer is covered by traverse and clear without a change
// here; a member of another kind would be miscounted as types.
constexpr int kTypeCount = sizeof(GameBaseState) / sizeof(PyTypeObject *);

int gameBaseTraverse(PyObject *module, visitproc visit, void *arg)
{
    PyObject **types = typeSlots(stateOf(module));
    // Slots of types that failed to register are null, which Py_VISIT skips.
    for (int i = 0; i < kTypeCount; ++i) Py_VISIT(types[i]);
    return 0;
}

int gameBaseClear(PyObject *module)
{
    PyObject **types = typeSlots(stateOf(module));
    // Each slot is nulled as it is released, so gameBaseFree can run after the collector has
    // cleared the module without releasing a type twice.
    for (int i = 0; i < kTypeCount; ++i) Py_CLEAR(types[i]);
    return 0;
}

void gameBaseFree(void *module) { gameBaseClear(static_cast<PyObject *>(module)); }

PyDoc_STRVAR(GameBase__doc__, "Game objects, object lists, the queue, the 2-D array, the gem field and numeric "
                              "helpers.");

// A positive state size gives each module object its own zero-filled state, so slots are null
// until registration fills them.
PyModuleDef gameBaseModule = {
    PyModuleDef_HEAD_INIT, "GameBase", GameBase__doc__, sizeof(GameBaseState), gameBaseMethods, nullptr,
    gameBaseTraverse, gameBaseClear, gameBaseFree,
};

// In the order the module publishes them; each made afresh per pass, since a
// static type would outlive the interpreter.
struct TypeEntry {
    PyType_Spec *spec;
    const char *name;
    // A pointer to member, so the table can be constant and still name a place in whichever state
    // is being filled.
    PyTypeObject *GameBaseState::*slot;
};
const TypeEntry typeEntries[] = {
    {&queueSpec, "QueueType", &GameBaseState::queueType},
    {&queueIterSpec, "QueueTypeIterType", &GameBaseState::queueIterType},
    {&array2DSpec, "Array2DType", &GameBaseState::array2DType},
    {&objBaseSpec, "ObjBaseType", &GameBaseState::objBaseType},
    {&objListSpec, "ObjListType", &GameBaseState::objListType},
    {&objListIterSpec, "ObjListIterType", &GameBaseState::objListIterType},
    {&coinFieldSpec, "CoinFieldType", &GameBaseState::coinFieldType},
};

} // namespace

// The lookup goes through the type's bases, so it also works for script subclasses. The type must
// descend from one created by registerGameBaseModule.
GameBaseState &gameBaseState(PyTypeObject *type)
{
    return stateOf(PyType_GetModuleByDef(type, &gameBaseModule));
}

// Returns a new reference, or null if the module itself cannot be created. A type that fails is
// printed and left out, and the rest are still registered.
PyObject *registerGameBaseModule()
{
    PyRef module(PyModule_Create(&gameBaseModule));
    if (!module) {
        PyErr_Print();
        return nullptr;
    }
    GameBaseState &state = stateOf(module.get());
    for (const TypeEntry &e : typeEntries) {
        // Passing the module ties the type to it, which is what lets gameBaseState find its way
        // back.
        PyObject *type = PyType_FromModuleAndSpec(module.get(), e.spec, nullptr);
        // PyModule_AddObjectRef takes a reference of its own and leaves ours alone, so on failure
        // ours must be dropped; type may be null here.
        if (!type || PyModule_AddObjectRef(module.get(), e.name, type) < 0) {
            Py_XDECREF(type);
            PyErr_Print();
            continue;
        }
        // Our reference moves into the state, and gameBaseClear releases it.
        state.*e.slot = reinterpret_cast<PyTypeObject *>(type);
    }
    // A failure here stays pending and is printed by the PyErr_Occurred test that follows.
    for (uint32_t ev = 0; ev < kEventCount; ++ev) PyModule_AddIntConstant(module.get(), eventNames[ev], long(ev));
    // With the module in sys.modules, an import statement finds it there and needs no file or
    // finder.
    if (PyDict_SetItemString(PyImport_GetModuleDict(), "GameBase", module.get()) != 0 || PyErr_Occurred())
        PyErr_Print();
    return module.release();
}

} // namespace vantrel
