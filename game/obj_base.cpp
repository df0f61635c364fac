// ObjBaseType: members, event slots, the per-cycle step and the script methods.
#include "obj_base.h"
#include "obj_list.h"

#include "args.h"
#include "gamebase_module.h"
#include "motion.h"
#include "numerics.h"
#include "script_call.h"
#include "legacy/world.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <structmember.h>
#include <type_traits>

namespace vantrel {

namespace {

// The legacy runtime's stand-ins for 2.3's built-in functions are host
// functions of its support package; 2.3 refused built-ins as handlers.
bool isLegacyBuiltin(PyObject *function)
{
    PyObject *module = PyFunction_GET_MODULE(function);
    const char *name = module && PyUnicode_Check(module) ? PyUnicode_AsUTF8(module) : nullptr;
    if (!name) PyErr_Clear();
    return name && std::strncmp(name, "legacy23", 8) == 0;
}

} // namespace

bool isEventHandler(PyObject *o)
{
    PyTypeObject *t = Py_TYPE(o);
    if (t == &PyMethod_Type) return true;
    if (t == &PyFunction_Type) return !isLegacyBuiltin(o);
    // 2.3 functions, and the unbound methods they become when read through a
    // class; their bound methods are host methods already.
    const legacy::World *w = legacy::world();
    return w && (t == w->functionType || t == w->unboundType);
}

namespace {

// The handler stays alive for the call even if the call empties its slot.
PyObject *callHandler(PyObject *handler, ObjBase *o)
{
    PyRef keep = PyRef::borrow(handler);
    PyObject *result = PyObject_CallOneArg(handler, reinterpret_cast<PyObject *>(o));
    if (!result) printScriptError();
    return result;
}

void clearSlot(EventSlot &slot) { Py_CLEAR(slot.handler); }

} // namespace

// Only the True object itself empties the slot after the call: 1 or another true value keeps the
// handler, and so does a failed call, whose error callHandler has printed. The slot is read again
// after the call, so the caller must hold a reference to o.
void fireEvent(ObjBase *o, uint32_t ev)
{
    PyObject *handler = o->events[ev].handler;
    if (!handler) return;
    PyRef result(callHandler(handler, o));
    if (result.get() == Py_True) clearSlot(o->events[ev]);
}

// Py_CLEAR nulls each member before it drops the reference, so script code run by that drop finds
// an empty member.
void releaseForFlush(ObjBase *o)
{
    Py_CLEAR(o->AInds);
    Py_CLEAR(o->APage);
    for (EventSlot &slot : o->events) clearSlot(slot);
}

// ---- ObjBase::advance ----

namespace {

// Moves the cursor on by B ticks and reports whether it wrapped. With 4 frames, a cursor of 3.5,
// speed 0.5 and B of 2 reach 4.5, so the cursor becomes 0.5 and EvAnimEnd fires. A step over
// several lengths still fires once, and a cursor running below zero is not wrapped.
bool animate(ObjBase *o, float B)
{
    if (!o->AInds) return false;
    const float c = animLength(o->AInds);
    const float p = o->fAInd + B * o->fASpeed;
    o->fAInd = p;
    if (!(c > 0) || !(p >= c)) return false;
    o->fAInd = std::fmod(p, c);
    fireEvent(o, kEvAnimEnd);
    return true;
}

// An object is out when it is past the bound d and neither speed nor acceleration points back.
// With a left bound of 0 and no acceleration, an object at -3 with speed -2 is out, while one at
// -3 with speed 2 is on its way in and is not.
bool isOut(const ObjBase *o, uint32_t ev, float d)
{
    switch (ev) {
    case kEvOutLeft:
        return d > o->fX && o->fSX <= 0 && o->fAX <= 0;
    case kEvOutTop:
        return d > o->fY && o->fSY <= 0 && o->fAY <= 0;
    case kEvOutRight:
        return d < o->fX && o->fSX >= 0 && o->fAX >= 0;
    default:
        return d < o->fY && o->fSY >= 0 && o->fAY >= 0;
    }
}

void outEvents(ObjBase *o)
{
    for (uint32_t ev = kEvOutLeft; ev <= kEvOutBottom; ++ev) {
        // Checked again for each event, because the handler before may have killed the object or
        // changed the other slots. A handler that neither returns True nor changes the object's
        // course is called again on each slice while it stays out.
        if (isKilled(o) || !o->events[ev].handler) continue;
        if (isOut(o, ev, float(o->events[ev].data))) fireEvent(o, ev);
    }
}

void oneShotTimer(ObjBase *o, uint32_t b)
{
    EventSlot &slot = o->events[kEvTimeEnd];
    if (!slot.handler) return;
    slot.data = int32_t(uint32_t(slot.data) - b);
    if (slot.data > 0) return;
    // Out of the slot before the call, so that the handler may arm it again.
    PyRef handler(slot.handler);
    slot.handler = nullptr;
    PyRef result(callHandler(handler.get(), o));
}

void repeatingTimer(ObjBase *o, uint32_t n)
{
    EventSlot &slot = o->events[kEvTimeOut];
    if (!slot.handler) return;
    slot.data = int32_t(uint32_t(slot.data) - n);
    // Fires only below zero: data 10 with steps of 10 goes to 0 and stays quiet, then to -10 and
    // fires. Nothing reloads the count here, so the handler sets a new one with EvSet or is called
    // on later advances too, until it returns True.
    if (slot.data < 0) fireEvent(o, kEvTimeOut);
}

} // namespace

// Moves the object by n ticks in slices that end where EvTimeEnd runs out, so its handler sees the
// object as it is at that tick. With n of 10 and a timer of 4, the first slice is 4; if the
// handler arms a new timer of 3, the next is 3, and the last 3 ticks follow. A killed object moves
// no further.
AdvanceResult advance(ObjBase *o, uint32_t n)
{
    AdvanceResult r;
    // A handler may drop the last other reference to the object.
    PyRef keep = PyRef::borrow(reinterpret_cast<PyObject *>(o));
    uint32_t remaining = n;
    while (!isKilled(o)) {
        uint32_t b = remaining;
        if (o->events[kEvTimeEnd].handler) {
            const int32_t d = o->events[kEvTimeEnd].data;
            // At least one tick, so that a timer armed with 0 or less still uses up time and the
            // loop ends.
            const uint32_t t = uint32_t(d > 1 ? d : 1);
            if (t < b) b = t;
        }
        const float B = float(b), H = B * B * 0.5f;
        if (moveAxis(o->fX, o->fSX, o->fAX, B, H)) r.moved = true;
        if (moveAxis(o->fY, o->fSY, o->fAY, B, H)) r.moved = true;
        if (animate(o, B)) r.wrapped = true;
        outEvents(o);
        oneShotTimer(o, b);
        // Compared here rather than testing for zero at the top, so n of 0 still makes one pass
        // with its events.
        if (b == remaining) break;
        remaining -= b;
    }
    // Counted once by the full n, outside the slices, even when the object was killed before or
    // during the loop.
    repeatingTimer(o, n);
    return r;
}

// ---- script members ----

namespace {

ObjBase *asObj(PyObject *self) { return reinterpret_cast<ObjBase *>(self); }

template <class T, T ObjBase::*field>
PyObject *getInt(PyObject *self, void *)
{
    // Unsigned members read back as signed 32-bit values, as the game's scripts expect.
    return PyLong_FromLong(long(int32_t(asObj(self)->*field)));
}

template <class T, T ObjBase::*field>
int setInt(PyObject *self, PyObject *value, void *)
{
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "can't delete numeric/char attribute");
        return -1;
    }
    if (!PyLong_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "an integer is required");
        return -1;
    }
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (v == -1 && PyErr_Occurred()) return -1;
    // Unsigned members take their bit pattern from -2**31 up to 2**32 - 1.
    const long long hi = std::is_unsigned_v<T> ? 0xFFFFFFFFLL : INT32_MAX;
    if (overflow || v < INT32_MIN || v > hi) {
        PyErr_SetString(PyExc_OverflowError, "long int too large to convert to int");
        return -1;
    }
    // Going through uint32_t keeps the bit pattern: a script may write 4294967295 or -1 to ulInX,
    // and getInt reads either back as -1.
    asObj(self)->*field = T(uint32_t(v));
    return 0;
}

