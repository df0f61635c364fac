"""Game objects in the real engine, headless: a host game and a Python 2.3
game subclass ObjBaseType, attach method and function handlers, and run
lists, the gem field and particles through App.Run's frames."""
import math
import os
import shutil
import signal
import struct
import sys
import time
import unittest

import harness
from harness import CHECKS, Game, XServer

try:
    from PIL import ImageGrab
except ImportError:  # tools/setup.sh installs python3-pil
    ImageGrab = None

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "py23c"))
import py23c  # noqa: E402  (our 2.3 compiler, from the source tree)

HOST = r'''
import App, DDraw, GameBase
from GameBase import *

check("engine modules", [m for m in ("App", "DDraw", "GameBase") if m in __import__("sys").modules],
      ["App", "DDraw", "GameBase"])
check("particles live in DDraw", hasattr(DDraw, "PartsType") and not hasattr(GameBase, "PartsType"), True)
# Before the first frame the process rounds to nearest: 3.5 goes to 4.
check("trim before the frames", FloatTrim(7.0, 2.0), 8.0)

log = []
class Gem(ObjBaseType):
    def __init__(self, name, speed):
        ObjBaseType.__init__(self)
        self.name = name
        self.fSX = speed
        self.EvSet(EvOutRight, self.bounce, 100)
        self.EvSet(EvOnKill, self.killed)
    def bounce(self, o):
        log.append((self.name, "bounce", o is self))
        self.fSX = -self.fSX
    def killed(self, o):
        log.append((self.name, "killed"))

gems = ObjListType()
for name, speed in (("a", 30.0), ("b", 60.0), ("c", 0.0)):
    gems.ObjAdd(Gem(name, speed))
field = CoinFieldType(3)
for x, g in enumerate(gems):
    field.ObjSet(x, 0, g)
sparks = DDraw.PartsType(0, 0, 800, 600, 10)
raises("builtin handler", ValueError, "event should be None or method\\function",
       Gem("x", 0).EvSet, EvTimeOut, len)

state = {"frames": 0, "trim": None}
def cycle(ms):
    state["frames"] += 1
    if state["frames"] == 1:
        state["trim"] = FloatTrim(7.0, 2.0)
    # Fixed steps, so that the run does not depend on the machine's speed.
    gems.ListCycle(1)
    if state["frames"] == 5:
        # b removes the member after it from inside the walk.
        def leave(o):
            gems.ObjDel(gems.ObjBackGet())
            return True
        gems.ObjFrontGet().EvSet(EvTimeOut, leave, -1)
    if state["frames"] == 8:
        gems.ObjFrontGet().StateKill()
        check("flush", gems.ListFlushKilled(), True)
    sparks.AddFRect(2, 2, DDraw.RGBA(255, 255, 255, 255), 400.0, 300.0, 1.0)
    sparks.Cycle(ms)
    if state["frames"] == 10:
        App.Break()

def render():
    gems.ListRender()
    field.CoinRender(0, 500, 60, -60, [0, 1.5, -2])
    sparks.Render()

App.Run(cycle, render)
check("frames", state["frames"], 10)
check("toward zero inside the frame", state["trim"], 6.0)
check("bounces", [e for e in log if e[1] == "bounce"],
      [("b", "bounce", True), ("a", "bounce", True)])
check("killed", [e for e in log if e[1] == "killed"], [("a", "killed")])
check("left", [g.name for g in gems], ["b"])
check("field keeps its own references", [field.ObjGet(x, 0).name for x in range(3)], ["a", "b", "c"])
gems.FlushAll()
check("flushed", log[-1], ("b", "killed"))
done()
'''

