// 2.3's marshal format written from py23c's values, as marshal23.Writer
// writes it. A value it does not know is handed back to the Python writer,
// which owns the error message.
#include "native.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace py23c {

namespace {

// Turns one Python value into a byte string, recursing through containers and code objects. dumps
// builds a Writer with the two classes it must recognise by exact type, and obj picks a record
// form by the value's identity or type, calling back into itself through sequence and code. The
// records are appended to the shared buffer out. Results have three states: 1 lets the walk go on,
// while 0 or -1 ends it at once and travels up to dumps, which drops the partly filled buffer and
// returns None or raises.
class Writer {
public:
    Writer(PyObject *longClass, PyObject *codeClass) : longClass(longClass), codeClass(codeClass) {}

    // 1 written, 0 not ours (no error set), -1 error.
    int obj(PyObject *v);
    std::string out;

private:
    // Counts nested obj calls, so a value nested 500 deep is written here and one more level makes
    // obj return 0.
    static constexpr int kMaxDepth = 500;

    // Borrowed: dumps holds both references until its Writer is gone.
    PyObject *longClass, *codeClass;
    int depth = 0;

    // Returns 1 so that obj can hand the result straight back as "written".
    int put(char type)
    {
        out += type;
        return 1;
    }
    void i32(int32_t v)
    {
        // Shifting the unsigned form gives two's complement bytes, low byte first: -2 becomes FE
        // FF FF FF.
        uint32_t u = uint32_t(v);
        char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
        out.append(b, 4);
    }
    bool sized(char type, const char *data, Py_ssize_t size)
    {
        // Tested before the type byte goes out, because the length field is a signed 32-bit
        // number.
        if (size > INT32_MAX) {
            PyErr_SetString(PyExc_OverflowError, "object too large to marshal");
            return false;
        }
        out += type;
        i32(int32_t(size));
        out.append(data, size_t(size));
        return true;
    }
    bool floatText(double x);
    int longValue(PyObject *v);
    int sequence(char type, PyObject *seq);
    int code(PyObject *co);
    bool name(PyObject *s);
};

// '%.17g', with '.0' added where that leaves only digits.
bool Writer::floatText(double x)
{
    // 17 significant digits are enough to read the same double back. The buffer belongs to the
    // caller and must go back through PyMem_Free.
    char *s = PyOS_double_to_string(x, 'g', 17, 0, nullptr);
    if (!s) return false;
    std::string t(s);
    PyMem_Free(s);
    // Skips the sign, so "-3" counts as digits and becomes "-3.0". "1e+17", "inf" and "nan"
    // contain other characters and stay as they are.
    size_t start = !t.empty() && t[0] == '-';
    if (t.size() > start && t.find_first_not_of("0123456789", start) == std::string::npos) t += ".0";
    // The length takes one byte, which suffices: sign, 17 digits, point and exponent come to about
    // 24 characters.
    out += char(t.size());
    out += t;
    return true;
}

// Writes the magnitude as 15-bit digits, lowest first, two bytes each, with the sign carried by
// the digit count. 100000 needs 17 bits, so two digits: 1696 and 3, as 3 * 32768 + 1696 = 100000.
// The output is 'l', count 2, A0 06, 03 00; for -100000 the count is -2.
int Writer::longValue(PyObject *v)
{
    PyObject *a = PyNumber_Absolute(v);
    if (!a) return -1;
    // A value differs from its absolute value just when it is negative. A failed comparison gives
    // -1, which leaves bitCount null and ends in the shared error exit below.
    int negative = PyObject_RichCompareBool(v, a, Py_NE);
    PyObject *bitCount = negative < 0 ? nullptr : PyObject_CallMethod(a, "bit_length", nullptr);
    size_t bits = bitCount ? PyLong_AsSize_t(bitCount) : size_t(-1);
    Py_XDECREF(bitCount);
    if (bits == size_t(-1)) {
        Py_DECREF(a);
        return -1;
    }
    // Rounds up; zero has 0 bits, hence no digits and a count of 0.
    size_t digits = (bits + 14) / 15;
    PyObject *packed = PyObject_CallMethod(a, "to_bytes", "ns", Py_ssize_t((bits + 7) / 8 + 1), "little");
    Py_DECREF(a);
    if (!packed) return -1;
    std::string bytes(PyBytes_AS_STRING(packed), size_t(PyBytes_GET_SIZE(packed)));
    Py_DECREF(packed);
    if (digits > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "long too large to marshal");
        return -1;
    }
    out += 'l';
    i32(negative ? -int32_t(digits) : int32_t(digits));
    for (size_t d = 0; d < digits; ++d) {
        unsigned value = 0;
        for (size_t bit = 0; bit < 15; ++bit) {
            size_t at = d * 15 + bit;
            // The last digit can reach past the packed bytes: 16 bits give 3 bytes but two digits,
            // which span bits 0 to 29. Bits beyond the end read as zero.
            if (at / 8 < bytes.size() && (uint8_t(bytes[at / 8]) >> (at % 8)) & 1) value |= 1u << bit;
        }
        out += char(value & 0xFF);
        out += char(value >> 8);
    }
    return 1;
}

