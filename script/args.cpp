// Python 2.3's getargs rules on host objects. The game's scripts were written
// against 2.3 on a platform whose C long had 32 bits, so every integer format
// first converts the way 2.3's PyInt_AsLong did there, then checks its own
// range. The messages are 2.3's texts; scripts and tests match on them.
#include "args.h"

#include "legacy/world.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace vantrel {

namespace {

struct FormatInfo {
    int min = -1;
    int max = 0;
    const char *name = nullptr; // after ':'
};

bool scanFormat(const char *format, FormatInfo &info)
{
    for (const char *p = format; *p; ++p) {
        switch (*p) {
        case '|':
            if (info.min >= 0) goto bad;
            info.min = info.max;
            break;
        case ':':
            info.name = p + 1;
            goto done;
        case 's':
            if (p[1] == '#') ++p;
            ++info.max;
            break;
        case 'O':
            if (p[1] == '!') ++p;
            ++info.max;
            break;
        case 'b':
        case 'h':
        case 'i':
        case 'l':
        case 'f':
            ++info.max;
            break;
        case '(':
            // One argument, a sequence; numbers only inside, since its items
            // are converted from a temporary tuple.
            while (*++p != ')') {
                if (!std::strchr("bhilf", *p) || !*p) goto bad;
            }
            ++info.max;
            break;
        default:
            goto bad;
        }
    }
done:
    if (info.min < 0) info.min = info.max;
    return true;
bad:
    PyErr_Format(PyExc_SystemError, "bad format string: %.200s", format);
    return false;
}

// 2.3's PyInt_AsLong with a 32-bit long. False with the exception set.
bool asLong32(PyObject *arg, long long &out)
{
    static const char kTooLarge[] = "long int too large to convert to int";
    if (PyFloat_Check(arg)) {
        if (legacy::warn("DeprecationWarning", "integer argument expected, got float") < 0)
            return false;
        double d = PyFloat_AS_DOUBLE(arg);
        if (std::isinf(d)) {
            PyErr_SetString(PyExc_OverflowError, "cannot convert float infinity to long");
            return false;
        }
        if (std::isnan(d)) {
            PyErr_SetString(PyExc_ValueError, "cannot convert float NaN to integer");
            return false;
        }
        d = std::trunc(d);
        if (d < double(INT32_MIN) || d > double(INT32_MAX)) {
            PyErr_SetString(PyExc_OverflowError, kTooLarge);
            return false;
        }
        out = static_cast<long long>(d);
        return true;
    }
    PyRef converted;
    if (!PyLong_Check(arg)) {
        // 2.3 asked the type's int slot and nothing else (no __index__).
        PyNumberMethods *nb = Py_TYPE(arg)->tp_as_number;
        if (!nb || !nb->nb_int) {
            PyErr_SetString(PyExc_TypeError, "an integer is required");
            return false;
        }
        converted = PyRef(nb->nb_int(arg));
        if (!converted) return false;
        if (!PyLong_Check(converted.get())) {
            PyErr_SetString(PyExc_TypeError, "nb_int should return int object");
            return false;
        }
        arg = converted.get();
    }
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(arg, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    if (overflow || v < INT32_MIN || v > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, kTooLarge);
        return false;
    }
    out = v;
    return true;
}

bool inRange(long long v, long long lo, long long hi, const char *what)
{
    if (v < lo) {
        PyErr_Format(PyExc_OverflowError, "%s is less than minimum", what);
        return false;
    }
    if (v > hi) {
        PyErr_Format(PyExc_OverflowError, "%s is greater than maximum", what);
        return false;
    }
    return true;
}

// 2.3's PyFloat_AsDouble: floats, ints, and types with a float slot.
bool asDouble23(PyObject *arg, double &out)
{
    if (PyFloat_Check(arg)) {
        out = PyFloat_AS_DOUBLE(arg);
        return true;
    }
    if (PyLong_Check(arg)) {
        out = PyLong_AsDouble(arg);
        if (out == -1.0 && PyErr_Occurred()) {
            if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
                PyErr_SetString(PyExc_OverflowError, "long int too large to convert to float");
            }
            return false;
        }
        return true;
    }
    PyNumberMethods *nb = Py_TYPE(arg)->tp_as_number;
    if (!nb || !nb->nb_float) {
        PyErr_SetString(PyExc_TypeError, "a float is required");
        return false;
    }
    PyRef f(nb->nb_float(arg));
    if (!f) return false;
    if (!PyFloat_Check(f.get())) {
        PyErr_SetString(PyExc_TypeError, "nb_float should return float object");
        return false;
    }
    out = PyFloat_AS_DOUBLE(f.get());
    return true;
}

