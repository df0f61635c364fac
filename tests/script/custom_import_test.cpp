#include "script_host.h"
#include "script_test_util.h"

#include <optional>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// A fresh interpreter per test; archives are mounted after the start, since
// compiling their modules needs the interpreter (the hook reads the slots at
// every import).
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    void start()
    {
        ScriptHost::start(storage);
        ns.emplace();
    }
    void stop()
    {
        ns.reset();
        ScriptHost::stop();
    }
    void mount(const std::vector<ArchiveFile> &files) { mountArchives(storage, tmp.path(), files); }
    // Records every name the host's own import machinery is asked for.
    void recordHostLookups()
    {
        ASSERT_EQ(ns->run("import sys\n"
                          "asked = []\n"
                          "class Recorder:\n"
                          "    def find_spec(self, name, path=None, target=None):\n"
                          "        asked.append(name)\n"
                          "sys.meta_path.insert(0, Recorder())\n"),
                  "");
    }

    TempDir tmp;
    StorageSet storage;
    std::optional<Namespace> ns;
};

struct Case {
    const char *code;
    const char *expected;
};

std::string describe(const std::vector<ArchiveFile> &files)
{
    std::string out;
    for (const ArchiveFile &f : files) out += (f.slot ? " V:" : " D:") + f.path;
    return out;
}

// Every module states where it came from; the winner's path is its __file__.
TEST_F(ImportTest, CandidateOrder)
{
    struct Layout {
        std::vector<std::pair<int, std::string>> files;
        const char *winner;
    } layouts[] = {
        {{{1, "Main.pyc"}, {1, "Lib/Main.pyo"}}, "V:Main.pyc Main.pyc"},
        {{{1, "Main.pyc"}, {1, "Main.pyo"}}, "V:Main.pyo Main.pyo"},
        {{{0, "Main.pyo"}, {1, "Main.pyo"}}, "D:Main.pyo Main.pyo"},
        {{{0, "Main.pyc"}, {1, "Main.pyo"}}, "V:Main.pyo Main.pyo"},
        {{{0, "Lib/Main.pyo"}, {1, "Main.pyc"}}, "V:Main.pyc Main.pyc"},
        {{{0, "Lib/Main.pyc"}, {1, "Lib/Main.pyc"}}, "D:Lib/Main.pyc Lib\\Main.pyc"},
        {{{1, "Lib/Main.pyc"}, {1, "Lib/Main.pyo"}}, "V:Lib/Main.pyo Lib\\Main.pyo"},
    };
    for (const Layout &layout : layouts) {
        std::vector<ArchiveFile> files;
        for (const auto &[slot, path] : layout.files) {
            std::string where = (slot ? "V:" : "D:") + path;
            files.push_back({slot, path, hostCompiled("where = '" + where + "'\n")});
        }
        SCOPED_TRACE(describe(files));
        mount(files);
        EXPECT_EQ(ns->run("import Main"), "");
        EXPECT_EQ(ns->eval("Main.where + ' ' + Main.__file__"), layout.winner);
        // Each layout gets a fresh interpreter: the registry would answer.
        stop();
        start();
    }
}

// The first candidate decides: an unusable one is "not found", with the reason,
// and neither the good Main.pyc behind it nor the host's library is consulted.
TEST_F(ImportTest, UnusableFirstCandidateIsNotFound)
{
    std::vector<uint8_t> good = hostCompiled("where = 'pyc'\n");
    std::vector<uint8_t> header(good.begin(), good.begin() + 16);
    auto withHeader = [&](std::vector<uint8_t> head, std::vector<uint8_t> body) {
        head.insert(head.end(), body.begin(), body.end());
        return head;
    };
    PyRef number(PyLong_FromLong(42));
    PyRef marshalledNumber(PyMarshal_WriteObjectToString(number.get(), Py_MARSHAL_VERSION));
    const char *n = PyBytes_AS_STRING(marshalledNumber.get());
    std::vector<uint8_t> notCode = withHeader(header, std::vector<uint8_t>(n, n + PyBytes_GET_SIZE(marshalledNumber.get())));
    std::vector<uint8_t> zeroMagic = good;
    zeroMagic[0] = zeroMagic[1] = 0;
    auto withMagic = [&](uint8_t low, uint8_t high) {
        std::vector<uint8_t> other = good;
        other[0] = low, other[1] = high;
        return other;
    };
    const std::string host = std::to_string(PY_MAJOR_VERSION) + "." + std::to_string(PY_MINOR_VERSION);
    const std::string notModule = "Main.pyo is not a compiled Python module", damaged = "Main.pyo is damaged";

    struct Bad {
        const char *what;
        std::vector<uint8_t> data;
        std::string reason;
    } bad[] = {
        {"empty", {}, notModule},
        {"shorter than a magic", bytesOf("ab"), notModule},
        {"header only", header, damaged},
        {"truncated code", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), damaged},
        {"garbage body", withHeader(header, std::vector<uint8_t>(40, 0xFF)), damaged},
        {"not a code object", notCode, damaged},
        {"unknown magic", zeroMagic, notModule},
        // 3439 and 62211: the last magic numbers of 3.10 and 2.7
        {"Python 3.10's", withMagic(0x6F, 0x0D), "Main.pyo was compiled by Python 3.10, and this engine runs Python " + host},
        {"Python 2.7's", withMagic(0x03, 0xF3), "Main.pyo was compiled by Python 2.7, and this engine runs Python " + host},
    };
    recordHostLookups();
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        mount({{0, "Main.pyo", b.data}, {1, "Main.pyc", good}});
        EXPECT_EQ(ns->run("import Main"), "ModuleNotFoundError: CustomImport: module \"Main\" not found: " + b.reason);
        EXPECT_EQ(ns->eval("'Main' in sys.modules, asked"), "(False, [])");
    }
}

