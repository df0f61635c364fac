/*
 * Checks that callScript turns a format string and C values into a Python call, and that a failing
 * call is printed to sys.stderr and leaves no exception pending. The fixture starts an interpreter
 * for each test and defines script functions that log their arguments or raise. Tests call these
 * from C++, then read the calls list and the captured stderr back through the namespace.
 */
#include "script_call.h"
#include "script_host.h"
#include "script_test_util.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

class ScriptCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptHost::start(storage);
        ns.emplace();
        // sys.stderr becomes an in-memory stream, so printed tracebacks can be read back as a
        // string.
        ASSERT_EQ(ns->run("import io, sys\n"
                          "sys.stderr = io.StringIO()\n"
                          "calls = []\n"
                          "def record(*args):\n"
                          "    calls.append(args)\n"
                          "def boom(x):\n"
                          "    raise ValueError('boom %d' % x)\n"),
                  "");
    }
    void TearDown() override
    {
        // The namespace owns a Python dict, so it has to be released while the interpreter still
        // runs.
        ns.reset();
        ScriptHost::stop();
    }
    // Borrowed pointer: it stays valid while the namespace's dict holds the function.
    PyObject *callable(const char *name) { return ns->get(name); }

    StorageSet storage;
    std::optional<Namespace> ns;
};

TEST_F(ScriptCallTest, PassesTheBuiltArguments)
{
    callScript(callable("record"), "(llll)", 1L, -2L, 3L, 4L);
    callScript(callable("record"), "()");
    callScript(callable("record"), "(sd)", "k", 0.5);
    // A format without parentheses still makes one argument: 7 arrives as (7,).
    callScript(callable("record"), "l", 7L);
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(ns->eval("calls"), "[(1, -2, 3, 4), (), ('k', 0.5), (7,)]");
    EXPECT_EQ(ns->eval("sys.stderr.getvalue()"), "");
}

TEST_F(ScriptCallTest, ExceptionIsPrintedAndCleared)
{
    callScript(callable("boom"), "(l)", 5L);
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(ns->eval("'Traceback' in sys.stderr.getvalue()"), "True");
    EXPECT_EQ(ns->eval("sys.stderr.getvalue().splitlines()[-1]"), "ValueError: boom 5");

    // The caller carries on: the next call runs normally.
    callScript(callable("record"), "(l)", 1L);
    EXPECT_EQ(ns->eval("calls"), "[(1,)]");
}

TEST_F(ScriptCallTest, WrongCallsArePrintedToo)
{
    // Binding the arguments fails here, so the body of boom is not entered.
    callScript(callable("boom"), "()");
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(ns->eval("sys.stderr.getvalue().splitlines()[-1]"),
              "TypeError: boom() missing 1 required positional argument: 'x'");
    PyRef number(PyLong_FromLong(3));
    callScript(number.get(), "()");
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(ns->eval("sys.stderr.getvalue().splitlines()[-1]"), "TypeError: 'int' object is not callable");
}

TEST_F(ScriptCallTest, NullCallableIsSkipped)
{
    callScript(nullptr, "(l)", 1L);
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(ns->eval("sys.stderr.getvalue()"), "");
}

} // namespace
