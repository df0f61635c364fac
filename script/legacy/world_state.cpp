#include "world.h"

namespace vantrel::legacy {

namespace {
// The one world of the running pass; the loader and the loop reach their
// per-pass types through it.
World *current = nullptr;
} // namespace

World *world() { return current; }
void setWorld(World *w) { current = w; }

} // namespace vantrel::legacy
