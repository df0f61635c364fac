// The legacy loader: 2.3's marshal format both ways, real compiler output,
// and damaged files, each refused with a reason and no exception left set.
#include "legacy/code.h"
#include "legacy/marshal.h"
#include "legacy/opcodes.h"
#include "legacy/verify.h"
#include "legacy/world.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::legacy;
using namespace vantrel::legacy::op;

namespace {

// ---- marshal bytes, written by hand ----

std::string i32(int32_t v)
{
    // The conversion to unsigned makes the shifts well defined for negative values. The low byte
    // goes first, so 7 becomes 07 00 00 00 and -1 becomes ff ff ff ff.
    uint32_t u = uint32_t(v);
    return {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
}

// The length is taken from the string itself, so bytes after an embedded NUL still count. This
// matters for bytecode, where a zero argument byte is common.
std::string str(const std::string &s) { return "s" + i32(int32_t(s.size())) + s; }

// The items must already be marshal bytes. They are joined with no separator, so the count in
// front is what tells a reader where the tuple ends.
std::string tuple(const std::vector<std::string> &items)
{
    std::string out = "(" + i32(int32_t(items.size()));
    for (const std::string &item : items) out += item;
    return out;
}

// Takes plain names, unlike tuple(), and wraps each one as a marshal string first.
std::string nameTuple(const std::vector<std::string> &names)
{
    std::vector<std::string> items;
    for (const std::string &n : names) items.push_back(str(n));
    return tuple(items);
}

struct Insn {
    int op;
    // An explicit 0 is still an argument and takes two bytes. Leaving it out for an opcode that
    // needs one is how the damaged-file cases build a truncated instruction.
    int arg = -1; // -1: no argument
};

// An instruction takes one byte without an argument and three with one, which is where the offsets
// noted beside the test programs come from: {LOAD_CONST, 0}, {RETURN_VALUE} puts the return at
// offset 3 and is 4 bytes long.
std::string assemble(std::initializer_list<Insn> insns)
{
    std::string out;
    for (const Insn &i : insns) {
        out += char(i.op);
        // The low byte goes first and anything above 16 bits is dropped, so a larger argument has
        // to be split by the caller with EXTENDED_ARG.
        if (i.arg >= 0) out += std::string{char(i.arg), char(i.arg >> 8)};
    }
    return out;
}

// One code object, as its fields go into the file.
struct CodeSpec {
    // The tests fill code and stacksize by position, as in {assemble(...), 4}, so these two fields
    // must stay first and in this order.
    std::string code;
    int stacksize = 1;
    // The default single None makes LOAD_CONST 0 valid in every spec that leaves the constants
    // alone, and index 1 the first one out of range.
    std::vector<std::string> consts = {"N"}; // marshal bytes of each constant
    std::vector<std::string> names = {};
    std::vector<std::string> varnames = {};
    int argcount = 0;
    int nlocals = 0;
    int flags = 0;
    std::vector<std::string> freevars = {};
    std::vector<std::string> cellvars = {};
    std::string name = "f";
    std::string lnotab = "";
};

// The fields carry no tags, so the reader knows them by position alone and this order must match
// it exactly. The first line number is fixed at 1, which is the base that line tables in the tests
// count from.
std::string marshalCode(const CodeSpec &c)
{
    return "c" + i32(c.argcount) + i32(c.nlocals) + i32(c.stacksize) + i32(c.flags) + str(c.code) + tuple(c.consts) +
           nameTuple(c.names) + nameTuple(c.varnames) + nameTuple(c.freevars) + nameTuple(c.cellvars) + str("t.py") +
           str(c.name) + i32(1) + str(c.lnotab);
}

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string hex(const std::string &bytes)
{
    std::string out;
    char buf[4];
    // The unsigned loop variable keeps bytes above 0x7f from being sign extended, so 0xff prints
    // as "ff". The buffer needs two digits and a NUL.
    for (unsigned char c : bytes) snprintf(buf, sizeof(buf), "%02x", c), out += buf;
    return out;
}

// Meant for use inside expectations: a null or non-text object gives a marker string, so the
// comparison fails with something readable instead of crashing.
std::string text(PyObject *o)
{
    if (!o) return "<null>";
    const char *s = PyUnicode_Check(o) ? PyUnicode_AsUTF8(o) : nullptr;
    // PyUnicode_AsUTF8 sets an exception on text it cannot encode, such as a lone surrogate.
    // Clearing it here keeps it out of the caller's next Python call.
    PyErr_Clear();
    return s ? s : "<not text>";
}

std::string text(const PyRef &o) { return text(o.get()); }

// ---- the interpreter and the world ----

class LegacyLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The interpreter is process-wide and is not finalized by this suite, so a second setup
        // must reuse the running one.
        if (!Py_IsInitialized()) {
            PyConfig config;
            PyConfig_InitIsolatedConfig(&config);
            config.site_import = 0;
            Py_InitializeFromConfig(&config);
            PyConfig_Clear(&config);
        }
        // The world is static because setWorld receives its address and the tests use it long
        // after this function returns. The null check makes the types once, even if the suite is
        // set up again in the same process.
        static World w;
        if (!w.codeType) {
            w.codeType = makeCodeType();
            w.longType = makeLongType();
            w.unicodeType = makeUnicodeType();
        }
        setWorld(&w);
        // This is an owned reference, released in TearDownTestSuite. The dictionary takes its own
        // references to what is stored in it.
        globals_ = PyDict_New();
        PyDict_SetItemString(globals_, "__builtins__", PyEval_GetBuiltins());
        PyDict_SetItemString(globals_, "long", reinterpret_cast<PyObject *>(w.longType));
        PyDict_SetItemString(globals_, "unicode", reinterpret_cast<PyObject *>(w.unicodeType));
    }
    // Py_CLEAR also resets the pointer to null, so nothing can reach the dictionary between a
    // teardown and the next setup.
    static void TearDownTestSuite() { Py_CLEAR(globals_); }

