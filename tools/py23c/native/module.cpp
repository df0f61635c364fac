/*
 * Registers the native compiler functions of namespace py23c with Python as the extension _py23c,
 * through one method table that the import entry point hands over inside a static module
 * definition.
 */
#include "native.h"

namespace {

// The casts pass through void (*)(void) because METH_FASTCALL functions take an argument array and
// a count, not the PyCFunction signature; the null row ends the table.
PyMethodDef methods[] = {
    {"parse", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py23c::parse)), METH_FASTCALL,
     "parse(source, filename, mode) -> (tree, encoding, lines), or None to use the Python parser"},
    {"scan", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py23c::scan)), METH_FASTCALL,
     "scan(symtable, tree, mode) -> the root scope before resolution, or None to use SymbolTable.build"},
    {"generate", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py23c::generate)), METH_FASTCALL,
     "generate(ctx, root, tree, mode) -> Code, or None to use the Python code generator"},
    {"dumps", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py23c::dumps)), METH_FASTCALL,
     "dumps(value) -> the value in 2.3's marshal format, or None to use the Python writer"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT, "_py23c", "py23c's tokenizer, parser, symbol table walk and code generator in C++.", -1, methods,
    nullptr, nullptr, nullptr, nullptr,
};

} // namespace

extern "C" PyObject *PyInit__py23c(void)
{
    return PyModule_Create(&moduleDef);
}