enum class Str { Ok, WrongKind, Error };

// The bytes of a 2.3 string: a host str of code points <= 255 (its one-byte
// storage is exactly the latin-1 bytes, zero-terminated) or bytes.
Str stringBytes(PyObject *arg, const char *&data, Py_ssize_t &size)
{
    if (PyBytes_Check(arg)) {
        data = PyBytes_AS_STRING(arg);
        size = PyBytes_GET_SIZE(arg);
        return Str::Ok;
    }
    if (!PyUnicode_Check(arg)) return Str::WrongKind;
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(arg) < 0) return Str::Error;
#endif
    if (PyUnicode_KIND(arg) != PyUnicode_1BYTE_KIND) return Str::WrongKind;
    data = static_cast<const char *>(PyUnicode_DATA(arg));
    size = PyUnicode_GET_LENGTH(arg);
    return Str::Ok;
}

// Bytes of buffer arguments, copied. A buffer's owner may resize or free it
// while the native function still runs (a later argument's __int__, a
// callback), so the function reads a private copy, which has to live as long
// as the argument tuple. Each copy is listed with its tuple and dropped once
// that list is the only holder left. The list sits in the interpreter's own
// dict so that it ends with the interpreter.
//
// A tuple may outlive many calls (f(*t) hands t itself to every call), so a
// copy is also dropped when the same argument of the same tuple is copied
// again no deeper in the same thread's C stack: the call that made it has
// returned, since everything a running call makes sits below it on the stack.
// (The stack address, unlike the interpreter's recursion count, also sees
// native calls, and no version of the host hides it.)
constexpr const char kCopiesKey[] = "vantrel.args.buffer_copies";
bool copiesListed = false; // spares the dict lookup while there are none

enum CopyField { kCopyArgs, kCopyBytes, kCopyIndex, kCopyThread, kCopyStack, kCopyFields };

PyObject *copiesList() // borrowed; null when there is none
{
    PyObject *dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
    return dict ? PyDict_GetItemString(dict, kCopiesKey) : nullptr;
}

// Deletes the entries `unused` picks, last first. Freeing a tuple may run
// script code that parses arguments again, so the list is re-measured at
// each step.
template <typename Pred>
bool dropCopies(PyObject *list, Pred unused)
{
    for (Py_ssize_t i = PyList_GET_SIZE(list) - 1; i >= 0; --i) {
        if (i >= PyList_GET_SIZE(list)) continue;
        if (unused(PyList_GET_ITEM(list, i)) && PyList_SetSlice(list, i, i + 1, nullptr) < 0) return false;
    }
    return true;
}

bool dropUnusedCopies()
{
    if (!copiesListed) return true;
    PyRef list = PyRef::borrow(copiesList());
    if (!list) {
        copiesListed = false;
        return true;
    }
    auto onlyListed = [](PyObject *entry) { return Py_REFCNT(PyTuple_GET_ITEM(entry, kCopyArgs)) == 1; };
    if (!dropCopies(list.get(), onlyListed)) return false;
    if (PyList_GET_SIZE(list.get()) == 0) copiesListed = false;
    return true;
}

