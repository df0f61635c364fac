// The replaceable global allocation functions, in a file of their own so that
// no inlined new-expression meets the free below.
#include "allocation_count.h"

#include <cstdlib>
#include <new>

thread_local bool countingAllocations = false;
thread_local std::size_t allocationsCounted = 0;

// The linker's bounds of this program's code. Libraries keep their own
// habits (OpenAL Soft 1.24 grows its buffer queues as it goes), so only
// allocations asked for from the program's own code are counted.
extern "C" const char __executable_start, etext;

void *operator new(std::size_t size)
{
    const auto *caller = static_cast<const char *>(__builtin_return_address(0));
    if (countingAllocations && caller >= &__executable_start && caller < &etext) ++allocationsCounted;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
