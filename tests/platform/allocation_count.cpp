// The replaceable global allocation functions, in a file of their own so that
// no inlined new-expression meets the free below.
#include "allocation_count.h"

#include <cstdlib>
#include <new>

thread_local bool countingAllocations = false;
thread_local std::size_t allocationsCounted = 0;

void *operator new(std::size_t size)
{
    if (countingAllocations) ++allocationsCounted;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