// A copy of the buffer, listed with the tuple; null with the exception set.
const char *keepCopy(PyObject *args, Py_ssize_t index, const Py_buffer &view)
{
    PyObject *dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (!dict) {
        PyErr_SetString(PyExc_RuntimeError, "no interpreter dict for buffer arguments");
        return nullptr;
    }
    PyRef list = PyRef::borrow(PyDict_GetItemString(dict, kCopiesKey));
    if (!list) {
        list = PyRef(PyList_New(0));
        if (!list || PyDict_SetItemString(dict, kCopiesKey, list.get()) < 0) return nullptr;
    }
    const unsigned long long threadId = PyThreadState_GetID(PyThreadState_Get());
    const auto stackMark = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    auto returned = [&](PyObject *entry) {
        return PyTuple_GET_ITEM(entry, kCopyArgs) == args &&
               PyLong_AsSsize_t(PyTuple_GET_ITEM(entry, kCopyIndex)) == index &&
               PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(entry, kCopyThread)) == threadId &&
               reinterpret_cast<uintptr_t>(PyLong_AsVoidPtr(PyTuple_GET_ITEM(entry, kCopyStack))) <= stackMark;
    };
    if (!dropCopies(list.get(), returned)) return nullptr;

    PyRef copy(PyBytes_FromStringAndSize(static_cast<const char *>(view.buf), view.len));
    PyRef indexObject(PyLong_FromSsize_t(index));
    PyRef threadObject(PyLong_FromUnsignedLongLong(threadId));
    PyRef stackObject(PyLong_FromVoidPtr(reinterpret_cast<void *>(stackMark)));
    if (!copy || !indexObject || !threadObject || !stackObject) return nullptr;
    PyRef entry(PyTuple_Pack(kCopyFields, args, copy.get(), indexObject.get(), threadObject.get(), stackObject.get()));
    if (!entry || PyList_Append(list.get(), entry.get()) < 0) return nullptr;
    copiesListed = true;
    return PyBytes_AS_STRING(copy.get());
}

// Converts one argument; nullptr on success, else the expected kind for the
// TypeError (ignored when the conversion already raised, as 2.3 did).
const char *convertItem(PyObject *args, Py_ssize_t index, const char *&format, va_list &va)
{
    PyObject *arg = PyTuple_GET_ITEM(args, index);
    long long v = 0;
    switch (*format++) {
    case 'b': {
        auto *p = va_arg(va, unsigned char *);
        if (!asLong32(arg, v) || !inRange(v, 0, UCHAR_MAX, "unsigned byte integer")) return "integer";
        *p = static_cast<unsigned char>(v);
        return nullptr;
    }
    case 'h': {
        auto *p = va_arg(va, short *);
        if (!asLong32(arg, v) || !inRange(v, SHRT_MIN, SHRT_MAX, "signed short integer")) return "integer";
        *p = static_cast<short>(v);
        return nullptr;
    }
    case 'i': {
        // With a 32-bit long, 2.3's own "signed integer" range check could
        // never fire: the conversion above already refuses everything else.
        auto *p = va_arg(va, int *);
        if (!asLong32(arg, v)) return "integer";
        *p = static_cast<int>(v);
        return nullptr;
    }
    case 'l': {
        auto *p = va_arg(va, int32_t *);
        if (!asLong32(arg, v)) return "integer";
        *p = static_cast<int32_t>(v);
        return nullptr;
    }
    case 'f': {
        auto *p = va_arg(va, float *);
        double d = 0;
        if (!asDouble23(arg, d)) return "float";
        *p = static_cast<float>(d);
        return nullptr;
    }
    case 's': {
        const char *data = nullptr;
        Py_ssize_t size = 0;
        if (*format == '#') {
            ++format;
            auto *p = va_arg(va, const char **);
            auto *q = va_arg(va, Py_ssize_t *);
            Str kind = stringBytes(arg, data, size);
            if (kind == Str::Error) return "string";
            if (kind == Str::WrongKind) {
                if (PyUnicode_Check(arg)) return "latin-1 string";
                // 2.3 took any read-only buffer here.
                if (!PyObject_CheckBuffer(arg)) return "string or read-only buffer";
                Py_buffer view;
                if (PyObject_GetBuffer(arg, &view, PyBUF_SIMPLE) < 0) return "string or read-only buffer";
                data = keepCopy(args, index, view);
                size = view.len;
                PyBuffer_Release(&view);
                if (!data) return "string or read-only buffer";
            }
            *p = data;
            *q = size;
            return nullptr;
        }
        auto *p = va_arg(va, const char **);
        switch (stringBytes(arg, data, size)) {
        case Str::Error:
            return "string";
        case Str::WrongKind:
            return PyUnicode_Check(arg) ? "latin-1 string" : "string";
        case Str::Ok:
            break;
        }
        if (static_cast<Py_ssize_t>(std::strlen(data)) != size) return "string without null bytes";
        *p = data;
        return nullptr;
    }
    case 'O': {
        if (*format == '!') {
            ++format;
            auto *type = va_arg(va, PyTypeObject *);
            auto *p = va_arg(va, PyObject **);
            if (!PyObject_TypeCheck(arg, type)) return type->tp_name;
            *p = arg;
            return nullptr;
        }
        auto *p = va_arg(va, PyObject **);
        *p = arg;
        return nullptr;
    }
    }
    return "impossible<bad format char>"; // scanFormat let nothing else through
}

