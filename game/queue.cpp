// QueueType and QueueTypeIterType.
#include "queue.h"

#include "args.h"
#include "gamebase_module.h"

namespace vantrel {

// Provides a double-ended queue of Python values as a doubly linked list, together with its
// iterator. Nodes come from one pool shared by all queues and created on first use. Links change
// only in linkAfter and removeNode; pushing, popping, copying and inserting at an iterator all
// lead there. An attached iterator owns a reference to its queue and is chained in the queue's
// iters, which lets removeNode move cursors off a node before recycling it. The cursor names the
// next value to return, so the value returned last lies just before it.
NodePool<QueueNode> &queueNodePool()
{
    static NodePool<QueueNode> pool;
    return pool;
}

namespace {

struct QueueIter;

// Head and tail are both null or both set. The iters chain holds no references: the iterators own
// the queue, not the reverse, so a queue cannot die while one is still chained to it.
struct Queue {
    PyObject_HEAD
    QueueNode *head, *tail;
    // The iterators standing in this queue: removing a node moves those whose
    // cursor is on it to its successor, so no iterator holds a recycled node.
    QueueIter *iters;
};

struct QueueIter {
    PyObject_HEAD
    PyObject *list; // owned Queue, or null
    // Null at the end of the queue and in an unattached iterator. Once null it stays so, even if
    // values are pushed at the back later.
    QueueNode *cursor;
    QueueIter *nextIter;
};

Queue *asQueue(PyObject *self) { return reinterpret_cast<Queue *>(self); }
QueueIter *asIter(PyObject *self) { return reinterpret_cast<QueueIter *>(self); }

// ---- nodes ----

// A node holding a new reference to value, or null with MemoryError.
QueueNode *newNode(PyObject *value)
{
    // The node comes back unlinked, with its neighbours still to be set, so the caller has to pass
    // it to linkAfter or linkBefore.
    QueueNode *n = queueNodePool().take();
    if (!n) {
        PyErr_NoMemory();
        return nullptr;
    }
    n->value = Py_NewRef(value);
    return n;
}

// Puts n behind the given node, or at the front when that is null. In A B, inserting X after A
// sets X's neighbours to A and B, then points B back and A forward to X. In an empty queue both
// neighbours are null, so n becomes head and tail. Cursors stay put: an iterator about to return B
// does not visit X.
void linkAfter(Queue *q, QueueNode *after, QueueNode *n)
{
    n->prev = after;
    n->next = after ? after->next : q->head;
    if (n->next)
        n->next->prev = n;
    else
        q->tail = n;
    if (after)
        after->next = n;
    else
        q->head = n;
}

// Null means append. Before the head, the previous node is null, which linkAfter takes as the
// front.
void linkBefore(Queue *q, QueueNode *before, QueueNode *n) { linkAfter(q, before ? before->prev : q->tail, n); }

// Unlinks n and gives it back to the pool; returns its value's reference.
PyObject *removeNode(Queue *q, QueueNode *n)
{
    if (n->prev)
        n->prev->next = n->next;
    else
        q->head = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        q->tail = n->prev;
    // Has to run while n->next is still valid, that is, before the node returns to the pool. A
    // cursor on the last node becomes null, which ends its walk.
    for (QueueIter *it = q->iters; it; it = it->nextIter) {
        if (it->cursor == n) it->cursor = n->next;
    }
    // The node's reference passes to the caller, who must return it or release it.
    PyObject *value = n->value;
    queueNodePool().give(n);
    return value;
}

void flushAll(Queue *q)
{
    // Releasing a value may run script code that changes the queue: the head
    // is read afresh each time.
    while (q->head) Py_XDECREF(removeNode(q, q->head));
}

// Returns null so that callers can set the error and return in one expression.
PyObject *emptyQueue()
{
    PyErr_SetString(PyExc_IndexError, "list are empty");
    return nullptr;
}

// ---- queue methods ----

PyObject *Queue_FrontPush(PyObject *self, PyObject *args)
{
    PyObject *value;
    if (!parseArgs(args, "O:FrontPush", &value)) return nullptr;
    QueueNode *n = newNode(value);
    if (!n) return nullptr;
    linkAfter(asQueue(self), nullptr, n);
    Py_RETURN_NONE;
}

PyObject *Queue_BackPush(PyObject *self, PyObject *args)
{
    PyObject *value;
    if (!parseArgs(args, "O:FrontPush", &value)) return nullptr;
    QueueNode *n = newNode(value);
    if (!n) return nullptr;
    // With an empty queue the tail is null and linkAfter inserts at the front, which is the same
    // place.
    linkAfter(asQueue(self), asQueue(self)->tail, n);
    Py_RETURN_NONE;
}

// The value stays in the queue, so the caller receives an additional reference.
PyObject *valueOf(QueueNode *n) { return n ? Py_NewRef(n->value) : emptyQueue(); }
PyObject *Queue_FrontGet(PyObject *self, PyObject *) { return valueOf(asQueue(self)->head); }
PyObject *Queue_BackGet(PyObject *self, PyObject *) { return valueOf(asQueue(self)->tail); }

// No extra reference is made here: the one the node held goes straight to the caller.
PyObject *popNode(Queue *q, QueueNode *n) { return n ? removeNode(q, n) : emptyQueue(); }
PyObject *Queue_FrontPop(PyObject *self, PyObject *) { return popNode(asQueue(self), asQueue(self)->head); }
PyObject *Queue_BackPop(PyObject *self, PyObject *) { return popNode(asQueue(self), asQueue(self)->tail); }

PyObject *Queue_FlushAll(PyObject *self, PyObject *)
{
    flushAll(asQueue(self));
    Py_RETURN_NONE;
}

PyObject *Queue_IsEmptyCheck(PyObject *self, PyObject *) { return PyBool_FromLong(asQueue(self)->head == nullptr); }

PyObject *Queue_CountCalc(PyObject *self, PyObject *)
{
    long count = 0;
    // The queue stores no count, so this walks the whole list; IsEmptyCheck only looks at the
    // head.
    for (QueueNode *n = asQueue(self)->head; n; n = n->next) ++count;
    return PyLong_FromLong(count);
}

PyObject *Queue_Copy(PyObject *self, PyObject *args)
{
    PyObject *source;
    if (!parseArgs(args, "O!:Copy", gameBaseState(Py_TYPE(self)).queueType, &source)) return nullptr;
    // Counted first, so that a queue copied onto itself doubles once.
    long count = 0;
    for (QueueNode *n = asQueue(source)->head; n; n = n->next) ++count;
    QueueNode *from = asQueue(source)->head;
    // The count ends the loop, not a null link: copying [1, 2] onto itself gives [1, 2, 1, 2], and
    // without the count the walk would run on into the nodes it appends. If a node cannot be
    // allocated, the values copied so far remain.
    for (long i = 0; i < count; ++i, from = from->next) {
        QueueNode *n = newNode(from->value);
        if (!n) return nullptr;
        linkAfter(asQueue(self), asQueue(self)->tail, n);
    }
    Py_RETURN_NONE;
}

// The iterator argument, checked to stand in this queue.
bool iterOf(PyObject *self, PyObject *args, const char *format, QueueIter *&it, PyObject **value)
{
    PyObject *obj;
    // The type object comes from the module state, for the parser's "O!" check. Passing a null
    // value pointer selects the form that takes the iterator alone.
    PyTypeObject *iterType = gameBaseState(Py_TYPE(self)).queueIterType;
    if (!(value ? parseArgs(args, format, iterType, &obj, value) : parseArgs(args, format, iterType, &obj)))
        return false;
    it = asIter(obj);
    // Also refuses an iterator attached to no queue, whose list is null. Without this check a node
    // of one queue could be linked into another.
    if (it->list != self) {
        PyErr_SetString(PyExc_ValueError, "iter not from this collection");
        return false;
    }
    return true;
}

// The node before the iterator's gap.
QueueNode *gapLeft(Queue *q, QueueIter *it) { return it->cursor ? it->cursor->prev : q->tail; }

PyObject *Queue_IterInsAfter(PyObject *self, PyObject *args)
{
    QueueIter *it;
    PyObject *value;
    if (!iterOf(self, args, "O!O:IterInsAfter", it, &value)) return nullptr;
    QueueNode *n = newNode(value);
    if (!n) return nullptr;
    Queue *q = asQueue(self);
    // In A B C after B was returned, the cursor is on C and left is B, so X gives A B X C and the
    // iterator goes on with C. At the end of the walk left is the tail, so X is appended.
    QueueNode *left = gapLeft(q, it);
    // Before the iterator returned anything, L is missing and v goes to the tail.
    linkAfter(q, left ? left : q->tail, n);
    Py_RETURN_NONE;
}

PyObject *Queue_IterInsBefore(PyObject *self, PyObject *args)
{
    QueueIter *it;
    PyObject *value;
    if (!iterOf(self, args, "O!O:IterInsBefore", it, &value)) return nullptr;
    QueueNode *n = newNode(value);
    if (!n) return nullptr;
    Queue *q = asQueue(self);
    QueueNode *left = gapLeft(q, it);
    // In A B C after B was returned, this gives A X B C. If nothing lies left of the cursor, the
    // value goes to the tail, as in IterInsAfter.
    if (left)
        linkBefore(q, left, n);
    else
        linkAfter(q, q->tail, n);
    Py_RETURN_NONE;
}

PyObject *Queue_IterDelAndNext(PyObject *self, PyObject *args)
{
    QueueIter *it;
    if (!iterOf(self, args, "O!:IterDelAndNext", it, nullptr)) return nullptr;
    if (!it->cursor) {
        PyErr_SetString(PyExc_IndexError, "iter at the end");
        return nullptr;
    }
    // Removes the node the cursor stands on, that is, the one the iterator would return next. In A
    // B C after A was returned, this returns B, and removeNode moves the cursor to C.
    return removeNode(asQueue(self), it->cursor);
}

PyDoc_STRVAR(Queue_FrontPush__doc__, "FrontPush(value)\n\n"
                                    "Inserts value at the front.");
PyDoc_STRVAR(Queue_BackPush__doc__, "BackPush(value)\n\n"
                                   "Appends value at the back.");
PyDoc_STRVAR(Queue_FrontGet__doc__, "FrontGet()\n\n"
                                   "Returns the front value.");
PyDoc_STRVAR(Queue_BackGet__doc__, "BackGet()\n\n"
                                  "Returns the back value.");
PyDoc_STRVAR(Queue_FrontPop__doc__, "FrontPop()\n\n"
                                   "Removes the front value and returns it.");
PyDoc_STRVAR(Queue_BackPop__doc__, "BackPop()\n\n"
                                  "Removes the back value and returns it.");
PyDoc_STRVAR(Queue_FlushAll__doc__, "FlushAll()\n\n"
                                   "Removes every value.");
PyDoc_STRVAR(Queue_IsEmptyCheck__doc__, "IsEmptyCheck()\n\n"
                                       "Returns True when the queue is empty.");
PyDoc_STRVAR(Queue_CountCalc__doc__, "CountCalc()\n\n"
                                    "Returns the number of values.");
PyDoc_STRVAR(Queue_Copy__doc__, "Copy(queue)\n\n"
                               "Appends the values of another QueueType, front to back.");
PyDoc_STRVAR(Queue_IterInsAfter__doc__, "IterInsAfter(iterator, value)\n\n"
                                       "Inserts value after the iterator's current value.");
PyDoc_STRVAR(Queue_IterInsBefore__doc__, "IterInsBefore(iterator, value)\n\n"
                                        "Inserts value before the iterator's current value.");
PyDoc_STRVAR(Queue_IterDelAndNext__doc__, "__IterDelAndNext(iterator)\n\n"
                                         "Removes the iterator's current value, moves the iterator on and returns "
                                         "the value.");
PyDoc_STRVAR(Queue__doc__, "QueueType(...)\n\nA double-ended queue of values; iter() walks it front to back. Any "
                           "arguments are ignored.");
PyDoc_STRVAR(QueueIter__doc__, "The iterator of a QueueType, as iter(queue) gives it.");

PyMethodDef queueMethods[] = {
    {"FrontPush", Queue_FrontPush, METH_VARARGS, Queue_FrontPush__doc__},
    {"BackPush", Queue_BackPush, METH_VARARGS, Queue_BackPush__doc__},
    {"FrontGet", Queue_FrontGet, METH_NOARGS, Queue_FrontGet__doc__},
    {"BackGet", Queue_BackGet, METH_NOARGS, Queue_BackGet__doc__},
    {"FrontPop", Queue_FrontPop, METH_NOARGS, Queue_FrontPop__doc__},
    {"BackPop", Queue_BackPop, METH_NOARGS, Queue_BackPop__doc__},
    {"FlushAll", Queue_FlushAll, METH_NOARGS, Queue_FlushAll__doc__},
    {"IsEmptyCheck", Queue_IsEmptyCheck, METH_NOARGS, Queue_IsEmptyCheck__doc__},
    {"CountCalc", Queue_CountCalc, METH_NOARGS, Queue_CountCalc__doc__},
    {"Copy", Queue_Copy, METH_VARARGS, Queue_Copy__doc__},
    {"IterInsAfter", Queue_IterInsAfter, METH_VARARGS, Queue_IterInsAfter__doc__},
    {"IterInsBefore", Queue_IterInsBefore, METH_VARARGS, Queue_IterInsBefore__doc__},
    {"__IterDelAndNext", Queue_IterDelAndNext, METH_VARARGS, Queue_IterDelAndNext__doc__},
    {nullptr, nullptr, 0, nullptr},
};

// ---- iterator ----

void detachIter(QueueIter *it)
{
    // Makes a second call harmless, so Iter_clear and Iter_dealloc may both run on the same
    // iterator.
    if (!it->list) return;
    // Walks the links themselves rather than the iterators, so the first one in the chain needs no
    // special case.
    for (QueueIter **p = &asQueue(it->list)->iters; *p; p = &(*p)->nextIter) {
        if (*p == it) {
            *p = it->nextIter;
            break;
        }
    }
    it->cursor = nullptr;
    // Comes last because it may release the final reference to the queue, whose iters chain the
    // loop above still reads.
    Py_CLEAR(it->list);
}

PyObject *Queue_iter(PyObject *self)
{
    PyTypeObject *type = gameBaseState(Py_TYPE(self)).queueIterType;
    PyRef obj(PyObject_CallNoArgs(reinterpret_cast<PyObject *>(type)));
    if (!obj) return nullptr;
    QueueIter *it = asIter(obj.get());
    // Nothing to do for a freshly made iterator; chaining one that is already in a list would
    // break that list.
    detachIter(it);
    it->list = Py_NewRef(self);
    // For an empty queue this is null, so the first step of the iterator already ends the walk.
    it->cursor = asQueue(self)->head;
    it->nextIter = asQueue(self)->iters;
    asQueue(self)->iters = it;
    return obj.release();
}

PyObject *Iter_next(PyObject *self)
{
    QueueNode *n = asIter(self)->cursor;
    // Null without an exception set is how an iterator reports its end to Python.
    if (!n) return nullptr;
    // Moved on before the value is handed out, so the script may remove that value without
    // disturbing the walk.
    asIter(self)->cursor = n->next;
    return Py_NewRef(n->value);
}

int Iter_traverse(PyObject *self, visitproc visit, void *arg)
{
    Py_VISIT(Py_TYPE(self));
    // Only the queue is reported: the cursor's node and its value belong to the queue, which
    // visits them itself.
    Py_VISIT(asIter(self)->list);
    return 0;
}

// Breaks the cycle of a queue that contains its own iterator. Afterwards the iterator has no
// queue: next() ends at once and the insert methods refuse it.
int Iter_clear(PyObject *self)
{
    detachIter(asIter(self));
    return 0;
}

void Iter_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    // Must come before the memory is freed, or the queue's chain would still point at this
    // iterator.
    detachIter(asIter(self));
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot iterSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(Iter_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(Iter_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(Iter_clear)},
    {Py_tp_iter, reinterpret_cast<void *>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void *>(Iter_next)},
    {Py_tp_doc, const_cast<char *>(QueueIter__doc__)},
    {0, nullptr},
};

// ---- queue type ----

int Queue_init(PyObject *, PyObject *, PyObject *) { return 0; }

int Queue_traverse(PyObject *self, visitproc visit, void *arg)
{
    Py_VISIT(Py_TYPE(self));
    // The chained iterators are not visited, because the queue holds no references to them.
    for (QueueNode *n = asQueue(self)->head; n; n = n->next) Py_VISIT(n->value);
    return 0;
}

int Queue_clear(PyObject *self)
{
    flushAll(asQueue(self));
    return 0;
}

void Queue_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    // Has to precede the trashcan macro, which may put off the rest: destroying deeply nested
    // queues one inside another could otherwise exhaust the C stack.
    PyObject_GC_UnTrack(self);
    // Queues holding queues: see Array_dealloc.
    Py_TRASHCAN_BEGIN(self, Queue_dealloc)
    flushAll(asQueue(self));
    type->tp_free(self);
    Py_DECREF(type);
    Py_TRASHCAN_END
}

// The init slot accepts any arguments and does nothing; the zeroed memory from PyType_GenericNew
// is already a valid empty queue.
PyType_Slot queueSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void *>(Queue_init)},
    {Py_tp_dealloc, reinterpret_cast<void *>(Queue_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(Queue_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(Queue_clear)},
    {Py_tp_iter, reinterpret_cast<void *>(Queue_iter)},
    {Py_tp_methods, queueMethods},
    {Py_tp_doc, const_cast<char *>(Queue__doc__)},
    {0, nullptr},
};

// Both types can be subclassed, and both take part in garbage collection, which requires the
// traverse slots above.
constexpr unsigned kGcFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;

} // namespace

PyType_Spec queueSpec = {"GameBase.QueueType", sizeof(Queue), 0, kGcFlags, queueSlots};
PyType_Spec queueIterSpec = {"GameBase.QueueTypeIterType", sizeof(QueueIter), 0, kGcFlags, iterSlots};

} // namespace vantrel