    // A host value from an expression that may use `long` and `unicode`.
    static PyRef eval(const std::string &expression)
    {
        // The same dictionary serves as globals and locals, so a name that a test stores in
        // globals_ can be used in the expression. On failure the Python error is printed, which
        // also clears it, and the result is null.
        PyRef v(PyRun_String(expression.c_str(), Py_eval_input, globals_, globals_));
        if (!v) PyErr_Print();
        return v;
    }

    // For tests that do not care how many bytes were read. A refusal gives a null result and puts
    // its reason in why.
    static PyRef load(const std::string &bytes, std::string &why)
    {
        return unmarshal(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), why);
    }

    static std::string dumps(PyObject *o)
    {
        PyRef b = marshalDumps(o);
        // The marker matches no expected bytes, so a failed write shows up as a mismatch in the
        // caller, with the Python error printed beside it.
        if (!b) {
            PyErr_Print();
            return "<failed>";
        }
        // The size comes from the bytes object because marshal data is full of NULs, which would
        // cut a C string short.
        return std::string(PyBytes_AS_STRING(b.get()), size_t(PyBytes_GET_SIZE(b.get())));
    }

    // It is static because gtest builds a new fixture object for each test, while the suite setup
    // that fills this runs once for the whole suite.
    static inline PyObject *globals_ = nullptr;
};

// Equal and of the same types all the way down (1 is not 1L, 'a' not u'a').
bool sameValue(PyObject *a, PyObject *b)
{
    // Python's own equality is too loose here, since True == 1 and 1 == 1.0 hold. Comparing types
    // first at each level is what catches an int read back as a long.
    if (Py_TYPE(a) != Py_TYPE(b)) return false;
    if (PyTuple_Check(a) || PyList_Check(a)) {
        // For a list or tuple this returns the object itself with a new reference. The items
        // fetched from it below are borrowed and need no release.
        PyRef x(PySequence_Fast(a, "")), y(PySequence_Fast(b, ""));
        if (PySequence_Fast_GET_SIZE(x.get()) != PySequence_Fast_GET_SIZE(y.get())) return false;
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(x.get()); ++i) {
            if (!sameValue(PySequence_Fast_GET_ITEM(x.get(), i), PySequence_Fast_GET_ITEM(y.get(), i))) return false;
        }
        return true;
    }
    if (PyDict_Check(a)) {
        // With equal sizes, finding every key of a in b is enough to show that the key sets match,
        // so b need not be walked as well.
        if (PyDict_Size(a) != PyDict_Size(b)) return false;
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (PyDict_Next(a, &pos, &key, &value)) {
            // The lookup goes by hash and equality, so the exact type check applies to the values
            // but not to the keys.
            PyObject *other = PyDict_GetItem(b, key);
            if (!other || !sameValue(value, other)) return false;
        }
        return true;
    }
    // The call returns -1 on an error, so comparing with 1 makes a failed comparison count as a
    // difference.
    return PyObject_RichCompareBool(a, b, Py_EQ) == 1;
}

