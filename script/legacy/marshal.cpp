// Python 2.3's marshal format. The reader treats its input as hostile: one
// bounds-checked cursor, a nesting limit, counts checked against the bytes
// left before anything is allocated, and every code object verified.
#include "marshal.h"

#include "byte_cursor.h"
#include "code.h"
#include "verify.h"
#include "world.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace vantrel::legacy {

namespace {

// Deep enough for any real module, shallow enough for any C stack.
constexpr int kMaxReadDepth = 200;
// 2.3's own limit when writing.
constexpr int kMaxWriteDepth = 5000;

// The ranges are spelled out so that only ASCII passes: an accented Latin-1 letter is not a name
// character here, whatever the locale.
bool isNameChar(Py_UCS4 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// 2.3 interned names and identifier-like constants; `is` on them can tell.
void internIfName(PyObject *&s)
{
    // An empty string has nothing to reject, so it is interned too. The argument is a reference
    // because interning may swap s for an equal string that already exists; the caller must go on
    // with the new pointer.
    Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (!isNameChar(PyUnicode_READ_CHAR(s, i))) return;
    }
    PyUnicode_InternInPlace(&s);
}

// Turns marshal bytes into host objects by recursive descent: object() guards the depth,
// dispatch() picks a method by type byte, and containers and code objects call object() again for
// their parts. Failure is an empty PyRef with the reason in why_, and callers pass it straight up.
// The start argument is the offset of the type byte, so messages point at the object, not at the
// byte where reading stopped.
class Reader {
public:
    // why_ is a reference to the caller's string, which must outlive the reader.
    Reader(const uint8_t *data, size_t size, std::string &why) : view_(data, size), why_(why) {}

    PyRef top()
    {
        // One list serves the whole stream, nested code objects included, since the 'R' indexes
        // count across all of it. It is made here rather than in the constructor so that a failure
        // can be reported like the others.
        refs_ = PyRef(PyList_New(0));
        if (!refs_) return failPython(0);
        return object();
    }
    size_t position() const { return pos_; }

private:
    ByteView view_;
    size_t pos_ = 0;
    int depth_ = 0;
    std::string &why_;
    PyRef refs_; // strings written with 't', for 'R'

    PyRef fail(size_t at, const std::string &what)
    {
        // The first reason wins. The innermost failure is recorded first, and a later call on the
        // way out can't replace its offset with a vaguer one. This relies on why_ being empty when
        // reading begins.
        if (why_.empty()) why_ = "offset " + std::to_string(at) + ": " + what;
        return PyRef();
    }
    // Turns the pending host exception into reader text, so that no exception is left set beside
    // why_. "host error" stands when there is no exception value or its text can't be had.
    PyRef failPython(size_t at)
    {
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        PyRef t(type), v(value), tb(traceback);
        std::string text = "host error";
        if (PyRef s = v ? PyRef(PyObject_Str(v.get())) : PyRef(); s && PyUnicode_AsUTF8(s.get())) {
            text = PyUnicode_AsUTF8(s.get());
        }
        // The fetch above already took the original error; this drops one that str() or the UTF-8
        // conversion may have raised since.
        PyErr_Clear();
        return fail(at, text);
    }
    // Can't wrap below zero as long as pos_ moves only after the view has granted a read, which is
    // why the readers below check first and advance second.
    size_t left() const { return view_.size() - pos_; }

    bool u8(uint8_t &out)
    {
        if (!view_.u8(pos_, out)) return false;
        pos_ += 1;
        return true;
    }
    bool i32(int32_t &out)
    {
        uint32_t u;
        if (!view_.u32(pos_, u)) return false;
        pos_ += 4;
        // The same 32 bits taken as signed: FF FF FF FF becomes -1, which counts and long sizes
        // depend on.
        out = int32_t(u);
        return true;
    }
    const uint8_t *take(size_t n)
    {
        // A refused read gives null and leaves the cursor where it was.
        const uint8_t *p = view_.at(pos_, n);
        if (p) pos_ += n;
        return p;
    }
    PyRef eof() { return fail(pos_, "EOF read where object expected"); }

