/*
 * Checks parseArgs, which unpacks a Python argument tuple into C variables by a format string,
 * against exact values and exact error texts. Most tests evaluate a short Python expression into a
 * tuple, parse it, turn the outputs or the pending exception into text, and compare that with a
 * table. The later tests put parseArgs inside small native functions called from script, so that
 * warnings and re-entrant conversions take their real route. The last group is about the lifetime
 * of "s#" bytes, which have to outlast changes to their source object. The tests share one
 * interpreter, so each has to take away the exceptions it provokes.
 */
#include "args.h"
#include "script_host.h"
#include "script_test_util.h"

#include <cstdio>
#include <cstring>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// One interpreter for the suite: the parser needs a running one.
class ArgsTest : public ::testing::Test {
protected:
    // googletest calls this once before the first ArgsTest case and the tear-down once after the
    // last, so a PyRef must not outlive the test that made it: releasing it after stop() would
    // touch an interpreter that is gone.
    static void SetUpTestSuite() { ScriptHost::start(storage); }
    static void TearDownTestSuite() { ScriptHost::stop(); }

    static PyRef tupleOf(const char *expression)
    {
        // The builtins dict serves as the globals, so expressions can use names such as range,
        // type or bytearray but nothing that needs an import. PyEval_GetBuiltins returns a
        // borrowed reference and is not wrapped, while the result of PyRun_String is a new one
        // that the PyRef owns. A failing expression is recorded here and yields an empty PyRef,
        // which the table loops stop on.
        PyRef value(PyRun_String(expression, Py_eval_input, PyEval_GetBuiltins(), nullptr));
        if (!value) ADD_FAILURE() << expression << ": " << takeError();
        return value;
    }

    static StorageSet storage;
};

// Static storage keeps the set alive for the whole span between start() and stop().
StorageSet ArgsTest::storage;