PyDoc_STRVAR(ulOInd__doc__, "int: the sequence frame drawn from OPage.");
PyDoc_STRVAR(ulInX__doc__, "int: the source x inside APage when AInds is not set.");
PyDoc_STRVAR(ulInY__doc__, "int: the source y inside APage when AInds is not set.");
PyDoc_STRVAR(lOLeft__doc__, "int: the left of the drawn rectangle, relative to the position, when AInds is not set.");
PyDoc_STRVAR(lOTop__doc__, "int: the top of the drawn rectangle, relative to the position, when AInds is not set.");
PyDoc_STRVAR(lORight__doc__, "int: the right of the drawn rectangle, relative to the position, when AInds is not set.");
PyDoc_STRVAR(lOBottom__doc__, "int: the bottom of the drawn rectangle, relative to the position, when AInds is not "
                              "set.");
PyDoc_STRVAR(fX__doc__, "float: the x position.");
PyDoc_STRVAR(fY__doc__, "float: the y position.");
PyDoc_STRVAR(fSX__doc__, "float: the x speed, per tick.");
PyDoc_STRVAR(fSY__doc__, "float: the y speed, per tick.");
PyDoc_STRVAR(fAX__doc__, "float: the x acceleration, per tick squared.");
PyDoc_STRVAR(fAY__doc__, "float: the y acceleration, per tick squared.");
PyDoc_STRVAR(fAInd__doc__, "float: the animation cursor, a position in AInds.");
PyDoc_STRVAR(fASpeed__doc__, "float: the animation cursor's advance per tick.");
PyDoc_STRVAR(APage__doc__, "DDrawPage or None: the page the object is drawn from.");
PyDoc_STRVAR(AInds__doc__, "DDrawAnim or None: the sequence frames of the animation on APage.");
PyDoc_STRVAR(OPage__doc__, "DDrawPage or None: a sequence page whose frame ulOInd is drawn over the object.");