    // A length or count field: never negative, never more than the data left
    // (every item takes at least one byte).
    bool count(size_t start, int32_t &n)
    {
        // The comma records the reason through eof(), drops its empty PyRef and returns false, a
        // form used by the other bool readers too.
        if (!i32(n)) return eof(), false;
        if (n < 0) return fail(start, "bad marshal data (negative size)"), false;
        // The count's own four bytes are already consumed, so left() covers just the items: with
        // 10 bytes left, a count of 11 is refused before any allocation.
        if (size_t(n) > left()) return fail(start, "bad marshal data (size larger than the data)"), false;
        return true;
    }

    PyRef object()
    {
        // Checked before the type byte is read, so the 201st level of nesting is refused. Failures
        // come back as ordinary return values, so the decrement below runs for them as well.
        if (depth_ >= kMaxReadDepth) return fail(pos_, "bad marshal data (nesting too deep)");
        ++depth_;
        PyRef result = dispatch();
        --depth_;
        return result;
    }

    PyRef dispatch()
    {
        size_t start = pos_;
        uint8_t type;
        if (!u8(type)) return eof();
        switch (type) {
        case 'N': return PyRef::borrow(Py_None);
        case 'F': return PyRef::borrow(Py_False);
        case 'T': return PyRef::borrow(Py_True);
        case 'S': return PyRef::borrow(PyExc_StopIteration);
        case '.': return PyRef::borrow(Py_Ellipsis);
        case 'i': {
            int32_t v;
            if (!i32(v)) return eof();
            return PyRef(PyLong_FromLong(v));
        }
        case 'I': return int64(start);
        case 'l': return longDigits(start);
        case 'f': return floatObject(start);
        case 'x': return complexObject(start);
        case 's': return str(start, false);
        case 't': return str(start, true);
        case 'R': return reference(start);
        case 'u': return unicode(start);
        case '(':
        case '[': return sequence(start, type == '(');
        case '{': return dict(start);
        case 'c': return code(start);
        // A dict's closing '0' doesn't get this far, because dict() looks for it before asking for
        // a key. One in the place of a dict's value does, and is refused.
        case '0': return fail(start, "bad marshal data (NULL object outside a dict)");
        default: {
            char text[64];
            snprintf(text, sizeof(text), "bad marshal data (unknown type code 0x%02x)", type);
            return fail(start, text);
        }
        }
    }

    // Takes a pointer to member so that one helper serves both longType and unicodeType; null when
    // there is no world or the type is not set.
    PyTypeObject *worldType(PyTypeObject *World::*member)
    {
        World *w = world();
        return w ? w->*member : nullptr;
    }

    PyRef asWorldType(size_t start, PyRef value, PyTypeObject *World::*member)
    {
        PyTypeObject *type = worldType(member);
        if (!type) return fail(start, "no legacy world for long and unicode values");
        // A null value is a host conversion that failed in the caller, with its exception still
        // pending for failPython to turn into text.
        if (!value) return failPython(start);
        PyRef result(PyObject_CallOneArg(reinterpret_cast<PyObject *>(type), value.get()));
        return result ? result : failPython(start);
    }

    // A 64-bit writer's int; a 32-bit 2.3 reads it as a long.
    PyRef int64(size_t start)
    {
        int32_t low, high;
        if (!i32(low) || !i32(high)) return eof();
        // The low word comes first and goes through uint32_t so that its top bit isn't taken for a
        // sign. Low -1 with high 0 gives 4294967295; low -1 with high -1 gives -4294967296 +
        // 4294967295 = -1.
        long long v = (long long)(high) * 4294967296LL + (long long)uint32_t(low);
        return asWorldType(start, PyRef(PyLong_FromLongLong(v)), &World::longType);
    }

