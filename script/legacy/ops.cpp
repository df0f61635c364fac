#include "ops.h"

#include "host_compat.h"
#include "loop_builtins.h"
#include "opcodes.h"
#include "quick.h"
#include "world.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <cstdint>
#include <utility>

namespace vantrel::legacy {

namespace {

bool isInt(PyObject *o) { return PyLong_Check(o); }
bool isNumber(PyObject *o) { return PyLong_Check(o) || PyFloat_Check(o) || PyComplex_Check(o); }

// Returns null so that a caller can raise and return in one statement.
PyObject *zeroDivision(const char *what)
{
    PyErr_SetString(PyExc_ZeroDivisionError, what);
    return nullptr;
}

int isZero(PyObject *o)
{
    if (PyLong_Check(o)) {
        int overflow = 0;
        return PyLong_AsLongAndOverflow(o, &overflow) == 0 && !overflow;
    }
    if (PyFloat_Check(o)) return PyFloat_AS_DOUBLE(o) == 0.0;
    if (PyComplex_Check(o)) {
        Py_complex c = PyComplex_AsCComplex(o);
        return c.real == 0.0 && c.imag == 0.0;
    }
    return 0;
}

// A 2.3 long: made as one, or an int no 32-bit int could hold.
bool isLongValue(PyObject *o)
{
    if (isLong23(o)) return true;
    // Bools and other int subclasses stop here and are not longs, whatever their value.
    if (!PyLong_CheckExact(o)) return false;
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(o, &overflow);
    // The range test matters where a C long has 64 bits: 2147483647 is still an int, 2147483648 is
    // a long although nothing overflowed.
    return overflow || v < INT32_MIN || v > INT32_MAX;
}

// One long operand is enough for the long wording: 1 / 0 says "integer", 2147483648 / 0 says
// "long".
const char *intZeroText(PyObject *a, PyObject *b)
{
    return isLongValue(a) || isLongValue(b) ? "long division or modulo by zero" : "integer division or modulo by zero";
}

// Results of an operation with a 2.3 long stay longs, even when they would
// fit a 32-bit int again.
PyObject *fixLong(PyObject *a, PyObject *b, PyObject *r)
{
    // Null passes through with its exception still set, so callers need not test first. Floats,
    // bools and values already of the long type also go back unchanged.
    if (!r || !PyLong_CheckExact(r)) return r;
    // b is null for unary operators. Two small ints keep a host int even when the result is large:
    // 2147483647 + 1 stays a host int, which isLongValue later recognises by its size.
    if (!isLongValue(a) && !(b && isLongValue(b))) return r;
    PyObject *l = PyObject_CallOneArg(reinterpret_cast<PyObject *>(world()->longType), r);
    // The reference to r is taken over: it is released whether or not the conversion worked.
    Py_DECREF(r);
    return l;
}

// Use v only after a true answer; on overflow it holds -1. The argument must be an int, which
// leftShift checks first.
bool fits32(PyObject *o, long &v)
{
    int overflow = 0;
    v = PyLong_AsLongAndOverflow(o, &overflow);
    return !overflow && v >= INT32_MIN && v <= INT32_MAX;
}

bool isInt23(PyObject *o) { return PyLong_Check(o) && !isLongValue(o); }

// What 2.3 called an int operation whose result needed a long, or nullptr.
const char *intOverflowText(int opcode, PyObject *a, PyObject *b, PyObject *r)
{
    if (!isInt23(a) || !isInt23(b) || !PyLong_Check(r)) return nullptr;
    switch (opcode) {
    case op::BINARY_ADD:
    case op::INPLACE_ADD: return isLongValue(r) ? "integer addition" : nullptr;
    case op::BINARY_SUBTRACT:
    case op::INPLACE_SUBTRACT: return isLongValue(r) ? "integer subtraction" : nullptr;
    case op::BINARY_MULTIPLY:
    case op::INPLACE_MULTIPLY: return isLongValue(r) ? "integer multiplication" : nullptr;
    case op::BINARY_POWER:
    case op::INPLACE_POWER: return isLongValue(r) ? "integer exponentiation" : nullptr;
    case op::BINARY_DIVIDE:
    case op::INPLACE_DIVIDE:
    case op::BINARY_FLOOR_DIVIDE:
    case op::INPLACE_FLOOR_DIVIDE:
    case op::BINARY_MODULO:
    case op::INPLACE_MODULO: {
        // (-maxint-1) / -1 was the one quotient overflow, and % shared the check
        long x = 0, y = 0;
        return fits32(a, x) && fits32(b, y) && x == INT32_MIN && y == -1 ? "integer division" : nullptr;
    }
    }
    return nullptr;
}

// 2.3 gave an OverflowWarning before its int arithmetic went over to longs;
// a filter making that an error raised OverflowError instead.
PyObject *intOverflow(const char *what, PyObject *r)
{
    if (!what || warn("OverflowWarning", what) == 0) return r;
    Py_DECREF(r);
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    World *w = world();
    PyObject *exceptions = w && w->modules ? PyDict_GetItemString(w->modules, "exceptions") : nullptr; // borrowed
    PyRef category(exceptions ? PyObject_GetAttrString(exceptions, "OverflowWarning") : nullptr);
    PyErr_Clear();
    if (category && type && PyErr_GivenExceptionMatches(type, category.get())) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
        PyErr_SetString(PyExc_OverflowError, what);
        return nullptr;
    }
    PyErr_Restore(type, value, tb);
    return nullptr;
}

// 2.3's int << int keeps 32 bits: lost bits and sign changes are truncated.
PyObject *leftShift(PyObject *a, PyObject *b, bool inplace)
{
    long x, n;
    if (PyLong_Check(a) && PyLong_Check(b) && !isLong23(a) && !isLong23(b) && fits32(a, x) && fits32(b, n)) {
        if (n < 0) {
            PyErr_SetString(PyExc_ValueError, "negative shift count");
            return nullptr;
        }
        if (x == 0 || n == 0) return PyLong_FromLong(x);
        int32_t shifted = n >= 32 ? 0 : int32_t(uint32_t(x) << n);
        // 2.3 warned wherever 2.4 would give a long instead.
        if ((n >= 32 || (shifted >> n) != x) &&
            warn("FutureWarning", "x<<y losing bits or changing sign will return a long in Python 2.4 and up") < 0)
            return nullptr;
        return PyLong_FromLong(shifted);
    }
    return inplace ? PyNumber_InPlaceLshift(a, b) : PyNumber_Lshift(a, b);
}

PyObject *classicDivide(PyObject *a, PyObject *b, bool inplace)
{
    if (isInt(a) && isInt(b)) {
        if (isZero(b)) return zeroDivision(intZeroText(a, b));
        return PyNumber_FloorDivide(a, b);
    }
    if (isNumber(a) && isNumber(b)) {
        if (isZero(b)) return zeroDivision(PyComplex_Check(a) || PyComplex_Check(b) ? "complex division" : "float division");
        return PyNumber_TrueDivide(a, b);
    }
    return PyObject_CallFunctionObjArgs(world()->divide23, a, b, inplace ? Py_True : Py_False, nullptr);
}

bool eitherComplex(PyObject *a, PyObject *b)
{
    return isNumber(a) && isNumber(b) && (PyComplex_Check(a) || PyComplex_Check(b));
}

// 2.3 still had complex // and % (deprecated): the quotient with its real
// part floored, and what that leaves.
PyObject *complexDivmod(PyObject *a, PyObject *b, const char *zeroText, bool wantDiv)
{
    Py_complex x = PyComplex_AsCComplex(a);
    if (x.real == -1.0 && PyErr_Occurred()) return nullptr;
    Py_complex y = PyComplex_AsCComplex(b);
    if (y.real == -1.0 && PyErr_Occurred()) return nullptr;
    if (y.real == 0.0 && y.imag == 0.0) return zeroDivision(zeroText);
    Py_complex div = _Py_c_quot(x, y);
    div.real = std::floor(div.real);
    div.imag = 0.0;
    return PyComplex_FromCComplex(wantDiv ? div : _Py_c_diff(x, _Py_c_prod(y, div)));
}

PyObject *floorDivide(PyObject *a, PyObject *b, bool inplace)
{
    if (eitherComplex(a, b)) return complexDivmod(a, b, "complex divmod()", true);
    if (isNumber(a) && isNumber(b) && isZero(b))
        return zeroDivision(isInt(a) && isInt(b) ? intZeroText(a, b) : "float divmod()");
    return inplace ? PyNumber_InPlaceFloorDivide(a, b) : PyNumber_FloorDivide(a, b);
}

// Unlike floorDivide there is no integer wording: 1 / 0 under true division reports "float
// division".
PyObject *trueDivide(PyObject *a, PyObject *b, bool inplace)
{
    if (isNumber(a) && isNumber(b) && isZero(b))
        return zeroDivision(PyComplex_Check(a) || PyComplex_Check(b) ? "complex division" : "float division");
    return inplace ? PyNumber_InPlaceTrueDivide(a, b) : PyNumber_TrueDivide(a, b);
}

// The common `fmt % args` cases done here rather than in format23, with
// byte-identical results: an exact str format; %s, %d/%i, %x/%X and %f (plus
// %%) with only the '-' and '0' flags, a plain width and a %(key) of a dict;
// arguments that are exact strs, ints within 32 bits (non-negative for %x),
// finite floats below 1e50, and for %s anything whose str() is an 8-bit str.
// 2.3's other rules (longs, unicode, %x of negatives, huge floats, errors)
// stay with format23: 0 means "not a case for here". 1 with *out set; -1
// with an exception set.
namespace {

// A piece of the text after its converted value, with the layout 2.3 gives
// it: the value's digits or characters (body, len), padded to width.
void appendField(std::string &text, const char *body, Py_ssize_t len, Py_ssize_t width, bool ljust, bool zeros,
                 bool sign)
{
    Py_ssize_t room = width - len;
    if (room <= 0 || ljust) {
        text.append(body, size_t(len));
        if (room > 0) text.append(size_t(room), ' ');
    } else if (zeros) {
        // 2.3 puts the sign before the zeros.
        bool negative = sign && body[0] == '-';
        if (negative) text.push_back('-');
        text.append(size_t(room), '0');
        text.append(body + negative, size_t(len - negative));
    } else {
        text.append(size_t(room), ' ');
        text.append(body, size_t(len));
    }
}

// A %s whose value needs str(): done once the whole format is known to be
// ours, so that no __str__ runs for a format that format23 then does again.
struct PendingStr {
    size_t at; // where in the text it goes
    PyObject *value;
    Py_ssize_t width, prec;
    bool ljust;
};

} // namespace

int formatSimple(PyObject *fmt, PyObject *args, PyObject **out)
{
    if (!PyUnicode_CheckExact(fmt) || PyUnicode_KIND(fmt) != PyUnicode_1BYTE_KIND) return 0;
    PyObject *const *items;
    Py_ssize_t nitems;
    PyObject *mapping = nullptr; // what %(key)s reads
    if (PyTuple_CheckExact(args)) {
        items = &PyTuple_GET_ITEM(args, 0);
        nitems = PyTuple_GET_SIZE(args);
    } else {
        // (a single value; a dict is also the mapping, as 2.3 took any
        // mapping that is no tuple or str)
        items = &args;
        nitems = 1;
        if (PyDict_CheckExact(args)) mapping = args;
    }
    // Everything is Latin-1 here (str arguments of wider kinds go to
    // format23), so the text is built as bytes and made a str once.
    const char *s = reinterpret_cast<const char *>(PyUnicode_1BYTE_DATA(fmt));
    Py_ssize_t n = PyUnicode_GET_LENGTH(fmt);
    std::string text;
    text.reserve(size_t(n) + 32);
    std::vector<PendingStr> pending;
    Py_ssize_t next = 0; // the next argument
    Py_ssize_t i = 0;
    while (i < n) {
        const char *pct = static_cast<const char *>(memchr(s + i, '%', size_t(n - i)));
        Py_ssize_t j = pct ? pct - s : n;
        text.append(s + i, size_t(j - i));
        i = j;
        if (i >= n) break;
        ++i; // the '%'
        if (i < n && s[i] == '%') {
            ++i;
            text.push_back('%');
            continue;
        }
        PyObject *keyed = nullptr; // the %(key) value (borrowed from the mapping)
        if (i < n && s[i] == '(') {
            // the key runs to the parenthesis that closes this one
            Py_ssize_t start = ++i;
            for (int depth = 1; i < n; ++i) {
                if (s[i] == '(') ++depth;
                else if (s[i] == ')' && --depth == 0) break;
            }
            if (!mapping || i >= n) return 0;
            PyRef key(PyUnicode_DecodeLatin1(s + start, i - start, nullptr));
            if (!key) return -1;
            keyed = PyDict_GetItemWithError(mapping, key.get());
            if (!keyed) return PyErr_Occurred() ? -1 : 0; // (a missing key is format23's KeyError)
            ++i;
        }
        bool ljust = false, zero = false;
        for (; i < n && (s[i] == '-' || s[i] == '0'); ++i) (s[i] == '-' ? ljust : zero) = true;
        Py_ssize_t width = 0;
        int digits = 0;
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) width = width * 10 + (s[i] - '0');
        if (digits > 4) return 0;
        int prec = -1;
        if (i < n && s[i] == '.') {
            ++i;
            prec = 0;
            digits = 0;
            for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) prec = prec * 10 + (s[i] - '0');
            if (digits > 2 || prec > 50) return 0;
        }
        if (i >= n || (!keyed && next >= nitems)) return 0;
        char c = s[i++];
        PyObject *v = keyed ? keyed : items[next++];
        char buf[32];
        if (c == 's' && PyUnicode_CheckExact(v)) {
            if (PyUnicode_KIND(v) != PyUnicode_1BYTE_KIND) return 0;
            Py_ssize_t len = PyUnicode_GET_LENGTH(v);
            if (prec >= 0 && prec < len) len = prec;
            appendField(text, reinterpret_cast<const char *>(PyUnicode_1BYTE_DATA(v)), len, width, ljust, false, false);
        } else if ((c == 's' || c == 'd' || c == 'i' || c == 'x' || c == 'X') && PyLong_CheckExact(v)) {
            int overflow = 0;
            long x = PyLong_AsLongAndOverflow(v, &overflow);
            if (overflow || x < INT32_MIN || x > INT32_MAX) return 0;
            if (c != 's' && prec >= 0) return 0;
            bool hex = c == 'x' || c == 'X';
            if (hex && x < 0) return 0;
            // Digits from the end of buf: decimal with its sign, or hex.
            const char *hexDigits = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            unsigned long u = x < 0 ? 0UL - static_cast<unsigned long>(x) : static_cast<unsigned long>(x);
            char *p = buf + sizeof buf;
            do {
                *--p = hex ? hexDigits[u & 15] : char('0' + u % 10);
                u = hex ? u >> 4 : u / 10;
            } while (u);
            if (x < 0) *--p = '-';
            Py_ssize_t len = buf + sizeof buf - p;
            if (c == 's' && prec >= 0 && prec < len) len = prec;
            appendField(text, p, len, width, ljust, zero && c != 's', c == 'd' || c == 'i');
        } else if (c == 'f' && PyFloat_CheckExact(v)) {
            double x = PyFloat_AS_DOUBLE(v);
            if (!std::isfinite(x) || std::fabs(x) >= 1e50) return 0;
            char *digitsText = PyOS_double_to_string(x, 'f', prec < 0 ? 6 : prec, 0, nullptr);
            if (!digitsText) return -1;
            appendField(text, digitsText, Py_ssize_t(strlen(digitsText)), width, ljust, zero, true);
            PyMem_Free(digitsText);
        } else if (c == 's' && PyFloat_CheckExact(v) && std::isfinite(PyFloat_AS_DOUBLE(v))) {
            PyRef str(floatText23(v, 12));
            if (!str) return -1;
            Py_ssize_t len = PyUnicode_GET_LENGTH(str.get());
            if (prec >= 0 && prec < len) len = prec;
            appendField(text, reinterpret_cast<const char *>(PyUnicode_1BYTE_DATA(str.get())), len, width, ljust, false,
                        false);
        } else if (c == 's' && !PyUnicode_Check(v)) {
            // (a 2.3 unicode makes the whole result unicode: format23's)
            pending.push_back({text.size(), v, width, prec, ljust});
        } else {
            return 0;
        }
    }
    // (with a mapping 2.3 did not count the arguments)
    if (!mapping && next != nitems) return 0;
    if (!pending.empty()) {
        // str() of the other %s values as 2.3's %s took it; a result that is
        // no 8-bit str makes 2.3 format the whole text again as unicode,
        // calling that __str__ again, as format23 now does
        std::string whole;
        size_t from = 0;
        for (const PendingStr &p : pending) {
            PyRef str(PyObject_CallOneArg(world()->str23, p.value));
            if (!str) return -1;
            if (!PyUnicode_CheckExact(str.get()) || PyUnicode_KIND(str.get()) != PyUnicode_1BYTE_KIND) return 0;
            whole.append(text, from, p.at - from);
            from = p.at;
            Py_ssize_t len = PyUnicode_GET_LENGTH(str.get());
            if (p.prec >= 0 && p.prec < len) len = p.prec;
            appendField(whole, reinterpret_cast<const char *>(PyUnicode_1BYTE_DATA(str.get())), len, p.width, p.ljust,
                        false, false);
        }
        whole.append(text, from, std::string::npos);
        text.swap(whole);
    }
    *out = PyUnicode_DecodeLatin1(text.data(), Py_ssize_t(text.size()), nullptr);
    return *out ? 1 : -1;
}

