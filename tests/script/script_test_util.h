// Helpers for tests that run code inside the started interpreter.
#pragma once

#include "py_ref.h"
#include "stg_writer.h"
#include "storage_set.h"
#include "test_util.h"

#include <marshal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::test {

// Returns str(o) as UTF-8. An error raised by the conversion is cleared, so it can't show up in a
// later PyErr_Occurred check. The pointer from PyUnicode_AsUTF8 belongs to s, and the returned
// string copies the characters before s is released.
inline std::string text(PyObject *o)
{
    PyRef s(PyObject_Str(o));
    const char *utf8 = s ? PyUnicode_AsUTF8(s.get()) : nullptr;
    if (!utf8) {
        PyErr_Clear();
        return "<unprintable>";
    }
    return utf8;
}

// The pending exception as "TypeName: message", cleared.
inline std::string takeError()
{
    PyObject *type, *value, *traceback;
    // The fetch clears the error indicator and hands over the references, which the PyRefs below
    // then own. Normalizing makes value a real exception instance, so that str() of it gives the
    // message.
    PyErr_Fetch(&type, &value, &traceback);
    if (!type) return "<no exception>";
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef t(type), v(value), tb(traceback);
    std::string message = text(v.get());
    std::string name = reinterpret_cast<PyTypeObject *>(t.get())->tp_name;
    return message.empty() ? name : name + ": " + message;
}

// A private global namespace for script code.
class Namespace {
public:
    Namespace() : globals_(PyDict_New())
    {
        // The interpreter's own builtins dict is shared, not copied: what a script sets on
        // builtins can be read by name through eval.
        PyDict_SetItemString(globals_.get(), "__builtins__", PyEval_GetBuiltins());
        // The temporary PyRef keeps the new string alive until the dict has taken its own
        // reference.
        PyDict_SetItemString(globals_.get(), "__name__", PyRef(PyUnicode_FromString("testcode")).get());
    }
    // "" when the code ran, else what it raised.
    std::string run(const std::string &code)
    {
        // The same dict serves as globals and locals, so functions defined by one run find their
        // top-level names, and later run and eval calls see them too.
        PyRef result(PyRun_String(code.c_str(), Py_file_input, globals_.get(), globals_.get()));
        return result ? "" : takeError();
    }
    // str() of the expression's value, else what it raised.
    std::string eval(const std::string &expression)
    {
        PyRef result(PyRun_String(expression.c_str(), Py_eval_input, globals_.get(), globals_.get()));
        return result ? text(result.get()) : takeError();
    }
    // Returns a borrowed reference, or null when the name is not defined.
    PyObject *get(const char *name) const { return PyDict_GetItemString(globals_.get(), name); }
    void set(const char *name, PyObject *value) { PyDict_SetItemString(globals_.get(), name, value); }

private:
    PyRef globals_;
};

// Source compiled by the running interpreter into a host compiled file.
inline std::vector<uint8_t> hostCompiled(const std::string &source, const char *filename = "<archive>")
{
    // The source is compiled but not executed. A syntax error is reported as a test failure and
    // gives an empty vector.
    PyRef code(Py_CompileString(source.c_str(), filename, Py_file_input));
    if (!code) {
        ADD_FAILURE() << takeError();
        return {};
    }
    PyRef body(PyMarshal_WriteObjectToString(code.get(), Py_MARSHAL_VERSION));
    long magic = PyImport_GetMagicNumber();
    // The magic number goes first, low byte first; the resize fills the rest of the 16-byte header
    // with zeros, and the marshalled code follows.
    std::vector<uint8_t> out = {uint8_t(magic), uint8_t(magic >> 8), uint8_t(magic >> 16), uint8_t(magic >> 24)};
    out.resize(16, 0);
    const char *data = PyBytes_AS_STRING(body.get());
    // Marshalled data can contain zero bytes, so the length comes from the bytes object.
    out.insert(out.end(), data, data + PyBytes_GET_SIZE(body.get()));
    return out;
}

// One file of a test archive: slot 0 is Distr.stg, slot 1 Vantrel.stg; a
// path "Lib/x" lands in the folder Lib.
struct ArchiveFile {
    int slot;
    std::string path;
    std::vector<uint8_t> data;
};

// Writes the archives into a new folder under root and mounts them.
inline void mountArchives(StorageSet &storage, const std::string &root, const std::vector<ArchiveFile> &files)
{
    // Counts across all tests in the process, so repeated calls with the same root write to set1,
    // set2 and so on.
    static int serial = 0;
    std::string folder = root + "/set" + std::to_string(++serial);
    std::filesystem::create_directories(folder);
    StgNode roots[StorageSet::kSlotCount];
    for (StgNode &r : roots) r.isDirectory = true;
    StringSource strings;
    strings.languages = {"English"};
    strings.keys = {"k"};
    strings.texts = {{"v"}};
    roots[1].children.push_back(StgNode{"strings.bin", false, buildStringTable(strings), {}});
    // Slot 1 is written even when no file names it, since it carries the string table; the other
    // slots are written only if a file uses them.
    bool used[StorageSet::kSlotCount] = {false, true};
    for (const ArchiveFile &f : files) {
        StgNode *parent = &roots[f.slot];
        used[f.slot] = true;
        std::string name = f.path;
        // Only the first slash splits the path: "a/b/c" would become a file named "b/c" in folder
        // a.
        if (size_t slash = name.find('/'); slash != std::string::npos) {
            std::string folderName = name.substr(0, slash);
            name = name.substr(slash + 1);
            StgNode *found = nullptr;
            for (StgNode &child : parent->children) {
                if (child.isDirectory && child.name == folderName) found = &child;
            }
            if (!found) {
                parent->children.push_back(StgNode{folderName, true, {}, {}});
                // The pointer is taken after push_back, which may move the children to new memory.
                found = &parent->children.back();
            }
            parent = found;
        }
        parent->children.push_back(StgNode{name, false, f.data, {}});
    }
    for (int i = 0; i < StorageSet::kSlotCount; ++i) {
        if (!used[i]) continue;
        std::vector<uint8_t> bytes;
        std::string error;
        // A fatal assertion returns from this helper only; the calling test continues.
        ASSERT_TRUE(buildStg(roots[i], bytes, error)) << error;
        writeBytes(folder + "/" + StorageSet::kSlotNames[i], bytes);
    }
    storage.unmount();
    ASSERT_TRUE(storage.mountFrom(folder));
}

} // namespace vantrel::test