    PyRef longDigits(size_t start)
    {
        int32_t n;
        if (!i32(n)) return eof();
        // The sign of the count is the sign of the value. It is widened before negating because
        // -2147483648 has no positive int32_t.
        uint64_t digits = n < 0 ? uint64_t(-int64_t(n)) : uint64_t(n);
        // The 64-bit product can't overflow, and comparing it with left() first keeps a huge count
        // from reaching the allocation below.
        const uint8_t *p = digits * 2 <= left() ? take(size_t(digits) * 2) : nullptr;
        if (!p) return eof();
        // Repack the 15-bit digits into bytes for the host's converter.
        std::vector<uint8_t> bytes(size_t(digits) * 2 + 1);
        size_t k = 0;
        uint32_t acc = 0;
        int bits = 0;
        for (uint64_t i = 0; i < digits; ++i) {
            // Low byte first. The int16_t cast makes a digit with bit 15 set negative, so one test
            // limits digits to 0..32767.
            int d = int16_t(p[2 * i] | p[2 * i + 1] << 8);
            if (d < 0) return fail(start, "bad marshal data (long digit out of range)");
            acc |= uint32_t(d) << bits;
            // acc holds the bits not yet written, fewer than 8 between digits. For digits 1, 1:
            // the first writes 01 and keeps 7 bits; the second adds 1 << 7, writes 80 00 and keeps
            // 6; the tail below writes 00. The bytes 01 80 00 00 are 32769, which is 1 + 1 *
            // 32768.
            for (bits += 15; bits >= 8; bits -= 8, acc >>= 8) bytes[k++] = uint8_t(acc);
        }
        if (bits > 0) bytes[k++] = uint8_t(acc);
        // Built as an unsigned magnitude and negated afterwards. With no digits, k is 0 and the
        // empty bytes give 0.
        PyRef magnitude(PyObject_CallMethod(reinterpret_cast<PyObject *>(&PyLong_Type), "from_bytes", "y#s",
                                            reinterpret_cast<const char *>(bytes.data()), Py_ssize_t(k), "little"));
        if (magnitude && n < 0) magnitude = PyRef(PyNumber_Negative(magnitude.get()));
        return asWorldType(start, magnitude, &World::longType);
    }

    // 2.3 wrote floats as text and read them with atof; we insist the whole
    // text is a number.
    bool floatText(size_t start, double &out)
    {
        // The length is a single byte here, not the four-byte count of strings, so a float's text
        // has at most 255 characters.
        uint8_t n;
        if (!u8(n)) return eof(), false;
        const uint8_t *p = take(n);
        if (!p) return eof(), false;
        std::string text(reinterpret_cast<const char *>(p), n);
        char *end = nullptr;
        out = PyOS_string_to_double(text.c_str(), &end, nullptr);
        // The exception is dropped because the end pointer below decides. Text too large for a
        // double raises nothing with a null overflow argument and comes out as an infinity.
        if (PyErr_Occurred()) PyErr_Clear();
        // Trailing characters or a NUL inside the text leave end short of the full length. Empty
        // text needs its own test, since end then equals the start, which is also the expected
        // end.
        if (n == 0 || end != text.c_str() + n) return fail(start, "bad marshal data (bad float text)"), false;
        return true;
    }

    PyRef floatObject(size_t start)
    {
        double v;
        if (!floatText(start, v)) return PyRef();
        return PyRef(PyFloat_FromDouble(v));
    }

    PyRef complexObject(size_t start)
    {
        double re, im;
        // Two texts, each with its own length byte, real part first; the || keeps that order and
        // stops at the first bad one.
        if (!floatText(start, re) || !floatText(start, im)) return PyRef();
        return PyRef(PyComplex_FromDoubles(re, im));
    }

    PyRef str(size_t start, bool remember)
    {
        int32_t n;
        if (!count(start, n)) return PyRef();
        const uint8_t *p = take(size_t(n));
        // Latin-1 maps each byte to the code point of the same number, so no content is rejected
        // and bytesField() can get the exact bytes back. count() has already made sure that n
        // bytes are there.
        PyObject *s = PyUnicode_DecodeLatin1(reinterpret_cast<const char *>(p), n, nullptr);
        if (!s) return failPython(start);
        if (remember) {
            // Interned before it is appended, so that refs_ holds the final object and a later 'R'
            // yields the identical string.
            PyUnicode_InternInPlace(&s);
        } else {
            internIfName(s);
        }
        PyRef result(s);
        if (remember && PyList_Append(refs_.get(), s) != 0) return failPython(start);
        return result;
    }

