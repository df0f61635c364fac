// Python packages compiled into the binary (py23c, the legacy runtime's
// support package), served to the host interpreter without touching disk.
#pragma once

#include <cstddef>

namespace vantrel::legacy {

struct EmbeddedModule {
    const char *name; // dotted module name
    bool isPackage;   // the module is the package's __init__.py
    const char *source;
    size_t size;
    const char *code; // the source compiled by the build's interpreter (marshal)
    size_t codeSize;
};

// The table written by tools/embed_python.py at build time.
extern const EmbeddedModule kEmbeddedModules[];
extern const size_t kEmbeddedModuleCount;
// The code run to install the finder, with its source (name unused).
extern const EmbeddedModule kEmbeddedFinder;
// The compiled files' magic: the code is used only by an interpreter with the
// same one, and the source compiled otherwise.
extern const char kEmbeddedMagic[];

// Puts a finder for the embedded modules at the front of the host's
// sys.meta_path, so they win over any copy on the search path. Call once per
// pass after the interpreter starts (a second call replaces the finder).
// False when the interpreter is not running, or with a host exception set
// when the finder cannot be installed.
bool installEmbeddedPackages();

} // namespace vantrel::legacy
