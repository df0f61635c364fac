// QueueType: a double-ended queue of script values whose iterators can insert
// and remove where they stand.
#pragma once

#include "node_pool.h"
#include "py_ref.h"

namespace vantrel {

struct QueueNode {
    QueueNode *next, *prev;
    PyObject *value; // owned, or null
};

// The one pool behind every queue of the program (script thread only).
NodePool<QueueNode> &queueNodePool();

} // namespace vantrel