    PyRef reference(size_t start)
    {
        int32_t i;
        if (!i32(i)) return eof();
        // Indexes follow the order in which the 't' strings appeared, from 0; 's' strings don't
        // count. After 't' a, 's' b, 't' c, index 1 is c. A reference can only point backwards, as
        // refs_ grows while reading.
        if (i < 0 || i >= PyList_GET_SIZE(refs_.get())) return fail(start, "bad marshal data (string reference out of range)");
        return PyRef::borrow(PyList_GET_ITEM(refs_.get(), i));
    }

    PyRef unicode(size_t start)
    {
        int32_t n;
        if (!count(start, n)) return PyRef();
        const uint8_t *p = take(size_t(n));
        // n counts bytes, not characters. "surrogatepass" accepts lone surrogates, which strict
        // UTF-8 decoding would refuse; the writer uses the same handler.
        PyRef text(PyUnicode_DecodeUTF8(reinterpret_cast<const char *>(p), n, "surrogatepass"));
        if (!text) {
            PyErr_Clear();
            return fail(start, "bad marshal data (bad UTF-8 in a unicode string)");
        }
        return asWorldType(start, text, &World::unicodeType);
    }

    PyRef sequence(size_t start, bool tuple)
    {
        int32_t n;
        if (!count(start, n)) return PyRef();
        // The slots start out null and are filled in order. If an item fails, the container is
        // dropped half filled, which the host's deallocation copes with.
        PyRef result(tuple ? PyTuple_New(n) : PyList_New(n));
        if (!result) return failPython(start);
        for (int32_t i = 0; i < n; ++i) {
            PyRef item = object();
            if (!item) return PyRef();
            if (tuple) {
                // SET_ITEM steals a reference, hence release(): the slot becomes the item's owner.
                PyTuple_SET_ITEM(result.get(), i, item.release());
            } else {
                PyList_SET_ITEM(result.get(), i, item.release());
            }
        }
        return result;
    }

    PyRef dict(size_t start)
    {
        PyRef result(PyDict_New());
        if (!result) return failPython(start);
        for (;;) {
            uint8_t next;
            // Only peeks, because a dict has no count and ends at a '0' where a key would start.
            // Any other byte is the key's type code, which object() must read itself.
            if (!view_.u8(pos_, next)) return eof();
            if (next == '0') {
                pos_ += 1;
                return result;
            }
            size_t keyAt = pos_;
            PyRef key = object();
            if (!key) return PyRef();
            PyRef value = object();
            if (!value) return PyRef();
            // A repeated key keeps the last value. A list or dict parses well as a key but can't
            // be hashed, so it fails here and is reported at the key's offset.
            if (PyDict_SetItem(result.get(), key.get(), value.get()) != 0) {
                PyErr_Clear();
                return fail(keyAt, "bad marshal data (unhashable dict key)");
            }
        }
    }

    bool field(int32_t &out)
    {
        // Unlike count(), this accepts any value, negative ones included, since these numbers
        // don't say how much data follows.
        if (!i32(out)) return eof(), false;
        return true;
    }

    // co_code and co_lnotab: written as str, kept as bytes.
    PyRef bytesField(const char *what)
    {
        size_t at = pos_;
        // Read through object(), so 's', 't' and 'R' all serve as the source. The Latin-1 encoding
        // below undoes the decoding in str() byte for byte.
        PyRef s = object();
        if (!s) return s;
        if (!PyUnicode_CheckExact(s.get())) return fail(at, std::string("bad marshal data (") + what + " is not a string)");
        PyRef bytes(PyUnicode_AsLatin1String(s.get()));
        return bytes ? bytes : failPython(at);
    }

    PyRef textField(const char *what)
    {
        size_t at = pos_;
        PyRef s = object();
        // An empty s falls through and is returned as it is, its reason already recorded by the
        // read that failed.
        if (s && !PyUnicode_CheckExact(s.get())) return fail(at, std::string("bad marshal data (") + what + " is not a string)");
        return s;
    }

