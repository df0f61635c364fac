#include "legacy/embedded.h"
#include "script_host.h"
#include "script_test_util.h"

#include <fstream>
#include <set>
#include <string>

using namespace vantrel;
using namespace vantrel::legacy;
using namespace vantrel::test;

namespace {

// Starts the engine's sealed interpreter for one test and finalizes it after.
class Pass {
public:
    Pass() { startSealedInterpreter(); }
    ~Pass() { Py_FinalizeEx(); }
};

// The embedded modules are served on every pass: the finder holds nothing
// that survives finalization.
TEST(EmbeddedPyTest, ServesPy23cOnEveryPass)
{
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        Pass interpreter;
        ASSERT_TRUE(installEmbeddedPackages()) << takeError();
        Namespace ns;
        // The source tree's copy must not be what the import finds.
        EXPECT_EQ(ns.eval("[p for p in __import__('sys').path if 'tools' in p]"), "[]");
        ASSERT_EQ(ns.run("import py23c, py23c.parser\n"
                         "code = py23c.compile('x = 40 + 2\\n', 'line.py', 'exec')\n"
                         "data = py23c.dumps(code)\n"
                         "pyc = py23c.pyc_bytes(code, 0)\n"),
                  "");
        EXPECT_EQ(ns.eval("py23c.__file__, py23c.parser.__file__"),
                  "('<embedded>/py23c/__init__.py', '<embedded>/py23c/parser.py')");
        EXPECT_EQ(ns.eval("py23c.__path__ is not None, hasattr(py23c.parser, '__path__')"), "(True, False)");
        // 2.3 did not fold constants: both operands stay in the table.
        EXPECT_EQ(ns.eval("code.names, 40 in code.consts, 2 in code.consts, code.filename"),
                  "(('x',), True, True, 'line.py')");
        EXPECT_EQ(ns.eval("pyc[:4].hex(), pyc[8:] == data, data[:1]"), "('3bf20d0a', True, b'c')");
        // A round trip through the embedded marshal gives the same code back.
        EXPECT_EQ(ns.eval("py23c.dumps(py23c.loads(data)) == data"), "True");
        // Its native half is built in, not looked for on the search path.
        EXPECT_EQ(ns.eval("py23c.native.__name__, hasattr(py23c.native, '__file__'), "
                          "'_py23c' in __import__('sys').builtin_module_names"),
                  "('_py23c', False, True)");
    }
}

// Every module of the table is found with the file name the finder reports,
// and every py23c module imports cleanly from the embedded copy.
TEST(EmbeddedPyTest, EveryTableEntryIsFound)
{
    Pass interpreter;
    ASSERT_TRUE(installEmbeddedPackages()) << takeError();
    ASSERT_GT(kEmbeddedModuleCount, 0u);
    std::set<std::string> packages;
    for (size_t i = 0; i < kEmbeddedModuleCount; ++i) {
        const EmbeddedModule &m = kEmbeddedModules[i];
        SCOPED_TRACE(m.name);
        std::string path = m.name;
        for (char &c : path) {
            if (c == '.') c = '/';
        }
        std::string file = "<embedded>/" + path + (m.isPackage ? "/__init__.py" : ".py");
        Namespace ns;
        PyRef name(PyUnicode_FromString(m.name));
        ns.set("name", name.get());
        EXPECT_EQ(ns.eval("__import__('importlib.util').util.find_spec(name).origin"), file);
        if (m.isPackage) packages.insert(m.name);
        if (std::string(m.name).rfind("py23c", 0) == 0) {
            EXPECT_EQ(ns.eval("__import__('importlib').import_module(name).__file__"), file);
        }
    }
    EXPECT_EQ(packages.count("py23c"), 1u);
    EXPECT_EQ(packages.count("legacy23"), 1u);
}

TEST(EmbeddedPyTest, EmbeddedCopyWinsOverTheSearchPath)
{
    TempDir tmp;
    std::filesystem::create_directories(tmp.path() + "/py23c");
    std::ofstream(tmp.path() + "/py23c/__init__.py") << "raise RuntimeError('disk copy imported')\n";
    std::ofstream(tmp.path() + "/ondisk.py") << "VALUE = 7\n";
    Pass interpreter;
    ASSERT_TRUE(installEmbeddedPackages()) << takeError();
    // Installing again replaces the finder rather than stacking a second one.
    ASSERT_TRUE(installEmbeddedPackages()) << takeError();
    Namespace ns;
    PyRef dir(PyUnicode_FromString(tmp.path().c_str()));
    ns.set("folder", dir.get());
    ASSERT_EQ(ns.run("import sys\nsys.path.insert(0, folder)\n"), "");
    EXPECT_EQ(ns.eval("__import__('py23c').__file__"), "<embedded>/py23c/__init__.py");
    // Modules the table lacks still come from the path.
    EXPECT_EQ(ns.eval("__import__('ondisk').VALUE"), "7");
    EXPECT_EQ(ns.eval("sum(1 for f in sys.meta_path if getattr(f, 'vantrel_embedded', False)),"
                      " getattr(sys.meta_path[0], 'vantrel_embedded', False)"),
              "(1, True)");
}

TEST(EmbeddedPyTest, MissingSubmoduleIsAnImportError)
{
    Pass interpreter;
    ASSERT_TRUE(installEmbeddedPackages()) << takeError();
    Namespace ns;
    struct Case {
        const char *statement;
        const char *error;
    };
    for (const Case &c : {Case{"import py23c.nothing_here\n", "ModuleNotFoundError: No module named 'py23c.nothing_here'"},
                          Case{"from py23c import nothing_here\n",
                               "ImportError: cannot import name 'nothing_here' from 'py23c' (<embedded>/py23c/__init__.py)"}}) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(ns.run(c.statement), c.error);
    }
}

// A failure inside an embedded module shows its file name and source line.
TEST(EmbeddedPyTest, TracebacksShowEmbeddedSource)
{
    Pass interpreter;
    ASSERT_TRUE(installEmbeddedPackages()) << takeError();
    Namespace ns;
    ASSERT_EQ(ns.run("import traceback, py23c\n"
                     "try:\n"
                     "    py23c.compile('x = (\\n', 'bad.py', 'exec')\n"
                     "except SyntaxError:\n"
                     "    text = traceback.format_exc()\n"),
              "");
    EXPECT_EQ(ns.eval("'File \"<embedded>/py23c/' in text"), "True");
    // Each embedded frame line is followed by the line of code it ran.
    EXPECT_EQ(ns.eval("all(not l.strip().startswith('File \"<embedded>') or"
                      " (i + 1 < len(lines) and lines[i + 1].startswith('    ') and lines[i + 1].strip())"
                      " for lines in [text.splitlines()] for i, l in enumerate(lines))"),
              "True");
}

// The shared start turns hash randomization off: string hashes, and so set
// orders, are the same on every pass.
TEST(EmbeddedPyTest, HashRandomizationIsOff)
{
    std::string first;
    for (int pass = 1; pass <= 2; ++pass) {
        Pass interpreter;
        Namespace ns;
        EXPECT_EQ(ns.eval("__import__('sys').flags.hash_randomization"), "0");
        std::string hashes = ns.eval("hash('vantrel'), list({'a', 'b', 'c', 'd', 'e'})");
        if (pass == 1) first = hashes;
        else EXPECT_EQ(hashes, first);
    }
}

TEST(EmbeddedPyTest, NoInterpreterNoFinder)
{
    EXPECT_FALSE(Py_IsInitialized());
    EXPECT_FALSE(installEmbeddedPackages());
}

} // namespace
