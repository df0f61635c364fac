"""End-to-end tests of a game whose scripts are Python 2.3 compiled modules:
the real engine binary runs them on its legacy runtime, headless."""
import os
import sys
import unittest

import harness
from harness import Game

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "py23c"))
import py23c  # noqa: E402  (our 2.3 compiler, from the source tree)


def legacy_pyc(source, filename="Main.py"):
    """A Python 2.3 compiled module, as a 2.3 game ships it (-OO)."""
    return py23c.pyc_bytes(py23c.compile(source, filename, "exec", optimize=2))


# The checks a 2.3 script makes itself; the test then looks for "DONE 0".
CHECKS23 = r'''
failures = []
def check(what, got, want):
    if got != want:
        failures.append(what)
        print "CHECK-FAIL %s: got %r, want %r" % (what, got, want)
def raises(what, exc, fn, *args):
    try:
        fn(*args)
    except exc:
        return
    except Exception, e:
        failures.append(what)
        print "CHECK-FAIL %s: raised %s" % (what, e.__class__.__name__)
        return
    failures.append(what)
    print "CHECK-FAIL %s: no exception" % what
def done():
    print "DONE %d" % len(failures)
'''

GAME23 = r'''
import App, DDraw, StrHost
import Helper
check("helper", Helper.twice(21), 42)
check("str", StrHost.StrGet("Hello"), "Hello")
check("shared module", App is __import__("App"), True)
page = DDraw.PageMake("dot")
check("page size", (page.SizeX, page.SizeY), (3, 1))
check("2.3 division", 7 / 2, 3)
check("2.3 long", repr(2147483647 + 1), "2147483648L")

class Timer(App.ProfTimerType):
    def started(self):
        self.ClearStart()
        return self.TimeGet() >= 0
timer = Timer()
check("subclass of an engine type", timer.started(), True)

class Game:
    def __init__(self):
        self.frames = 0
        self.rendered = 0
    def cycle(self, ms):
        self.frames = self.frames + 1
        if self.frames == 2:
            undefined_in_callback
        if self.frames == 4:
            App.Break()
    def render(self):
        self.rendered = self.rendered + 1

game = Game()
App.Run(game.cycle, game.render)
check("frames", game.frames, 4)
check("rendered", game.rendered, 4)
print "ends", game.frames
done()
'''