#define INT_MEMBER(T, name) {#name, getInt<T, &ObjBase::name>, setInt<T, &ObjBase::name>, name##__doc__, nullptr}

PyGetSetDef objGetSets[] = {
    INT_MEMBER(uint32_t, ulOInd), INT_MEMBER(uint32_t, ulInX),  INT_MEMBER(uint32_t, ulInY),
    INT_MEMBER(int32_t, lOLeft),  INT_MEMBER(int32_t, lOTop),   INT_MEMBER(int32_t, lORight),
    INT_MEMBER(int32_t, lOBottom), {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#define FLOAT_MEMBER(name) {#name, T_FLOAT, offsetof(ObjBase, name), 0, name##__doc__}
#define OBJECT_MEMBER(name) {#name, T_OBJECT, offsetof(ObjBase, name), 0, name##__doc__}

PyMemberDef objMembers[] = {
    FLOAT_MEMBER(fX),     FLOAT_MEMBER(fY),     FLOAT_MEMBER(fSX),   FLOAT_MEMBER(fSY),
    FLOAT_MEMBER(fAX),    FLOAT_MEMBER(fAY),    FLOAT_MEMBER(fAInd), FLOAT_MEMBER(fASpeed),
    OBJECT_MEMBER(APage), OBJECT_MEMBER(AInds), OBJECT_MEMBER(OPage), {nullptr, 0, 0, 0, nullptr},
};

// ---- script methods ----

bool validEvent(int32_t ev, const char *message)
{
    if (uint32_t(ev) < kEventCount) return true;
    PyErr_SetString(PyExc_ValueError, message);
    return false;
}

PyObject *Obj_EvSet(PyObject *self, PyObject *args)
{
    int32_t ev, data = 0;
    PyObject *handler;
    if (!parseArgs(args, "lO|l:EvSet", &ev, &handler, &data)) return nullptr;
    if (!validEvent(ev, "not valid event id")) return nullptr;
    EventSlot &slot = asObj(self)->events[ev];
    // The old handler goes and the data is set before the new handler is looked at, so a refused
    // handler still leaves the old one gone and the new data in place.
    clearSlot(slot);
    slot.data = data;
    if (handler == Py_None) Py_RETURN_NONE;
    if (!isEventHandler(handler)) {
        PyErr_SetString(PyExc_ValueError, "event should be None or method\\function");
        return nullptr;
    }
    // Releasing the old handler may have run script code that filled the slot.
    Py_XSETREF(slot.handler, Py_NewRef(handler));
    Py_RETURN_NONE;
}

// Bounds move by axis: (10, 5) turns a left bound of -50 into -40 and a top bound of -20 into -15.
// Timers and the other events with axis 0 keep their data, as do slots without a handler.
PyObject *Obj_EvFixGeom(PyObject *self, PyObject *args)
{
    int32_t dx, dy;
    if (!parseArgs(args, "ll:EvFixGeom", &dx, &dy)) return nullptr;
    for (uint32_t ev = 0; ev < kEventCount; ++ev) {
        EventSlot &slot = asObj(self)->events[ev];
        if (!slot.handler || EventAxis[ev] == 0) continue;
        slot.data = int32_t(uint32_t(slot.data) + uint32_t(EventAxis[ev] == 1 ? dx : dy));
    }
    Py_RETURN_NONE;
}

PyObject *Obj_EvDataGet(PyObject *self, PyObject *args)
{
    int32_t ev;
    if (!parseArgs(args, "l:EvDataGet", &ev)) return nullptr;
    if (!validEvent(ev, "ev number are not valid")) return nullptr;
    // For the timers this is the time left, since advance counts the data down in place.
    return PyLong_FromLong(asObj(self)->events[ev].data);
}

PyObject *Obj_StateKill(PyObject *self, PyObject *)
{
    ObjBase *o = asObj(self);
    // The test keeps a second kill from being counted twice. The flag must be set before
    // listMemberKilled, which passes over objects that are not marked. No EvOnKill fires here; it
    // waits for the flush.
    if (!isKilled(o)) {
        o->state |= kStateKilled;
        listMemberKilled(o);
    }
    Py_RETURN_NONE;
}

PyObject *Obj_ObjRender(PyObject *self, PyObject *args)
{
    int32_t x, y;
    Rect clip = kScreenRect;
    if (!parseArgs(args, "ll|llll:ObjRender", &x, &y, &clip.left, &clip.top, &clip.right, &clip.bottom))
        return nullptr;
    ObjBase *o = asObj(self);
    // Adds before it rounds, while listRender rounds first. Toward zero, x of 1 and fX of -0.5
    // give 0 here but 1 there.
    draw(o, roundToInt32(float(x) + o->fX), roundToInt32(float(y) + o->fY), clip);
    Py_RETURN_NONE;
}

PyDoc_STRVAR(Obj_EvSet__doc__, "EvSet(ev, handler, data=0)\n\n"
                              "Sets the handler (a function, a method or None) and the data of event ev.");
PyDoc_STRVAR(Obj_EvFixGeom__doc__, "EvFixGeom(dx, dy)\n\n"
                                  "Shifts the bounds of the set out events by (dx, dy).");
PyDoc_STRVAR(Obj_EvDataGet__doc__, "EvDataGet(ev)\n\n"
                                  "Returns the data of event ev.");
PyDoc_STRVAR(Obj_StateKill__doc__, "StateKill()\n\n"
                                  "Marks the object killed; its list drops it at the next ListFlushKilled.");
PyDoc_STRVAR(Obj_ObjRender__doc__, "ObjRender(x, y, clip_left=0, clip_top=0, clip_right=800, clip_bottom=600)\n\n"
                                  "Draws the object at its position offset by (x, y).");
PyDoc_STRVAR(Obj__doc__, "ObjBaseType(...)\n\nThe base of game objects: position, speed, animation, pages and eight "
                         "event handlers. Any arguments are ignored.");

PyMethodDef objMethods[] = {
    {"EvSet", Obj_EvSet, METH_VARARGS, Obj_EvSet__doc__},
    {"EvFixGeom", Obj_EvFixGeom, METH_VARARGS, Obj_EvFixGeom__doc__},
    {"EvDataGet", Obj_EvDataGet, METH_VARARGS, Obj_EvDataGet__doc__},
    {"StateKill", Obj_StateKill, METH_NOARGS, Obj_StateKill__doc__},
    {"ObjRender", Obj_ObjRender, METH_VARARGS, Obj_ObjRender__doc__},
    {nullptr, nullptr, 0, nullptr},
};

// ---- type slots ----

int Obj_init(PyObject *self, PyObject *, PyObject *)
{
    ObjBase *o = asObj(self);
    // Numbers first: releasing references below may run script code.
    listMemberRevived(o);
    // Cleared only after listMemberRevived, which passes over objects without the flag. The other
    // way round, a second __init__ on a killed member would leave the list's killed count one too
    // high.
    o->state = 0;
    o->fX = o->fY = o->fSX = o->fSY = o->fAInd = o->fASpeed = 0;
    for (EventSlot &slot : o->events) clearSlot(slot);
    Py_CLEAR(o->APage);
    Py_CLEAR(o->AInds);
    Py_CLEAR(o->OPage);
    return 0;
}

int Obj_traverse(PyObject *self, visitproc visit, void *arg)
{
    ObjBase *o = asObj(self);
    // Instances of a heap type own a reference to it, so it is reported like the others. next,
    // prev and owner are not references and must not be visited.
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(o->AInds);
    Py_VISIT(o->APage);
    for (EventSlot &slot : o->events) Py_VISIT(slot.handler);
    return 0;
}

int Obj_clear(PyObject *self)
{
    releaseForFlush(asObj(self));
    return 0;
}

void Obj_dealloc(PyObject *self)
{
    // The type is kept aside because tp_free ends self, and its reference goes last. Untracking
    // comes before the releases so that the collector does not walk a half-released object. No
    // unlinking is needed: a list owns a reference to its members, so a member cannot get here.
    PyTypeObject *type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    releaseForFlush(asObj(self));
    Py_CLEAR(asObj(self)->OPage);
    type->tp_free(self);
    Py_DECREF(type);
}

// PyType_GenericNew gives zeroed memory, so references, links and flags start out empty even when
// a subclass does not call the base __init__.
PyType_Slot objSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void *>(Obj_init)},
    {Py_tp_dealloc, reinterpret_cast<void *>(Obj_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(Obj_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(Obj_clear)},
    {Py_tp_methods, objMethods},
    {Py_tp_members, objMembers},
    {Py_tp_getset, objGetSets},
    {Py_tp_doc, const_cast<char *>(Obj__doc__)},
    {0, nullptr},
};

} // namespace

PyType_Spec objBaseSpec = {
    "GameBase.ObjBaseType", sizeof(ObjBase), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC,
    objSlots,
};

} // namespace vantrel
