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
    // How many members are killed, and the one when there is exactly one
    // and it is known: a flush then starts there instead of at the head.
    uint32_t killed;
    ObjBase *killedOne;
};

// A member's killed mark was set or cleared: keeps its list's count.
void listMemberKilled(ObjBase *o);
void listMemberRevived(ObjBase *o);

void listCycle(ObjList *list, uint32_t n);
bool listFlushKilled(ObjList *list);
void listFlushAll(ObjList *list);
void listRender(ObjList *list, int32_t dx, int32_t dy, const Rect &clip, int32_t limit);

} // namespace vantrel