    PyRef names(const char *what)
    {
        size_t at = pos_;
        PyRef t = object();
        if (!t) return t;
        if (!PyTuple_CheckExact(t.get())) return fail(at, std::string("bad marshal data (") + what + " is not a tuple)");
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(t.get()); ++i) {
            PyObject *name = PyTuple_GET_ITEM(t.get(), i);
            if (!PyUnicode_CheckExact(name)) return fail(at, std::string("bad marshal data (") + what + " holds a non-string)");
            // Interning may give up the reference it is handed and put another in its place, so it
            // gets one of its own; Py_SETREF then stores the result and releases the tuple's old
            // one. This also interns names that internIfName() left alone because of their
            // characters.
            Py_INCREF(name);
            PyUnicode_InternInPlace(&name);
            // The tuple is ours alone: swapping in the interned copy is safe.
            Py_SETREF(PyTuple_GET_ITEM(t.get(), i), name);
        }
        return t;
    }

    PyRef code(size_t start)
    {
        int32_t argcount, nlocals, stacksize, flags, firstlineno;
        // The stream has no field tags, so the order of reads from here to co_lnotab is the format
        // itself and must match Writer::code(). Note that the first line number sits between
        // co_name and co_lnotab.
        if (!field(argcount) || !field(nlocals) || !field(stacksize) || !field(flags)) return PyRef();
        PyRef bytecode = bytesField("co_code");
        if (!bytecode) return bytecode;
        size_t constsAt = pos_;
        PyRef consts = object();
        if (!consts) return consts;
        if (!PyTuple_CheckExact(consts.get())) return fail(constsAt, "bad marshal data (co_consts is not a tuple)");
        // The trailing underscore matters: a local called names would hide the method that the
        // next lines call.
        PyRef names_ = names("co_names");
        if (!names_) return names_;
        PyRef varnames = names("co_varnames");
        if (!varnames) return varnames;
        PyRef freevars = names("co_freevars");
        if (!freevars) return freevars;
        PyRef cellvars = names("co_cellvars");
        if (!cellvars) return cellvars;
        PyRef filename = textField("co_filename");
        if (!filename) return filename;
        PyRef name = textField("co_name");
        if (!name) return name;
        if (!field(firstlineno)) return PyRef();
        PyRef lnotab = bytesField("co_lnotab");
        if (!lnotab) return lnotab;
        PyRef result(newCode(argcount, nlocals, stacksize, flags, bytecode.get(), consts.get(), names_.get(),
                             varnames.get(), freevars.get(), cellvars.get(), filename.get(), name.get(), firstlineno,
                             lnotab.get()));
        if (!result) return failPython(start);
        std::string reason;
        // Code objects nested in co_consts came through this method themselves, so they were
        // verified before the one that holds them.
        if (!verifyCode(reinterpret_cast<Code *>(result.get()), reason)) {
            return fail(start, "code '" + std::string(PyUnicode_AsUTF8(name.get()) ? PyUnicode_AsUTF8(name.get()) : "?") +
                                   "': " + reason);
        }
        return result;
    }
};

// The mirror of Reader, appending to out as it walks the object. Failure is reported the other way
// round: false with a Python exception set, and out may then hold a partial stream that must not
// be used. It doesn't emit 't', 'R' or 'I': strings are written in full each time, and wide ints
// go out as 'l'.
class Writer {
public:
    std::string out;

    bool object(PyObject *o)
    {
        // This also ends the walk of a list or dict that contains itself, which would otherwise
        // recurse without end.
        if (depth_ >= kMaxWriteDepth) {
            PyErr_SetString(PyExc_ValueError, "object too deeply nested to marshal");
            return false;
        }
        ++depth_;
        bool ok = dispatch(o);
        --depth_;
        return ok;
    }

private:
    int depth_ = 0;

    void i32(int32_t v)
    {
        // Least significant byte first: 258 goes out as 02 01 00 00. The unsigned copy gives
        // negative values their two's complement bytes.
        uint32_t u = uint32_t(v);
        for (int i = 0; i < 4; ++i) out += char(u >> (8 * i));
    }
    bool sized(char type, const char *data, Py_ssize_t n)
    {
        // Tested before anything is appended, because the length field is a signed 32-bit number.
        if (n > INT32_MAX) return unmarshallable();
        out += type;
        i32(int32_t(n));
        out.append(data, size_t(n));
        return true;
    }
    bool put(char type)
    {
        // Returns true so that a type byte can be chained with && to the data that follows it.
        out += type;
        return true;
    }
    static bool unmarshallable()
    {
        PyErr_SetString(PyExc_ValueError, "unmarshallable object");
        return false;
    }