PyObject *modulo(PyObject *a, PyObject *b, bool inplace)
{
    if (PyUnicode_Check(a)) {
        PyObject *r = nullptr;
        if (int done = formatSimple(a, b, &r)) return done > 0 ? r : nullptr;
        return PyObject_CallFunctionObjArgs(world()->format23, a, b, nullptr);
    }
    if (eitherComplex(a, b)) return complexDivmod(a, b, "complex remainder", false);
    if (isNumber(a) && isNumber(b) && isZero(b))
        return zeroDivision(isInt(a) && isInt(b) ? intZeroText(a, b) : "float modulo");
    return inplace ? PyNumber_InPlaceRemainder(a, b) : PyNumber_Remainder(a, b);
}

bool isText(PyObject *o) { return PyUnicode_CheckExact(o) || Py_TYPE(o) == world()->unicodeType; }

// 2.3 on 32-bit Windows refused repetitions whose size overflowed its C
// ints before allocating: a count beyond an int, text past 2**31-1
// characters, lists and tuples whose item pointers would pass 2 GB.
bool repeatFits(PyObject *a, PyObject *b)
{
    PyObject *seq = a, *count = b;
    auto repeatable = [](PyObject *o) { return isText(o) || PyList_CheckExact(o) || PyTuple_CheckExact(o); };
    if (!repeatable(seq)) std::swap(seq, count);
    if (!repeatable(seq) || !PyLong_Check(count)) return true;
    long n;
    if (!fits32(count, n)) {
        PyErr_SetString(PyExc_OverflowError, "long int too large to convert to int");
        return false;
    }
    Py_ssize_t len = isText(seq) ? PyUnicode_GET_LENGTH(seq) : Py_SIZE(seq);
    if (n <= 0 || len == 0) return true;
    if (isText(seq)) {
        if (len <= INT32_MAX / n) return true;
        PyErr_SetString(PyExc_OverflowError, "repeated string is too long");
        return false;
    }
    if (len <= INT32_MAX / 4 / n) return true;
    PyErr_NoMemory();
    return false;
}

