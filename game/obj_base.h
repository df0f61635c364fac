// ObjBase: the native record of every moving, animated, drawable game object.
#pragma once

#include "py_ref.h"
#include "rect.h"

#include <cstdint>

namespace vantrel {

enum EventId : uint32_t {
    kEvAnimEnd,
    kEvOnKill,
    kEvOutLeft,
    kEvOutTop,
    kEvOutRight,
    kEvOutBottom,
    kEvTimeEnd,
    kEvTimeOut,
    kEventCount
};

// Which coordinate an event's data is: 0 none, 1 horizontal, 2 vertical.
constexpr uint8_t EventAxis[kEventCount] = {0, 0, 1, 2, 1, 2, 0, 0};

constexpr uint32_t kStateKilled = 1;

struct EventSlot {
    PyObject *handler; // owned, or null
    int32_t data;
};

struct ObjBase {
    PyObject_HEAD
    ObjBase *next, *prev; // links of the holding list, not references
    uint32_t state;
    EventSlot events[kEventCount];
    float fX, fY, fSX, fSY, fAX, fAY, fAInd, fASpeed;
    PyObject *APage, *AInds, *OPage; // owned, or null
    uint32_t ulOInd, ulInX, ulInY;
    int32_t lOLeft, lOTop, lORight, lOBottom;
    // The list the object is a member of (not a reference), or null: the
    // links alone cannot tell a member from an object that left its list.
    PyObject *owner;
};

inline bool isKilled(const ObjBase *o) { return (o->state & kStateKilled) != 0; }

struct AdvanceResult {
    bool moved = false, wrapped = false;
};

AdvanceResult advance(ObjBase *o, uint32_t n);
void draw(ObjBase *o, int32_t px, int32_t py, const Rect &clip);
void fireEvent(ObjBase *o, uint32_t ev);
// Empties AInds, APage and the eight handlers, as a list does on dropping
// an object.
void releaseForFlush(ObjBase *o);

// The number of entries of a DDrawAnim as a float; 0 for anything else.
float animLength(PyObject *anim);

// A handler the event slots accept: a function or method of the host or of
// the legacy runtime.
bool isEventHandler(PyObject *o);

extern PyType_Spec objBaseSpec;

} // namespace vantrel