    bool dispatch(PyObject *o)
    {
        World *w = world();
        if (o == Py_None) return put('N');
        // True and False must be caught by identity before PyLong_Check, since the host's bools
        // are ints and would go out as 'i'.
        if (o == Py_False) return put('F');
        if (o == Py_True) return put('T');
        if (o == PyExc_StopIteration) return put('S');
        if (o == Py_Ellipsis) return put('.');
        // Tried ahead of the plain int test, so that even a small value of this type is written as
        // 'l' and reads back as a long.
        if (w && w->longType && PyObject_TypeCheck(o, w->longType)) return longObject(o);
        if (PyLong_Check(o)) return intObject(o);
        if (PyFloat_Check(o)) return put('f') && floatText(PyFloat_AS_DOUBLE(o));
        if (PyComplex_Check(o))
            return put('x') && floatText(PyComplex_RealAsDouble(o)) && floatText(PyComplex_ImagAsDouble(o));
        if (PyUnicode_Check(o)) return text(o, w && w->unicodeType && PyObject_TypeCheck(o, w->unicodeType));
        // Bytes share the type code of str, which is how co_code and co_lnotab are written; read
        // back on their own they become str.
        if (PyBytes_Check(o)) return sized('s', PyBytes_AS_STRING(o), PyBytes_GET_SIZE(o));
        if (PyTuple_Check(o) || PyList_Check(o)) return sequence(o);
        if (PyDict_Check(o)) return dict(o);
        if (isCode(o)) return code(reinterpret_cast<Code *>(o));
        return unmarshallable();
    }

    bool intObject(PyObject *o)
    {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (v == -1 && PyErr_Occurred()) return false;
        // On overflow the call returns -1 without an exception, so the flag has to be looked at as
        // well. 2147483647 still goes out as 'i'; 2147483648 becomes a long of three digits and
        // reads back as one.
        if (overflow || v < INT32_MIN || v > INT32_MAX) return longObject(o);
        out += 'i';
        i32(int32_t(v));
        return true;
    }

    // Base 2**15 digits, least significant first, count signed like the value.
    bool longObject(PyObject *o)
    {
        PyRef magnitude(PyNumber_Absolute(o));
        if (!magnitude) return false;
        // The value is negative exactly when it differs from its absolute value; -1 means that the
        // comparison itself failed.
        int negative = PyObject_RichCompareBool(o, magnitude.get(), Py_NE);
        PyRef bitCount(PyObject_CallMethod(magnitude.get(), "bit_length", nullptr));
        size_t bits = bitCount ? PyLong_AsSize_t(bitCount.get()) : size_t(-1);
        if (negative < 0 || (bits == size_t(-1) && PyErr_Occurred())) return false;
        // Rounds up: 0 bits need no digits, 15 bits need one and 16 need two. Zero is thus a count
        // of 0 with nothing after it.
        size_t ndigits = (bits + 14) / 15;
        if (ndigits > size_t(INT32_MAX)) return unmarshallable();
        // Two spare bytes let the digit loop read three bytes at any digit.
        const Py_ssize_t size = Py_ssize_t((bits + 7) / 8 + 2);
        PyRef packed(PyObject_CallMethod(magnitude.get(), "to_bytes", "ns", size, "little"));
        if (!packed) return false;
        const auto *bytes = reinterpret_cast<const uint8_t *>(PyBytes_AS_STRING(packed.get()));
        out += 'l';
        i32(negative ? -int32_t(ndigits) : int32_t(ndigits));
        for (size_t i = 0; i < ndigits; ++i) {
            size_t bit = 15 * i;
            // A digit starts at most 7 bits into a byte and so ends within 22 bits, which three
            // bytes cover. For 32769, packed as 01 80 00 00, digit 1 starts at bit 15: byte 1 is
            // 80, and shifted right by 7 it gives 1.
            uint32_t chunk = uint32_t(bytes[bit / 8]) | uint32_t(bytes[bit / 8 + 1]) << 8 | uint32_t(bytes[bit / 8 + 2]) << 16;
            uint32_t digit = (chunk >> (bit % 8)) & 0x7FFF;
            out += char(digit & 0xFF);
            out += char(digit >> 8);
        }
        return true;
    }