// A game's 2.3 files belong to the legacy world: host imports, the host's
// own library among them, look past them as if they were not there.
TEST_F(ImportTest, Python23FilesAreNoHostCandidates)
{
    std::vector<uint8_t> legacy = {0x3B, 0xF2, 0x0D, 0x0A, 0, 0, 0, 0, 'N'};
    mount({{0, "Main.pyo", legacy},
           {1, "Main.pyc", hostCompiled("where = 'host'\n")},
           {1, "Lib/re.pyc", legacy},
           {1, "Lib/textwrap.pyo", legacy}});
    EXPECT_EQ(ns->run("import Main, re, textwrap"), "");
    EXPECT_EQ(ns->eval("Main.where, re.__file__.endswith('re/__init__.py'), hasattr(textwrap, 'wrap')"),
              "('host', True, True)");
}

TEST_F(ImportTest, BuiltinModulesComeBeforeArchives)
{
    mount({{1, "math.pyc", hostCompiled("where = 'archive'\n")}});
    EXPECT_EQ(ns->run("import math, sys\nimport math as again\n"), "");
    EXPECT_EQ(ns->eval("hasattr(math, 'where'), math.sqrt(16.0), math is again, math is sys.modules['math']"),
              "(False, 4.0, True, True)");
}

// The registry lookup reads the interpreter's own registry, the host's
// import machinery reads sys.modules: a script that rebinds sys.modules makes
// a built-in import land where the hook cannot see it.
TEST_F(ImportTest, BuiltinThatDoesNotRegisterIsReported)
{
    EXPECT_EQ(ns->run("import sys\n"
                      "saved = sys.modules\n"
                      "saved.pop('_struct', None)\n"
                      "sys.modules = dict(saved)\n"
                      "try:\n"
                      "    import _struct\n"
                      "finally:\n"
                      "    sys.modules = saved\n"),
              "ImportError: customImport : builtin module _struct not inited correctly");
}

TEST_F(ImportTest, RegistryAnswersFirst)
{
    mount({{1, "Main.pyc",
            hostCompiled("import builtins\nbuiltins.runs = getattr(builtins, 'runs', 0) + 1\n")},
           {1, "Fake.pyc", hostCompiled("where = 'archive'\n")}});
    EXPECT_EQ(ns->run("import Main\nimport Main as again\n"), "");
    EXPECT_EQ(ns->eval("runs, Main is again"), "(1, True)");

    EXPECT_EQ(ns->run("import sys\nstandIn = object()\nsys.modules['Fake'] = standIn\nimport Fake\n"), "");
    EXPECT_EQ(ns->eval("Fake is standIn"), "True");

    EXPECT_EQ(ns->run("sys.modules['Fake'] = None\nimport Fake\n"),
              "ModuleNotFoundError: CustomImport: module \"Fake\" not found");
}

TEST_F(ImportTest, TopLevelErrorsPropagate)
{
    mount({{1, "Main.pyc", hostCompiled("value = 1\nundefined_name\n")},
           {1, "Uses.pyc", hostCompiled("import Missing\n")},
           {1, "Outer.pyc", hostCompiled("import Main\n")}});
    EXPECT_EQ(ns->run("import Main"), "NameError: name 'undefined_name' is not defined");
    EXPECT_EQ(ns->run("import Outer"), "NameError: name 'undefined_name' is not defined");
    EXPECT_EQ(ns->run("import Uses"), "ModuleNotFoundError: CustomImport: module \"Missing\" not found");
    EXPECT_EQ(ns->eval("[m for m in ('Main', 'Outer', 'Uses') if m in __import__('sys').modules]"), "[]");
}

