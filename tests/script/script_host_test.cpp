#include "legacy/world.h"
#include "script_host.h"
#include "script_test_util.h"

#include <pthread.h>

#include <optional>
#include <thread>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Every pass starts from a fresh interpreter: nothing the scripts did in one
// pass is visible in the next, and the hook, the host library and extension
// modules keep working after re-initialization.
TEST(ScriptHostTest, ThreePasses)
{
    // Locals are destroyed in reverse order, so the storage goes before the folder its archives
    // were written to.
    TempDir tmp;
    StorageSet storage;
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        EXPECT_FALSE(ScriptHost::isRunning());
        ASSERT_TRUE(ScriptHost::start(storage));
        EXPECT_TRUE(ScriptHost::isRunning());
        {
            // Mounting once is enough: storage lives outside the loop, so passes 2 and 3 run the
            // same Main from the archives mounted here.
            if (pass == 1) {
                mountArchives(storage, tmp.path(),
                              {{1, "Main.pyc",
                                hostCompiled("import builtins, math, random, sys\n"
                                             "builtins.passes = getattr(builtins, 'passes', 0) + 1\n"
                                             "builtins.seen = (math.floor(2.5), 0 <= random.random() < 1,\n"
                                             "                 sys.flags.optimize, sys.flags.isolated,\n"
                                             "                 sys.flags.no_site, __debug__)\n")}});
            }
            Namespace ns;
            EXPECT_EQ(ns.run("import io, sys\nsys.stderr = io.StringIO()\n"), "");
            ScriptHost::runMain();
            EXPECT_EQ(ns.eval("sys.stderr.getvalue()"), "");
            // Main adds 1 to builtins.passes, taking 0 when it is absent. If builtins outlived a
            // stop, pass 2 would show 2 here. The last value of seen is False because __debug__ is
            // off at optimization level 2.
            EXPECT_EQ(ns.eval("passes, seen"), "(1, (2, True, 2, 1, 1, False))");
            EXPECT_EQ(ns.eval("'Main' in sys.modules, sys.modules['__main__'].Main.__name__"), "(True, 'Main')");
        }
        ScriptHost::stop();
        EXPECT_FALSE(ScriptHost::isRunning());
    }
}

TEST(ScriptHostTest, SealedSearchPath)
{
    StorageSet storage;
    ScriptHost::start(storage);
    {
        Namespace ns;
        // The expression collects offending entries, those naming 'packages' or lying outside
        // /usr/lib/python3, so a failure prints the paths themselves.
        EXPECT_EQ(ns.eval("[p for p in __import__('sys').path if 'packages' in p or not p.startswith('/usr/lib/python3')]"),
                  "[]");
        EXPECT_EQ(ns.eval("__import__('sys').argv, __import__('sys').flags.verbose"), "([''], 0)");
    }
    ScriptHost::stop();
}

TEST(ScriptHostTest, RunMainPrintsTheTraceback)
{
    TempDir tmp;
    StorageSet storage;
    ScriptHost::start(storage);
    mountArchives(storage, tmp.path(), {{1, "Main.pyc", hostCompiled("def f():\n    undefined_name\nf()\n", "Main.py")}});
    {
        Namespace ns;
        EXPECT_EQ(ns.run("import io, sys\nsys.stderr = io.StringIO()\n"), "");
        ScriptHost::runMain();
        EXPECT_FALSE(PyErr_Occurred());
        EXPECT_EQ(ns.eval("sys.stderr.getvalue().splitlines()[0]"), "Traceback (most recent call last):");
        EXPECT_EQ(ns.eval("'Main.py\", line 3' in sys.stderr.getvalue()"), "True");
        EXPECT_EQ(ns.eval("sys.stderr.getvalue().splitlines()[-1]"), "NameError: name 'undefined_name' is not defined");
    }
    ScriptHost::stop();
    ScriptHost::runMain(); // after the pass: does nothing
}

// Every 2.3 game builds the legacy world at start: host modules its support
// code needs only now and then (os, weakref.py and collections.abc, importlib
// and the host's warnings) stay unimported until then.
TEST(ScriptHostTest, LegacyWorldLeavesHeavyHostModulesUnimported)
{
    StorageSet storage;
    ScriptHost::start(storage);
    ASSERT_TRUE(legacy::startWorld(legacy::WorldOptions{}));
    {
        Namespace ns;
        EXPECT_EQ(ns.eval("[m for m in ('os', 'posixpath', 'weakref', '_weakrefset', '_collections_abc',\n"
                          "                'importlib', 'warnings', 'operator', 'types', 'encodings.cp1252')\n"
                          " if m in __import__('sys').modules]"),
                  "[]");
        EXPECT_EQ(ns.eval("'legacy23.builtins23' in __import__('sys').modules"), "True");
    }
    ScriptHost::stop();
}

// The world's objects start in the oldest generation, so that the game's
// first collections do not walk them, and none is left frozen (hidden from
// gc.get_referrers, which the support code uses).
TEST(ScriptHostTest, LegacyWorldStartsInTheOldestGeneration)
{
    StorageSet storage;
    ScriptHost::start(storage);
    ASSERT_TRUE(legacy::startWorld(legacy::WorldOptions{}));
    {
        Namespace ns;
        EXPECT_EQ(ns.run("import gc, legacy23.exceptions23 as E\n"
                         "young = {id(o) for g in (0, 1) for o in gc.get_objects(g)}\n"),
                  "");
        EXPECT_EQ(ns.eval("gc.get_freeze_count()"), "0");
        EXPECT_EQ(ns.eval("[n for n in E.NAMES if id(getattr(E, n)) in young]"), "[]");
        EXPECT_EQ(ns.eval("any(r is E.__dict__ for r in gc.get_referrers(E.ValueError))"), "True");
    }
    ScriptHost::stop();
}

// The main thread's stack bottom is worked out without reading the process
// maps: it must be where the C library, which reads them, puts it.
TEST(ScriptHostTest, StackBottomIsTheSystemsOnEveryThread)
{
    auto systems = [] {
        pthread_attr_t attr;
        void *low = nullptr;
        size_t size = 0;
        EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
        return reinterpret_cast<uintptr_t>(low);
    };
    const char here = 0;
    EXPECT_EQ(legacy::stackLowOfThisThread(), systems()) << "main thread";
    EXPECT_LT(legacy::stackLowOfThisThread(), reinterpret_cast<uintptr_t>(&here));
    uintptr_t ours = 0, theirs = 1;
    std::thread([&] {
        ours = legacy::stackLowOfThisThread();
        theirs = systems();
    }).join();
    EXPECT_EQ(ours, theirs) << "another thread";
}

} // namespace