// Bytes with the ones outside printable ASCII written as \xNN.
std::string escaped(const char *data, Py_ssize_t size)
{
    std::string out;
    for (Py_ssize_t i = 0; i < size; ++i) {
        // Where plain char is signed, 0xE9 would otherwise be negative, fail the range test for
        // the wrong reason and print as ffffffe9 instead of e9.
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            // Room for a backslash, an x, two hex digits and the closing zero.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

// Parses a one-item format into the C type of its letter.
std::string parseOne(PyObject *args, const char *format)
{
    // The outputs travel through C varargs, where the compiler cannot check them, so each case
    // must declare exactly the type its letter writes: too narrow a variable would be overrun.
    // Only the first letter selects the case, so a format with further items works here only if it
    // is refused, as "i||i:Bad" is.
    bool ok = false;
    std::string value;
    switch (format[0]) {
    case 'b': {
        unsigned char v = 0;
        ok = parseArgs(args, format, &v);
        // std::to_string has no overload for unsigned char; the value promotes to int and prints
        // as a number, 255 and not a character.
        value = std::to_string(v);
        break;
    }
    case 'h': {
        short v = 0;
        ok = parseArgs(args, format, &v);
        value = std::to_string(v);
        break;
    }
    case 'i': {
        int v = 0;
        ok = parseArgs(args, format, &v);
        value = std::to_string(v);
        break;
    }
    case 'l': {
        // The letter l fills 32 bits here, whatever the size of the platform's long, which is why
        // 2147483647 is the largest value the table accepts.
        int32_t v = 0;
        ok = parseArgs(args, format, &v);
        value = std::to_string(v);
        break;
    }
    case 'f': {
        float v = 0;
        ok = parseArgs(args, format, &v);
        char buf[32];
        // %g drops trailing zeros, so 2.5 gives "2.5" and 3 gives "3", where std::to_string would
        // give "2.500000".
        std::snprintf(buf, sizeof buf, "%g", double(v));
        value = buf;
        break;
    }
    case 's': {
        const char *p = nullptr;
        Py_ssize_t size = 0;
        // "s#" writes a pointer and then a length, since its bytes may hold zeros. Plain "s"
        // refuses embedded zeros, so strlen finds the full length, but only after success: on
        // failure the pointer may still be null.
        if (format[1] == '#') {
            ok = parseArgs(args, format, &p, &size);
        } else {
            ok = parseArgs(args, format, &p);
            if (ok) size = Py_ssize_t(std::strlen(p));
        }
        if (ok) value = escaped(p, size);
        break;
    }
    case 'O': {
        PyObject *o = nullptr;
        // "O!" reads two varargs, first the required type and then the output. Subclasses pass as
        // well: the table has a list subclass accepted.
        if (format[1] == '!') {
            ok = parseArgs(args, format, &PyList_Type, &o);
        } else {
            ok = parseArgs(args, format, &o);
        }
        if (ok) value = text(o);
        break;
    }
    default:
        // No output is passed, so an unknown letter has to be refused before the parser reaches
        // for one.
        ok = parseArgs(args, format);
        break;
    }
    // On failure whatever was put in value is dropped and the exception's text is returned, in the
    // form "TypeError: an integer is required".
    return ok ? value : takeError();
}

// One table row. The expected text is either the formatted outputs or the exception's type and
// message. Escapes in args are doubled so that Python, not C++, decodes them: '\\xe9' in the table
// reaches the interpreter as \xe9.
struct Case {
    const char *format;
    const char *args; // a tuple expression
    const char *expected;
};

TEST_F(ArgsTest, SingleItemConversions)
{
    const Case cases[] = {
        {"b:Byte", "(0,)", "0"},
        {"b:Byte", "(255,)", "255"},
        {"b:Byte", "(True,)", "1"},
        {"b:Byte", "(7.9,)", "7"},
        {"b:Byte", "(256,)", "OverflowError: unsigned byte integer is greater than maximum"},
        {"b:Byte", "(-1,)", "OverflowError: unsigned byte integer is less than minimum"},
        {"b:Byte", "(-0.5,)", "0"},
        {"b:Byte", "('a',)", "TypeError: an integer is required"},
        {"b:Byte", "(None,)", "TypeError: an integer is required"},
        {"h:Short", "(-32768,)", "-32768"},
        {"h:Short", "(32767,)", "32767"},
        {"h:Short", "(32768,)", "OverflowError: signed short integer is greater than maximum"},
        {"h:Short", "(-32769,)", "OverflowError: signed short integer is less than minimum"},
        {"i:Int", "(-2147483648,)", "-2147483648"},
        {"i:Int", "(-2.9,)", "-2"},
        {"i:Int", "(2147483648,)", "OverflowError: long int too large to convert to int"},
        {"l:Long", "(2147483647,)", "2147483647"},
        {"l:Long", "(-2147483649,)", "OverflowError: long int too large to convert to int"},
        {"l:Long", "(2**70,)", "OverflowError: long int too large to convert to int"},
        {"l:Long", "(1e10,)", "OverflowError: long int too large to convert to int"},
        {"l:Long", "(float('inf'),)", "OverflowError: cannot convert float infinity to long"},
        {"l:Long", "(float('nan'),)", "ValueError: cannot convert float NaN to integer"},
        {"l:Long", "(type('I', (), {'__int__': lambda self: 42})(),)", "42"},
        {"l:Long", "(type('I', (), {'__int__': lambda self: 'x'})(),)", "TypeError: nb_int should return int object"},
        {"l:Long", "(type('X', (), {'__index__': lambda self: 5})(),)", "TypeError: an integer is required"},
        {"l:Long", "('12',)", "TypeError: an integer is required"},
        {"f:Float", "(2.5,)", "2.5"},
        {"f:Float", "(3,)", "3"},
        {"f:Float", "(True,)", "1"},
        {"f:Float", "(type('F', (), {'__float__': lambda self: 0.25})(),)", "0.25"},
        {"f:Float", "(10**400,)", "OverflowError: long int too large to convert to float"},
        {"f:Float", "('1.5',)", "TypeError: a float is required"},
        {"f:Float", "(None,)", "TypeError: a float is required"},
        {"s:Str", "('abc',)", "abc"},
        {"s:Str", "('',)", ""},
        {"s:Str", "('caf\\xe9',)", "caf\\xe9"},
        {"s:Str", "(b'x\\xff',)", "x\\xff"},
        {"s:Str", "('a\\x00b',)", "TypeError: Str() argument 1 must be string without null bytes, not str"},
        {"s:Str", "(b'a\\x00b',)", "TypeError: Str() argument 1 must be string without null bytes, not bytes"},
        {"s:Str", "('\\u0100',)", "TypeError: Str() argument 1 must be latin-1 string, not str"},
        {"s:Str", "(1,)", "TypeError: Str() argument 1 must be string, not int"},
        {"s:Str", "(None,)", "TypeError: Str() argument 1 must be string, not None"},
        {"s:Str", "(bytearray(b'x'),)", "TypeError: Str() argument 1 must be string, not bytearray"},
        {"s#:Buf", "('a\\x00b',)", "a\\x00b"},
        {"s#:Buf", "('\\xff\\xfe',)", "\\xff\\xfe"},
        {"s#:Buf", "(b'',)", ""},
        {"s#:Buf", "(bytearray(b'xy'),)", "xy"},
        {"s#:Buf", "(5,)", "TypeError: Buf() argument 1 must be string or read-only buffer, not int"},
        {"s#:Buf", "('\\u20ac',)", "TypeError: Buf() argument 1 must be latin-1 string, not str"},
        {"O:Obj", "([1],)", "[1]"},
        {"O:Obj", "(None,)", "None"},
        {"O!:List", "([1, 2],)", "[1, 2]"},
        {"O!:List", "(type('L', (list,), {})([3]),)", "[3]"},
        {"O!:List", "((1,),)", "TypeError: List() argument 1 must be list, not tuple"},
        {"O!:List", "(None,)", "TypeError: List() argument 1 must be list, not None"},
        {"s", "(1,)", "TypeError: argument 1 must be string, not int"},
        {"i", "('x',)", "TypeError: an integer is required"},
        {"x:Bad", "(1,)", "SystemError: bad format string: x:Bad"},
        {"i||i:Bad", "(1,)", "SystemError: bad format string: i||i:Bad"},
    };
    for (const Case &c : cases) {
        PyRef args = tupleOf(c.args);
        ASSERT_TRUE(args);
        EXPECT_EQ(parseOne(args.get(), c.format), c.expected) << c.format << " " << c.args;
        // Catches both a successful parse that leaves an exception pending and a failure whose
        // exception was not taken away; either would spill into the next row.
        EXPECT_FALSE(PyErr_Occurred());
    }
}

// Counts and positions, with three int outputs preset to -1 so that optional
// arguments left out stay untouched.
TEST_F(ArgsTest, CountsAndOptionalArguments)
{
    // The wording follows the format: "exactly" without a bar, otherwise "at least" for too few
    // and "at most" for too many, with optional items counted in the maximum. "ii|i" thus gives 2
    // and 3 as its limits. Without a name after the colon the message begins with "function".
    const Case cases[] = {
        {"ii|i:Fill rect", "(1, 2)", "1,2,-1"},
        {"ii|i:Fill rect", "(1, 2, 3)", "1,2,3"},
        {"ii|i:Fill rect", "(1,)", "TypeError: Fill rect() takes at least 2 arguments (1 given)"},
        {"ii|i:Fill rect", "(1, 2, 3, 4)", "TypeError: Fill rect() takes at most 3 arguments (4 given)"},
        {"i|ii:One", "()", "TypeError: One() takes at least 1 argument (0 given)"},
        {"i:One", "()", "TypeError: One() takes exactly 1 argument (0 given)"},
        {"|i:Opt", "(1, 2)", "TypeError: Opt() takes at most 1 argument (2 given)"},
        {"|i:Opt", "()", "-1,-1,-1"},
        {":Nothing", "(1,)", "TypeError: Nothing() takes exactly 0 arguments (1 given)"},
        {"ii", "(1,)", "TypeError: function takes exactly 2 arguments (1 given)"},
        {"iii:Three", "(1, 2, 3.5)", "1,2,3"},
        {"iib:Three", "(1, 2, 256)", "OverflowError: unsigned byte integer is greater than maximum"},
    };
    for (const Case &c : cases) {
        PyRef args = tupleOf(c.args);
        ASSERT_TRUE(args);
        int a = -1, b = -1, d = -1;
        std::string got;
        // The b item needs an unsigned char as its third output. The search covers the whole
        // format, including the name after the colon, so a row whose name contains a small b would
        // land here too.
        if (std::strchr(c.format, 'b')) {
            unsigned char byte = 0;
            got = parseArgs(args.get(), c.format, &a, &b, &byte) ? "ok" : takeError();
        } else {
            // Formats with fewer than three items leave the surplus pointers unread, which C
            // varargs permit, and those variables keep their -1.
            got = parseArgs(args.get(), c.format, &a, &b, &d)
                      ? std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(d)
                      : takeError();
        }
        EXPECT_EQ(got, c.expected) << c.format << " " << c.args;
    }
}

TEST_F(ArgsTest, ErrorsNameTheArgumentPosition)
{
    const char *s = nullptr;
    int i = 0;
    PyRef third = tupleOf("('text', 2, 3)");
    // The third argument fails, so passing s for both strings loses nothing that the test looks
    // at.
    EXPECT_FALSE(parseArgs(third.get(), "sis:Mixed", &s, &i, &s));
    EXPECT_EQ(takeError(), "TypeError: Mixed() argument 3 must be string, not int");
    PyRef second = tupleOf("('text', [], 'x')");
    PyObject *o = nullptr;
    // "O!" takes two varargs but stands for one script argument, so the list is reported as
    // argument 2.
    EXPECT_FALSE(parseArgs(second.get(), "sO!s:Mixed", &s, &PyDict_Type, &o, &s));
    EXPECT_EQ(takeError(), "TypeError: Mixed() argument 2 must be dict, not list");
}

TEST_F(ArgsTest, MixedFormatFillsEveryOutput)
{
    PyRef args = tupleOf("('n\\xe4me', b'a\\x00', 9, 1.5, [])");
    const char *name = nullptr, *buf = nullptr;
    Py_ssize_t size = 0;
    unsigned char byte = 0;
    float f = 0;
    PyObject *o = nullptr;
    // Five script arguments fill six outputs, and the type for "O!" makes a seventh vararg; the
    // bar takes none. Their order has to follow the format exactly.
    ASSERT_TRUE(parseArgs(args.get(), "ss#|bfO!:Mixed", &name, &buf, &size, &byte, &f, &PyList_Type, &o))
        << takeError();
    EXPECT_STREQ(name, "n\xe4me");
    // The length is given on both sides because the second byte is zero; a string built from the
    // bare literal would end after the a.
    EXPECT_EQ(std::string(buf, size_t(size)), std::string("a\0", 2));
    EXPECT_EQ(byte, 9);
    EXPECT_EQ(f, 1.5f);
    // The very object in the tuple comes back, not a copy, so the tuple has to stay alive while o
    // is used.
    EXPECT_EQ(o, PyTuple_GET_ITEM(args.get(), 4));
}

// A "(..)" group takes any sequence of its length, items converted by letter.
TEST_F(ArgsTest, SequenceGroups)
{
    const struct {
        const char *args, *expected;
    } cases[] = {
        {"((3, 4), 2)", "3,4,2"},
        {"([1.5, -2], 0.5)", "1.5,-2,0.5"},
        {"(range(2), 1)", "0,1,1"},
        {"(3, 1)", "TypeError: Vec() argument 1 must be 2-item sequence, not int"},
        {"('ab', 1)", "TypeError: Vec() argument 1 must be 2-item sequence, not str"},
        {"((1, 2, 3), 1)", "TypeError: Vec() argument 1 must be sequence of length 2, not 3"},
        {"((1, 'y'), 1)", "TypeError: a float is required"},
        {"((1, 2),)", "TypeError: Vec() takes exactly 2 arguments (1 given)"},
    };
    for (const auto &c : cases) {
        PyRef args = tupleOf(c.args);
        float x = 0, y = 0, len = 0;
        // The group's items take their outputs in flat order, x and y before len, yet the group
        // counts as one argument: ((1, 2),) is reported as 1 given out of 2. A two-letter string
        // is refused although Python treats it as a sequence of length 2.
        bool ok = parseArgs(args.get(), "(ff)f:Vec", &x, &y, &len);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g,%g,%g", double(x), double(y), double(len));
        EXPECT_EQ(ok ? std::string(buf) : takeError(), c.expected) << c.args;
    }
    PyRef one = tupleOf("(1,)");
    int i = 0;
    // The int in the tuple would not fit a group either, but the format error is the one reported.
    EXPECT_FALSE(parseArgs(one.get(), "(iO):Bad", &i, &i));
    EXPECT_EQ(takeError(), "SystemError: bad format string: (iO):Bad");
}

TEST_F(ArgsTest, NullArgumentsCountAsEmpty)
{
    int v = -1;
    EXPECT_TRUE(parseArgs(nullptr, "|i:Opt", &v));
    EXPECT_EQ(v, -1);
    EXPECT_FALSE(parseArgs(nullptr, "i:One", &v));
    EXPECT_EQ(takeError(), "TypeError: One() takes exactly 1 argument (0 given)");
    // An empty list would satisfy the count for "|i", so this shows that the container's type is
    // checked as well.
    PyRef notTuple(PyList_New(0));
    EXPECT_FALSE(parseArgs(notTuple.get(), "|i:Opt", &v));
    EXPECT_EQ(takeError(), "SystemError: new style getargs format but argument is not a tuple");
}

PyObject *probe(PyObject *, PyObject *args)
{
    int32_t v = 0;
    // Returning null with the exception still set is how a native function raises, so the script
    // sees the parser's own error.
    if (!parseArgs(args, "l:probe", &v)) return nullptr;
    return PyLong_FromLong(v);
}

// PyCFunction_New keeps a pointer to this definition and does not copy it, so it must outlive the
// function objects made from it; a local would not do.
PyMethodDef probeDef = {"probe", probe, METH_VARARGS, nullptr};

TEST_F(ArgsTest, FloatForIntegerWarns)
{
    Namespace ns;
    ns.set("probe", PyRef(PyCFunction_New(&probeDef, nullptr)).get());
    // The 'always' filter keeps Python's default filters from hiding or merging the warning. The
    // call with 3 must add nothing, so the list holds one entry, and -3.99 arrives as -3.
    EXPECT_EQ(ns.run("import warnings\n"
                     "with warnings.catch_warnings(record=True) as caught:\n"
                     "    warnings.simplefilter('always')\n"
                     "    value = probe(-3.99)\n"
                     "    probe(3)\n"
                     "result = value, [(w.category.__name__, str(w.message)) for w in caught]\n"),
              "");
    EXPECT_EQ(ns.eval("result"), "(-3, [('DeprecationWarning', 'integer argument expected, got float')])");
    // With the filter set to 'error' the warning itself becomes an exception, and the parse has to
    // fail with it even though 1.5 could be converted.
    EXPECT_EQ(ns.run("with warnings.catch_warnings():\n"
                     "    warnings.simplefilter('error')\n"
                     "    probe(1.5)\n"),
              "DeprecationWarning: integer argument expected, got float");
}

TEST_F(ArgsTest, Latin1Strings)
{
    // The length 6 counts the embedded zero. The same text takes 7 bytes in UTF-8 below, because
    // E9 becomes C3 A9.
    PyRef s(latin1String("caf\xe9\0x", 6));
    ASSERT_TRUE(s);
    PyRef expected(PyUnicode_FromStringAndSize("caf\xc3\xa9\0x", 7));
    EXPECT_EQ(PyUnicode_Compare(s.get(), expected.get()), 0);
    PyRef z(latin1String("\xff"));
    EXPECT_EQ(PyUnicode_GET_LENGTH(z.get()), 1);
    // Byte FF must become code point 255, not a negative or sign-extended value.
    EXPECT_EQ(PyUnicode_READ_CHAR(z.get(), 0), 0xFFu);

    // What a native function hands out comes back byte for byte.
    PyRef args(PyTuple_Pack(1, s.get()));
    const char *p = nullptr;
    Py_ssize_t size = 0;
    ASSERT_TRUE(parseArgs(args.get(), "s#:Round trip", &p, &size));
    EXPECT_EQ(std::string(p, size_t(size)), std::string("caf\xe9\0x", 6));
}

} // namespace

namespace {

// Hands back the bytes "s#" pointed at, after the second argument's
// conversion (which may run script code) has had its turn.
PyObject *bytesAfterLaterArgument(PyObject *, PyObject *args)
{
    const char *data = nullptr;
    Py_ssize_t size = 0;
    int32_t later = 0;
    // The bytes are copied into the result only after the last conversion is over, so any damage
    // that a script's __int__ did to the buffer would show up in it.
    if (!parseArgs(args, "s#l:bytes after", &data, &size, &later)) return nullptr;
    return PyBytes_FromStringAndSize(data, size);
}

PyMethodDef bytesAfterDef = {"bytes_after", bytesAfterLaterArgument, METH_VARARGS, nullptr};

// Its __int__ runs the given callable in the middle of a parse and then returns 1 to satisfy the
// "l" item. The text ends in a newline because the test appends further statements straight after
// it.
const char kChangeOnInt[] = "class ChangeOnInt:\n"
                            "    def __init__(self, change):\n"
                            "        self.change = change\n"
                            "    def __int__(self):\n"
                            "        self.change()\n"
                            "        return 1\n";

} // namespace

// A later argument's __int__ may resize or free the object behind an earlier
// buffer argument; the function must still see the bytes it was given (large
// buffers, so that the freed memory goes back to the system).
TEST_F(ArgsTest, BufferArgumentsSurviveLaterConversions)
{
    struct BufferCase {
        const char *source;
        const char *change;
        const char *changed; // true once the change took effect
    };
    // Each source holds 2 * 524288 bytes, 1 MiB, and the slice leaves off 8 of them and starts 3
    // bytes into its object. Python refuses to resize a bytearray or array, or to release a
    // memoryview, while a buffer export on it is open, so these changes can work only if the
    // parser holds no export during later conversions.
    const BufferCase cases[] = {
        {"bytearray(b'ab' * (1 << 19))", "source.clear()", "len(source) == 0"},
        {"bytearray(b'cd' * (1 << 19))", "source.extend(b'z' * (1 << 23))", "len(source) > (1 << 23)"},
        {"bytearray(b'ef' * (1 << 19))", "source[:] = b'short'", "source == b'short'"},
        {"memoryview(bytearray(b'gh' * (1 << 19)))", "source.release()", "'released' in repr(source)"},
        {"memoryview(b'ij' * (1 << 19))[3:-5]", "source.release()", "'released' in repr(source)"},
        {"array.array('B', b'kl' * (1 << 19))", "del source[:]", "len(source) == 0"},
    };
    for (const auto &c : cases) {
        Namespace ns;
        ns.set("bytes_after", PyRef(PyCFunction_New(&bytesAfterDef, nullptr)).get());
        // The snapshot in expected is taken before anything changes. The change is pasted in as
        // the one indented line of change(), so it must alter source in place; assigning to the
        // name would only create a local variable.
        ASSERT_EQ(ns.run(std::string("import array\n") + kChangeOnInt + "source = " + c.source +
                         "\nexpected = bytes(source)\n"
                         "def change():\n"
                         "    " +
                         c.change + "\n"),
                  "")
            << c.source;
        // An empty result also means that change() raised no BufferError inside the conversion.
        EXPECT_EQ(ns.run("got = bytes_after(source, ChangeOnInt(change))\n"), "") << c.source;
        EXPECT_EQ(ns.eval("got == expected"), "True") << c.source << " / " << c.change;
        EXPECT_EQ(ns.eval(c.changed), "True") << "the object stays free to change: " << c.change;
    }
}

// The pointer stays good while the tuple lives, however the source object
// changes meanwhile and however many other calls parse arguments.
TEST_F(ArgsTest, BufferBytesLiveAsLongAsTheArgumentTuple)
{
    Namespace ns;
    ASSERT_EQ(ns.run("source = bytearray(b'mn' * (1 << 19))\nexpected = bytes(source)\n"), "");
    // PyTuple_Pack takes its own reference to source, and this tuple is the one whose lifetime the
    // pointer in data depends on.
    PyRef args(PyTuple_Pack(1, ns.get("source")));
    const char *data = nullptr;
    Py_ssize_t size = 0;
    ASSERT_TRUE(parseArgs(args.get(), "s#:Keep", &data, &size)) << takeError();
    ASSERT_EQ(ns.run("source.clear()\nsource.extend(b'other')\n"), "");
    // Each round parses a tuple of its own and drops it, which would expose storage shared between
    // calls or cleared by the next one.
    for (int i = 0; i < 3; ++i) {
        PyRef other = tupleOf("(bytearray(b'xyz'),)");
        const char *p = nullptr;
        Py_ssize_t n = 0;
        ASSERT_TRUE(parseArgs(other.get(), "s#:Other", &p, &n));
        EXPECT_EQ(std::string(p, size_t(n)), "xyz");
    }
    PyObject *expected = ns.get("expected");
    // The sizes must agree before memcmp runs, or it could read past the end of expected.
    ASSERT_EQ(size, PyBytes_GET_SIZE(expected));
    EXPECT_EQ(std::memcmp(data, PyBytes_AS_STRING(expected), size_t(size)), 0);
}

// Copies made for buffer arguments go away with their calls.
TEST_F(ArgsTest, BufferCopiesDoNotPileUp)
{
    Namespace ns;
    ns.set("bytes_after", PyRef(PyCFunction_New(&bytesAfterDef, nullptr)).get());
    // Each call gets a fresh tuple and its result is dropped at once. The first figure from
    // get_traced_memory is what is still held, not the peak, and source is left out of it because
    // it was made before tracing began.
    EXPECT_EQ(ns.run("import tracemalloc\n"
                     "source = bytearray(1 << 20)\n"
                     "tracemalloc.start()\n"
                     "for i in range(32):\n"
                     "    bytes_after(source, i)\n"
                     "held = tracemalloc.get_traced_memory()[0]\n"
                     "tracemalloc.stop()\n"),
              "");
    // 32 copies kept would be 32 MiB; a few in flight are allowed.
    EXPECT_EQ(ns.eval("held < 4 * (1 << 20)"), "True") << ns.eval("held");

    // f(*t) hands every call the same tuple, which outlives them all.
    EXPECT_EQ(ns.run("t = (source, 0)\n"
                     "tracemalloc.start()\n"
                     "for i in range(32):\n"
                     "    source[0] = i\n"
                     "    check = bytes_after(*t)[0] == i\n"
                     "    if not check: break\n"
                     "held = tracemalloc.get_traced_memory()[0]\n"
                     "tracemalloc.stop()\n"),
              "");
    // The first byte changes before each call, so a copy remembered from an earlier call with the
    // same tuple would return the old value, end the loop and leave check False.
    EXPECT_EQ(ns.eval("check"), "True");
    // Releasing copies only when their tuple dies would fail here, since t is still alive when the
    // memory is measured.
    EXPECT_EQ(ns.eval("held < 4 * (1 << 20)"), "True") << ns.eval("held");
}

// A call made from inside another with the very same tuple must not take the
// outer call's bytes away.
TEST_F(ArgsTest, NestedCallWithTheSameTupleKeepsTheOuterBytes)
{
    Namespace ns;
    ns.set("bytes_after", PyRef(PyCFunction_New(&bytesAfterDef, nullptr)).get());
    // The outer call takes its 1 MiB, then converts Reenter(), whose first __int__ shrinks source
    // to b'inner' and calls again with t. That inner call reaches __int__ a second time, where the
    // counter stops the recursion. Before the outer call resumes, eight blocks of z bytes, each as
    // long as expected, are allocated to overwrite any copy that was freed too early.
    EXPECT_EQ(ns.run("source = bytearray(b'pq' * (1 << 19))\n"
                     "expected = bytes(source)\n"
                     "inner, filler = [], []\n"
                     "class Reenter:\n"
                     "    calls = 0\n"
                     "    def __int__(self):\n"
                     "        Reenter.calls += 1\n"
                     "        if Reenter.calls == 1:\n"
                     "            source[:] = b'inner'\n"
                     "            inner.append(bytes_after(*t))\n"
                     "            source.extend(b'x' * (1 << 22))\n"
                     "            # reuses memory the outer call must not have lost\n"
                     "            filler.extend(bytes([122]) * len(expected) for _ in range(8))\n"
                     "        return 1\n"
                     "t = (source, Reenter())\n"
                     "outer = bytes_after(*t)\n"),
              "");
    // The two calls share a tuple but not their bytes: the outer one returns the contents from
    // before the change, the inner one the five bytes present when it began.
    EXPECT_EQ(ns.eval("outer == expected"), "True");
    EXPECT_EQ(ns.eval("inner"), "[b'inner']");
}
