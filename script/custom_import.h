// The import hook of the host world, installed as builtins.__import__.
#pragma once

#include "py_ref.h"

namespace vantrel {

class StorageSet;

// Replaces builtins.__import__ with CustomImport over storage (which must
// outlive the interpreter); the replaced function stays reachable for the
// host standard library fallback. Installing twice keeps the first original.
// False with the script exception set.
bool installCustomImport(const StorageSet &storage);

// True when some mounted archive holds a compiled-module candidate for name.
bool archiveHoldsModule(const StorageSet &storage, const char *name);

} // namespace vantrel