int Writer::sequence(char type, PyObject *seq)
{
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    out += type;
    i32(int32_t(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        // Items are borrowed from the container. Any result but 1 stops here, leaving an
        // unfinished record that dumps discards.
        int rc = obj(PySequence_Fast_GET_ITEM(seq, i));
        if (rc <= 0) return rc;
    }
    return 1;
}

// Names are str: latin-1 where they fit, else UTF-8.
bool Writer::name(PyObject *s)
{
    if (!PyUnicode_Check(s)) {
        PyErr_SetString(PyExc_TypeError, "code object name is not a str");
        return false;
    }
    PyObject *b = PyUnicode_AsLatin1String(s);
    if (!b) {
        // The failed latin-1 attempt left an exception set, which must go before the second
        // encoding is tried.
        PyErr_Clear();
        b = PyUnicode_AsUTF8String(s);
    }
    if (!b) return false;
    bool ok = sized('s', PyBytes_AS_STRING(b), PyBytes_GET_SIZE(b));
    Py_DECREF(b);
    return ok;
}

// Fields go out in a fixed order with no tags of their own, so a reader finds them by position and
// the order here must not change. An attribute of an unexpected type gives 0, a raised exception
// -1.
int Writer::code(PyObject *co)
{
    static const char *const ints[] = {"argcount", "nlocals", "stacksize", "flags"};
    static const char *const tuples[] = {"names", "varnames", "freevars", "cellvars"};
    out += 'c';
    for (const char *f : ints) {
        PyObject *v = PyObject_GetAttrString(co, f);
        long x = v ? PyLong_AsLong(v) : -1;
        Py_XDECREF(v);
        // -1 is also a legal value, so the error indicator decides.
        if (x == -1 && PyErr_Occurred()) return -1;
        i32(int32_t(x));
    }
    PyObject *bytecode = PyObject_GetAttrString(co, "code");
    bool ok = bytecode && PyBytes_Check(bytecode) &&
              sized('s', PyBytes_AS_STRING(bytecode), PyBytes_GET_SIZE(bytecode));
    Py_XDECREF(bytecode);
    if (!ok) return PyErr_Occurred() ? -1 : 0;
    PyObject *consts = PyObject_GetAttrString(co, "consts");
    // Constants go through obj, which is how nested code objects get written, and they count
    // towards the depth limit.
    int rc = consts ? obj(consts) : -1;
    Py_XDECREF(consts);
    if (rc <= 0) return rc;
    for (const char *f : tuples) {
        PyObject *names = PyObject_GetAttrString(co, f);
        if (!names) return -1;
        ok = PyTuple_Check(names);
        if (ok) {
            // Written by hand rather than through obj, which would give these str items 'u'
            // records instead of the 's' records that name makes.
            out += '(';
            i32(int32_t(PyTuple_GET_SIZE(names)));
            for (Py_ssize_t i = 0; ok && i < PyTuple_GET_SIZE(names); ++i) ok = name(PyTuple_GET_ITEM(names, i));
        }
        Py_DECREF(names);
        if (!ok) return PyErr_Occurred() ? -1 : 0;
    }
    for (const char *f : {"filename", "name"}) {
        PyObject *s = PyObject_GetAttrString(co, f);
        ok = s && name(s);
        Py_XDECREF(s);
        if (!ok) return -1;
    }
    PyObject *line = PyObject_GetAttrString(co, "firstlineno");
    long first = line ? PyLong_AsLong(line) : -1;
    Py_XDECREF(line);
    if (first == -1 && PyErr_Occurred()) return -1;
    i32(int32_t(first));
    PyObject *lnotab = PyObject_GetAttrString(co, "lnotab");
    ok = lnotab && PyBytes_Check(lnotab) && sized('s', PyBytes_AS_STRING(lnotab), PyBytes_GET_SIZE(lnotab));
    Py_XDECREF(lnotab);
    if (!ok) return PyErr_Occurred() ? -1 : 0;
    return 1;
}

int Writer::obj(PyObject *v)
{
    if (++depth > kMaxDepth) return 0;
    // Lowers depth on each return path below, so siblings do not add up as nesting.
    struct Leave {
        int &d;
        ~Leave() { --d; }
    } leave{depth};
    if (v == Py_None) return put('N');
    if (v == Py_True) return put('T');
    if (v == Py_False) return put('F');
    if (v == Py_Ellipsis) return put('.');
    if (v == PyExc_StopIteration) return put('S');
    if (PyBytes_CheckExact(v)) return sized('s', PyBytes_AS_STRING(v), PyBytes_GET_SIZE(v)) ? 1 : -1;
    if (PyUnicode_CheckExact(v)) {
        // surrogatepass lets lone surrogates through, which strict UTF-8 would refuse.
        PyObject *b = PyUnicode_AsEncodedString(v, "utf-8", "surrogatepass");
        bool ok = b && sized('u', PyBytes_AS_STRING(b), PyBytes_GET_SIZE(b));
        Py_XDECREF(b);
        return ok ? 1 : -1;
    }
    if (PyTuple_CheckExact(v)) return sequence('(', v);
    if (PyList_CheckExact(v)) return sequence('[', v);
    // The type decides here, not the size: even a small value of this class becomes an 'l' record.
    if (Py_IS_TYPE(v, reinterpret_cast<PyTypeObject *>(longClass))) return longValue(v);
    if (PyLong_CheckExact(v)) {
        int overflow = 0;
        long x = PyLong_AsLongAndOverflow(v, &overflow);
        if (x == -1 && PyErr_Occurred()) return -1;
        // The range test matters where long has 64 bits: 2147483648 fits a long but not an 'i'
        // record, so it is written as 'l'.
        if (overflow || x < INT32_MIN || x > INT32_MAX) return longValue(v);
        out += 'i';
        i32(int32_t(x));
        return 1;
    }
    if (PyFloat_CheckExact(v)) return put('f') && floatText(PyFloat_AS_DOUBLE(v)) ? 1 : -1;
    if (PyComplex_CheckExact(v)) {
        out += 'x';
        return floatText(PyComplex_RealAsDouble(v)) && floatText(PyComplex_ImagAsDouble(v)) ? 1 : -1;
    }
    if (Py_IS_TYPE(v, reinterpret_cast<PyTypeObject *>(codeClass))) return code(v);
    return 0; // dicts, subclasses, anything else: the Python writer
}

} // namespace