    // %.17g, with ".0" after a text of digits only (2.3's float repr rule).
    bool floatText(double v)
    {
        // 17 significant digits are enough for a double to read back as the same value.
        char *s = PyOS_double_to_string(v, 'g', 17, 0, nullptr);
        if (!s) return false;
        std::string text(s);
        PyMem_Free(s);
        std::string_view digits(text);
        if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
        // Only digits after an optional minus get the suffix: -2.0 is formatted as "-2" and
        // becomes "-2.0", while 1e+22, inf and nan contain other characters and stay as they are.
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) text += ".0";
        // One byte holds the length, as floatText() in Reader expects; the longest texts, such as
        // -1.7976931348623157e+308, take about 24 characters.
        out += char(text.size());
        out += text;
        return true;
    }

    // Text of code points up to 255 is a 2.3 str; unicode (or text only
    // unicode can hold) goes out as UTF-8.
    bool text(PyObject *o, bool isUnicode)
    {
        // A plain str with a wider character can't be stored one byte per character, so it takes
        // the 'u' path below and reads back as the world's unicode type.
        if (!isUnicode && PyUnicode_MAX_CHAR_VALUE(o) <= 0xFF) {
            PyRef bytes(PyUnicode_AsLatin1String(o));
            return bytes && sized('s', PyBytes_AS_STRING(bytes.get()), PyBytes_GET_SIZE(bytes.get()));
        }
        PyRef bytes(PyUnicode_AsEncodedString(o, "utf-8", "surrogatepass"));
        return bytes && sized('u', PyBytes_AS_STRING(bytes.get()), PyBytes_GET_SIZE(bytes.get()));
    }

    bool sequence(PyObject *o)
    {
        bool tuple = PyTuple_Check(o);
        Py_ssize_t n = tuple ? PyTuple_GET_SIZE(o) : PyList_GET_SIZE(o);
        if (n > INT32_MAX) return unmarshallable();
        out += tuple ? '(' : '[';
        i32(int32_t(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            // A list may only shrink under us if writing ran host code; it cannot.
            if (!tuple && i >= PyList_GET_SIZE(o)) return unmarshallable();
            if (!object(tuple ? PyTuple_GET_ITEM(o, i) : PyList_GET_ITEM(o, i))) return false;
        }
        return true;
    }

    bool dict(PyObject *o)
    {
        out += '{';
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        // Entries go out in the dict's own order. Key and value are borrowed, and the dict must
        // not change during the walk. No count is written; the '0' after the loop ends it.
        while (PyDict_Next(o, &pos, &key, &value)) {
            if (!object(key) || !object(value)) return false;
        }
        out += '0';
        return true;
    }

    bool code(Code *c)
    {
        out += 'c';
        // The same field order as Reader::code(); a change to one needs the same change in the
        // other.
        for (int v : {c->argcount, c->nlocals, c->stacksize, c->flags}) i32(v);
        if (!object(c->code) || !object(c->consts)) return false;
        for (PyObject *t : {c->names, c->varnames, c->freevars, c->cellvars, c->filename, c->name}) {
            if (!object(t)) return false;
        }
        i32(c->firstlineno);
        return object(c->lnotab);
    }
};

} // namespace

PyRef unmarshal(const uint8_t *data, size_t size, std::string &why, size_t *consumed)
{
    // Needed because fail() keeps text that is already there: an old message would hide the new
    // reason.
    why.clear();
    Reader reader(data, size, why);
    PyRef result = reader.top();
    // Written only on success. Bytes after the first object are not an error here, so a caller
    // that wants the whole input used must compare consumed with size.
    if (result && consumed) *consumed = reader.position();
    return result;
}

PyRef marshalDumps(PyObject *obj)
{
    Writer writer;
    // The exception stays set for the caller, unlike unmarshal(), which reports through a string;
    // the partial output goes away with the writer.
    if (!writer.object(obj)) return PyRef();
    return PyRef(PyBytes_FromStringAndSize(writer.out.data(), Py_ssize_t(writer.out.size())));
}

} // namespace vantrel::legacy