PyObject *arithmetic(int opcode, PyObject *a, PyObject *b)
{
    if ((opcode == op::BINARY_MULTIPLY || opcode == op::INPLACE_MULTIPLY) && !repeatFits(a, b)) return nullptr;
    switch (opcode) {
    case op::BINARY_ADD: return PyNumber_Add(a, b);
    case op::INPLACE_ADD: return PyNumber_InPlaceAdd(a, b);
    case op::BINARY_SUBTRACT: return PyNumber_Subtract(a, b);
    case op::INPLACE_SUBTRACT: return PyNumber_InPlaceSubtract(a, b);
    case op::BINARY_MULTIPLY: return PyNumber_Multiply(a, b);
    case op::INPLACE_MULTIPLY:
        // The host repeats a sequence in place only from the left, and not
        // at all for an int subclass (long) on the left.
        return PyLong_CheckExact(a) || isLong23(a) ? PyNumber_Multiply(a, b) : PyNumber_InPlaceMultiply(a, b);
    case op::BINARY_DIVIDE: return classicDivide(a, b, false);
    case op::INPLACE_DIVIDE: return classicDivide(a, b, true);
    case op::BINARY_FLOOR_DIVIDE: return floorDivide(a, b, false);
    case op::INPLACE_FLOOR_DIVIDE: return floorDivide(a, b, true);
    case op::BINARY_TRUE_DIVIDE: return trueDivide(a, b, false);
    case op::INPLACE_TRUE_DIVIDE: return trueDivide(a, b, true);
    case op::BINARY_MODULO: return modulo(a, b, false);
    case op::INPLACE_MODULO: return modulo(a, b, true);
    case op::BINARY_POWER: return PyNumber_Power(a, b, Py_None);
    case op::INPLACE_POWER: return PyNumber_InPlacePower(a, b, Py_None);
    case op::BINARY_LSHIFT: return leftShift(a, b, false);
    case op::INPLACE_LSHIFT: return leftShift(a, b, true);
    case op::BINARY_RSHIFT: return PyNumber_Rshift(a, b);
    case op::INPLACE_RSHIFT: return PyNumber_InPlaceRshift(a, b);
    case op::BINARY_AND: return PyNumber_And(a, b);
    case op::INPLACE_AND: return PyNumber_InPlaceAnd(a, b);
    case op::BINARY_XOR: return PyNumber_Xor(a, b);
    case op::INPLACE_XOR: return PyNumber_InPlaceXor(a, b);
    case op::BINARY_OR: return PyNumber_Or(a, b);
    case op::INPLACE_OR: return PyNumber_InPlaceOr(a, b);
    }
    PyErr_SetString(PyExc_SystemError, "unknown binary operator");
    return nullptr;
}

// Returns a new reference and leaves s with the caller.
PyObject *unicodeOf(PyObject *s)
{
    return PyObject_CallOneArg(reinterpret_cast<PyObject *>(world()->unicodeType), s);
}

// The C int a slice bound converts to (absent: `absent`; longs clamp).
bool sliceIndex(PyObject *o, Py_ssize_t absent, Py_ssize_t &out)
{
    if (!o || o == Py_None) {
        out = absent;
        return true;
    }
    // No exception is set here. The false answer makes the caller use a slice object, which
    // accepts bounds that are not ints.
    if (!PyLong_Check(o)) return false;
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(o, &overflow);
    // On overflow v is -1, so the sign of overflow has to decide: 10**30 becomes 2147483647 and
    // -10**30 becomes -2147483647.
    if (overflow > 0 || v > INT32_MAX) v = INT32_MAX;
    if (overflow < 0 || v < -INT32_MAX) v = -INT32_MAX;
    out = v;
    return true;
}

// The __getslice__ family is 2.3's: only classes written in 2.3 have it.
PyObject *sliceMethod(PyObject *obj, const char *name)
{
    // Built-in types such as list are not heap types and skip the lookup. Null can mean no such
    // method or a failure, so callers must ask PyErr_Occurred.
    if (Py_TYPE(obj)->tp_flags & Py_TPFLAGS_HEAPTYPE) {
        PyObject *n = PyUnicode_InternFromString(name);
        if (!n) return nullptr;
        // The search covers the class and its bases, not the instance, and does not bind what it
        // finds. Callers therefore pass obj as the first argument.
        PyObject *m = _PyType_Lookup(Py_TYPE(obj), n); // borrowed
        Py_DECREF(n);
        return m;
    }
    return nullptr;
}

