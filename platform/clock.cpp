#include "clock.h"

#include <ctime>

namespace vantrel {

namespace {

uint64_t monotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

} // namespace

// Counted from system start, like the timer the game was written for, so
// that the random seed taken at start-up differs from run to run.
uint32_t timerMilliseconds() { return uint32_t(monotonicNanoseconds() / 1000000u); }
uint64_t performanceCounter() { return monotonicNanoseconds(); }
uint64_t performanceFrequency() { return 1000000000u; }

} // namespace vantrel
