// Counts the global operator new calls that the program's own code makes on
// this thread while counting is on: the feeding thread's refill work must not
// allocate.
#pragma once

#include <cstddef>

extern thread_local bool countingAllocations;
extern thread_local std::size_t allocationsCounted;
