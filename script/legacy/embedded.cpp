/*
 * Builds a dict from module name to a (package flag, source view, code view) tuple out of the
 * compiled-in tables, then runs the finder's code in a fresh globals dict that holds it as
 * `table`, with `magic` and the builtins. The registration itself is left to the Python code so
 * run. A failing step returns false at once, and the PyRef holders release what was made.
 */
#include "embedded.h"

#include "py_ref.h"

#include <marshal.h>

#include <cstdint>
#include <cstring>

namespace vantrel::legacy {

namespace {

// The finder as the build compiled it, when this interpreter can run that.
PyRef finderCode()
{
    const EmbeddedModule &f = kEmbeddedFinder;
    const long magic = PyImport_GetMagicNumber();
    // Split low byte first, the order a .pyc header uses, whatever the host's own byte order:
    // 0x0A0D0DA7 gives A7 0D 0D 0A.
    const unsigned char host[4] = {uint8_t(magic), uint8_t(magic >> 8), uint8_t(magic >> 16), uint8_t(magic >> 24)};
    if (f.codeSize && std::memcmp(kEmbeddedMagic, host, 4) == 0)
        return PyRef(PyMarshal_ReadObjectFromString(f.code, static_cast<Py_ssize_t>(f.codeSize)));
    return PyRef(Py_CompileString(f.source, "<embedded>/finder.py", Py_file_input));
}

PyRef makeTable()
{
    PyRef table(PyDict_New());
    if (!table) return {};
    // Views, not copies: the packages' sources and code are megabytes, of
    // which a pass reads only what it imports.
    auto view = [](const char *data, size_t size) {
        return PyMemoryView_FromMemory(const_cast<char *>(data), static_cast<Py_ssize_t>(size), PyBUF_READ);
    };
    for (size_t i = 0; i < kEmbeddedModuleCount; ++i) {
        const EmbeddedModule &m = kEmbeddedModules[i];
        // O adds a reference to the bool; N hands over the views' own references, and a null view
        // makes the build fail with its exception kept.
        PyRef entry(Py_BuildValue("(ONN)", m.isPackage ? Py_True : Py_False, view(m.source, m.size),
                                  view(m.code, m.codeSize)));
        if (!entry || PyDict_SetItemString(table.get(), m.name, entry.get()) < 0) return {};
    }
    return table;
}

} // namespace

bool installEmbeddedPackages()
{
    if (!Py_IsInitialized()) {
        return false;
    }
    PyRef table = makeTable();
    if (!table) return false;
    PyRef globals(PyDict_New());
    if (!globals) return false;
    if (PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) < 0 ||
        PyDict_SetItemString(globals.get(), "table", table.get()) < 0 ||
        PyDict_SetItemString(globals.get(), "magic", PyRef(PyBytes_FromStringAndSize(kEmbeddedMagic, 4)).get()) < 0) {
        return false;
    }
    PyRef code = finderCode();
    PyRef result(code ? PyEval_EvalCode(code.get(), globals.get(), globals.get()) : nullptr);
    return bool(result);
}

} // namespace vantrel::legacy
