"""End-to-end tests of the engine binary: start-up, imports, the restart
cycle, settings persistence, the App and StrHost modules and App.Run."""
import itertools
import os
import signal
import sys
import time
import unittest

import harness
from harness import CHECKS, Game

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "py23c"))
import py23c  # noqa: E402  (our 2.3 compiler, from the source tree)


def wait_until_caught(pid, sig, timeout=10):
    """Returns as soon as the process has a handler for `sig`: before that, the
    loader is still mapping libraries and nothing of ours can run."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        with open("/proc/%d/status" % pid) as f:
            caught = next(line for line in f if line.startswith("SigCgt:"))
        if int(caught.split()[1], 16) & (1 << (sig - 1)):
            return
        time.sleep(0.001)
    raise AssertionError("no handler for %s" % sig.name)


class EngineTest(unittest.TestCase):
    def setUp(self):
        self.game = Game()

    def tearDown(self):
        self.game.close()

    def run_checks(self, body, *args, files=None, **kw):
        self.game.archive({"Main.pyc": CHECKS + "import sys\n" + body, **(files or {})}, **kw)
        r = self.game.run(*args)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("CHECK-FAIL", r.stdout, r.stdout + r.stderr)
        self.assertIn("DONE 0", r.stdout, r.stdout + r.stderr)
        return r


class StartUp(EngineTest):
    def test_missing_archive_ends_quietly(self):
        r = self.game.run()
        self.assertEqual(r.returncode, 1)
        self.assertIn("Can't open storage file", r.stderr)
        self.assertEqual(r.stdout, "")

    def test_archive_without_strings_ends_quietly(self):
        self.game.archive({"Main.pyc": "print('ran')"}, strings=None)
        r = self.game.run()
        self.assertEqual(r.returncode, 1)
        self.assertNotIn("ran", r.stdout)

    def test_settings_mode_command_lines(self):
        self.game.archive({"Main.pyc": "print('game ran')"})
        # No display here: the dialog says so and the program fails.
        for line in (["-c"], ["/C"], ["\\c"], ["-config"]):
            r = self.game.run(*line)
            self.assertNotEqual(r.returncode, 0, line)
            self.assertNotIn("game ran", r.stdout, line)
            self.assertIn("settings dialog needs a graphical display", r.stderr, line)
        # Other arguments are options or a game to run (see cli_test.py).
        r = self.game.run()
        self.assertIn("game ran", r.stdout)
        self.assertTrue(os.path.exists(self.game.user_reg))

    def test_main_raising_prints_traceback_and_ends(self):
        self.game.archive({"Main.pyc": "print('before')\nundefined_name\n"})
        r = self.game.run()
        self.assertEqual(r.returncode, 1)
        self.assertIn("before", r.stdout)
        self.assertIn("NameError", r.stderr)
        self.assertIn("Traceback", r.stderr)


class Imports(EngineTest):
    def test_candidate_order_and_hosts_own_modules(self):
        files = {
            "Main.pyc": "import Game\nprint('game is', Game.WHERE)\n"
                        "import math, random, os.path\n"
                        "print('math', math.sqrt(16), 'random', 0 <= random.random() < 1, 'os', os.sep)\n"
                        "import App\nprint('App is engine', App.__name__, hasattr(App, 'Run'))\n"
                        "try:\n    import Broken\nexcept NameError as e:\n    print('broken raised', e)\n"
                        "try:\n    import Nowhere\nexcept ImportError as e:\n    print('nowhere:', e)\n",
            "Game.pyc": "WHERE = 'root pyc'",
            "Lib/Game.pyo": "WHERE = 'lib pyo'",
            "Broken.pyc": "not_defined_anywhere",
        }
        self.game.archive(files)
        r = self.game.run()
        self.assertIn("game is root pyc", r.stdout, r.stderr)
        self.assertIn("math 4.0 random True os /", r.stdout, r.stderr)
        self.assertIn("App is engine App True", r.stdout)
        self.assertIn("broken raised name 'not_defined_anywhere' is not defined", r.stdout)
        self.assertIn('nowhere: CustomImport: module "Nowhere" not found', r.stdout)

    def test_extension_modules_of_the_host_library_load(self):
        # Shared objects of lib-dynload take the interpreter's symbols from the
        # engine when it links the static libpython, from libpython otherwise.
        self.run_checks("import _ctypes, _json, _decimal, ctypes, json, decimal\n"
                        "check('ctypes', ctypes.sizeof(ctypes.c_int32), 4)\n"
                        "check('json', json.loads(json.dumps({'a': [1]})), {'a': [1]})\n"
                        "check('decimal', str(decimal.Decimal('1.10') + decimal.Decimal('2')), '3.10')\n"
                        "done()\n")

    def test_distr_hides_vantrel_and_corrupt_first_candidate(self):
        self.game.archive({"Main.pyc": "import Other\nprint('other', Other.X)\n"
                                       "try:\n    import Bad\nexcept ImportError as e:\n    print('bad:', e)\n",
                           "Other.pyo": "X = 'vantrel'",
                           "Bad.pyo": b"\x00\x01garbage that is no compiled module",
                           "Bad.pyc": "print('must not load')"})
        self.game.archive({"Other.pyo": "X = 'distr'"}, name="Distr.stg", strings=None)
        r = self.game.run()
        self.assertIn("other distr", r.stdout, r.stderr)
        self.assertIn('bad: CustomImport: module "Bad" not found', r.stdout)
        self.assertNotIn("must not load", r.stdout)

    def test_archive_overrides_a_standard_module(self):
        self.game.archive({"Main.pyc": "import random\nprint('random from', random.ORIGIN)\n",
                           "Lib/random.pyc": "ORIGIN = 'archive'"})
        r = self.game.run()
        self.assertIn("random from archive", r.stdout, r.stderr)


# A 3 x 1 grey PNG, written by hand so that this test needs no image library.
def _png(width, height, rows):
    import struct, zlib
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


DOT_PNG = _png(3, 1, [[0, 128, 255]])

RESTART_SCRIPT = r'''
import App, DDraw, StrHost
n = App.RCfgIntGet("Passes", 0) + 1
App.RCfgIntSet("Passes", n)
# The engine's types are made anew for every interpreter.
class Timer(App.ProfTimerType):
    pass
timer = Timer()
timer.ClearStart()
page = DDraw.PageMake("dot")
print("pass %d types" % n, type(page).__name__, page.SizeX, StrHost.StrGet("Hello"), timer.TimeGet() >= 0)
print("pass %d fullscreen %s" % (n, App.CfgCfgFScreenGet()))
def cycle(ms):
    if n < 3:
        App.CfgCfgFScreenSet(0)
        App.Restart(App.RstNone)
    else:
        App.Break()
App.Run(cycle, lambda: None)
print("pass %d ends" % n)
'''


class RestartCycle(EngineTest):
    def test_three_passes_with_fresh_interpreters(self):
        self.game.archive({"Main.pyc": RESTART_SCRIPT + "\nimport sys\nsys.modules['marker_%d' % n] = sys\n"
                                                        "print('markers', sorted(k for k in sys.modules if k.startswith('marker')))\n",
                           "dot.png": DOT_PNG})
        r = self.game.run()
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout
        self.assertIn("pass 1 fullscreen True", out, r.stderr)
        self.assertIn("pass 2 fullscreen False", out)
        self.assertIn("pass 3 fullscreen False", out)
        self.assertIn("pass 3 ends", out)
        for n in (1, 2, 3):
            self.assertIn("pass %d types DDrawPage 3 Hello True" % n, out)
        self.assertNotIn("pass 4", out)
        # Each pass starts from a fresh interpreter: only its own marker exists.
        self.assertIn("markers ['marker_3']", out)
        with open(self.game.user_reg) as f:
            text = f.read()
        self.assertIn('"Passes"=dword:00000003', text)
        self.assertIn('"Gfx"=hex:20,06', text, "the windowed choice is saved at exit")


class SettingsPersistence(EngineTest):
    def test_scores_written_at_exit_are_read_at_next_start(self):
        self.game.archive({"Main.pyc": "import App\nprint('place', App.HScoreBestPlace(100))\n"
                                       "App.HScoreNameSet(0, 'Tester')\n"})
        r = self.game.run()
        self.assertIn("place 0", r.stdout, r.stderr)
        self.game.archive({"Main.pyc": "import App\nprint('scores', App.HScoreGet())\n"})
        r = self.game.run()
        self.assertIn("scores [('Tester', '100'), ('Empty', '25'), ('Empty', '20'), ('Empty', '15'), "
                      "('Empty', '10')]", r.stdout, r.stderr)

    def test_value_too_large_for_the_file_is_refused_and_nothing_lost(self):
        self.run_checks(r'''
import App
App.RCfgIntSet("Level", 12)
App.RCfgStrSet("Player", "Ann")
for what, value in (("control bytes", "\x01" * 1500000), ("letters", "a" * 4200000),
                    ("binary", b"\xff" * 2000000)):
    raises_mentioning("refused: " + what, ValueError, "too large", App.RCfgStrSet, "Blob", value)
    check("nothing stored: " + what, App.RCfgStrGet("Blob"), None)
App.RCfgStrSet("Fits", "\x01" * 1000)
done()
''')
        self.run_checks(r'''
import App
check("level", App.RCfgIntGet("Level"), 12)
check("player", App.RCfgStrGet("Player"), "Ann")
check("fits", App.RCfgStrGet("Fits"), "\x01" * 1000)
check("blob", App.RCfgStrGet("Blob"), None)
done()
''')
        self.assertFalse(os.path.exists(self.game.user_reg + ".bak"))
        self.assertLess(os.path.getsize(self.game.user_reg), 4 << 20)

    def test_damaged_settings_file_is_kept_and_defaults_used(self):
        self.game.archive({"Main.pyc": "import App\nprint('fullscreen', App.CfgCfgFScreenGet())\n"})
        os.makedirs(os.path.dirname(self.game.user_reg))
        with open(self.game.user_reg, "wb") as f:
            f.write(b"\xff\xfe garbage \x00\x01")
        r = self.game.run()
        self.assertIn("fullscreen True", r.stdout, r.stderr)
        with open(self.game.user_reg + ".bak", "rb") as f:
            self.assertEqual(f.read(), b"\xff\xfe garbage \x00\x01")
        with open(self.game.user_reg) as f:
            self.assertTrue(f.read().startswith("REGEDIT4\n"))


APP_FUNCTIONS = r'''
import App, StrHost
check("crc empty", App.CrcCalc(""), 0)
check("crc a", App.CrcCalc("a"), 0xC1FC9)
check("crc abc", App.CrcCalc("abc"), -1735145488)
check("crc zero byte", App.CrcCalc("a\0b") != App.CrcCalc("ab"), True)

App.RCfgStrSet("Empty", "")
check("str empty", App.RCfgStrGet("Empty"), "\0")
App.RCfgStrSet("Abc", "abc")
check("str abc", App.RCfgStrGet("Abc"), "abc")
App.RCfgStrSet("Latin", "caf\xe9")
check("str latin", App.RCfgStrGet("Latin"), "caf\xe9")
check("str missing", App.RCfgStrGet("Missing"), None)
check("str default", App.RCfgStrGet("Missing", "dflt"), "dflt")
App.RCfgIntSet("Minus", -1)
check("int -1", App.RCfgIntGet("Minus"), -1)
check("int missing", App.RCfgIntGet("Missing"), None)
check("int default", App.RCfgIntGet("Missing", 7), 7)
App.RCfgStrSet("Long", "five!")
check("int of a 5-byte value", App.RCfgIntGet("Long", 5), 5)
check("int of a 4-byte string", App.RCfgIntGet("Latin"), 0xE9666163 - (1 << 32))
check("int of short string", App.RCfgIntGet("Empty"), 0)
App.RCfgIntSet("Machine", 42, 0)
check("machine root", App.RCfgIntGet("Machine", None, 0), 42)
check("machine root is separate", App.RCfgIntGet("Machine"), None)

check("VKeyCheck -1", App.VKeyCheck(-1), False)
check("VKeyCheck 256", App.VKeyCheck(256), False)
check("CtrlMouseIsPressed 3", App.CtrlMouseIsPressed(3), False)
check("CtrlKeyIsPressed 9", App.CtrlKeyIsPressed(9), False)
check("CtrlJoyIsPressed", App.CtrlJoyIsPressed(App.CtrlJoyFire), False)
check("joystick absent", App.CfgJoyIsPresent(), False)
App.CtrlMouseSet(10, 20)
check("mouse x", App.CtrlMouseXGet(), 10)
check("mouse y", App.CtrlMouseYGet(), 20)
check("vk to char F1", App.VKeyToChar(App.VK_F1), None)
check("vk to char space", App.VKeyToChar(App.VK_SPACE), 32)

for i in range(200):
    v = App.RandLim(100)
    if not 0 <= v < 100: check("RandLim range", v, "0..99")
    v = App.RandRange(10, 5)
    if not 6 <= v <= 10: check("RandRange down", v, "6..10")
    v = App.RandRange(-3, 4)
    if not -3 <= v <= 3: check("RandRange up", v, "-3..3")
    f = App.RandFLim(2.0)
    if not 0.0 <= f < 2.0: check("RandFLim", f, "[0,2)")
    f = App.RandFRange(1.0, 3.0)
    if not 1.0 <= f < 3.0: check("RandFRange", f, "[1,3)")
check("RandLim 0", App.RandLim(0), 0)
check("RandLimit alias", App.RandLimit(1), 0)
check("RandRange equal", App.RandRange(5, 5), 5)
check("RandBool", App.RandBool() in (True, False), True)
seen = set(App.RandList([1, 2, 3]) for i in range(100))
check("RandList covers", seen, {1, 2, 3})
obj = object()
check("RandList returns the element", App.RandList((obj,)) is obj, True)
raises("RandList empty list", ValueError, "empty list", App.RandList, [])
raises("RandList empty tuple", ValueError, "empty tuple", App.RandList, ())
raises("RandList string", ValueError, "obj are not coinainer", App.RandList, "abc")

App.HScoreClear()
check("best place 15", App.HScoreBestPlace(15), 2)
check("table after 15", [s for n, s in App.HScoreGet()], ["25", "20", "15", "15", "10"])
check("best place 4", App.HScoreBestPlace(4), 2147483647)
App.HScoreNameSet(2, "Eightchr")
check("eight characters kept", App.HScoreGet()[2][0], "Eightchr")
App.HScoreNameSet(1, "Ninechars")
check("cut to eight", App.HScoreGet()[1][0], "Ninechar")
check("negative outranks", App.HScoreBestPlace(-5), 0)
check("shown signed", App.HScoreGet()[0], ("Ninechar", "-5"))
raises("name place 5", ValueError, "not valid pos 5", App.HScoreNameSet, 5, "x")
raises("name place -1", ValueError, "not valid pos -1", App.HScoreNameSet, -1, "x")
App.HScoreClear()
check("cleared", App.HScoreGet()[0], ("Empty", "25"))

check("StgLoadStr", App.StgLoadStr("data\\blob.bin"), "ab\0cd\xff")
check("StgLoadStr missing", App.StgLoadStr("data/none"), None)
check("StgLoadStr dir", len(App.StgLoadStr("data")) > 16, True)

t = App.ProfTimerType(1, 2, key=3)
t.ClearStart(); t.Stop(); first = t.TimeGet()
t.Start(); t.Stop()
check("timer sums", t.TimeGet() >= first >= 0.0, True)
t.Clear()
check("timer cleared", t.TimeGet(), 0.0)
class MyTimer(App.ProfTimerType):
    pass
check("timer subclass", isinstance(MyTimer(), App.ProfTimerType), True)

names = [n for n in dir(App) if not n.startswith("_")]
check("constants", (App.RstCfg, App.RstNone, App.CtrlMouseMid, App.CtrlKeyTop, App.CtrlKeyRight,
                    App.CtrlJoyRight, App.HScoreNumb, App.HScoreNameLen, App.VK_PAUSE, App.VK_F12,
                    App.VK_MENU, App.VK_CONTROL), (0, 2, 2, 2, 1, 2, 5, 7, 19, 123, 18, 17))

raises("Run arguments", TypeError, "app run() takes at least 2 arguments (1 given)", App.Run, len)
raises("VKeyCheck kind", TypeError, None, App.VKeyCheck, "x")
raises("CfgCfgFScreenSet range", OverflowError, None, App.CfgCfgFScreenSet, 256)

check("lang count", StrHost.LangNumb(), 2)
check("lang name", StrHost.LangNameGet(1), "Deutsch")
raises("lang 2", ValueError, "lang id 2 not valid", StrHost.LangNameGet, 2)
raises("lang -1", ValueError, "lang id -1 not valid", StrHost.LangNameGet, -1)
check("str get", StrHost.StrGet("hello"), "Hello")
check("str get zero", StrHost.StrGet("Zero"), "a\0b")
raises("str missing", ValueError, 'str "Nope" not found', StrHost.StrGet, "Nope")
raises("str prefix", ValueError, 'str "Hell" not found', StrHost.StrGet, "Hell")
for what, key in (("empty view of bytes", memoryview(b"Hell" * 4)[0:0]),
                  ("empty view before a key", memoryview(b"Hello")[0:0]),
                  ("empty slice inside a key", memoryview(bytearray(b"xHello"))[1:1]),
                  ("empty bytearray", bytearray()),
                  ("empty str", "")):
    raises("str " + what, ValueError, 'str "" not found', StrHost.StrGet, key)
check("str view of a key", StrHost.StrGet(memoryview(b"xHellox")[1:6]), "Hello")
raises("str view without the end", ValueError, 'str "Hell" not found', StrHost.StrGet, memoryview(b"Hello")[:4])

for name in ("H\xf6he", "\xe9t\xe9", "\xff", "Tab\tName"):
    App.RCfgIntSet(name, 5)
    check("int named " + ascii(name), App.RCfgIntGet(name), 5)
    App.RCfgStrSet(name + "\xe4", "v\xe4")
    check("str named " + ascii(name), ascii(App.RCfgStrGet(name + "\xe4")), ascii("v\xe4"))
done()
'''


class Modules(EngineTest):
    def test_app_and_strhost_functions(self):
        strings = "key\tEnglish\tDeutsch\nHello\tHello\tHallo\nZero\ta\\0b\tx\n"
        self.run_checks(APP_FUNCTIONS, files={"data/blob.bin": b"ab\0cd\xff"}, strings=strings)

    def test_buffer_argument_changed_by_a_later_argument(self):
        self.run_checks(r'''
import App
class AtInt:
    def __init__(self, change):
        self.change = change
    def __int__(self):
        self.change()
        return 1
blob = bytearray(b"v" * (1 << 20))
view = memoryview(bytearray(b"w" * (1 << 20)))
grown = bytearray(b"x" * (1 << 20))
for what, source, change in (("bytearray cleared", blob, blob.clear),
                             ("view released", view, view.release),
                             ("bytearray grown", grown, lambda: grown.extend(b"y" * (1 << 23)))):
    expected = bytes(source).decode("latin-1")
    App.RCfgStrSet("n", source, AtInt(change))
    check("value as given: " + what, App.RCfgStrGet("n") == expected, True)
done()
''')


RUN_SCRIPT = r'''
import App
frames = []
rendered = []
def cycle(ms):
    frames.append(ms)
    check("time cycle", App.TimeCycle(), ms)
    if len(frames) <= 3:
        1 / 0
    if len(frames) == 5:
        raises("nested Run", RuntimeError, None, App.Run, cycle, render)
        App.Break()
def render():
    rendered.append(len(frames))
App.Run(cycle, render)
check("frames", len(frames), 5)
check("render ran after Break", rendered[-1], 5)
check("elapsed non-negative", min(frames) >= 0, True)
t0 = App.TimeGlobal()
count = [0]
def cycle2(ms):
    count[0] += 1
    if count[0] == 3: App.Break()
raises_mentioning("render None", TypeError, "render must be callable", App.Run, cycle2, None)
check("refused before any frame", count[0], 0)
App.Run(cycle2, lambda: None)
check("second Run starts fresh", count[0], 3)
check("clock advances", App.TimeGlobal() >= t0, True)
done()
'''


class MainLoop(EngineTest):
    def test_break_errors_and_nested_run(self):
        r = self.run_checks(RUN_SCRIPT)
        self.assertEqual(r.stderr.count("ZeroDivisionError"), 3, r.stderr)
        # A render callable that is None is refused by App.Run, not called each frame.
        self.assertNotIn("'NoneType' object is not callable", r.stderr)


class EndingTheGame(EngineTest):
    """SystemExit, quit signals and archives changed under a running game:
    each ends the game cleanly, with the settings saved."""

    def saved_value(self):
        with open(self.game.user_reg) as f:
            return '"Kept"=dword:00000007' in f.read()

    def test_system_exit_ends_the_game_with_its_status(self):
        cases = [
            ("top level", "App.RCfgIntSet('Kept', 7)\nimport sys\nsys.exit(3)\nprint('not reached')\n", 3),
            ("callable", "App.RCfgIntSet('Kept', 7)\nimport sys\n"
                         "def cycle(ms):\n    sys.exit(5)\n"
                         "App.Run(cycle, lambda: None)\nprint('not reached')\n", 5),
            ("no code", "App.RCfgIntSet('Kept', 7)\nraise SystemExit\n", 0),
            ("text", "App.RCfgIntSet('Kept', 7)\nraise SystemExit('bye now')\n", 1),
        ]
        for what, body, status in cases:
            with self.subTest(what):
                self.game.archive({"Main.pyc": "import App\n" + body})
                r = self.game.run()
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertNotIn("not reached", r.stdout)
                self.assertNotIn("Traceback", r.stderr)
                self.assertTrue(self.saved_value(), what)
                if status == 1:
                    self.assertIn("bye now", r.stderr)
                os.remove(self.game.user_reg)

    def started_game(self, files):
        self.game.archive(files)
        p = self.game.start()
        self.addCleanup(p.stderr.close)
        self.addCleanup(p.stdout.close)
        self.addCleanup(p.kill)
        return p, harness.Lines(p.stdout)

    def test_a_quit_signal_ends_a_script_that_never_reaches_the_loop(self):
        spin_host = "import App\nApp.RCfgIntSet('Kept', 7)\nprint('spinning', flush=True)\nwhile True:\n    pass\n"
        spin_legacy = ("import App, sys\nApp.RCfgIntSet('Kept', 7)\nprint 'spinning'\nsys.stdout.flush()\n"
                       "while 1:\n    pass\n")
        mains = [("host", "Main.pyc", spin_host),
                 ("2.3", "Main.pyo", py23c.pyc_bytes(py23c.compile(spin_legacy, "Main.py", "exec", optimize=2)))]
        signals = [(signal.SIGINT, "KeyboardInterrupt"), (signal.SIGTERM, None)]
        for (kind, name, main), (sig, printed) in itertools.product(mains, signals):
            for when in ("loading", "at once"):
                with self.subTest(main=kind, signal=sig.name, when=when):
                    p, lines = self.started_game({name: main})
                    # A case that fails must not leave its spinning engine to
                    # slow down the next ones. The end takes well under a
                    # second on an idle machine; the margin is for a loaded one.
                    try:
                        if when == "loading":
                            lines.wait_for(lambda line: line == "spinning")
                        else:
                            wait_until_caught(p.pid, sig)
                        p.send_signal(sig)
                        status = p.wait(timeout=15)
                    finally:
                        p.kill()
                    self.assertEqual(status, 0)
                    err = p.stderr.read()
                    if printed:
                        self.assertIn(printed, err)
                    else:
                        self.assertNotIn("Traceback", err)
                    # Sent at once, the signal may come before the script set the value.
                    self.assertTrue(os.path.exists(self.game.user_reg))
                    if when == "loading":
                        self.assertTrue(self.saved_value())
                    os.remove(self.game.user_reg)

    def test_a_quit_signal_the_script_handles_still_ends_the_loop(self):
        # The line is printed inside the try: a signal sent on seeing it must
        # not find the script just before it.
        p, lines = self.started_game({"Main.pyc": "import App, time\nApp.RCfgIntSet('Kept', 7)\n"
                                                  "try:\n    print('loading', flush=True)\n"
                                                  "    time.sleep(30)\nexcept SystemExit:\n"
                                                  "    print('interrupted', flush=True)\n"
                                                  "App.Run(lambda ms: None, lambda: None)\n"
                                                  "print('loop ended', flush=True)\n"})
        lines.wait_for(lambda line: line == "loading")
        p.send_signal(signal.SIGTERM)
        lines.wait_for(lambda line: line == "loop ended", timeout=30)
        self.assertEqual(p.wait(timeout=30), 0)
        self.assertIn("interrupted", lines.seen)
        self.assertTrue(self.saved_value())

    def test_a_second_quit_signal_ends_a_busy_script(self):
        p, lines = self.started_game({"Main.pyc": "while True:\n"
                                                  "    try:\n        print('spinning', flush=True)\n"
                                                  "        while True:\n            pass\n"
                                                  "    except BaseException:\n        pass\n"})
        lines.wait_for(lambda line: line == "spinning")
        p.send_signal(signal.SIGTERM)
        time.sleep(0.3)
        self.assertIsNone(p.poll(), "the script swallowed the first signal")
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(timeout=30), -signal.SIGTERM)

    def test_an_archive_truncated_in_place_ends_with_a_message(self):
        flag = os.path.join(self.game.root, "truncated")
        self.game.archive({"Main.pyc": "import DDraw, os, time\nprint('ready', flush=True)\n"
                                       "while not os.path.exists(%r):\n    time.sleep(0.05)\n"
                                       "DDraw.PageMake('dot')\nprint('survived', flush=True)\n" % flag,
                           "dot.png": DOT_PNG, "pad.bin": bytes(range(256)) * 4096})
        p = self.game.start()
        lines = harness.Lines(p.stdout)
        try:
            lines.wait_for(lambda line: line == "ready")
            with open(os.path.join(self.game.bin, "Vantrel.stg"), "r+b") as f:
                f.truncate(0)
            open(flag, "w").close()
            self.assertEqual(p.wait(timeout=30), 1)
            err = p.stderr.read()
        finally:
            p.kill()
            p.stdout.close()
            p.stderr.close()
        self.assertIn("A storage file was changed or truncated while the game ran", err)
        self.assertNotIn("survived", "\n".join(lines.seen))


class SingleInstance(EngineTest):
    def test_second_start_ends_at_once(self):
        self.game.archive({"Main.pyc": "import App, os\nprint('first running', flush=True)\n"
                                       "def cycle(ms):\n"
                                       "    if os.path.exists(os.path.join(os.environ.get('HOME', ''), 'stop')):\n"
                                       "        App.Break()\n"
                                       "App.Run(cycle, lambda: None)\n"})
        first = self.game.start()
        try:
            self.assertEqual(first.stdout.readline().strip(), "first running")
            second = self.game.run(timeout=30)
            self.assertEqual(second.returncode, 0)
            self.assertNotIn("first running", second.stdout)
            self.assertIsNone(first.poll(), "the first game keeps running")
        finally:
            open(os.path.join(self.game.home, "stop"), "w").close()
            first.wait(timeout=30)
            first.stdout.close()
            first.stderr.close()
        self.assertEqual(first.returncode, 0)


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    unittest.main()