// Every type code 2.3 writes, with the exact bytes 2.3 writes for it.
TEST_F(LegacyLoaderTest, RoundTripOfEveryTypeCode)
{
    struct Case {
        const char *value;
        std::string bytes;
        const char *back = nullptr; // what reads back, when not the value itself
    };
    // Longs are stored as 15-bit digits in two bytes each, lowest first, and the sign of the count
    // is the sign of the number. 2147483648 is 2 * 2**30, so its digits are 0, 0, 2. -(2**45 +
    // 2**15 + 5) has digits 5, 1, 0, 1 and count -4. Floats are a length byte and text. Literals
    // like "f\x03" "5.0" are split because a hex escape would otherwise swallow the digit after
    // it, and those with NULs carry an explicit length.
    const Case cases[] = {
        {"None", "N"},
        {"False", "F"},
        {"True", "T"},
        {"StopIteration", "S"},
        {"Ellipsis", "."},
        {"-2147483648", "i" + i32(INT32_MIN)},
        {"7", "i" + i32(7)},
        {"2147483648", "l" + i32(3) + std::string("\0\0\0\0\2\0", 6), "long(2147483648)"},
        {"long(0)", "l" + i32(0)},
        {"long(-1)", "l" + i32(-1) + std::string("\1\0", 2)},
        {"long(-(2**45 + 2**15 + 5))", "l" + i32(-4) + std::string("\5\0\1\0\0\0\1\0", 8)},
        {"5.0", "f\x03" "5.0"},
        {"0.1", "f\x13" "0.10000000000000001"},
        {"-1e22", "f\x06" "-1e+22"},
        {"1.5-2j", "x\x03" "1.5\x04" "-2.0"},
        {"'abc\\xff'", str("abc\xff")},
        {"''", str("")},
        {"unicode('\\u20ac')", "u" + i32(3) + "\xe2\x82\xac"},
        {"unicode('\\ud800')", "u" + i32(3) + "\xed\xa0\x80"},
        {"(1, 'a')", tuple({"i" + i32(1), str("a")})},
        {"[None, []]", "[" + i32(2) + "N[" + i32(0)},
        {"{'k': (long(3),)}", "{" + str("k") + tuple({"l" + i32(1) + std::string("\3\0", 2)}) + "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        PyRef value = eval(c.value);
        ASSERT_TRUE(value);
        std::string bytes = dumps(value.get());
        // Comparing as hex keeps a mismatch readable, since the raw bytes contain NULs and control
        // characters.
        EXPECT_EQ(hex(bytes), hex(c.bytes));
        std::string why;
        size_t used = 0;
        PyRef back = unmarshal(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), why, &used);
        ASSERT_TRUE(back) << why;
        // 2147483648 does not fit a signed 32-bit int, so it is written as a long and reads back
        // as one. That case therefore names its own expected value.
        PyRef expected = c.back ? eval(c.back) : value;
        EXPECT_TRUE(sameValue(expected.get(), back.get())) << text(PyRef(PyObject_Repr(back.get())));
        // The reader must stop exactly where the writer did. A shorter count would mean that
        // leftover bytes went unnoticed.
        EXPECT_EQ(used, bytes.size());
    }
}