class LegacyGame(unittest.TestCase):
    def setUp(self):
        self.game = Game()

    def tearDown(self):
        self.game.close()

    def test_a_23_game_drives_the_engine(self):
        self.game.archive({"Main.pyo": legacy_pyc(CHECKS23 + GAME23),
                           "Helper.pyo": legacy_pyc("def twice(x):\n    return x * 2\n", "Helper.py"),
                           "dot.png": _dot_png()})
        r = self.game.run()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("CHECK-FAIL", r.stdout, r.stdout + r.stderr)
        self.assertIn("DONE 0", r.stdout, r.stdout + r.stderr)
        self.assertIn("ends 4", r.stdout)
        # The callback's error prints as 2.3 printed it, and the loop goes on.
        self.assertIn("Traceback (most recent call last):\n  File \"Main.py\"", r.stderr)
        self.assertIn(", in cycle\n", r.stderr)
        self.assertIn("NameError: global name 'undefined_in_callback' is not defined", r.stderr)
        # No archive ships site: 2.3's own complaint, once.
        self.assertEqual(r.stderr.count("'import site' failed; use -v for traceback"), 1, r.stderr)

    def test_a_23_library_over_the_built_in_modules(self):
        with open(os.path.join(os.path.dirname(__file__), "..", "legacy", "minire", "__init__.py")) as f:
            minire = f.read()
        self.game.archive({"Main.pyo": legacy_pyc(CHECKS23 + LIBRARY_MAIN23),
                           "Lib\\pathlike.pyo": legacy_pyc(PATHLIKE23, "pathlike.py"),
                           "Lib\\records.pyo": legacy_pyc(RECORDS23, "records.py"),
                           "Lib\\minire.pyo": legacy_pyc(minire, "minire.py"),
                           "Lib\\store.pyo": legacy_pyc(STORE23, "store.py")})
        r = self.game.run()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("CHECK-FAIL", r.stdout, r.stdout + r.stderr)
        self.assertIn("DONE 0", r.stdout, r.stdout + r.stderr)

    def test_main_raising_prints_a_23_traceback(self):
        self.game.archive({"Main.pyo": legacy_pyc("def f():\n    return {}['k']\nprint 'before'\nf()\n")})
        r = self.game.run()
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("before", r.stdout)
        self.assertIn('  File "Main.py", line 4, in ?\n  File "Main.py", line 2, in f\nKeyError: ', r.stderr)

    def test_damaged_23_module_is_not_found(self):
        good = legacy_pyc("print 'never'\n")
        self.game.archive({"Main.pyo": good[:len(good) // 2], "Main.pyc": good})
        r = self.game.run()
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertNotIn("never", r.stdout)
        self.assertIn('CustomImport: module "Main" not found', r.stderr)

    def test_a_23_library_named_as_the_hosts_own(self):
        files = {"Main.pyo": legacy_pyc(CHECKS23 + SHADOW_MAIN23)}
        for name, source in SHADOW_LIB23.items():
            files["Lib\\%s.pyo" % name] = legacy_pyc(source, name + ".py")
        self.game.archive(files)
        r = self.game.run()
        # sys.exitfunc's SystemExit decides the status, as at 2.3's end.
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertNotIn("CHECK-FAIL", r.stdout, r.stdout + r.stderr)
        # The last lines come from the pass's end: the exit function, then
        # 2.3's module clean-up runs the destructors of what Main left alive,
        # in 2.3's order.
        self.assertEqual(r.stdout.splitlines()[-4:], ["DONE 0", "exitfunc", "del Main._private", "del kept"],
                         r.stdout + r.stderr)
        self.assertIn("Main.py:NN: DeprecationWarning: integer argument expected, got float", r.stderr)
        self.assertNotIn("Traceback", r.stderr)

    def test_a_23_site_runs_instead_of_the_complaint(self):
        self.game.archive({"Main.pyo": legacy_pyc("import sys\nprint 'site', sys.modules.has_key('site')\n"),
                           "Lib\\site.pyo": legacy_pyc("print 'site ran'\n", "site.py")})
        r = self.game.run()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), ["site ran", "site True"], r.stderr)
        self.assertNotIn("'import site' failed", r.stderr)


    def test_a_host_game_gets_the_legacy_world_only_for_its_23_modules(self):
        # The world lifts the host's limit on digit conversions while it runs,
        # which tells whether it was built.
        main = "import sys\nprint('limit', sys.get_int_max_str_digits())\n"
        warnings = legacy_pyc("print 'warnings ran'\n", "warnings.py")
        cases = [
            ("no 2.3 module", {}, ["limit 4300"]),
            ("a 2.3 warnings module", {"Lib\\warnings.pyo": warnings}, ["warnings ran", "limit 0"]),
        ]
        for what, files, lines in cases:
            with self.subTest(what):
                self.game.archive({"Main.pyc": main, **files})
                r = self.game.run()
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout.splitlines(), lines, r.stderr)
                # Without a site the complaint is 2.3's either way.
                self.assertEqual(r.stderr.count("'import site' failed; use -v for traceback"), 1, r.stderr)

# A game's library under Lib\\ whose modules share their names with the
# host's own standard modules (the host and the runtime's support code import
# re, os, types, warnings ... for themselves), with 2.3's circular imports of
# os and its path module. Our own small stand-ins, in 2.3's shape.
SHADOW_LIB23 = {
    "types": "import sys\nModuleType = type(sys)\nIntType = type(0)\n",
    "stat": "S_IFDIR = 0040000\ndef S_ISDIR(mode):\n    return mode & 0170000 == S_IFDIR\n",
    "ntpath": (
        "import os\nimport stat\n"
        "sep = '\\\\'\ncurdir = '.'\n"
        "def join(a, b):\n    return a + sep + b\n"
        "def isdir(p):\n"
        "    try:\n        return stat.S_ISDIR(os.stat(p)[0])\n"
        "    except os.error:\n        return False\n"),
    "os": (
        "import sys\nfrom nt import *\nimport ntpath as path\n"
        "sys.modules['os.path'] = path\nfrom os.path import sep, curdir\nname = 'nt'\n"),
    "linecache": "import os\ncache = {}\ndef getline(filename, lineno):\n    return ''\n",
    "warnings": (
        "import sys, linecache, types\nfilters = []\n"
        "def filterwarnings(action):\n    filters.insert(0, action)\n"
        "def warn(message, category=None, stacklevel=1):\n"
        "    if filters and filters[0] == 'error':\n        raise category(message)\n"
        "    frame = sys._getframe(stacklevel)\n"
        "    sys.stderr.write('%s:NN: %s: %s\\n' % (frame.f_code.co_filename, category.__name__, message))\n"),
    "re": "import types\ndef compile(pattern):\n    return pattern\n",
    "traceback": "import linecache, types\ndef format_line(line):\n    return '  ' + line\n",
    "token": "NAME = 1\ntok_name = {1: 'NAME'}\n",
    "tokenize": "from token import *\nimport re, string\n",
    "string": "def upper(s):\n    return s.upper()\n",
}