LEGACY = r'''
import App, DDraw, GameBase
from GameBase import ObjBaseType, ObjListType, EvOutLeft, EvTimeEnd, EvTimeOut, EvOnKill

log = []
def plain(o):
    log.append("function")
class Gem(ObjBaseType):
    def onTime(self, o):
        log.append("method")
        return True
class Watcher:
    def seen(self, o):
        log.append("classic method")

g = Gem()
g.fX = -10.0
L = ObjListType()
L.ObjAdd(g)
g.EvSet(EvOutLeft, plain, 0)
g.EvSet(EvTimeOut, g.onTime, 0)
g.EvSet(EvTimeEnd, lambda o: log.append("lambda"), 1)
g.EvSet(EvOnKill, Watcher().seen)
check("unbound method", g.EvSet(EvOutLeft, Gem.onTime, 0), None)
g.EvSet(EvOutLeft, plain, 0)
raises("builtin", ValueError, g.EvSet, EvOutLeft, len)
g.EvSet(EvOutLeft, plain, 0)
check("ulOInd wraps", (setattr(g, "ulOInd", 0x80000000), g.ulOInd)[1], -2147483648)

frames = [0]
def cycle(ms):
    frames[0] = frames[0] + 1
    L.ListCycle(1)
    if frames[0] == 3:
        App.Break()
def render():
    L.ListRender()
App.Run(cycle, render)
check("log", log, ["function", "lambda", "method", "function", "function"])
L.FlushAll()
check("on kill", log[-1], "classic method")
check("2.3 division still", 7 / 2, 3)
done()
'''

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
    failures.append(what)
    print "CHECK-FAIL %s: no %s" % (what, exc.__name__)
def done():
    print "DONE %d" % len(failures)
'''


class GameObjects(unittest.TestCase):
    def setUp(self):
        self.game = Game()

    def tearDown(self):
        self.game.close()

    def expect_done(self, r):
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotIn("CHECK-FAIL", r.stdout, r.stdout + r.stderr)
        self.assertIn("DONE 0", r.stdout, r.stdout + r.stderr)

    def test_host_game(self):
        self.game.archive({"Main.pyc": CHECKS + HOST})
        r = self.game.run()
        self.expect_done(r)
        self.assertNotIn("Traceback", r.stderr)

    def test_legacy_game_handlers(self):
        code = py23c.compile(CHECKS23 + LEGACY, "Main.py", "exec", optimize=2)
        self.game.archive({"Main.pyo": py23c.pyc_bytes(code)})
        r = self.game.run()
        self.expect_done(r)
        self.assertNotIn("Traceback", r.stderr)

    @unittest.skipUnless(os.environ.get("VANTREL_GAME_STG"), "the bundled game archive is not built")
    def test_bundled_game_runs(self):
        # The 2.3 game loads every page, sound and its rules, then runs its title
        # screen; any error in its handlers would print a traceback.
        shutil.copy(os.environ["VANTREL_GAME_STG"], os.path.join(self.game.bin, "Vantrel.stg"))
        proc = self.game.start()
        time.sleep(4)
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 0, out + err)
        self.assertIn("Vantrel Gems is running.", out, out + err)
        self.assertNotIn("Traceback", err)

    @unittest.skipUnless(os.environ.get("VANTREL_GAME_STG"), "the bundled game archive is not built")
    def test_bundled_game_starts_quietly_to_its_theme(self):
        # The game ships its own site, so 2.3's notice that there is none
        # stays off the terminal; its theme starts with the title screen.
        shutil.copy(os.environ["VANTREL_GAME_STG"], os.path.join(self.game.bin, "Vantrel.stg"))
        recording = os.path.join(self.game.root, "out.raw")
        proc = self.game.start(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=recording)
        lines = harness.Lines(proc.stdout)
        lines.wait_for(lambda line: line == "Vantrel Gems is running.", timeout=60)
        time.sleep(3)
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=60), 0)
        err = proc.stderr.read()
        proc.stderr.close()
        self.assertNotIn("'import site' failed", err)
        self.assertNotIn("Traceback", err)
        with open(recording, "rb") as f:
            data = f.read()
        samples = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])
        # The last two seconds: the theme well under way, under the 16-bit rails.
        tail = samples[-2 * 2 * 22050:]
        self.assertGreater(len(tail), 2 * 22050, "less than a second recorded")
        self.assertGreater(math.sqrt(sum(s * s for s in tail) / len(tail)), 500)
        self.assertLess(max(abs(s) for s in tail), 32767)


# ---- pictures ----

def sprite_files():
    """spr: 40 x 10, blocks of red, green, blue, yellow named r, g, b, y (hot spot top-left)."""
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(1 + x // 10 for x in range(40)) for y in range(10))
    palette = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0])
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 40, 10, 8, 3, 0, 0, 0))
           + chunk(b"PLTE", palette) + chunk(b"tRNS", b"\0") + chunk(b"IDAT", zlib.compress(raw))
           + chunk(b"IEND", b""))
    head = b"TESTSEQ\0" + struct.pack("<I", 4)
    records = b"".join(struct.pack("<IIhhhhHH", len(head) + 80 + i, 1, 0, 0, 10, 10, 10 * "bgry".index(n), 0)
                       for i, n in enumerate("bgry"))
    return {"spr.png": png, "spr.seq": head + records + b"bgry"}


SCENE = r'''
import math
import os
import App, DDraw
from GameBase import *

