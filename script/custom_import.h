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

// What the first compiled-module candidate for name in the archives is: the
// host's own kind, a Python 2.3 module (for the legacy runtime), something
// neither can run, or nothing at all.
enum class ModuleKind { None, Host, Legacy, Unusable };
ModuleKind archiveModuleKind(const StorageSet &storage, const char *name);

} // namespace vantrel