SHADOW_MAIN23 = r'''
import sys
check("os first, at start-up", sys.modules.has_key("os") and sys.modules.has_key("warnings"), 1)
import ntpath, os, re, types, stat, traceback, linecache, warnings, token, tokenize
check("os.path", os.path is ntpath and os.path.join("a", "b"), "a\\b")
check("os.sep", os.sep, "\\")
check("module type", type(re) is types.ModuleType, 1)
check("tokenize", tokenize.tok_name[tokenize.NAME], "NAME")
check("nt behind os", os.path.isdir("."), 1)
check("a runtime warning", chr(65.5), "A")
warnings.filterwarnings("error")
raises("warning as error", DeprecationWarning, chr, 66.0)

class Noisy:
    def __init__(self, name):
        self.name = name
    def __del__(self):
        print "del", self.name
kept = Noisy("kept")
_private = Noisy("Main._private")
def goodbye():
    print "exitfunc"
    raise SystemExit(4)
sys.exitfunc = goodbye
done()
'''


# What a game's shipped library does with the built-in modules, in small
# modules of our own under Lib\, as a 2.3 game's archive carries them.
PATHLIKE23 = r'''
import nt
sep = "\\"
def join(a, *rest):
    for b in rest:
        if a and a[-1:] not in "/\\":
            a = a + sep
        a = a + b
    return a
def split(p):
    i = max(p.rfind("/"), p.rfind("\\"))
    return p[:i], p[i + 1:]
def exists(p):
    try:
        nt.stat(p)
    except nt.error:
        return 0
    return 1
def getsize(p):
    return nt.stat(p)[6]
'''

RECORDS23 = r'''
import struct, cStringIO
FORMAT = "<hlc"
def write(rows):
    out = cStringIO.StringIO()
    out.write(struct.pack("<l", len(rows)))
    for number, value, tag in rows:
        out.write(struct.pack(FORMAT, number, value, tag))
    return out.getvalue()
def read(data):
    buf = cStringIO.StringIO(data)
    count, = struct.unpack("<l", buf.read(4))
    size = struct.calcsize(FORMAT)
    return [struct.unpack(FORMAT, buf.read(size)) for i in range(count)]
'''

STORE23 = r'''
import cPickle
class Score:
    def __init__(self, name, points):
        self.name = name
        self.points = points
def save(scores, protocol):
    return cPickle.dumps(scores, protocol)
def load(data):
    return cPickle.loads(data)
'''

LIBRARY_MAIN23 = r'''
import pathlike, records, minire, marshal, nt, store
for protocol in (0, 1, 2):
    table = [store.Score("ann", 120), store.Score("bob", 95L)]
    back = store.load(store.save({"table": table, "level": 3}, protocol))
    check("pickle %d" % protocol, [(s.__class__.__name__, s.name, s.points) for s in back["table"]] + [back["level"]],
          [("Score", "ann", 120), ("Score", "bob", 95L), 3])
raises("truncated pickle", EOFError, store.load, "(lp0\nI1\na")
raises("damaged pickle", store.cPickle.UnpicklingError, store.load, "(lp0\nI1\nax")
here = nt.getcwd()
check("join", pathlike.join("a", "b", "c.txt"), "a\\b\\c.txt")
check("split", pathlike.split("a\\b\\c.txt"), ("a\\b", "c.txt"))
check("exists", (pathlike.exists(here), pathlike.exists(pathlike.join(here, "no-such-file"))), (1, 0))
rows = [(1, -5, "a"), (2, 2147483647, "z")]
data = records.write(rows)
check("record bytes", (len(data), type(data)), (4 + 2 * 7, type("")))
check("records back", records.read(data), [(1, -5, "a"), (2, 2147483647, "z")])
raises("short record", records.struct.error, records.read, data[:9])
pat = minire.compile("(a+)(b*)c")
m = pat.match("aaabbc")
check("minire groups", m.groups(), ("aaa", "bb"))
check("minire search", pat.search("xxacyy").span(), (2, 4))
check("minire findall", minire.compile("[0-9]+").findall("a1b22c333"), ["1", "22", "333"])
code = compile("x = 6 * 7", "<lib>", "exec")
ns = {}
exec marshal.loads(marshal.dumps(code)) in ns
check("marshal code", ns["x"], 42)
done()
'''


def _dot_png():
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"\0" + bytes([0, 128, 255])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 1, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    harness.VANTREL, harness.STGTOOL = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main()
