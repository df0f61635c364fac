// The 2.3 marshal reader and the code verifier behind it, on the body of a
// compiled file (the 8-byte header already removed). Nothing is executed.
#include "legacy/code.h"
#include "legacy/marshal.h"
#include "legacy/world.h"

#include <cstdlib>

using namespace vantrel;
using namespace vantrel::legacy;

namespace {

void startOnce()
{
    static bool started = false;
    if (started) return;
    started = true;
    // Host objects from malloc, not from pymalloc's arenas, so that the
    // leak checker sees the references between them.
    PyPreConfig preconfig;
    PyPreConfig_InitIsolatedConfig(&preconfig);
    preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
    if (PyStatus_Exception(Py_PreInitialize(&preconfig))) abort();
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.site_import = 0;
    PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) abort();
    static World w;
    w.codeType = makeCodeType();
    w.longType = makeLongType();
    w.unicodeType = makeUnicodeType();
    if (!w.codeType || !w.longType || !w.unicodeType) abort();
    setWorld(&w);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startOnce();
    std::string why;
    size_t used = 0;
    PyRef result = unmarshal(data, size, why, &used);
    // Refusals must explain themselves and leave no exception behind.
    if (PyErr_Occurred() || (!result && why.empty()) || (result && used > size)) abort();
    if (result && isCode(result.get()) && !reinterpret_cast<Code *>(result.get())->depthAt) abort();
    return 0;
}