GO = %(go)r
spr = DDraw.PageMake("spr")
BLACK = DDraw.RGBA(0, 0, 0, 255)

def gem(x, y, colour):
    o = ObjBaseType()
    o.APage = spr
    o.ulInX = "rgby".index(colour) * 10
    o.lORight = o.lOBottom = 10
    o.fX, o.fY = x, y
    return o

L = ObjListType()
L.ObjAdd(gem(100, 100, "r"))
L.ObjAdd(gem(105, 100, "g"))
L.ObjAdd(gem(110, 100, "b"), 0)
field = CoinFieldType(3)
for i, c in enumerate("rgb"):
    field.ObjSet(i, 0, gem(0, 0, c))
sparks = DDraw.PartsType(0, 0, 800, 600)
sparks.AddFRect(10, 10, DDraw.RGBA(255, 255, 0, 255), 505, 105)
sparks.AddImg(spr, 1, 600, 100)  # frames in name order: b, g, r, y
frames = [0]

def render():
    DDraw.FillRect(0, 0, 800, 600, BLACK)
    L.ListRender()
    field.CoinRender(300, 300, 20, 0, [2.5, 3.5, -2.5])  # the frame's mode: toward zero
    Float2IntNear(0)
    field.CoinRender(400, 300, 20, 0, [2.5, 3.5, -2.5])  # nearest, ties to even
    sparks.Render()

def cycle(ms):
    L.ListCycle(ms)
    sparks.Cycle(ms)
    frames[0] += 1
    if frames[0] == 10:
        print("READY", flush=True)
    if frames[0] > 10 and os.path.exists(GO):
        App.Break()

App.Run(cycle, render)
print("END", flush=True)
'''

RED, GREEN, BLUE, YELLOW, BLACK = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 0, 0)
EXPECTED = [
    # the list: blue (added at the front) first, then red, then green on top
    (100, 105, RED), (104, 105, RED), (105, 105, GREEN), (114, 105, GREEN), (115, 105, BLUE), (119, 105, BLUE),
    (120, 105, BLACK),
    # shifts toward zero: 2, 3, -2
    (305, 301, BLACK), (305, 302, RED), (325, 302, BLACK), (325, 303, GREEN), (345, 297, BLACK), (345, 298, BLUE),
    # after Float2IntNear: 2, 4, -2
    (405, 301, BLACK), (405, 302, RED), (425, 303, BLACK), (425, 304, GREEN), (445, 297, BLACK), (445, 298, BLUE),
    # particles: a 10 x 10 rectangle centred on (505, 105), frame "g" at (600, 100)
    (499, 105, BLACK), (500, 100, YELLOW), (509, 109, YELLOW), (510, 105, BLACK), (600, 100, GREEN), (609, 109, GREEN),
]


@unittest.skipUnless(ImageGrab is not None and shutil.which("Xvfb"), "needs Pillow and Xvfb (tools/setup.sh)")
class Pictures(unittest.TestCase):
    def test_lists_field_and_particles_drawn(self):
        x = XServer("800x600x24")
        game = Game()
        try:
            go = os.path.join(game.root, "go")
            game.archive({"Main.pyc": SCENE % {"go": go}, **sprite_files()})
            game.write_settings(['"Gfx"=hex:20,04'])
            proc = game.start(SDL_VIDEODRIVER="x11", DISPLAY=x.display)
            try:
                line = proc.stdout.readline()
                if line.strip() != "READY":
                    proc.kill()
                    out, err = proc.communicate(timeout=10)
                    self.fail("engine did not get ready: %r\n%s%s" % (line, out, err))
                time.sleep(0.5)  # a few more frames so that the window shows a finished one
                shot = ImageGrab.grab(xdisplay=x.display).convert("RGB")
                open(go, "w").close()
                out, err = proc.communicate(timeout=30)
                self.assertEqual((proc.returncode, "END" in out), (0, True), out + err)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait(timeout=10)
        finally:
            game.close()
            x.close()
        wrong = ["(%d, %d): got %s, want %s" % (px, py, shot.getpixel((px, py)), c)
                 for px, py, c in EXPECTED if shot.getpixel((px, py)) != c]
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    harness.VANTREL, harness.STGTOOL = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main()