PyObject *dumps(PyObject *, PyObject *const *args, Py_ssize_t nargs)
{
    if (nargs != 1) {
        PyErr_SetString(PyExc_TypeError, "dumps() takes one value");
        return nullptr;
    }
    PyObject *literals = PyImport_ImportModule("py23c.literals");
    PyObject *code23 = literals ? PyImport_ImportModule("py23c.code23") : nullptr;
    // Each lookup runs only if the one before it succeeded. The first failure leaves its exception
    // set, and the cleanup below copes with the nulls.
    PyObject *longClass = code23 ? PyObject_GetAttrString(literals, "Long") : nullptr;
    PyObject *codeClass = longClass ? PyObject_GetAttrString(code23, "Code") : nullptr;
    PyObject *result = nullptr;
    if (codeClass) {
        Writer w(longClass, codeClass);
        int rc = w.obj(args[0]);
        // With rc below 0 result stays null, which tells the interpreter that an exception is set.
        if (rc > 0) result = PyBytes_FromStringAndSize(w.out.data(), Py_ssize_t(w.out.size()));
        else if (rc == 0) result = Py_NewRef(Py_None);
    }
    Py_XDECREF(literals);
    Py_XDECREF(code23);
    Py_XDECREF(longClass);
    Py_XDECREF(codeClass);
    return result;
}

} // namespace py23c