// False means an exception is set. True with ok false means that a bound was not an int and the
// caller should build a slice object.
bool sliceBounds(PyObject *obj, PyObject *lo, PyObject *hi, Py_ssize_t &i, Py_ssize_t &j, bool &ok)
{
    ok = sliceIndex(lo, 0, i) && sliceIndex(hi, INT32_MAX, j);
    if (!ok) return true;
    // The length is asked for only when a bound is negative. With length 5, -2 becomes 3, while -9
    // becomes -4 and is passed on still negative.
    if (i < 0 || j < 0) {
        Py_ssize_t len = PyObject_Size(obj);
        if (len < 0) return false;
        if (i < 0) i += len;
        if (j < 0) j += len;
    }
    return true;
}

bool isClassicInstance(PyObject *o)
{
    World *w = world();
    return w->classicMeta && Py_TYPE(Py_TYPE(o)) == w->classicMeta;
}

// A classic instance without the __getslice__ family got a slice of the
// resolved ints from 2.3 (0 and sys.maxint for absent bounds, negative ones
// counted from its __len__); other objects the bounds as written.
PyObject *makeSlice(PyObject *obj, PyObject *lo, PyObject *hi)
{
    if (isClassicInstance(obj)) {
        Py_ssize_t i, j;
        bool ok;
        if (!sliceBounds(obj, lo, hi, i, j, ok)) return nullptr;
        if (ok) {
            PyRef from(PyLong_FromSsize_t(i)), to(PyLong_FromSsize_t(j));
            return from && to ? PySlice_New(from.get(), to.get(), nullptr) : nullptr;
        }
    }
    return PySlice_New(lo ? lo : Py_None, hi ? hi : Py_None, nullptr);
}

// 2.3 decoded a str mixed with unicode as ASCII: a byte above 127 is an
// error there, not a character.
bool decodableAsAscii(PyObject *s)
{
    if (PyUnicode_IS_ASCII(s)) return true;
    // pos ends at the first byte above 127, which the error reports: for "ab\xe9" it is 2, with
    // the range 2 to 3.
    Py_ssize_t n = PyUnicode_GET_LENGTH(s), pos = 0;
    while (pos < n && PyUnicode_READ_CHAR(s, pos) < 128) ++pos;
    // The error object carries the raw bytes. A str with characters above 255 fails here, and the
    // encoding error then stands.
    PyRef bytes(PyUnicode_AsLatin1String(s));
    if (!bytes) return false;
    PyRef error(PyUnicodeDecodeError_Create("ascii", PyBytes_AS_STRING(bytes.get()), n, pos, pos + 1,
                                            "ordinal not in range(128)"));
    if (error) PyErr_SetObject(PyExc_UnicodeDecodeError, error.get());
    return false;
}

// Only the world's unicode type paired with an exact host str is checked. False means that the
// exception is already set.
bool mixable(PyObject *a, PyObject *b)
{
    PyTypeObject *u = world()->unicodeType;
    if (Py_TYPE(a) == u && PyUnicode_CheckExact(b)) return decodableAsAscii(b);
    if (Py_TYPE(b) == u && PyUnicode_CheckExact(a)) return decodableAsAscii(a);
    return true;
}

// The name 2.3 gave an operand's type in messages.
const char *typeName23(PyObject *o)
{
    World *w = world();
    PyTypeObject *t = Py_TYPE(o);
    // The metaclass marks a classic class, so its type is compared, not the class itself.
    if (w->classicMeta && Py_TYPE(t) == w->classicMeta) return "instance";
    if (t == w->unicodeType) return "unicode";
    // Size counts too: a host int of 2147483648 is reported as "long".
    if (t == w->longType || isLongValue(o)) return "long";
    return t->tp_name;
}

// For error text only, which is why both kinds of division show as "/" and power mentions pow().
const char *operatorSymbol(int opcode)
{
    switch (opcode) {
    case op::BINARY_ADD: return "+";
    case op::INPLACE_ADD: return "+=";
    case op::BINARY_SUBTRACT: return "-";
    case op::INPLACE_SUBTRACT: return "-=";
    case op::BINARY_MULTIPLY: return "*";
    case op::INPLACE_MULTIPLY: return "*=";
    case op::BINARY_DIVIDE: return "/";
    case op::INPLACE_DIVIDE: return "/=";
    case op::BINARY_MODULO: return "%";
    case op::INPLACE_MODULO: return "%=";
    case op::BINARY_FLOOR_DIVIDE: return "//";
    case op::INPLACE_FLOOR_DIVIDE: return "//=";
    case op::BINARY_TRUE_DIVIDE: return "/";
    case op::INPLACE_TRUE_DIVIDE: return "/=";
    case op::BINARY_POWER: return "** or pow()";
    case op::INPLACE_POWER: return "**=";
    case op::BINARY_LSHIFT: return "<<";
    case op::INPLACE_LSHIFT: return "<<=";
    case op::BINARY_RSHIFT: return ">>";
    case op::INPLACE_RSHIFT: return ">>=";
    case op::BINARY_AND: return "&";
    case op::INPLACE_AND: return "&=";
    case op::BINARY_XOR: return "^";
    case op::INPLACE_XOR: return "^=";
    case op::BINARY_OR: return "|";
    case op::INPLACE_OR: return "|=";
    }
    return "?";
}

// The host names classic instances by their class; 2.3 called them all
// 'instance'. Only the host's own "unsupported operand" text is rewritten.
void renameOperands(int opcode, PyObject *a, PyObject *b)
{
    World *w = world();
    // An exception must be set on entry; binaryOp calls this only after a null result.
    if (!w->classicMeta || !PyErr_ExceptionMatches(PyExc_TypeError)) return;
    if (Py_TYPE(Py_TYPE(a)) != w->classicMeta && Py_TYPE(Py_TYPE(b)) != w->classicMeta) return;
    PyObject *type, *value, *tb;
    // Fetching clears the pending exception, so that PyObject_Str can run. The three references
    // now belong to this function, which must release them or give them back.
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    PyRef text(value ? PyObject_Str(value) : nullptr);
    const char *utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    // 27 is the length of the prefix. Any other TypeError, such as one raised inside an __add__
    // method, keeps its own text.
    if (utf8 && std::strncmp(utf8, "unsupported operand type(s)", 27) == 0) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
        PyErr_Format(PyExc_TypeError, "unsupported operand type(s) for %s: '%s' and '%s'", operatorSymbol(opcode),
                     typeName23(a), typeName23(b));
        return;
    }
    // Reading the text may itself have failed; that error is dropped before the original is put
    // back.
    PyErr_Clear();
    PyErr_Restore(type, value, tb);
}

// The stem of the special methods of a binary operator ("add" for
// __add__, __radd__ and __iadd__), and whether the opcode is in-place.
const char *methodStem(int opcode, bool &inplace)
{
    struct Stem {
        int binary, inplace;
        const char *name;
    };
    static constexpr Stem stems[] = {
        {op::BINARY_ADD, op::INPLACE_ADD, "add"},
        {op::BINARY_SUBTRACT, op::INPLACE_SUBTRACT, "sub"},
        {op::BINARY_MULTIPLY, op::INPLACE_MULTIPLY, "mul"},
        {op::BINARY_DIVIDE, op::INPLACE_DIVIDE, "div"},
        {op::BINARY_MODULO, op::INPLACE_MODULO, "mod"},
        {op::BINARY_FLOOR_DIVIDE, op::INPLACE_FLOOR_DIVIDE, "floordiv"},
        {op::BINARY_TRUE_DIVIDE, op::INPLACE_TRUE_DIVIDE, "truediv"},
        {op::BINARY_POWER, op::INPLACE_POWER, "pow"},
        {op::BINARY_LSHIFT, op::INPLACE_LSHIFT, "lshift"},
        {op::BINARY_RSHIFT, op::INPLACE_RSHIFT, "rshift"},
        {op::BINARY_AND, op::INPLACE_AND, "and"},
        {op::BINARY_XOR, op::INPLACE_XOR, "xor"},
        {op::BINARY_OR, op::INPLACE_OR, "or"},
    };
    for (const Stem &s : stems) {
        if (opcode == s.binary || opcode == s.inplace) {
            inplace = opcode == s.inplace;
            return s.name;
        }
    }
    return nullptr;
}

// 2.3 asked a classic instance's __coerce__ before each of its binary
// operators, even those its class defines; the host calls those directly.
bool coercesFirst(PyObject *o)
{
    World *w = world();
    if (!w->classicMeta || Py_TYPE(Py_TYPE(o)) != w->classicMeta) return false;
    return _PyType_Lookup(Py_TYPE(o), w->coerceName.get()) != nullptr;
}