// Codes only other writers use, and reader-side details.
TEST_F(LegacyLoaderTest, ReaderOnlyForms)
{
    struct Case {
        std::string bytes;
        const char *value;
    };
    // The "I" form holds 64 bits with the low word first, so words 0 and 1 make 2**32 and two
    // words of -1 make -1. "t" adds its string to a table and "R" 0 refers back to the first
    // entry. A dict is a run of key and value pairs closed by "0".
    const Case cases[] = {
        {"I" + i32(0) + i32(1), "long(2**32)"},
        {"I" + i32(-1) + i32(-1), "long(-1)"},
        {tuple({"t" + i32(2) + "ab", "R" + i32(0)}), "('ab', 'ab')"},
        {"f\x03" "inf", "float('inf')"},
        {"{" + str("a") + "i" + i32(1) + str("b") + "N0", "{'a': 1, 'b': None}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        std::string why;
        PyRef v = load(c.bytes, why);
        ASSERT_TRUE(v) << why;
        EXPECT_TRUE(sameValue(v.get(), eval(c.value).get()));
    }
    std::string why;
    PyRef refs = load(cases[2].bytes, why);
    // The back reference must give the very same object, which an equality check on the tuple
    // would not show.
    EXPECT_EQ(PyTuple_GET_ITEM(refs.get(), 0), PyTuple_GET_ITEM(refs.get(), 1));
    size_t used = 0;
    // Bytes after the first complete object are no error. The reader stops after "N" and reports
    // one byte used, leaving the rest to the caller.
    std::string trailing = "N junk";
    EXPECT_TRUE(unmarshal(reinterpret_cast<const uint8_t *>(trailing.data()), trailing.size(), why, &used));
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(text(eval("repr(long(-12))")), "-12L");
}

// The writer reports failure the Python way, with a null result and a ValueError left set, so each
// check has to clear it. The reader instead gives its reason as text and leaves no exception.
TEST_F(LegacyLoaderTest, WriterRefusesWhat23CouldNotWrite)
{
    for (const char *expression : {"{1, 2}", "object()", "b'x'.decode"}) {
        SCOPED_TRACE(expression);
        PyRef value = eval(expression);
        EXPECT_FALSE(marshalDumps(value.get()));
        ASSERT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
        PyErr_Clear();
    }
    PyRef loop = eval("[]");
    // A list that contains itself has no finite marshal form, so the writer has to give up with an
    // error instead of recursing without end.
    PyList_Append(loop.get(), loop.get());
    EXPECT_FALSE(marshalDumps(loop.get()));
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
    PyErr_Clear();
    // Deleting the item breaks the reference cycle, so the list is freed when loop goes out of
    // scope.
    PyList_SetSlice(loop.get(), 0, 1, nullptr);
}

TEST_F(LegacyLoaderTest, CodeAttributesCellsAndLines)
{
    CodeSpec spec;
    spec.code = assemble({{LOAD_CONST, 0}, {RETURN_VALUE}});
    // With argcount 2 and CO_VARARGS, slots 0 and 1 are the arguments a and b, slot 2 takes the
    // extra arguments, and x in slot 3 is a plain local.
    spec.varnames = {"a", "b", "args", "x"};
    spec.argcount = 2;
    spec.nlocals = 4;
    spec.flags = CO_VARARGS;
    spec.cellvars = {"args", "x", "a"};
    spec.lnotab = std::string("\3\1\6\2", 4);
    std::string why;
    PyRef c = load(marshalCode(spec), why);
    ASSERT_TRUE(c && isCode(c.get())) << why;
    auto *code = reinterpret_cast<Code *>(c.get());
    EXPECT_EQ(code->ncells, 3);
    EXPECT_EQ(code->nfree, 0);
    // Each cell maps to the argument slot it is filled from, or -1 for none. In cellvars order,
    // args comes from slot 2, x is no argument, and a comes from slot 0.
    EXPECT_EQ(std::vector<int>(code->cell2arg, code->cell2arg + 3), (std::vector<int>{2, -1, 0}));
    EXPECT_EQ(code->flags & CO_NOFREE, 0);
    // depthAt holds the stack depth before the instruction at that offset runs: empty before the
    // LOAD_CONST, one item before the return at 3.
    EXPECT_EQ(code->depthAt[0], 0);
    EXPECT_EQ(code->depthAt[3], 1);
    EXPECT_EQ(std::vector<int>({lineOf(code, 0), lineOf(code, 2), lineOf(code, 3), lineOf(code, 8), lineOf(code, 9)}),
              (std::vector<int>{1, 1, 2, 2, 4}));
    // Storing the code under a global name lets the expressions below read its attributes. It is
    // removed afterwards because globals_ is shared by the whole suite.
    PyDict_SetItemString(globals_, "c", c.get());
    // The attributes come back as text, although the code object holds its bytecode as bytes. The
    // flags are 4, CO_VARARGS alone, because this code has cells.
    EXPECT_EQ(text(eval("repr((c.co_code, c.co_lnotab, c.co_name, c.co_varnames, c.co_argcount, c.co_flags))")),
              "('d\\x00\\x00S', '\\x03\\x01\\x06\\x02', 'f', ('a', 'b', 'args', 'x'), 2, 4)");
    EXPECT_EQ(text(eval("repr(__import__('weakref').ref(c)() is c)")), "True");
    PyDict_DelItemString(globals_, "c");

    // A code without cells or free variables is marked so.
    CodeSpec plain;
    plain.code = spec.code;
    PyRef p = load(marshalCode(plain), why);
    ASSERT_TRUE(p) << why;
    // The spec leaves flags at 0, so the bit checked here was added while loading and not read
    // from the file.
    EXPECT_EQ(reinterpret_cast<Code *>(p.get())->flags & CO_NOFREE, CO_NOFREE);
}

// Calls newCode directly with Python objects, so these checks hold without the marshal reader in
// front. Errors arrive as a ValueError here, not as a reason string.
TEST_F(LegacyLoaderTest, ConstructorChecks)
{
    // These references must outlive the table below, which stores borrowed pointers to them.
    PyRef names = eval("('a',)"), empty = eval("()"), code = eval("b'S'"), s = eval("'f'"), mixed = eval("('a', 1)");
    struct Case {
        const char *what;
        int argcount, nlocals, flags;
        PyObject *names;
        PyObject *varnames;
    };
    // In the last case one argument plus *args needs two local slots, but nlocals is 1.
    const Case cases[] = {
        {"negative argcount", -1, 0, 0, empty.get(), empty.get()},
        {"a name that is no string", 0, 0, 0, mixed.get(), empty.get()},
        {"*args without a slot", 1, 1, CO_VARARGS, empty.get(), names.get()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PyRef made(newCode(c.argcount, c.nlocals, 1, c.flags, code.get(), empty.get(), c.names, c.varnames,
                           empty.get(), empty.get(), s.get(), s.get(), 1, code.get()));
        EXPECT_FALSE(made);
        EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
        PyErr_Clear();
    }
}

// Shapes the 2.3 compiler emits, with the depth the loop may rely on.
TEST_F(LegacyLoaderTest, VerifierModelOfBlocks)
{
    struct Case {
        const char *what;
        CodeSpec spec;
        // These are depths before the instruction at the offset, as the verifier records them in
        // depthAt.
        std::vector<std::pair<int, int>> depths; // offset, depth
    };
    // Relative jumps count from the next instruction, so SETUP_FINALLY 8 at 0 has its handler at
    // 11. Falling into it leaves one None, yet 3 is recorded, the count when an exception enters.
    // In the second case FOR_ITER goes on to 10 with iterator and item, depth 2, and exits to 15
    // with neither, depth 0. BREAK_LOOP leaves for 16, so the jump at 12 is unreached. In the
    // third the handler at 21 starts with the iterator plus three items, depth 4.
    std::vector<Case> cases = {
        {"try/finally: the handler counts three items",
         {assemble({{SETUP_FINALLY, 8}, {LOAD_CONST, 0}, {POP_TOP}, {POP_BLOCK}, {LOAD_CONST, 0}, // 0 3 6 7 8
                    {LOAD_CONST, 0}, {POP_TOP}, {END_FINALLY}, {LOAD_CONST, 0}, {RETURN_VALUE}}), // 11 14 15 16 19
          4},
         {{8, 0}, {11, 3}, {14, 4}, {15, 3}, {16, 0}}},
        {"for loop with break: FOR_ITER leaves the iterator for the body only",
         {assemble({{SETUP_LOOP, 13}, {LOAD_CONST, 0}, {GET_ITER}, {FOR_ITER, 5}, {POP_TOP}, // 0 3 6 7 10
                    {BREAK_LOOP}, {JUMP_ABSOLUTE, 7}, {POP_BLOCK}, {LOAD_CONST, 0}, {RETURN_VALUE}}), // 11 12 15 16 19
          2},
         {{7, 1}, {10, 2}, {12, kDepthUnreached}, {15, 0}, {16, 0}}},
        {"try/except with continue inside a loop",
         {assemble({{SETUP_LOOP, 25}, {LOAD_CONST, 0}, {GET_ITER}, {FOR_ITER, 17}, {POP_TOP}, // 0 3 6 7 10
                    {SETUP_EXCEPT, 7}, {CONTINUE_LOOP, 7}, {POP_BLOCK}, {JUMP_ABSOLUTE, 7}, // 11 14 17 18
                    {POP_TOP}, {POP_TOP}, {POP_TOP}, {JUMP_ABSOLUTE, 7}, {POP_BLOCK}, // 21 22 23 24 27
                    {LOAD_CONST, 0}, {RETURN_VALUE}}), // 28 31
          5},
         {{14, 1}, {21, 4}, {24, 1}, {28, 0}}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        PyRef code = load(marshalCode(c.spec), why);
        ASSERT_TRUE(code) << why;
        auto *co = reinterpret_cast<Code *>(code.get());
        for (auto [offset, depth] : c.depths) EXPECT_EQ(co->depthAt[offset], depth) << "offset " << offset;
    }
}

// An attribute read is paired with the call of its value only where nothing
// else can use the value or stop between them; every other attribute read
// and store gets a cache.
TEST_F(LegacyLoaderTest, VerifierPairsMethodCalls)
{
    struct Case {
        const char *what;
        std::string code;
        int stacksize;
        std::string lnotab;
        // The opcodes are looked up in the program the loop runs, which may differ from co_code at
        // the same offset.
        std::vector<std::pair<int, int>> ops; // offset, opcode the loop runs
        int extraStack;
    };
    // The attribute read at 3 and the call at 9 form the pair. Several cases reuse this code and
    // change just the line table, so that a different result comes from the table alone.
    std::string plainCall = assemble({{LOAD_CONST, 0}, {LOAD_ATTR, 0}, {LOAD_CONST, 0}, {CALL_FUNCTION, 1}, // 0 3 6 9
                                      {RETURN_VALUE}});
    // Each pair still waiting for its call needs one more stack slot, so the nested o.f(o.f())
    // reports 2. The line table (6, 1) starts a line at offset 6, between read and call.
    // CALL_FUNCTION 0x100 means one keyword pair and no positional arguments, since the high byte
    // counts keywords. JUMP_IF_TRUE 0 at offset 9 targets 12, the call itself, which is enough to
    // prevent pairing.
    std::vector<Case> cases = {
        {"o.f(x)", plainCall, 2, "", {{3, LOAD_METHOD}, {9, CALL_METHOD}}, 1},
        {"o.f(o.f()): both, two pairs waiting at once",
         assemble({{LOAD_CONST, 0}, {LOAD_ATTR, 0}, {LOAD_CONST, 0}, {LOAD_ATTR, 0}, {CALL_FUNCTION, 0}, // 0 3 6 9 12
                   {CALL_FUNCTION, 1}, {RETURN_VALUE}}), // 15 18
         2, "", {{3, LOAD_METHOD}, {9, LOAD_METHOD}, {12, CALL_METHOD}, {15, CALL_METHOD}}, 2},
        {"a line starts between", plainCall, 2, std::string("\x06\x01", 2),
         {{3, LOAD_ATTR_CACHED}, {9, CALL_FUNCTION}}, 0},
        {"keyword arguments",
         assemble({{LOAD_CONST, 0}, {LOAD_ATTR, 0}, {LOAD_CONST, 0}, {LOAD_CONST, 0}, {CALL_FUNCTION, 0x100}, // 0 3 6 9 12
                   {RETURN_VALUE}}),
         3, "", {{3, LOAD_ATTR_CACHED}, {12, CALL_FUNCTION}}, 0},
        {"the value copied before the call",
         assemble({{LOAD_CONST, 0}, {LOAD_ATTR, 0}, {DUP_TOP}, {CALL_FUNCTION, 0}, {POP_TOP}, // 0 3 6 7 10
                   {RETURN_VALUE}}),
         2, "", {{3, LOAD_ATTR_CACHED}, {7, CALL_FUNCTION}}, 0},
        {"a jump lands between",
         assemble({{LOAD_CONST, 0}, {LOAD_ATTR, 0}, {LOAD_CONST, 0}, {JUMP_IF_TRUE, 0}, {CALL_FUNCTION, 1}, // 0 3 6 9 12
                   {RETURN_VALUE}}),
         2, "", {{3, LOAD_ATTR_CACHED}, {12, CALL_FUNCTION}}, 0},
        {"called with *args",
         assemble({{LOAD_CONST, 0}, {LOAD_ATTR, 0}, {LOAD_CONST, 0}, {CALL_FUNCTION_VAR, 0}, // 0 3 6 9
                   {RETURN_VALUE}}),
         2, "", {{3, LOAD_ATTR_CACHED}, {9, CALL_FUNCTION_VAR}}, 0},
        {"a store",
         assemble({{LOAD_CONST, 0}, {LOAD_CONST, 0}, {STORE_ATTR, 0}, {LOAD_CONST, 0}, {RETURN_VALUE}}), // 0 3 6 9
         2, "", {{6, STORE_ATTR_CACHED}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CodeSpec spec;
        spec.code = c.code;
        spec.stacksize = c.stacksize;
        spec.names = {"f"};
        spec.lnotab = c.lnotab;
        std::string why;
        PyRef code = load(marshalCode(spec), why);
        ASSERT_TRUE(code) << why;
        auto *co = reinterpret_cast<Code *>(code.get());
        // This has to stop the test, because the next lines index into program.
        ASSERT_NE(co->program, nullptr);
        // Replacing an opcode keeps its offset, so positions from the assembled code also work for
        // program.
        for (auto [offset, opcode] : c.ops) EXPECT_EQ(co->program[offset], opcode) << "offset " << offset;
        EXPECT_EQ(co->extraStack, c.extraStack);
        // co_code itself is left as 2.3 wrote it
        EXPECT_EQ(std::string(PyBytes_AS_STRING(co->code), size_t(PyBytes_GET_SIZE(co->code))), c.code);
    }
}

// 2.3 compiled a list display of 65580 items (test_longexp) into one deep stack.
TEST_F(LegacyLoaderTest, DeepStackLoads)
{
    // The count is above 65535 on purpose, so that BUILD_LIST needs EXTENDED_ARG: 70000 is 1 *
    // 65536 + 4464, giving arguments 1 and 4464.
    const int n = 70000;
    CodeSpec spec;
    spec.code = repeat(assemble({{LOAD_CONST, 0}}), n) +
                assemble({{EXTENDED_ARG, n >> 16}, {BUILD_LIST, n & 0xFFFF}, {RETURN_VALUE}});
    spec.stacksize = n;
    std::string why;
    PyRef code = load(marshalCode(spec), why);
    ASSERT_TRUE(code) << why;
    auto *co = reinterpret_cast<Code *>(code.get());
    // The LOAD_CONST number i sits at offset 3 * i with i items below it. The last one, at 209997,
    // sees 69999 items, EXTENDED_ARG at 210000 sees 70000, and the return six bytes later sees
    // just the finished list.
    EXPECT_EQ(co->depthAt[3 * (n - 1)], n - 1);
    EXPECT_EQ(co->depthAt[3 * n], n);
    EXPECT_EQ(co->depthAt[3 * n + 6], 1);
}

// Each damaged file is refused, with a reason that names the damage.
TEST_F(LegacyLoaderTest, DamagedFilesAreRefused)
{
    // The spec has one name and one constant, so index 0 is valid and 1 is the first bad one. A
    // stack size of 2 is enough for most snippets, which lets them fail on the damage they are
    // about and not on an overflow.
    auto codeOf = [](std::initializer_list<Insn> insns, int stacksize = 2) {
        CodeSpec spec;
        spec.code = assemble(insns);
        spec.stacksize = stacksize;
        spec.names = {"a"};
        return spec;
    };
    CodeSpec good = codeOf({{LOAD_CONST, 0}, {RETURN_VALUE}});
    // The POP_TOP on an empty stack is the damage. The outer code is sound in itself, so its
    // refusal shows that code constants are verified too, and the reason must name the inner one.
    CodeSpec inner = codeOf({{POP_TOP}, {LOAD_CONST, 0}, {RETURN_VALUE}});
    inner.name = "inner";
    CodeSpec outer = codeOf({{LOAD_CONST, 1}, {MAKE_FUNCTION, 0}, {RETURN_VALUE}});
    outer.consts = {"N", marshalCode(inner)};
    // LOAD_NAME puts a value on the stack that is known only at run time, so the verifier cannot
    // tell that MAKE_FUNCTION would receive a code object.
    CodeSpec notConst = codeOf({{LOAD_NAME, 0}, {MAKE_FUNCTION, 0}, {RETURN_VALUE}});
    // Slots beyond the names are 2.3's, but not more than the code is long.
    CodeSpec tooManyLocals = good;
    tooManyLocals.nlocals = 1000;
    std::string goodBytes = marshalCode(good);
    // The varnames of this spec are empty, so the first match of the ('a',) tuple is co_names. The
    // replacement is one byte shorter, which does no harm because marshal data holds no absolute
    // offsets.
    std::string badNameBytes = goodBytes;
    // co_names ('a',) becomes (1,): the name table holds a non-string.
    badNameBytes.replace(badNameBytes.find(nameTuple({"a"})), nameTuple({"a"}).size(), tuple({"i" + i32(1)}));
    // The spec has no locals and no cells, so even index 0 is out of range in this case and the
    // next.
    CodeSpec localIndex = codeOf({{LOAD_FAST, 0}, {RETURN_VALUE}});
    CodeSpec cellIndex = codeOf({{LOAD_DEREF, 0}, {RETURN_VALUE}});

    struct Case {
        const char *what;
        std::string bytes;
        // A part of the message is enough, so the surrounding text, such as the code name, may
        // change without touching the table.
        const char *reason;
    };
    // Some cases need arithmetic. EXTENDED_ARG 1 before LOAD_CONST 0 makes index 65536.
    // JUMP_ABSOLUTE 4 lands in the argument of the LOAD_CONST at 3. JUMP_FORWARD 10 goes to 13 in
    // a 7-byte code. CALL_FUNCTION 0x0100 pops a key, a value and the function, but one item is
    // there. SETUP_LOOP 3 followed by a jump to 0 returns there with a block open, while the entry
    // had none.
    const Case cases[] = {
        {"empty input", "", "EOF read where object expected"},
        {"truncated marshal", goodBytes.substr(0, goodBytes.size() / 2), "EOF read where object expected"},
        {"bad type code", "z", "unknown type code 0x7a"},
        {"dict terminator elsewhere", "0", "NULL object outside a dict"},
        {"negative string length", "s" + i32(-1), "negative size"},
        {"huge count", "(" + i32(0x7FFFFFFF) + "N", "size larger than the data"},
        {"huge long", "l" + i32(-0x7FFFFFFF), "EOF read"},
        {"long digit out of range", "l" + i32(1) + std::string("\0\x80", 2), "long digit out of range"},
        {"float text with junk", "f\x03" "1x5", "bad float text"},
        {"empty float text", std::string("f\0", 2), "bad float text"},
        {"bad UTF-8", "u" + i32(1) + "\xff", "bad UTF-8"},
        {"string reference without strings", "R" + i32(0), "string reference out of range"},
        {"unhashable dict key", "{[" + i32(0) + "N0", "unhashable dict key"},
        {"deep nesting", repeat("(" + i32(1), 300) + "N", "nesting too deep"},
        {"name table with a number", badNameBytes, "co_names holds a non-string"},
        {"far more locals than names", marshalCode(tooManyLocals), "co_nlocals exceeds co_varnames"},
        {"name index past the table", marshalCode(codeOf({{LOAD_NAME, 1}, {RETURN_VALUE}})), "name index out of range: 1"},
        {"const index past the table", marshalCode(codeOf({{LOAD_CONST, 1}, {RETURN_VALUE}})),
         "constant index out of range: 1"},
        {"local index past the slots", marshalCode(localIndex), "local index out of range: 0"},
        {"cell index past the cells", marshalCode(cellIndex), "cell or free variable index out of range: 0"},
        {"jump outside the code", marshalCode(codeOf({{JUMP_ABSOLUTE, 100}})), "offset 0: jump outside the code"},
        {"jump into an instruction", marshalCode(codeOf({{JUMP_ABSOLUTE, 4}, {LOAD_CONST, 0}, {RETURN_VALUE}})),
         "jump into the middle of an instruction"},
        {"relative jump past the end", marshalCode(codeOf({{JUMP_FORWARD, 10}, {LOAD_CONST, 0}, {RETURN_VALUE}})),
         "jump outside the code"},
        {"unknown opcode", marshalCode(codeOf({{6}, {LOAD_CONST, 0}, {RETURN_VALUE}})), "unknown opcode 6"},
        {"STOP_CODE", marshalCode(codeOf({{STOP_CODE}})), "unknown opcode 0"},
        {"SET_LINENO of older compilers", marshalCode(codeOf({{127, 1}, {LOAD_CONST, 0}, {RETURN_VALUE}})),
         "unknown opcode 127"},
        {"truncated last instruction", marshalCode(codeOf({{LOAD_CONST, 0}, {RETURN_VALUE}, {LOAD_CONST}})),
         "offset 4: truncated instruction"},
        {"EXTENDED_ARG before an argumentless opcode", marshalCode(codeOf({{EXTENDED_ARG, 0}, {RETURN_VALUE}})),
         "EXTENDED_ARG not followed"},
        {"EXTENDED_ARG pushing an index past the table",
         marshalCode(codeOf({{EXTENDED_ARG, 1}, {LOAD_CONST, 0}, {RETURN_VALUE}})), "constant index out of range: 65536"},
        {"bad DUP_TOPX", marshalCode(codeOf({{DUP_TOPX, 6}})), "bad DUP_TOPX count 6"},
        {"bad COMPARE_OP", marshalCode(codeOf({{COMPARE_OP, 11}})), "bad COMPARE_OP 11"},
        {"stack underflow", marshalCode(codeOf({{POP_TOP}, {LOAD_CONST, 0}, {RETURN_VALUE}})), "offset 0: stack underflow"},
        {"call pops more than there is", marshalCode(codeOf({{LOAD_CONST, 0}, {CALL_FUNCTION, 0x0100}})),
         "stack underflow"},
        {"stack overflow past co_stacksize",
         marshalCode(codeOf({{LOAD_CONST, 0}, {LOAD_CONST, 0}, {BUILD_TUPLE, 2}, {RETURN_VALUE}}, 1)),
         "offset 3: stack overflow"},
        {"co_stacksize beyond anything the code can push",
         marshalCode(codeOf({{LOAD_CONST, 0}, {RETURN_VALUE}}, 0x7FFFFFFF)), "co_stacksize too large"},
        {"finally handler without room for its three items",
         marshalCode(codeOf({{SETUP_FINALLY, 0}, {END_FINALLY}, {LOAD_CONST, 0}, {RETURN_VALUE}}, 2)),
         "stack overflow"},
        {"POP_BLOCK without a block", marshalCode(codeOf({{POP_BLOCK}, {LOAD_CONST, 0}, {RETURN_VALUE}})),
         "POP_BLOCK without a block"},
        {"different blocks at a merge",
         marshalCode(codeOf({{SETUP_LOOP, 3}, {JUMP_ABSOLUTE, 0}, {LOAD_CONST, 0}, {RETURN_VALUE}})),
         "different block stacks meet at offset 0"},
        {"different depths at a merge", marshalCode(codeOf({{LOAD_CONST, 0}, {JUMP_ABSOLUTE, 0}})),
         "different stack depths meet at offset 0"},
        {"popping a block's items from inside it",
         marshalCode(codeOf({{LOAD_CONST, 0}, {SETUP_EXCEPT, 1}, {POP_TOP}, {LOAD_CONST, 0}, {RETURN_VALUE}}, 5)),
         "offset 6: stack popped below its block's level"},
        {"finally handler popping its why items",
         marshalCode(codeOf({{SETUP_FINALLY, 4}, {POP_BLOCK}, {LOAD_CONST, 0}, {POP_TOP}, {END_FINALLY},
                             {LOAD_CONST, 0}, {RETURN_VALUE}}, 4)),
         "offset 7: stack popped below its block's level"},
        {"BREAK_LOOP outside a loop", marshalCode(codeOf({{BREAK_LOOP}})), "BREAK_LOOP outside a loop"},
        {"running off the end", marshalCode(codeOf({{LOAD_CONST, 0}})), "offset 0: code runs off the end"},
        {"empty code", marshalCode(codeOf({})), "code runs off the end"},
        {"function from a non-constant", marshalCode(notConst), "function made from something other than a code constant"},
        {"bad code among the constants", marshalCode(outer), "code 'inner': offset 0: stack underflow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        PyRef result = load(c.bytes, why);
        EXPECT_FALSE(result);
        // The reason is printed on a mismatch, so a file refused for the wrong cause shows which
        // check caught it first.
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_FALSE(PyErr_Occurred());
        // If the expectation above failed, this keeps the leftover exception from also spoiling
        // the cases that follow.
        PyErr_Clear();
    }
    // The counterpart to the table: the undamaged bytes from the same helpers must load, or the
    // refusals above would prove nothing.
    std::string why;
    EXPECT_TRUE(load(goodBytes, why)) << why;
}

// Every program of the legacy corpus, compiled by py23c plain and with -OO,
// loads, verifies and writes back byte for byte.
TEST_F(LegacyLoaderTest, RealCompilerOutput)
{
    test::TempDir tmp;
    std::string sources;
    int programs = 0;
    for (const auto &e : std::filesystem::directory_iterator(VANTREL_LEGACY_CORPUS)) {
        // Each .out file stands for one program, whose source has the same name with .py. Sources
        // without an .out file are left out of the count and the command.
        if (e.path().extension() != ".out") continue;
        // The quotes keep a path with spaces together as one argument when the shell splits the
        // command.
        sources += " '" + std::filesystem::path(e.path()).replace_extension(".py").string() + "'";
        ++programs;
    }
    // With an empty corpus the later loops would check nothing and the final count of 0 would
    // still match.
    ASSERT_GT(programs, 0);
    // Both runs write into the same directory, so the final count of twice the programs holds only
    // if the two modes give their output files different names.
    for (const char *options : {"", "-OO"}) {
        std::string command = std::string("'") + VANTREL_PY23C + "' -q " + options + " -d '" + tmp.path() + "'" + sources;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    int loaded = 0;
    for (const auto &e : std::filesystem::directory_iterator(tmp.path())) {
        SCOPED_TRACE(e.path().string());
        std::ifstream in(e.path(), std::ios::binary);
        std::string file((std::istreambuf_iterator<char>(in)), {});
        // The header takes 8 bytes: the four compared next and four more that are skipped
        // unchecked. The marshal data starts after them, so a file no longer than that has no
        // code.
        ASSERT_GT(file.size(), 8u);
        EXPECT_EQ(file.substr(0, 4), "\x3b\xf2\x0d\x0a");
        std::string body = file.substr(8);
        std::string why;
        size_t used = 0;
        PyRef code = unmarshal(reinterpret_cast<const uint8_t *>(body.data()), body.size(), why, &used);
        ASSERT_TRUE(code) << why;
        EXPECT_TRUE(isCode(code.get()));
        EXPECT_EQ(used, body.size());
        // 2.3 names module-level code "?", so this confirms that the outermost object is the
        // module itself.
        EXPECT_EQ(text(reinterpret_cast<Code *>(code.get())->name), "?");
        // The comparison is done outside the macro so that a failure prints the short message and
        // not two binary strings.
        EXPECT_TRUE(dumps(code.get()) == body) << "written back differently";
        ++loaded;
    }
    EXPECT_EQ(loaded, 2 * programs);
}

} // namespace