const char *typeNameOf(PyObject *arg) { return arg == Py_None ? "None" : Py_TYPE(arg)->tp_name; }

// A "(...)" group: any sequence of exactly its item count (not a string),
// each item converted by its letter; 2.3's messages for the misfits.
bool convertGroup(const FormatInfo &info, PyObject *args, Py_ssize_t index, const char *&format, va_list &va)
{
    PyObject *arg = PyTuple_GET_ITEM(args, index);
    const char *end = std::strchr(format, ')');
    const Py_ssize_t n = end - format - 1;
    const char *name = info.name ? info.name : "function";
    const int position = int(index + 1);
    if (!PySequence_Check(arg) || PyUnicode_Check(arg) || PyBytes_Check(arg)) {
        PyErr_Format(PyExc_TypeError, "%.150s() argument %d must be %zd-item sequence, not %.50s", name, position, n,
                     typeNameOf(arg));
        return false;
    }
    PyRef items(PySequence_Tuple(arg));
    if (!items) return false;
    if (PyTuple_GET_SIZE(items.get()) != n) {
        PyErr_Format(PyExc_TypeError, "%.150s() argument %d must be sequence of length %zd, not %zd", name, position,
                     n, PyTuple_GET_SIZE(items.get()));
        return false;
    }
    const char *f = format + 1;
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (const char *expected = convertItem(items.get(), i, f, va)) {
            if (!PyErr_Occurred()) {
                PyErr_Format(PyExc_TypeError, "%.150s() argument %d, item %zd must be %.50s, not %.50s", name,
                             position, i, expected, typeNameOf(PyTuple_GET_ITEM(items.get(), i)));
            }
            return false;
        }
    }
    format = end + 1;
    return true;
}

void argumentError(const FormatInfo &info, int index, const char *expected, PyObject *arg)
{
    if (PyErr_Occurred()) return;
    const char *typeName = arg == Py_None ? "None" : Py_TYPE(arg)->tp_name;
    if (info.name) {
        PyErr_Format(PyExc_TypeError, "%.200s() argument %d must be %.50s, not %.50s", info.name, index, expected,
                     typeName);
    } else {
        PyErr_Format(PyExc_TypeError, "argument %d must be %.50s, not %.50s", index, expected, typeName);
    }
}

} // namespace

bool parseArgs(PyObject *args, const char *format, ...)
{
    FormatInfo info;
    if (!scanFormat(format, info)) return false;
    if (args && !PyTuple_Check(args)) {
        PyErr_SetString(PyExc_SystemError, "new style getargs format but argument is not a tuple");
        return false;
    }
    if (!dropUnusedCopies()) return false;
    Py_ssize_t given = args ? PyTuple_GET_SIZE(args) : 0;
    if (given < info.min || given > info.max) {
        int bound = given < info.min ? info.min : info.max;
        PyErr_Format(PyExc_TypeError, "%.150s%s takes %s %d argument%s (%zd given)",
                     info.name ? info.name : "function", info.name ? "()" : "",
                     info.min == info.max ? "exactly" : given < info.min ? "at least" : "at most", bound,
                     bound == 1 ? "" : "s", given);
        return false;
    }
    va_list va;
    va_start(va, format);
    const char *f = format;
    bool ok = true;
    for (Py_ssize_t i = 0; i < given; ++i) {
        if (*f == '|') ++f;
        if (*f == '(') {
            if (convertGroup(info, args, i, f, va)) continue;
            ok = false;
            break;
        }
        if (const char *expected = convertItem(args, i, f, va)) {
            argumentError(info, int(i + 1), expected, PyTuple_GET_ITEM(args, i));
            ok = false;
            break;
        }
    }
    va_end(va);
    return ok;
}

PyObject *latin1String(const char *bytes, size_t size)
{
    return PyUnicode_DecodeLatin1(bytes, static_cast<Py_ssize_t>(size), nullptr);
}

PyObject *latin1String(const char *zeroTerminated) { return latin1String(zeroTerminated, std::strlen(zeroTerminated)); }

} // namespace vantrel