PyObject *classicBinary(int opcode, PyObject *a, PyObject *b)
{
    bool inplace;
    const char *stem = methodStem(opcode, inplace);
    if (!stem) {
        PyErr_SetString(PyExc_SystemError, "unknown binary operator");
        return nullptr;
    }
    PyObject *r = PyObject_CallFunction(world()->classicBinop, "OOsO", a, b, stem, inplace ? Py_True : Py_False);
    if (r != Py_NotImplemented) return r;
    Py_DECREF(r);
    PyErr_Format(PyExc_TypeError, "unsupported operand type(s) for %s: '%s' and '%s'", operatorSymbol(opcode),
                 typeName23(a), typeName23(b));
    return nullptr;
}

} // namespace

PyObject *binaryOp(int opcode, PyObject *a, PyObject *b)
{
    if (coercesFirst(a) || coercesFirst(b)) return classicBinary(opcode, a, b);
    if ((opcode == op::BINARY_ADD || opcode == op::INPLACE_ADD) && !mixable(a, b)) return nullptr;
    PyObject *r = arithmetic(opcode, a, b);
    if (!r) {
        renameOperands(opcode, a, b);
        return nullptr;
    }
    if (PyUnicode_CheckExact(r) && (Py_TYPE(a) == world()->unicodeType || Py_TYPE(b) == world()->unicodeType)) {
        PyObject *u = unicodeOf(r);
        Py_DECREF(r);
        return u;
    }
    const char *overflow = intOverflowText(opcode, a, b, r);
    if (overflow) {
        r = intOverflow(overflow, r);
        // 2.3 did the operation again in longs: (-maxint-1) % -1 is 0L
        if (r && !isLongValue(r)) Py_SETREF(r, PyObject_CallOneArg(reinterpret_cast<PyObject *>(world()->longType), r));
    }
    return fixLong(a, b, r);
}

namespace {

// What 2.3 watched for self-reference when comparing.
bool isContainer(PyObject *o) { return PyList_Check(o) || PyDict_Check(o) || PyTuple_Check(o); }

} // namespace

PyObject *unaryOp(int opcode, PyObject *a)
{
    PyObject *r = nullptr;
    switch (opcode) {
    case op::UNARY_POSITIVE: r = PyNumber_Positive(a); break;
    case op::UNARY_NEGATIVE: r = PyNumber_Negative(a); break;
    case op::UNARY_INVERT: r = PyNumber_Invert(a); break;
    case op::UNARY_CONVERT: return PyObject_CallOneArg(world()->repr23, a);
    default: PyErr_SetString(PyExc_SystemError, "unknown unary operator"); return nullptr;
    }
    if (r && opcode == op::UNARY_NEGATIVE && isInt23(a) && isLongValue(r)) r = intOverflow("integer negation", r);
    return fixLong(a, nullptr, r);
}

namespace {

PyObject *richCompare(int op, PyObject *a, PyObject *b)
{
    PyObject *r = PyObject_RichCompare(a, b, op);
    if (!r && isContainer(a) && PyErr_ExceptionMatches(PyExc_RecursionError)) {
        PyErr_Clear();
        PyRef opnum(PyLong_FromLong(op));
        return opnum ? PyObject_CallFunctionObjArgs(world()->richcmp23, a, b, opnum.get(), nullptr) : nullptr;
    }
    if (r || op == Py_EQ || op == Py_NE || !PyErr_ExceptionMatches(PyExc_TypeError)) return r;
    // Everything is orderable in 2.3: fall back to its three-way compare.
    PyErr_Clear();
    PyObject *c = PyObject_CallFunctionObjArgs(world()->cmp23, a, b, nullptr);
    if (!c) return nullptr;
    long v = PyLong_AsLong(c);
    Py_DECREF(c);
    if (v == -1 && PyErr_Occurred()) return nullptr;
    bool result = false;
    switch (op) {
    case Py_LT: result = v < 0; break;
    case Py_LE: result = v <= 0; break;
    case Py_GT: result = v > 0; break;
    case Py_GE: result = v >= 0; break;
    }
    return PyBool_FromLong(result);
}

// What 2.3 watched for self-reference: anything with sequence or mapping
// slots (lists, dicts, instances of classes) but exact strs and tuples.
bool watchedForRecursion(PyObject *o)
{
    if (PyList_Check(o) || PyDict_Check(o)) return true;
    if (PyUnicode_CheckExact(o) || PyTuple_CheckExact(o) || PyLong_Check(o)) return false;
    return PyTuple_Check(o) || (Py_TYPE(o)->tp_flags & Py_TPFLAGS_HEAPTYPE);
}

constexpr int kCompareNestingLimit = 20;

// 2.3 let comparisons nest freely up to a depth, then remembered each pair
// (with its operator) it compared: a pair met again counts as equal, and
// ordering it is an error.
PyObject *guardedCompare(World *w, int op, PyObject *a, PyObject *b)
{
    static constexpr int swapped[] = {Py_GT, Py_GE, Py_EQ, Py_NE, Py_LT, Py_LE};
    auto ia = reinterpret_cast<uintptr_t>(a), ib = reinterpret_cast<uintptr_t>(b);
    World::ComparePair key = ia <= ib ? World::ComparePair{ia, ib, swapped[op]} : World::ComparePair{ib, ia, op};
    if (w->comparing.count(key)) {
        if (op == Py_EQ || op == Py_NE) return PyBool_FromLong(op == Py_EQ);
        PyErr_SetString(PyExc_ValueError, "can't order recursive values");
        return nullptr;
    }
    w->comparing.insert(key);
    PyObject *r = richCompare(op, a, b);
    w->comparing.erase(key);
    return r;
}

} // namespace

PyObject *compareOp(int op, PyObject *a, PyObject *b)
{
    if (op <= 7 && !mixable(a, b)) return nullptr;
    switch (op) {
    case 6:
    case 7: {
        World *w = world();
        PyObject *saved = w->dictProbeKey;
        w->dictProbeKey = dictProbeKey(b, a, saved);
        int r = PySequence_Contains(b, a);
        w->dictProbeKey = saved;
        if (r < 0) return nullptr;
        return PyBool_FromLong(op == 6 ? r : !r);
    }
    case 8: return PyBool_FromLong(a == b);
    case 9: return PyBool_FromLong(a != b);
    case 10: {
        int r = excMatches(a, b);
        return r < 0 ? nullptr : PyBool_FromLong(r);
    }
    }
    if (op < 0 || op > 5) {
        PyErr_SetString(PyExc_SystemError, "bad comparison");
        return nullptr;
    }
    World *w = world();
    struct Nest {
        World *w;
        ~Nest() { --w->compareNesting; }
    } nest{w};
    if (++w->compareNesting > kCompareNestingLimit && watchedForRecursion(a)) return guardedCompare(w, op, a, b);
    return richCompare(op, a, b);
}

// A tuple may hold further tuples; the first nonzero answer ends the search, and an empty tuple
// matches nothing.
int excMatches(PyObject *type, PyObject *spec)
{
    if (PyTuple_Check(spec)) {
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(spec); ++i) {
            int r = excMatches(type, PyTuple_GET_ITEM(spec, i));
            if (r) return r;
        }
        return 0;
    }
    if (PyType_Check(type) && PyType_Check(spec))
        return PyType_IsSubtype(reinterpret_cast<PyTypeObject *>(type), reinterpret_cast<PyTypeObject *>(spec));
    // Anything that is not a pair of classes matches by identity, as 2.3's string exceptions did.
    return type == spec;
}

