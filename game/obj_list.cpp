// ObjListType and its iterator.
#include "obj_list.h"

#include "args.h"
#include "gamebase_module.h"
#include "numerics.h"

namespace vantrel {

namespace {

PyObject *asPy(ObjBase *o) { return reinterpret_cast<PyObject *>(o); }
ObjList *asList(PyObject *self) { return reinterpret_cast<ObjList *>(self); }

// Cursors live on the walker's stack and Walk takes its own out again before
// it ends, which GCC 14 cannot see through the inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
// Puts a cursor into the chain that unlink goes through, so that it is moved on when the object it
// stands at leaves the list. The chain points straight at the cursor, which must therefore stay at
// one address until removeCursor takes it out.
void addCursor(ObjList *list, ListCursor &c)
{
    c.nextCursor = list->cursors;
    list->cursors = &c;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void removeCursor(ObjList *list, ListCursor &c)
{
    // p points at the link that leads to the current cursor, so the first one needs no special
    // case. Cursors may leave in any order, and one that is not in the chain changes nothing.
    for (ListCursor **p = &list->cursors; *p; p = &(*p)->nextCursor) {
        if (*p == &c) {
            *p = c.nextCursor;
            return;
        }
    }
}

// A walk's cursor on the stack, registered while the walk runs.
class Walk {
public:
    explicit Walk(ObjList *list, ObjBase *from = nullptr) : list_(list)
    {
        // from must be a member of the list; null means start at the head.
        c_.node = from ? from : list->head;
        addCursor(list, c_);
    }
    ~Walk() { removeCursor(list_, c_); }
    // The next member, the cursor already past it.
    ObjBase *step()
    {
        ObjBase *o = c_.node;
        // The cursor leaves o before the caller works on it, so o may be removed meanwhile. In a
        // list A, B, C, step gives A and stands at B; if A's handler removes B, unlink moves the
        // cursor to C. Once the last member is given the cursor is null, and an object added
        // behind it then is not reached.
        if (o) c_.node = o->next;
        return o;
    }

private:
    ObjList *list_;
    ListCursor c_;
};

void countIn(ObjList *list, ObjBase *o)
{
    if (!isKilled(o)) return;
    // killedOne is known only when the count has just gone from 0 to 1. The first kill stores it,
    // a second one resets it to null, and listFlushKilled then starts at the head.
    list->killedOne = list->killed++ == 0 ? o : nullptr;
}

void countOut(ObjList *list, ObjBase *o)
{
    if (!isKilled(o)) return;
    --list->killed;
    // Which one is left of two is not known; the flush then walks it all.
    list->killedOne = nullptr;
}

void linkBack(ObjList *list, ObjBase *o)
{
    // An object may be killed before it is added, so it is counted here and the next flush drops
    // it.
    countIn(list, o);
    o->prev = list->tail;
    o->next = nullptr;
    if (list->tail)
        list->tail->next = o;
    else
        list->head = o;
    list->tail = o;
}

void linkFront(ObjList *list, ObjBase *o)
{
    countIn(list, o);
    o->next = list->head;
    o->prev = nullptr;
    if (list->head)
        list->head->prev = o;
    else
        list->tail = o;
    list->head = o;
}

// The list's reference stays with the caller; the object's links stay as they were.
void unlink(ObjList *list, ObjBase *o)
{
    countOut(list, o);
    if (o->prev)
        o->prev->next = o->next;
    else
        list->head = o->next;
    if (o->next)
        o->next->prev = o->prev;
    else
        list->tail = o->prev;
    // Without this a walk or an iterator standing at o would go on from an object outside the
    // list, or from freed memory. A cursor moved off the last member becomes null and its walk
    // ends.
    for (ListCursor *c = list->cursors; c; c = c->nextCursor) {
        if (c->node == o) c->node = o->next;
    }
    // From here on ObjAdd accepts the object again, in this or another list.
    o->owner = nullptr;
}

// Drops a member as every flush does: EvOnKill, then its references.
void dropMember(ObjList *list, ObjBase *o)
{
    // The order matters. Unlinked first, the object is in no list when its handler runs, so the
    // handler may add it to one. EvOnKill fires before releaseForFlush, which empties its slot,
    // and the list's reference goes last because it may be the only one keeping o alive.
    unlink(list, o);
    fireEvent(o, kEvOnKill);
    releaseForFlush(o);
    Py_DECREF(asPy(o));
}

} // namespace

void listCycle(ObjList *list, uint32_t n)
{
    // ListHaveMove and ListHaveAnim report on this cycle alone, until the next one starts.
    list->flags = 0;
    Walk walk(list);
    while (ObjBase *o = walk.step()) {
        // Handlers run inside advance and may remove this object or another one, or add new ones;
        // advance holds its own reference to o, and after it only the returned value is used.
        AdvanceResult r = advance(o, n);
        if (r.moved) list->flags |= kListMoved;
        if (r.wrapped) list->flags |= kListAnimWrapped;
    }
}

void listMemberKilled(ObjBase *o)
{
    // An object in no list is not counted now; linkBack or linkFront counts it when it is added.
    if (o->owner) countIn(reinterpret_cast<ObjList *>(o->owner), o);
}

void listMemberRevived(ObjBase *o)
{
    if (o->owner) countOut(reinterpret_cast<ObjList *>(o->owner), o);
}

// A walk from the head would pass only live members before the one killed
// member it knows, and none after the last killed one: it starts there and
// stops when none is left, dropping what the whole walk would.
bool listFlushKilled(ObjList *list)
{
    bool removed = false;
    Walk walk(list, list->killed == 1 ? list->killedOne : nullptr);
    // Read anew on each round, since EvOnKill handlers may kill, revive or remove members. With
    // five members and only the third killed and known, the walk starts there, drops it, and ends
    // without looking at the last two.
    while (list->killed) {
        ObjBase *o = walk.step();
        // A handler may have killed a member the walk had passed; it stays counted and goes at the
        // next flush.
        if (!o) break;
        if (!isKilled(o)) continue;
        dropMember(list, o);
        removed = true;
    }
    return removed;
}

// The head is read anew each time, so objects that an EvOnKill handler adds are dropped as well
// and no cursor is needed.
void listFlushAll(ObjList *list)
{
    while (list->head) dropMember(list, list->head);
}

void listRender(ObjList *list, int32_t dx, int32_t dy, const Rect &clip, int32_t limit)
{
    // Drawing runs no script code, so the chain cannot change under the walk.
    for (ObjBase *o = list->head; o; o = o->next) {
        draw(o, int32_t(uint32_t(roundToInt32(o->fX)) + uint32_t(dx)),
             int32_t(uint32_t(roundToInt32(o->fY)) + uint32_t(dy)), clip);
        // A limit of 3 counts down to 2, 1 and 0 and stops after the third object; 0 is not
        // counted down and draws them all. Objects that put nothing on the screen count too.
        if (limit != 0 && --limit == 0) break;
    }
}

namespace {

// ---- script methods ----

PyTypeObject *objBaseTypeOf(PyObject *self) { return gameBaseState(Py_TYPE(self)).objBaseType; }

PyObject *List_ObjAdd(PyObject *self, PyObject *args)
{
    PyObject *obj;
    unsigned char toBack = 1;
    if (!parseArgs(args, "O!|b:ObjAdd", objBaseTypeOf(self), &obj, &toBack)) return nullptr;
    ObjBase *o = reinterpret_cast<ObjBase *>(obj);
    // One pair of links per object: a member of any list must leave it first.
    if (o->owner) {
        PyErr_SetString(PyExc_ValueError, "object is already in a list");
        return nullptr;
    }
    // The list's reference. dropMember, ObjDel and List_clear release it, while popMember hands it
    // to its caller.
    Py_INCREF(obj);
    o->owner = self;
    if (toBack)
        linkBack(asList(self), o);
    else
        linkFront(asList(self), o);
    Py_RETURN_NONE;
}

PyObject *List_ObjDel(PyObject *self, PyObject *args)
{
    PyObject *obj;
    if (!parseArgs(args, "O!:ObjDel", objBaseTypeOf(self), &obj)) return nullptr;
    ObjBase *o = reinterpret_cast<ObjBase *>(obj);
    if (o->owner != self) {
        PyErr_SetString(PyExc_ValueError, "object is not in this list");
        return nullptr;
    }
    // Unlike a flush, this leaves the object's handlers and pages in place, so it can go on in
    // another list. The same holds for the pop methods.
    unlink(asList(self), o);
    Py_DECREF(obj);
    Py_RETURN_NONE;
}

PyObject *emptyList()
{
    PyErr_SetString(PyExc_IndexError, "list are empty");
    return nullptr;
}

PyObject *List_ObjFrontGet(PyObject *self, PyObject *)
{
    ObjBase *o = asList(self)->head;
    return o ? Py_NewRef(asPy(o)) : emptyList();
}

PyObject *List_ObjBackGet(PyObject *self, PyObject *)
{
    ObjBase *o = asList(self)->tail;
    return o ? Py_NewRef(asPy(o)) : emptyList();
}

PyObject *popMember(PyObject *self, ObjBase *o)
{
    if (!o) return emptyList();
    unlink(asList(self), o);
    return asPy(o); // the list's reference
}

PyObject *List_ObjFrontPop(PyObject *self, PyObject *) { return popMember(self, asList(self)->head); }
PyObject *List_ObjBackPop(PyObject *self, PyObject *) { return popMember(self, asList(self)->tail); }

PyObject *List_FlushAll(PyObject *self, PyObject *)
{
    listFlushAll(asList(self));
    Py_RETURN_NONE;
}

PyObject *List_ListCycle(PyObject *self, PyObject *args)
{
    int32_t n;
    if (!parseArgs(args, "l:ListCycle", &n)) return nullptr;
    listCycle(asList(self), uint32_t(n));
    Py_RETURN_NONE;
}

PyObject *List_ListRender(PyObject *self, PyObject *args)
{
    int32_t dx = 0, dy = 0, limit = 0;
    Rect clip = kScreenRect;
    if (!parseArgs(args, "|lllllll:ListRender", &dx, &dy, &clip.left, &clip.top, &clip.right, &clip.bottom, &limit))
        return nullptr;
    listRender(asList(self), dx, dy, clip, limit);
    Py_RETURN_NONE;
}

PyObject *List_ListFlushKilled(PyObject *self, PyObject *) { return PyBool_FromLong(listFlushKilled(asList(self))); }
PyObject *List_IsEmptyCheck(PyObject *self, PyObject *) { return PyBool_FromLong(asList(self)->head == nullptr); }

PyObject *List_ListHaveMove(PyObject *self, PyObject *)
{
    return PyBool_FromLong((asList(self)->flags & kListMoved) != 0);
}

PyObject *List_ListHaveAnim(PyObject *self, PyObject *)
{
    return PyBool_FromLong((asList(self)->flags & kListAnimWrapped) != 0);
}

PyObject *List_ListLenCalc(PyObject *self, PyObject *)
{
    // Walks the whole list on each call; killed members count until a flush drops them.
    long n = 0;
    for (ObjBase *o = asList(self)->head; o; o = o->next) ++n;
    return PyLong_FromLong(n);
}

PyDoc_STRVAR(List_ObjAdd__doc__, "ObjAdd(obj, to_back=1)\n\n"
                                "Adds the ObjBaseType obj at the back of the list (at the front when to_back is 0).");
PyDoc_STRVAR(List_ObjDel__doc__, "ObjDel(obj)\n\n"
                                "Removes obj from the list without firing an event.");
PyDoc_STRVAR(List_ObjFrontGet__doc__, "ObjFrontGet()\n\n"
                                     "Returns the front object.");
PyDoc_STRVAR(List_ObjBackGet__doc__, "ObjBackGet()\n\n"
                                    "Returns the back object.");
PyDoc_STRVAR(List_ObjFrontPop__doc__, "ObjFrontPop()\n\n"
                                     "Removes the front object and returns it.");
PyDoc_STRVAR(List_ObjBackPop__doc__, "ObjBackPop()\n\n"
                                    "Removes the back object and returns it.");
PyDoc_STRVAR(List_FlushAll__doc__, "FlushAll()\n\n"
                                  "Removes every object, firing EvOnKill for each.");
PyDoc_STRVAR(List_ListCycle__doc__, "ListCycle(n)\n\n"
                                   "Advances every object by n ticks: motion, animation, out-of-bounds and timer "
                                   "events.");
PyDoc_STRVAR(List_ListRender__doc__, "ListRender(dx=0, dy=0, clip_left=0, clip_top=0, clip_right=800, "
                                     "clip_bottom=600, limit=0)\n\n"
                                    "Draws the objects front to back, offset by (dx, dy); limit > 0 draws only that "
                                    "many.");
PyDoc_STRVAR(List_ListFlushKilled__doc__, "ListFlushKilled()\n\n"
                                         "Removes the killed objects, firing EvOnKill for each; returns True if any "
                                         "was removed.");
PyDoc_STRVAR(List_IsEmptyCheck__doc__, "IsEmptyCheck()\n\n"
                                      "Returns True when the list is empty.");
PyDoc_STRVAR(List_ListHaveMove__doc__, "ListHaveMove()\n\n"
                                      "Returns True when an object moved in the last ListCycle.");
PyDoc_STRVAR(List_ListHaveAnim__doc__, "ListHaveAnim()\n\n"
                                      "Returns True when an animation wrapped in the last ListCycle.");
PyDoc_STRVAR(List_ListLenCalc__doc__, "ListLenCalc()\n\n"
                                     "Returns the number of objects.");
PyDoc_STRVAR(List__doc__, "ObjListType(...)\n\nA list of game objects that moves, animates and draws them; iter() "
                          "walks it front to back. Any arguments are ignored.");
PyDoc_STRVAR(ListIter__doc__, "The iterator of an ObjListType, as iter(list) gives it.");

PyMethodDef listMethods[] = {
    {"ObjAdd", List_ObjAdd, METH_VARARGS, List_ObjAdd__doc__},
    {"ObjDel", List_ObjDel, METH_VARARGS, List_ObjDel__doc__},
    {"ObjFrontGet", List_ObjFrontGet, METH_NOARGS, List_ObjFrontGet__doc__},
    {"ObjBackGet", List_ObjBackGet, METH_NOARGS, List_ObjBackGet__doc__},
    {"ObjFrontPop", List_ObjFrontPop, METH_NOARGS, List_ObjFrontPop__doc__},
    {"ObjBackPop", List_ObjBackPop, METH_NOARGS, List_ObjBackPop__doc__},
    {"FlushAll", List_FlushAll, METH_NOARGS, List_FlushAll__doc__},
    {"ListCycle", List_ListCycle, METH_VARARGS, List_ListCycle__doc__},
    {"ListRender", List_ListRender, METH_VARARGS, List_ListRender__doc__},
    {"ListFlushKilled", List_ListFlushKilled, METH_NOARGS, List_ListFlushKilled__doc__},
    {"IsEmptyCheck", List_IsEmptyCheck, METH_NOARGS, List_IsEmptyCheck__doc__},
    {"ListHaveMove", List_ListHaveMove, METH_NOARGS, List_ListHaveMove__doc__},
    {"ListHaveAnim", List_ListHaveAnim, METH_NOARGS, List_ListHaveAnim__doc__},
    {"ListLenCalc", List_ListLenCalc, METH_NOARGS, List_ListLenCalc__doc__},
    {nullptr, nullptr, 0, nullptr},
};

// ---- the iterator ----

struct ObjListIter {
    PyObject_HEAD
    PyObject *list; // owned, or null
    // Stands at the object the next call gives. It is in the list's chain exactly while list is
    // set.
    ListCursor cursor;
};

ObjListIter *asIter(PyObject *self) { return reinterpret_cast<ObjListIter *>(self); }

void detachIter(ObjListIter *it)
{
    if (!it->list) return;
    // Out of the chain first: dropping the reference may free the list, and the chain starts in
    // it.
    removeCursor(asList(it->list), it->cursor);
    it->cursor.node = nullptr;
    Py_CLEAR(it->list);
}

PyObject *List_iter(PyObject *self)
{
    PyTypeObject *type = gameBaseState(Py_TYPE(self)).objListIterType;
    PyRef it(PyObject_CallNoArgs(reinterpret_cast<PyObject *>(type)));
    if (!it) return nullptr;
    ObjListIter *i = asIter(it.get());
    detachIter(i); // a subclass's __init__ may have done anything
    i->list = Py_NewRef(self);
    i->cursor.node = asList(self)->head;
    addCursor(asList(self), i->cursor);
    return it.release();
}

PyObject *Iter_next(PyObject *self)
{
    ObjBase *o = asIter(self)->cursor.node;
    if (!o) return nullptr;
    // Moved on before the object is given out, so a loop body may delete the object it has just
    // received.
    asIter(self)->cursor.node = o->next;
    return Py_NewRef(asPy(o));
}

int Iter_traverse(PyObject *self, visitproc visit, void *arg)
{
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(asIter(self)->list);
    return 0;
}

int Iter_clear(PyObject *self)
{
    detachIter(asIter(self));
    return 0;
}

void Iter_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    // Needed before the memory goes, or a later unlink would read and write a freed cursor.
    detachIter(asIter(self));
    type->tp_free(self);
    Py_DECREF(type);
}

// An iterator made by calling the type from a script has zeroed memory, thus no list and a null
// cursor, and ends at once.
PyType_Slot iterSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(Iter_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(Iter_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(Iter_clear)},
    {Py_tp_iter, reinterpret_cast<void *>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void *>(Iter_next)},
    {Py_tp_doc, const_cast<char *>(ListIter__doc__)},
    {0, nullptr},
};

// ---- the list type ----

int List_init(PyObject *, PyObject *, PyObject *) { return 0; }

int List_traverse(PyObject *self, visitproc visit, void *arg)
{
    Py_VISIT(Py_TYPE(self));
    // One visit for each member matches the one reference ObjAdd took. The collector needs this to
    // find cycles such as a member whose handler refers to the list.
    for (ObjBase *o = asList(self)->head; o; o = o->next) Py_VISIT(asPy(o));
    return 0;
}

// The members' EvOnKill handlers run when the list goes, from its finalizer:
// the collector runs finalizers before it clears anything, while a cleared
// handler (a function whose globals the collector has dropped) would crash
// if called from the clearing or the deallocation of a cycle.
void List_finalize(PyObject *self)
{
    PyObject *type, *value, *traceback;
    // A list can go while an exception is on its way up. It is put aside so that the handlers run
    // without it, and is put back afterwards.
    PyErr_Fetch(&type, &value, &traceback);
    listFlushAll(asList(self));
    PyErr_Restore(type, value, traceback);
}

// Drops the members without their handlers: the finalizer has fired them.
int List_clear(PyObject *self)
{
    ObjList *list = asList(self);
    while (ObjBase *o = list->head) {
        // Unlinking comes first, since the releases may run script code that looks at the list.
        unlink(list, o);
        releaseForFlush(o);
        Py_DECREF(asPy(o));
    }
    return 0;
}

void List_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    if (PyObject_CallFinalizerFromDealloc(self) < 0) return; // a handler kept the list
    // Only after the finalizer, because a list that a handler has kept must stay tracked by the
    // collector.
    PyObject_GC_UnTrack(self);
    // Members left here were added by a handler, or a subclass's own
    // finalizer replaced ours: they still get their EvOnKill.
    listFlushAll(asList(self));
    type->tp_free(self);
    Py_DECREF(type);
}

// List_init does nothing, so a second __init__ keeps the members. The empty start comes from the
// zeroed memory of PyType_GenericNew.
PyType_Slot listSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void *>(List_init)},
    {Py_tp_dealloc, reinterpret_cast<void *>(List_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(List_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(List_clear)},
    {Py_tp_finalize, reinterpret_cast<void *>(List_finalize)},
    {Py_tp_iter, reinterpret_cast<void *>(List_iter)},
    {Py_tp_methods, listMethods},
    {Py_tp_doc, const_cast<char *>(List__doc__)},
    {0, nullptr},
};

constexpr unsigned kGcFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;

} // namespace

PyType_Spec objListSpec = {"GameBase.ObjListType", sizeof(ObjList), 0, kGcFlags, listSlots};
PyType_Spec objListIterSpec = {"GameBase.ObjListIterType", sizeof(ObjListIter), 0, kGcFlags, iterSlots};

} // namespace vantrel
