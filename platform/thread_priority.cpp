#include "thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace vantrel {

void raiseThreadPriority()
{
    // Linux applies a nice value to the one thread whose id is given.
    // -10 and -5 stand for the highest and the above-normal thread levels.
    pid_t self = gettid();
    if (setpriority(PRIO_PROCESS, id_t(self), -10) == 0) return;
    setpriority(PRIO_PROCESS, id_t(self), -5);
}

} // namespace vantrel