namespace {

// object's __getattribute__, or the same generic read under another host
// type's name (BaseException has its own wrapper of it: 2.3's exceptions).
bool genericGetattribute(PyObject *found, PyObject *objectGetattribute)
{
    if (!found) return false;
    if (found == objectGetattribute) return true;
    return Py_TYPE(found) == &PyWrapperDescr_Type &&
           reinterpret_cast<PyWrapperDescrObject *>(found)->d_wrapped == reinterpret_cast<void *>(PyObject_GenericGetAttr);
}

// What the loop knows about a class for plain attribute reads and stores;
// null when the class has no valid version tag (then nothing is assumed).
//
// Classic instances get InstanceType's Python __getattr__ and __delattr__,
// so the host dispatches every read through its __getattr__ hook slot and
// every store through object.__setattr__'s wrapper (an argument tuple and
// checks). When the class resolves __getattribute__ and __setattr__ to
// object's own and, for stores, no C-level setattr sits between the class
// and the generic one (the wrapper's own check), the generic read or store
// is exactly what the host ends in.
const World::LoopCache::TypeFacts *learnType(World *w, PyTypeObject *tp, World::LoopCache::TypeFacts &e,
                                             unsigned int version)
{
    World::LoopCache &c = w->loop;
    e.type = nullptr;
    bool plainGet = c.slotGetattrHook && _PyType_Lookup(tp, c.getattrName.get()) &&
                    genericGetattribute(_PyType_Lookup(tp, c.getattributeName.get()), c.objectGetattribute);
    bool plainSet = false;
    if (c.slotSetattro && _PyType_Lookup(tp, c.setattrName.get()) == c.objectSetattr) {
        for (PyTypeObject *base = tp; base; base = base->tp_base) {
            if (base->tp_setattro == PyObject_GenericSetAttr) {
                plainSet = true;
                break;
            }
            if (base->tp_setattro != c.slotSetattro) break;
        }
    }
    PyObject *getattribute = _PyType_Lookup(tp, c.getattributeName.get());
    bool typeGet = c.slotGetattrHook && _PyType_Lookup(tp, c.getattrName.get()) && getattribute &&
                   Py_TYPE(getattribute) == &PyWrapperDescr_Type &&
                   reinterpret_cast<PyWrapperDescrObject *>(getattribute)->d_wrapped ==
                       reinterpret_cast<void *>(PyType_Type.tp_getattro);
    // A lookup that ran code and changed the class leaves nothing cached.
    if (typeVersion(tp) != version) return nullptr;
    e.type = tp;
    e.version = version;
    e.plainGet = plainGet;
    e.plainSet = plainSet;
    e.typeGet = typeGet;
    return &e;
}

inline const World::LoopCache::TypeFacts *typeFacts(World *w, PyTypeObject *tp)
{
    unsigned int version = typeVersion(tp);
    if (!version) return nullptr;
    World::LoopCache::TypeFacts &e = w->loop.types[version & 63];
    if (e.type == tp && e.version == version) return &e;
    return learnType(w, tp, e, version);
}

// What the loop knows of attribute `name` on instances of obj's class, kept
// until the class's version tag changes; null when it knows nothing.
const World::LoopCache::InstanceAttr *instanceFacts(World *w, PyObject *obj, PyObject *name)
{
    PyTypeObject *tp = Py_TYPE(obj);
    unsigned int version = typeVersion(tp);
    if (!version) return nullptr;
    uintptr_t h = (reinterpret_cast<uintptr_t>(name) >> 4) ^ (reinterpret_cast<uintptr_t>(tp) >> 6);
    World::LoopCache::InstanceAttr &e = w->loop.instanceAttrs[h & 255];
    if (e.type == tp && e.version == version && e.name.get() == name &&
        (e.index != -2 || e.count == sharedAttrCount(tp)))
        return &e;
    PyObject *descr = _PyType_Lookup(tp, name); // borrowed
    PyObject *method = descr && Py_TYPE(descr) == w->functionType ? descr : nullptr;
    Py_ssize_t index = descr && !method ? -1 : sharedAttrIndex(tp, name);
    // (a plain attribute instances do not have yet is looked for again next time)
    if (typeVersion(tp) != version || (index == -2 && !method)) return nullptr;
    if (e.name.get() != name) e.name = PyRef::borrow(name);
    e.type = tp;
    e.version = version;
    e.index = index;
    e.count = sharedAttrCount(tp);
    e.method = method;
    return &e;
}

// Whether the hook is the classic instances' own __getattr__ (no 2.3 class
// in the chain defines one) and no class in the chain has the name at all:
// then the hook can only raise its "has no attribute".
bool missingOnInstance(World *w, PyTypeObject *tp, PyObject *hook, PyObject *name)
{
    if (Py_TYPE(tp) != w->classicMeta) return false;
    PyObject *base = classicInstanceType(tp);
    if (!base || !PyType_Check(base) ||
        _PyType_Lookup(reinterpret_cast<PyTypeObject *>(base), w->loop.getattrName.get()) != hook)
        return false;
    return !_PyType_Lookup(tp, name);
}

// __getattr__ (hook, found on obj's class) of obj bound and called with name.
PyObject *callHook(PyObject *obj, PyObject *name, PyObject *hook)
{
    Py_INCREF(hook);
    PyObject *bound = hook;
    if (descrgetfunc get = Py_TYPE(hook)->tp_descr_get) {
        bound = get(hook, obj, reinterpret_cast<PyObject *>(Py_TYPE(obj)));
        Py_DECREF(hook);
        if (!bound) return nullptr;
    }
    PyObject *r = PyObject_CallOneArg(bound, name);
    Py_DECREF(bound);
    return r;
}

// The read the host's __getattr__ hook slot does, for a class whose facts
// say plainGet: the generic read, then __getattr__ when it finds nothing.
PyObject *hookedRead(World *w, PyObject *obj, PyObject *name)
{
    if (const World::LoopCache::InstanceAttr *e = instanceFacts(w, obj, name)) {
        if (PyObject **values = instanceValues(obj)) {
            // the instance's own value first, then the class's function
            // bound to it: the generic read's order for a non-data descriptor
            if (e->index >= 0 && values[e->index]) return Py_NewRef(values[e->index]);
            if (e->method) return PyMethod_New(e->method, obj);
        }
    }
    PyObject *r = _PyObject_GenericGetAttrWithDict(obj, name, nullptr, 1);
    if (r) return r;
    if (PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return nullptr;
        PyErr_Clear();
    }
    PyTypeObject *tp = Py_TYPE(obj);
    PyObject *hook = _PyType_Lookup(tp, w->loop.getattrName.get());
    if (!hook) return PyObject_GetAttr(obj, name);
    if (missingOnInstance(w, tp, hook, name)) {
        // what the hook raises then, made the 2.3 exception straight away:
        // no call into the support code, no translation when it is caught
        PyRef msg(PyUnicode_FromFormat("%s instance has no attribute %R", tp->tp_name, name));
        PyObject *exc = msg ? PyObject_CallOneArg(w->attributeError, msg.get()) : nullptr;
        if (exc) {
            PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(exc)), exc);
            Py_DECREF(exc);
        }
        return nullptr;
    }
    return callHook(obj, name, hook);
}

// The read the hook slot does for a classic class, whose metaclass keeps
// type's own __getattribute__: the slot would make a method-wrapper to call
// it on every read (Base.__init__, Base.method(self)).
PyObject *classRead(World *w, PyObject *cls, PyObject *name)
{
    PyObject *r = PyType_Type.tp_getattro(cls, name);
    if (r || !PyErr_ExceptionMatches(PyExc_AttributeError)) return r;
    PyObject *hook = _PyType_Lookup(Py_TYPE(cls), w->loop.getattrName.get());
    if (!hook) return nullptr; // the read's own AttributeError
    PyErr_Clear();
    return callHook(cls, name, hook);
}

} // namespace

