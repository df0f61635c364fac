// The StrHost module: the game's localized texts by key.
#include "strhost_module.h"

#include "args.h"
#include "string_table.h"

namespace vantrel {

namespace {

const StringTable &tableOf(PyObject *module)
{
    // The module state holds one pointer to the table, and PyModule_GetState returns the address
    // of that pointer, hence the double indirection.
    return **static_cast<const StringTable **>(PyModule_GetState(module));
}

PyObject *LangNumb(PyObject *self, PyObject *) { return PyLong_FromUnsignedLong(tableOf(self).languageCount()); }

PyObject *LangNameGet(PyObject *self, PyObject *args)
{
    int id;
    if (!parseArgs(args, "i:lang name", &id)) return nullptr;
    // A negative id wraps in the cast, -1 becoming 4294967295, while the error message shows the
    // id as it was given.
    auto name = tableOf(self).languageName(uint32_t(id));
    if (!name) return PyErr_Format(PyExc_ValueError, "lang id %d not valid", id);
    return latin1String(name->data(), name->size());
}

PyObject *StrGet(PyObject *self, PyObject *args)
{
    const char *key;
    Py_ssize_t length;
    // No strlen for a zero length: the key may be a buffer with no zero byte
    // after it, and what lies up to the first zero of an empty key is empty.
    if (!parseArgs(args, "s#:str get", &key, &length)) return nullptr;
    const StringTable &table = tableOf(self);
    auto index = table.find(reinterpret_cast<const uint8_t *>(key), size_t(length));
    if (!index) {
        // The key is counted and may lack a terminator, so it is made into a string object for %U.
        // If that fails, its own exception stands and null is returned.
        PyRef shown(latin1String(key, size_t(length)));
        return shown ? PyErr_Format(PyExc_ValueError, "str \"%U\" not found", shown.get()) : nullptr;
    }
    std::string_view text = table.text(*index);
    return latin1String(text.data(), text.size());
}

PyDoc_STRVAR(LangNumb__doc__, "LangNumb()\n\n"
                             "Returns the number of languages in the string table.");
PyDoc_STRVAR(LangNameGet__doc__, "LangNameGet(lang_id)\n\n"
                                "Returns the name of language lang_id, 0 ... LangNumb() - 1.");
PyDoc_STRVAR(StrGet__doc__, "StrGet(key)\n\n"
                           "Returns the text of key in the string table's language.");

// The method table is ended by the null record, which has to stay last.
PyMethodDef strHostMethods[] = {
    {"LangNumb", LangNumb, METH_NOARGS, LangNumb__doc__},
    {"LangNameGet", LangNameGet, METH_VARARGS, LangNameGet__doc__},
    {"StrGet", StrGet, METH_VARARGS, StrGet__doc__},
    {nullptr, nullptr, 0, nullptr},
};

PyDoc_STRVAR(StrHost__doc__, "The localized texts of the archives' string table.");

// The state size reserves room for the one pointer that tableOf reads. The state holds no Python
// references, so the module needs no traverse, clear or free function.
PyModuleDef strHostModule = {
    PyModuleDef_HEAD_INIT, "StrHost", StrHost__doc__, sizeof(const StringTable *), strHostMethods,
    nullptr, nullptr, nullptr, nullptr,
};

} // namespace

// The module keeps the table's address and not a copy, so the table must outlive the module and
// stay in place.
PyObject *registerStrHostModule(const StringTable &table)
{
    PyRef module(PyModule_Create(&strHostModule));
    if (!module) {
        PyErr_Print();
        return nullptr;
    }
    *static_cast<const StringTable **>(PyModule_GetState(module.get())) = &table;
    // The entry in sys.modules lets scripts import the module by name. It is made after the table
    // pointer is stored, so no script can reach the module without a table. A failure here is
    // printed and the module is still returned.
    if (PyDict_SetItemString(PyImport_GetModuleDict(), "StrHost", module.get()) != 0) PyErr_Print();
    // The caller receives this function's own reference, apart from the one sys.modules holds.
    return module.release();
}

} // namespace vantrel
