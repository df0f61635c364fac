// ObjList: the intrusive list that cycles, draws and flushes game objects.
#pragma once

#include "obj_base.h"

namespace vantrel {

// A position in a list walk: the member the walk visits next. Every live
// cursor is registered with its list, and unlinking a member moves the
// cursors that stand on it to its successor, so no walk ever reaches a
// member that left the list (and may have been freed).
struct ListCursor {
    ObjBase *node = nullptr;
    ListCursor *nextCursor = nullptr;
};

constexpr uint32_t kListAnimWrapped = 1, kListMoved = 2;

struct ObjList {
    PyObject_HEAD
    uint32_t flags;
    ObjBase *head, *tail;
    ListCursor *cursors;
};

void listCycle(ObjList *list, uint32_t n);
bool listFlushKilled(ObjList *list);
void listFlushAll(ObjList *list);
void listRender(ObjList *list, int32_t dx, int32_t dy, const Rect &clip, int32_t limit);

} // namespace vantrel