bool surelyMissing(PyObject *obj, PyObject *name)
{
    World *w = world();
    PyTypeObject *tp = Py_TYPE(obj);
    if (!w || !w->classicMeta || Py_TYPE(tp) != w->classicMeta || tp->tp_getattro != w->loop.slotGetattrHook ||
        !w->loop.slotGetattrHook || !PyUnicode_CheckExact(name))
        return false;
    const World::LoopCache::TypeFacts *facts = typeFacts(w, tp);
    PyObject *hook = facts && facts->plainGet ? _PyType_Lookup(tp, w->loop.getattrName.get()) : nullptr;
    if (!hook || !missingOnInstance(w, tp, hook, name)) return false;
    // no class in the chain has the name: only the instance's own dict is read
    PyObject *own = _PyObject_GenericGetAttrWithDict(obj, name, nullptr, 1);
    if (own) {
        Py_DECREF(own);
        return false;
    }
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

PyObject *classicInstanceType(PyTypeObject *classic)
{
    PyObject *mro = classic->tp_mro;
    if (!mro || PyTuple_GET_SIZE(mro) < 2) return nullptr;
    return PyTuple_GET_ITEM(mro, PyTuple_GET_SIZE(mro) - 2);
}

int storeAttr(PyObject *obj, PyObject *name, PyObject *value)
{
    PyTypeObject *tp = Py_TYPE(obj);
    World *w = world();
    if (tp->tp_setattro == w->loop.slotSetattro && tp->tp_setattro && PyUnicode_CheckExact(name)) {
        const World::LoopCache::TypeFacts *facts = typeFacts(w, tp);
        if (facts && facts->plainSet) {
            // A new value for an attribute the instance has: what the
            // generic store does then (a first store also records the order).
            const World::LoopCache::InstanceAttr *e = value ? instanceFacts(w, obj, name) : nullptr;
            PyObject **values = e && e->index >= 0 && !e->method ? instanceValues(obj) : nullptr;
            if (values && values[e->index]) {
                Py_SETREF(values[e->index], Py_NewRef(value));
                return 0;
            }
            return PyObject_GenericSetAttr(obj, name, value);
        }
    }
    return PyObject_SetAttr(obj, name, value);
}

namespace {

// A name that is not a str gives false and no exception.
bool named(PyObject *name, const char *s) { return PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, s) == 0; }

// 2.3's names for what the host spells differently, tried only once the
// host has found nothing: iterators' next(), and the im_* of methods.
PyObject *missingAttr(PyObject *obj, PyObject *name)
{
    // 2.3's methods the host types lack (list.__getslice__, dict.has_key),
    // taken from the type itself, or from the builtin names standing for it
    // (their classes derive from it): unbound.
    World *w = world();
    PyObject *table = nullptr;
    for (PyTypeObject *k = PyType_Check(obj) ? reinterpret_cast<PyTypeObject *>(obj) : nullptr; k && !table;
         k = k->tp_base) {
        if (k == &PyUnicode_Type) table = w->strMethods;
        else if (k == w->unicodeType) table = w->unicodeMethods;
        else if (k == &PyDict_Type) table = w->dictMethods;
        else if (k == &PyList_Type) table = w->listMethods;
    }
    if (table) {
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);
        PyObject *m = PyDict_GetItemWithError(table, name); // borrowed
        if (m || PyErr_Occurred()) {
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(tb);
            return Py_XNewRef(m);
        }
        PyErr_Restore(type, value, tb);
    }
    PyTypeObject *t = Py_TYPE(obj);
    // (A classic instance has the slot whatever its class says: see InstanceType.)
    if (named(name, "next") && isIterator(obj) &&
        Py_TYPE(t) != w->classicMeta) {
        PyErr_Clear();
        return PyObject_GetAttrString(obj, "__next__");
    }
    if (PyMethod_Check(obj)) {
        PyObject *self = PyMethod_GET_SELF(obj);
        PyObject *found = nullptr;
        if (named(name, "im_self")) found = self;
        else if (named(name, "im_func")) found = PyMethod_GET_FUNCTION(obj);
        else if (named(name, "im_class")) found = reinterpret_cast<PyObject *>(Py_TYPE(self));
        if (found) {
            PyErr_Clear();
            return Py_NewRef(found);
        }
    }
    return nullptr;
}

} // namespace

namespace {

// A 2.3 method read from its type (dict.keys, str.join), or from a class
// deriving from one: the table's function, unbound, where the host's own
// method of that name means something else.
PyObject *unboundTableMethod(World *w, PyObject *obj, PyObject *name)
{
    // (the host's subclass flags rule out the program's classic classes at once)
    constexpr unsigned long kTableBases = Py_TPFLAGS_UNICODE_SUBCLASS | Py_TPFLAGS_DICT_SUBCLASS | Py_TPFLAGS_LIST_SUBCLASS;
    if (!PyType_Check(obj) || !(reinterpret_cast<PyTypeObject *>(obj)->tp_flags & kTableBases)) return nullptr;
    PyObject *mro = reinterpret_cast<PyTypeObject *>(obj)->tp_mro;
    if (!mro) return nullptr;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        auto *k = reinterpret_cast<PyTypeObject *>(PyTuple_GET_ITEM(mro, i));
        PyObject *table = nullptr;
        if (k == &PyUnicode_Type) table = w->strMethods;
        else if (k == w->unicodeType) table = w->unicodeMethods;
        else if (k == &PyDict_Type) table = w->dictMethods;
        else if (k == &PyList_Type) table = w->listMethods;
        if (table) return Py_XNewRef(PyDict_GetItemWithError(table, name));
        // a class of the program's own that defines the name keeps it
        if (k->tp_dict && PyDict_GetItemWithError(k->tp_dict, name)) return nullptr;
        if (PyErr_Occurred()) return nullptr;
    }
    return nullptr;
}

} // namespace

PyObject *loadAttr(PyObject *obj, PyObject *name)
{
    World *w = world();
    if (Py_TYPE(obj)->tp_getattro == w->loop.slotGetattrHook && w->loop.slotGetattrHook && PyUnicode_CheckExact(name)) {
        const World::LoopCache::TypeFacts *facts = typeFacts(w, Py_TYPE(obj));
        if (facts && facts->plainGet) return hookedRead(w, obj, name);
        if (facts && facts->typeGet) return classRead(w, obj, name);
    }
    PyTypeObject *t = Py_TYPE(obj);
    PyObject *table = nullptr;
    if (t == &PyUnicode_Type) table = w->strMethods;
    else if (t == w->unicodeType) table = w->unicodeMethods;
    else if (t == &PyDict_Type) table = w->dictMethods;
    else if (t == &PyList_Type) table = w->listMethods;
    // (tuples, ints and floats have no table, only host methods 2.3 lacked)
    bool hiding = table || t == &PyTuple_Type || t == &PyLong_Type || t == &PyFloat_Type;
    World::LoopCache::PlainAttr *plain = nullptr;
    if (hiding) {
        uintptr_t h = (reinterpret_cast<uintptr_t>(name) >> 4) ^ (reinterpret_cast<uintptr_t>(t) >> 6);
        plain = &w->loop.plainAttrs[h & 127];
        if (plain->type == t && plain->name.get() == name) hiding = false;
    }
    if (hiding) {
        PyObject *m = table ? PyDict_GetItemWithError(table, name) : nullptr; // borrowed
        if (m && Py_TYPE(m) == &PyMethodDescr_Type) return Py_TYPE(m)->tp_descr_get(m, obj, reinterpret_cast<PyObject *>(t));
        if (m) return PyMethod_New(m, obj);
        if (PyErr_Occurred()) return nullptr;
        PyObject *hidden = w->hiddenMethods ? PyDict_GetItemWithError(w->hiddenMethods, reinterpret_cast<PyObject *>(t)) : nullptr;
        if (hidden) {
            int in = PySequence_Contains(hidden, name);
            if (in < 0) return nullptr;
            if (in) {
                PyErr_Format(PyExc_AttributeError, "'%s' object has no attribute '%U'",
                             t == w->unicodeType ? "unicode" : t->tp_name, name);
                return nullptr;
            }
        } else if (PyErr_Occurred()) {
            return nullptr;
        }
        if (PyUnicode_CheckExact(name)) {
            if (plain->name.get() != name) plain->name = PyRef::borrow(name);
            plain->type = t;
        }
    }
    if (PyObject *m = unboundTableMethod(w, obj, name)) return m;
    if (PyErr_Occurred()) return nullptr;
    PyObject *v = PyObject_GetAttr(obj, name);
    if (v || !PyErr_ExceptionMatches(PyExc_AttributeError)) return v;
    return missingAttr(obj, name);
}