// Content written for the host expects its standard library; packages,
// relative imports and from-lists behave as on the host.
TEST_F(ImportTest, HostStandardLibrary)
{
    const Case cases[] = {
        {"import random\nresult = 0 <= random.random() < 1, random.__file__.endswith('/random.py')", "(True, True)"},
        {"import os.path\nfirst = os\ndel os\nimport os.path\nresult = first is os, os.__name__, os.path.__name__",
         "(True, 'os', 'posixpath')"},
        {"from os import path\nresult = path.__name__", "posixpath"},
        {"import json\nresult = json.dumps([1, 'a'])", "[1, \"a\"]"},
        {"import xml\nfrom xml import dom\nresult = dom.__name__", "xml.dom"},
        {"import xml.dom.minidom as m\nresult = m.__name__", "xml.dom.minidom"},
        {"import nosuchmodule", "ModuleNotFoundError: CustomImport: module \"nosuchmodule\" not found"},
        {"import email.nosuchsub", "ModuleNotFoundError: CustomImport: module \"email.nosuchsub\" not found"},
        // The missing module is another one than the one asked for.
        {"import nosuchpkg.sub", "ModuleNotFoundError: No module named 'nosuchpkg'"},
        // Modules whose optional imports (msvcrt, _winapi...) must fail the
        // way the host's own import fails.
        {"import subprocess, asyncio, ctypes.util\nresult = subprocess.__name__", "subprocess"},
        {"try:\n    import nosuchmodule\nexcept ImportError as e:\n    result = type(e).__name__", "ModuleNotFoundError"},
    };
    for (const Case &c : cases) {
        Namespace code;
        std::string error = code.run(c.code);
        EXPECT_EQ(error.empty() ? code.eval("result") : error, c.expected) << c.code;
    }
}

TEST_F(ImportTest, ArchiveOverridesTheHostLibrary)
{
    mount({{1, "random.pyc", hostCompiled("where = 'archive random'\n")},
           {0, "Lib/string.pyo", hostCompiled("where = 'archive string'\n")}});
    EXPECT_EQ(ns->run("import random, string\n"), "");
    EXPECT_EQ(ns->eval("random.where, string.where"), "('archive random', 'archive string')");
}

// The longest candidate, "Lib\" name ".pyo", must fit 259 characters; a longer
// name is refused whole, without asking the archives or the host.
TEST_F(ImportTest, OverlongNamesAreNotFound)
{
    std::string fits(251, 'x'), tooLong(252, 'y');
    mount({{1, fits + ".pyc", hostCompiled("where = 'longest'\n")},
           {1, tooLong + ".pyc", hostCompiled("where = 'too long'\n")}});
    recordHostLookups();
    EXPECT_EQ(ns->eval("__import__('" + fits + "').where"), "longest");
    EXPECT_EQ(ns->eval("__import__('" + tooLong + "')"),
              "ModuleNotFoundError: CustomImport: module \"" + tooLong + "\" not found");
    EXPECT_EQ(ns->eval("asked"), "[]");
    // A name that fits but is nowhere is asked of the host.
    EXPECT_EQ(ns->eval("__import__('zz' * 20)"),
              "ModuleNotFoundError: CustomImport: module \"" + std::string(40, 'z') + "\" not found");
    EXPECT_EQ(ns->eval("asked"), "['" + std::string(40, 'z') + "']");
}

TEST_F(ImportTest, HookArguments)
{
    mount({{1, "Main.pyc", hostCompiled("where = 'main'\n")}});
    const Case cases[] = {
        {"__import__()", "TypeError: custom import() takes at least 1 argument (0 given)"},
        {"__import__(1)", "TypeError: custom import() argument 1 must be string, not int"},
        {"__import__('Main', None, None, None, 0, 1)", "TypeError: custom import() takes at most 5 arguments (6 given)"},
        {"__import__('Main').where", "main"},
        {"__import__('Main', {}, {}, ['where'], 0).where", "main"},
        {"__import__('Main', fromlist=['where']).where", "main"},
        {"__import__('M\\xe4in')", "ModuleNotFoundError: CustomImport: module \"M\xc3\xa4in\" not found"},
    };
    for (const Case &c : cases) EXPECT_EQ(ns->eval(c.code), c.expected) << c.code;
}

// A game may ship site; without one the start stays silent.
TEST_F(ImportTest, SiteComesFromTheArchivesOnly)
{
    EXPECT_EQ(ns->eval("'site' in __import__('sys').modules"), "False");
    mount({{1, "site.pyc", hostCompiled("where = 'archive site'\n")}});
    stop();
    start();
    EXPECT_EQ(ns->eval("__import__('sys').modules['site'].where"), "archive site");
    mount({{1, "site.pyc", bytesOf("damaged")}});
    stop();
    start();
    EXPECT_EQ(ns->eval("'site' in __import__('sys').modules"), "False");
}

} // namespace