PyObject *methodFor(PyObject *obj, PyObject *name)
{
    World *w = world();
    PyTypeObject *t = Py_TYPE(obj);
    if (t->tp_getattro == w->loop.slotGetattrHook && w->loop.slotGetattrHook && PyUnicode_CheckExact(name)) {
        // hookedRead's order: the instance's own value, then the class's function
        const World::LoopCache::TypeFacts *facts = typeFacts(w, t);
        if (!facts || !facts->plainGet) return nullptr;
        const World::LoopCache::InstanceAttr *e = instanceFacts(w, obj, name);
        PyObject **values = e && e->method ? instanceValues(obj) : nullptr;
        if (!values || (e->index >= 0 && values[e->index])) return nullptr;
        return Py_NewRef(e->method);
    }
    PyObject *table = nullptr;
    if (t == &PyUnicode_Type) table = w->strMethods;
    else if (t == w->unicodeType) table = w->unicodeMethods;
    else if (t == &PyDict_Type) table = w->dictMethods;
    else if (t == &PyList_Type) table = w->listMethods;
    if (!table || !PyUnicode_CheckExact(name)) return nullptr;
    // Names loadAttr found outside the tables are plain host methods.
    uintptr_t h = (reinterpret_cast<uintptr_t>(name) >> 4) ^ (reinterpret_cast<uintptr_t>(t) >> 6);
    const World::LoopCache::PlainAttr &plain = w->loop.plainAttrs[h & 127];
    if (plain.type != t || plain.name.get() != name) {
        PyObject *m = PyDict_GetItemWithError(table, name); // borrowed
        return Py_XNewRef(m);
    }
    PyObject *descr = _PyType_Lookup(t, name); // borrowed
    return descr && Py_IS_TYPE(descr, &PyMethodDescr_Type) ? Py_NewRef(descr) : nullptr;
}

namespace {

// The facts of a classic instance's class that let its plain reads and
// stores skip the host's hooks, or null.
const World::LoopCache::TypeFacts *hookFacts(World *w, PyObject *obj, PyObject *name, bool store)
{
    PyTypeObject *t = Py_TYPE(obj);
    if (store ? t->tp_setattro != w->loop.slotSetattro || !t->tp_setattro
              : t->tp_getattro != w->loop.slotGetattrHook || !w->loop.slotGetattrHook)
        return nullptr;
    if (!PyUnicode_CheckExact(name) || !instanceValues(obj)) return nullptr;
    const World::LoopCache::TypeFacts *facts = typeFacts(w, t);
    return facts && (store ? facts->plainSet : facts->plainGet) ? facts : nullptr;
}

// A new first entry, the first one moving to second place (unless it is
// the same class's, which it replaces).
AttrEntry &freshEntry(AttrCache *c, PyTypeObject *t)
{
    if (c->entries[0].type != t) c->entries[1] = c->entries[0];
    return c->entries[0];
}

void learn(AttrCache *c, const World::LoopCache::TypeFacts *facts, AttrKind kind, Py_ssize_t index, PyObject *value)
{
    AttrEntry &e = freshEntry(c, facts->type);
    e.type = facts->type;
    e.version = facts->version;
    e.kind = kind;
    // (the host keeps at most a few dozen names in a class's shared list)
    e.index = int32_t(index);
    e.count = int32_t(sharedAttrCount(facts->type));
    e.value = value;
}

// What a read of `name` that just gave its value on obj may skip next time.
void learnRead(World *w, PyObject *obj, PyObject *name, AttrCache *c)
{
    const World::LoopCache::TypeFacts *facts = hookFacts(w, obj, name, false);
    if (!facts) return;
    const World::LoopCache::InstanceAttr *e = instanceFacts(w, obj, name);
    if (!e) return;
    if (e->method) {
        if (e->index != -1) learn(c, facts, kAttrMethod, e->index, e->method);
        return;
    }
    Py_ssize_t index = sharedAttrIndex(facts->type, name);
    PyObject *descr = _PyType_Lookup(facts->type, name); // borrowed
    if (index == -1 || typeVersion(facts->type) != facts->version) return;
    if (!descr) {
        if (index >= 0) learn(c, facts, kAttrSlot, index, nullptr);
    } else if (!Py_TYPE(descr)->tp_descr_get) {
        learn(c, facts, kAttrClassValue, index, descr);
    }
}

} // namespace

PyObject *loadAttrCached(PyObject *obj, PyObject *name, AttrCache *cache)
{
    PyObject *v = loadAttr(obj, name);
    if (v) learnRead(world(), obj, name, cache);
    return v;
}

PyObject *methodForCached(PyObject *obj, PyObject *name, AttrCache *cache)
{
    PyObject *func = methodFor(obj, name);
    if (!func) return nullptr;
    World *w = world();
    PyTypeObject *t = Py_TYPE(obj);
    if (Py_TYPE(func) == w->functionType) {
        if (const World::LoopCache::TypeFacts *facts = hookFacts(w, obj, name, false)) {
            const World::LoopCache::InstanceAttr *e = instanceFacts(w, obj, name);
            if (e && e->method == func && e->index != -1) learn(cache, facts, kAttrMethod, e->index, func);
        }
    } else if (Py_IS_TYPE(func, &PyMethodDescr_Type) && typeVersion(t)) {
        // (the 2.3 method tables' functions live for one pass only: not kept)
        AttrEntry &e = freshEntry(cache, t);
        e.type = t;
        e.version = typeVersion(t);
        e.kind = kAttrHostMethod;
        e.value = func;
    }
    return func;
}

int storeAttrCached(PyObject *obj, PyObject *name, PyObject *value, AttrCache *cache)
{
    if (storeAttr(obj, name, value) < 0) return -1;
    World *w = world();
    if (const World::LoopCache::TypeFacts *facts = hookFacts(w, obj, name, true)) {
        const World::LoopCache::InstanceAttr *e = instanceFacts(w, obj, name);
        if (e && e->index >= 0 && !e->method) learn(cache, facts, kAttrStore, e->index, nullptr);
    }
    return 0;
}

PyObject *getSlice(PyObject *obj, PyObject *lo, PyObject *hi)
{
    PyObject *method = sliceMethod(obj, "__getslice__");
    if (method) {
        Py_ssize_t i, j;
        bool ok;
        if (!sliceBounds(obj, lo, hi, i, j, ok)) return nullptr;
        if (ok) return PyObject_CallFunction(method, "Onn", obj, i, j);
    } else if (PyErr_Occurred()) {
        return nullptr;
    }
    PyObject *slice = makeSlice(obj, lo, hi);
    if (!slice) return nullptr;
    PyObject *r = PyObject_GetItem(obj, slice);
    Py_DECREF(slice);
    return r ? keepUnicode(obj, r) : nullptr;
}

int setSlice(PyObject *obj, PyObject *lo, PyObject *hi, PyObject *value)
{
    PyObject *method = sliceMethod(obj, value ? "__setslice__" : "__delslice__");
    if (method) {
        Py_ssize_t i, j;
        bool ok;
        if (!sliceBounds(obj, lo, hi, i, j, ok)) return -1;
        if (ok) {
            PyObject *r = value ? PyObject_CallFunction(method, "OnnO", obj, i, j, value)
                                : PyObject_CallFunction(method, "Onn", obj, i, j);
            Py_XDECREF(r);
            return r ? 0 : -1;
        }
    } else if (PyErr_Occurred()) {
        return -1;
    }
    PyObject *slice = makeSlice(obj, lo, hi);
    if (!slice) return -1;
    int r = value ? PyObject_SetItem(obj, slice, value) : PyObject_DelItem(obj, slice);
    Py_DECREF(slice);
    return r;
}

// Takes over the reference to result, which must not be null, and returns one the caller owns. On
// failure result is already released and null comes back.
PyObject *keepUnicode(PyObject *src, PyObject *result)
{
    if (Py_TYPE(src) != world()->unicodeType || !PyUnicode_CheckExact(result)) return result;
    PyObject *u = unicodeOf(result);
    Py_DECREF(result);
    return u;
}

int isTrue(PyObject *o)
{
    // classic instances are of heap types; the host's own values never
    int r;
    World *w = PyType_HasFeature(Py_TYPE(o), Py_TPFLAGS_HEAPTYPE) ? world() : nullptr;
    if (w && quickTruth(w, o, r)) return r;
    return PyObject_IsTrue(o);
}

PyObject *dictProbeKey(PyObject *container, PyObject *key, PyObject *current)
{
    return PyDict_Check(container) && isClassicInstance(key) ? key : current;
}

} // namespace vantrel::legacy
