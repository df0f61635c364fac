"""Fonts, sequences, animations and lights in the real engine: the page
methods' results and errors headless, then pictures under Xvfb for both
display drivers (text alignment, tiled rows both ways, an animation stepping
through its frames, lights added over the scene)."""
import io
import os
import shutil
import struct
import sys
import time
import unittest

import harness
from harness import CHECKS, Game, XServer

try:
    from PIL import Image, ImageGrab
except ImportError:  # tools/setup.sh installs python3-pil
    Image = None

BG = (100, 100, 100)
RED, GREEN, BLUE, YELLOW = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)


# ---- test resources ----

def png_bytes(image, **options):
    out = io.BytesIO()
    image.save(out, "PNG", **options)
    return out.getvalue()


def flat_jpeg(width, height, colour):
    out = io.BytesIO()
    Image.new("RGB", (width, height), colour).save(out, "JPEG", quality=100, subsampling=0)
    return out.getvalue()


def palette_page(width, height, rects, colours):
    """rects: (x, y, w, h, index(dx, dy)); colours: index -> (r, g, b). Index 0 is transparent."""
    pixels = [0] * (width * height)
    for x0, y0, w, h, index in rects:
        for dy in range(h):
            for dx in range(w):
                pixels[(y0 + dy) * width + x0 + dx] = index(dx, dy)
    image = Image.new("P", (width, height))
    palette = [0, 0, 0] * 256
    for i, rgb in colours.items():
        palette[3 * i:3 * i + 3] = rgb
    image.putpalette(palette)
    image.putdata(pixels)
    return png_bytes(image, transparency=bytes([0] + [255] * 255))


def fnt_bytes(first, last, default, glyphs):
    """glyphs: code -> (w, h, offset x, offset y, advance x, advance y, source x, source y)."""
    out = b"TESTFONT" + struct.pack("<BBhhH", first, last, default[0], default[1], 0)
    for c in range(first, last + 1):
        out += struct.pack("<BBhhhhHH", *glyphs.get(c, (0,) * 8))
    return out


def seq_bytes(frames, keep_order=False):
    """frames: (name, left, top, right, bottom, source x, source y); sorted as
    the engine's lookup needs unless keep_order."""
    if not keep_order:
        frames = sorted(frames, key=lambda f: (len(f[0]), f[0].lower()))
    head = b"TESTSEQ\0" + struct.pack("<I", len(frames))
    names_at = len(head) + 20 * len(frames)
    records, names = b"", b""
    for name, *numbers in frames:
        records += struct.pack("<IIhhhhHH", names_at + len(names), len(name), *numbers)
        names += name.encode("latin-1")
    return head + records + names


def bar_colour(c):
    return (c * 8, 0, 255 - c * 8)


def col_colour(r):
    return (0, r * 8, 255 - r * 8)


def font_files():
    page = palette_page(32, 8, [(0, 0, 6, 8, lambda x, y: 1), (8, 0, 6, 8, lambda x, y: 2),
                                (16, 0, 6, 8, lambda x, y: 3)], {1: RED, 2: GREEN, 3: BLUE})
    glyphs = {ord("A"): (6, 8, 0, 0, 1792, 0, 0, 0), ord("B"): (6, 8, 0, 0, 1792, 0, 8, 0),
              ord("W"): (6, 8, 0, 0, 2560, 0, 16, 0), ord("e"): (0, 0, 0, 0, 1000, 0, 0, 0)}
    fnt = fnt_bytes(32, 126, (2048, 0), glyphs)
    return {"font.png": page, "font.fnt": fnt, "badfnt.png": page, "badfnt.fnt": fnt[:-1]}


SEQ_FRAMES = [
    ("bar", 0, 0, 30, 10, 0, 0), ("col", 0, 0, 10, 30, 32, 0),
    ("walk1", -5, -5, 5, 5, 0, 32), ("walk2", -5, -5, 5, 5, 10, 32), ("walk3", -5, -5, 5, 5, 20, 32),
    ("man", -16, -32, 16, 0, 32, 32), ("flat", 0, 0, 0, 10, 0, 0),
]


def seq_files():
    colours = {1: RED, 2: GREEN, 3: BLUE, 4: YELLOW}
    colours.update({10 + c: bar_colour(c) for c in range(30)})
    colours.update({40 + r: col_colour(r) for r in range(30)})
    page = palette_page(64, 64, [
        (0, 0, 30, 10, lambda x, y: 10 + x), (32, 0, 10, 30, lambda x, y: 40 + y),
        (0, 32, 10, 10, lambda x, y: 1), (10, 32, 10, 10, lambda x, y: 2), (20, 32, 10, 10, lambda x, y: 3),
        (32, 32, 32, 32, lambda x, y: 4)], colours)
    seq = seq_bytes(SEQ_FRAMES)
    # A name addressed past the end of its resource.
    bad = bytearray(seq)
    struct.pack_into("<I", bad, 12, len(seq))
    return {
        "seq.png": page, "seq.seq": seq, "badseq.png": page, "badseq.seq": bytes(bad),
        "order.png": page, "order.seq": seq_bytes([("b", 0, 0, 1, 1, 0, 0), ("aa", 0, 0, 1, 1, 0, 0),
                                                    ("AB", 0, 0, 1, 1, 0, 0)], keep_order=True),
        "bg.jpg": flat_jpeg(800, 600, BG),
    }


def all_files():
    return {**font_files(), **seq_files()}


# ---- script-side behaviour, headless ----

SCRIPT_CHECKS = r'''
import DDraw

check("functions in order", [n for n, v in vars(DDraw).items() if callable(v) and not isinstance(v, type)],
      ["FillRect", "FillRectFast", "PageMake", "LightMake", "LightIsPresent", "RGBA"])
check("types published", [n for n, v in vars(DDraw).items() if isinstance(v, type)][:3],
      ["DDrawPage", "DDrawAnim", "DDrawLight"])
page_methods = [n for n in vars(DDraw.DDrawPage) if not n.startswith("_") and n not in ("SizeX", "SizeY")]
check("page methods in order", page_methods,
      ["RectOut", "RectOutFast", "IsFont", "TextOutLeft", "TextOutCenter", "TextOutRight", "TextPosGet",
       "TextOutRectGet", "TextCharInfoGet", "IsSeq", "AnimMake", "AnimOut", "AnimOutFast", "AnimListOut",
       "AnimRect", "AnimRectGet", "AnimInfoGet", "AnimIndGet", "AnimListGet", "AnimListOutEx", "TileOutX",
       "TileOutY"])

# ---- text ----
font = DDraw.PageMake("font")
check("IsFont", (font.IsFont(), font.IsSeq()), (True, False))
check("pos over a zero byte", font.TextPosGet("AB\0CD", 0, 0, 5), (38, 0))
check("pos count beyond", font.TextPosGet("AB\0CD", 10, 3, -1), (48, 3))
check("pos count 1", font.TextPosGet("AB", 0, 0, 1), (7, 0))
check("rect", font.TextOutRectGet("AB", 10, 20), (10, 12, 23, 20))
check("rect stops at zero", font.TextOutRectGet("A\0B"), (0, -8, 6, 0))
check("rect without glyphs", font.TextOutRectGet("  ~", 10, 20), (0, 0, 0, 0))
check("empty glyph moves by the default", font.TextPosGet("e", 0, 0, 1), (8, 0))
check("char info", font.TextCharInfoGet("W", 10.5, 2.0), (1, 20.5, 2.0, 10, -6, 16, 2, 16, 0))
check("char info without glyph", font.TextCharInfoGet("~x", 1.0, 1.0), (0, 9.0, 1.0, 0, 0, 0, 0, 0, 0))
raises("char info empty", ValueError, "", font.TextCharInfoGet, "", 0.0, 0.0)
raises("char info not a string", TypeError, None, font.TextCharInfoGet, 5, 0.0, 0.0)
raises_mentioning("TextOut name", TypeError, "TextOut", font.TextOutLeft, "A")
raises_mentioning("TextOut name c", TypeError, "TextOut", font.TextOutCenter, "A", 1)
raises_mentioning("pos name", TypeError, "text pos get", font.TextPosGet, "A")
raises_mentioning("rect name", TypeError, "text out rect get", font.TextOutRectGet)
raises_mentioning("char info name", TypeError, "TextCharInfoGet", font.TextCharInfoGet, "A")
font.TextOutLeft("AB" * 100, 2**31 - 10, -2**31, 1, -2**31, -2**31, 2**31 - 1, 2**31 - 1)
bad = DDraw.PageMake("badfnt")
check("truncated font refused", (bad.IsFont(), bad.TextOutRectGet("AB")), (False, (0, 0, 0, 0)))
bad.TextOutLeft("AB", 0, 0)

# ---- sequences ----
order = DDraw.PageMake("order")
check("IsSeq", (order.IsSeq(), order.IsFont()), (True, False))
check("ab finds AB", order.AnimIndGet("ab"), 2)
check("b, aa", (order.AnimIndGet("B"), order.AnimIndGet("aa")), (0, 1))
raises("absent", ValueError, 'seq not present: "c"', order.AnimIndGet, "c")
check("list get", order.AnimListGet(["AB", "b", "aa"]), [2, 0, 1])
raises("list absent", ValueError, 'seq not presnt : "zz"', order.AnimListGet, ["b", "zz"])
raises("list empty name", ValueError, 'seq not presnt : ""', order.AnimListGet, [""])

seq = DDraw.PageMake("seq")
walk = seq.AnimMake(["walk1", "", "walk2"])
check("anim type", (type(walk).__name__, DDraw.DDrawAnim is type(walk)), ("DDrawAnim", True))
check("anim entries", (len(walk), walk[0], walk[1], walk[2]),
      (3, seq.AnimIndGet("walk1"), 0xFFFF, seq.AnimIndGet("walk2")))
raises("no such frame", NameError, "nosuch", seq.AnimMake, ["walk1", "nosuch"])
raises("item not a string", TypeError, None, seq.AnimMake, ["walk1", 3])
raises_mentioning("new anim", TypeError, "new anim", seq.AnimMake, "walk1")
raises("anim not callable", TypeError, None, DDraw.DDrawAnim)
names = ["walk1", "walk2", "walk3", "bar", "col"]
five = seq.AnimMake(names)
want = seq.AnimListGet(names)
check("rounding before", font.TextCharInfoGet("A", -0.001, 0.0)[3], 0)
for key, entry in ((7, 2), (-1, 4), (-5, 0), (2.7, 2), (-0.5, 4), (2**40, 2**40 % 5)):
    check("index %r" % key, five[key], want[entry])
check("float keys leave rounding down", font.TextCharInfoGet("A", -0.001, 0.0)[3], -1)
raises("index key", ValueError, "", lambda: five["x"])
raises("empty anim", IndexError, None, lambda: seq.AnimMake([])[0])

man = seq.AnimIndGet("man")
check("rect", seq.AnimRect(man), (-16, -32, 16, 0))
check("rect at", seq.AnimRect(man, 100, 200), (84, 168, 116, 200))
check("rect get", seq.AnimRectGet(man, 100, 200), (84, 168, 116, 200))
check("info", seq.AnimInfoGet(man, 100, 200), (32, 32, 84, 168, 116, 200))
check("rect beyond the frames", seq.AnimRect(1000), (0, 0, 0, 0))
for name, fn, args in (("anim dim", seq.AnimRect, ()), ("anim dim", seq.AnimInfoGet, ()),
                       ("AnimOut", seq.AnimOut, (0,)), ("SeqOut", seq.AnimOutFast, (0,)),
                       ("AnimListOut", seq.AnimListOut, ([], 0, 0)), ("anim list out", seq.AnimListOutEx, (0,)),
                       ("tile out x", seq.TileOutX, (0,)), ("tile out y", seq.TileOutY, (0,)),
                       ("anim ind get", seq.AnimIndGet, ()), ("AnimListGet", seq.AnimListGet, ("a",))):
    raises_mentioning("name " + name, TypeError, name, fn, *args)
raises_mentioning("list out ex item", TypeError, "anim list - get item", seq.AnimListOutEx, [(0, 1)], 0, 0)

# Out-of-range values are cut or ignored, never read or written outside.
bar = seq.AnimIndGet("bar")
seq.AnimOut(0xFFFF, 0, 0)
seq.AnimOut(-1, 0, 0)
seq.AnimOutFast(0xFFFF, 0, 0)
seq.AnimOutFast(-5, 0, 0)
seq.AnimOutFast(bar, -2**31, -2**31)
seq.AnimListOut(walk, 10, 10)
seq.AnimOut(bar, 2**31 - 1, 2**31 - 1, 1, -2**31, -2**31, 2**31 - 1, 2**31 - 1)
seq.TileOutX(bar, -2**31, 10, 2**31 - 1)
seq.TileOutX(bar, 2**31 - 1, 10, -2**31)
seq.TileOutY(seq.AnimIndGet("col"), 10, 2**31 - 1, -2**31, 5, 1, 0, 0)
seq.TileOutX(seq.AnimIndGet("flat"), 0, 10, 100)
badseq = DDraw.PageMake("badseq")
check("bad sequence refused", badseq.IsSeq(), False)
raises("bad sequence has no frames", ValueError, 'seq not present: "bar"', badseq.AnimIndGet, "bar")

# ---- lights (the dummy video driver has no additive quads) ----
check("no lights here", DDraw.LightIsPresent(), False)
light = DDraw.LightMake()
check("light type", (type(light).__name__, DDraw.DDrawLight is type(light)), ("DDrawLight", True))
raises("light not callable", TypeError, None, DDraw.DDrawLight)
light.AddTime(100, -1, 0, 20, 20, 100.0, 100.0)
light.AddFTime(100, -1, 0, 20, 20, 5, 5, 100.0, 100.0, 1.0, 0.0, 0.5, 0.0)
light.Cycle(1)
light.Render()
light.FlushAll()
light.Render()
raises_mentioning("add time name", TypeError, "light add time", light.AddTime, 1)
raises_mentioning("add ftime name", TypeError, "light add time", light.AddFTime, 1)
raises_mentioning("cycle name", TypeError, "light cycle", light.Cycle)
raises("render takes nothing", TypeError, None, light.Render, 1)
raises("width is a byte", OverflowError, None, light.AddTime, 1, 0, 0, 256, 1, 0.0, 0.0)
done()
'''


@unittest.skipUnless(Image is not None, "needs Pillow (tools/setup.sh)")
class ScriptSide(unittest.TestCase):
    def test_text_sequence_anim_and_light_calls(self):
        game = Game()
        try:
            game.archive({"Main.pyc": CHECKS + SCRIPT_CHECKS, **all_files()})
            r = game.run()
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertNotIn("CHECK-FAIL", r.stdout, r.stdout + r.stderr)
            self.assertIn("DONE 0", r.stdout, r.stdout + r.stderr)
        finally:
            game.close()


# ---- pictures ----

SCENE = r'''
import os
import App
import DDraw

GO = %(go)r
font = DDraw.PageMake("font")
seq = DDraw.PageMake("seq")
bg = DDraw.PageMake("bg")
walk = seq.AnimMake(["walk1", "walk2", "walk3"])
bar, col = seq.AnimIndGet("bar"), seq.AnimIndGet("col")
light = DDraw.LightMake()
lit = DDraw.LightIsPresent()
print("LIGHT %%s" %% lit, flush=True)
light.AddTime(30000, DDraw.RGBA(0, 0, 120, 255), DDraw.RGBA(0, 0, 120, 255), 40, 40, 600.0, 450.0)
light.AddTime(30000, DDraw.RGBA(200, 0, 0, 255), DDraw.RGBA(200, 0, 0, 255), 24, 24, 720.0, 450.0)
state = {"frames": 0, "step": 0}

def render():
    bg.RectOut(0, 0, 800, 600, 0, 0, 0)
    font.TextOutLeft("AB", 100, 60)
    font.TextOutCenter("AB", 400, 60)
    font.TextOutRight("AB", 700, 60)
    font.TextOutLeft("AB", 100, 80, 1, 103, 0, 110, 600)
    seq.TileOutX(bar, 0, 100, 100)
    seq.TileOutX(bar, 100, 120, 0)
    seq.TileOutY(col, 200, 140, 240)
    seq.TileOutY(col, 250, 240, 140)
    seq.AnimOut(walk[state["step"]], 500, 300)
    seq.AnimListOut(walk, 600, 300)
    seq.AnimListOutEx([(walk[0], 0, 0), (walk[1], 20, 0)], 650, 300)
    DDraw.FillRect(700, 430, 760, 470, DDraw.RGBA(255, 255, 0, 255))
    if lit:
        light.Render()

def cycle(ms):
    light.Cycle(1)
    state["frames"] += 1
    if state["frames"] == 10:
        print("SHOW %%d" %% state["step"], flush=True)
    if state["frames"] > 10 and os.path.exists(GO + str(state["step"])):
        if state["step"] == 2:
            App.Break()
        state["step"] += 1
        state["frames"] = 0

App.Run(cycle, render)
print("END", flush=True)
'''


def screenshots(gfx):
    """Runs the scene with the given "Gfx" setting; returns whether lights
    were present and a screenshot of each animation step."""
    x = XServer("800x600x24")
    game = Game()
    try:
        go = os.path.join(game.root, "go")
        game.archive({"Main.pyc": SCENE % {"go": go}, **all_files()})
        game.write_settings(['"Gfx"=hex:' + gfx])
        proc = game.start(SDL_VIDEODRIVER="x11", DISPLAY=x.display)
        try:
            lit = proc.stdout.readline().strip()
            shots = []
            for step in range(3):
                line = proc.stdout.readline()
                if line.strip() != "SHOW %d" % step:
                    proc.kill()
                    out, err = proc.communicate(timeout=10)
                    raise AssertionError("engine did not show step %d: %r\n%s%s" % (step, line, out, err))
                time.sleep(0.5)  # a few more frames so that the window shows a finished one
                shots.append(ImageGrab.grab(xdisplay=x.display).convert("RGB"))
                open(go + str(step), "w").close()
            out, err = proc.communicate(timeout=30)
            if proc.returncode != 0 or "END" not in out:
                raise AssertionError("engine did not end cleanly (%s):\n%s%s" % (proc.returncode, out, err))
            return lit, shots
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=10)
    finally:
        game.close()
        x.close()


def near(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


# (x, y, colour) the scene shows under both drivers.
COMMON = [
    # TextOutLeft at 100: A 100..105, B 107..112, rows 52..59
    (99, 55, BG), (100, 52, RED), (105, 59, RED), (106, 55, BG), (107, 55, GREEN), (112, 55, GREEN),
    (113, 55, BG), (100, 51, BG), (100, 60, BG),
    # TextOutCenter at 400 of 14 pixels starts at 393; TextOutRight at 700 at 686
    (392, 55, BG), (393, 55, RED), (400, 55, GREEN), (405, 55, GREEN), (406, 55, BG),
    (685, 55, BG), (686, 55, RED), (698, 55, GREEN), (699, 55, BG),
    # text cut by its clip rectangle 103..110
    (102, 75, BG), (103, 75, RED), (109, 75, GREEN), (110, 75, BG),
    # rightward row 0..100: copies at 0, 30, 60 and 10 columns at 90
    (0, 105, bar_colour(0)), (29, 105, bar_colour(29)), (30, 105, bar_colour(0)), (95, 105, bar_colour(5)),
    (99, 109, bar_colour(9)), (100, 105, BG), (50, 110, BG),
    # leftward row 100..0: copies end at 100, 70, 40; 0..10 shows the frame's right 10 columns
    (0, 125, bar_colour(20)), (9, 125, bar_colour(29)), (10, 125, bar_colour(0)), (99, 125, bar_colour(29)),
    (100, 125, BG),
    # columns: down 140..240 and up 240..140
    (205, 140, col_colour(0)), (205, 169, col_colour(29)), (205, 170, col_colour(0)), (205, 235, col_colour(5)),
    (205, 240, BG), (255, 140, col_colour(20)), (255, 149, col_colour(29)), (255, 150, col_colour(0)),
    (255, 239, col_colour(29)), (255, 240, BG),
    # frames layered and listed
    (600, 300, BLUE), (650, 300, RED), (670, 300, GREEN), (660, 300, BG),
]
STEPS = [RED, GREEN, BLUE]  # the anim's frame at 500, 300 per step


@unittest.skipUnless(Image is not None and shutil.which("Xvfb"), "needs Pillow and Xvfb (tools/setup.sh)")
class Pictures(unittest.TestCase):
    def expect(self, shot, table, tolerance=0):
        wrong = ["(%d, %d): got %s, want %s" % (x, y, shot.getpixel((x, y)), c)
                 for x, y, c in table if not near(shot.getpixel((x, y)), c, tolerance)]
        self.assertEqual(wrong, [])

    def check_scene(self, shots):
        for step, shot in enumerate(shots):
            self.expect(shot, COMMON + [(500, 300, STEPS[step]), (494, 300, BG), (505, 300, BG)])

    def test_software_driver_draws_no_lights(self):
        lit, shots = screenshots("20,04")
        self.assertEqual(lit, "LIGHT False")
        self.check_scene(shots)
        self.expect(shots[0], [(600, 450, BG), (720, 450, YELLOW)])

    def test_accelerated_driver_adds_lights(self):
        lit, shots = screenshots("20,06")
        self.assertEqual(lit, "LIGHT True")
        self.check_scene(shots)
        shot = shots[-1]
        # Inside a light every corner of the cell is lit: the colour is added exactly;
        # the sum clamps at full intensity; cells no light marked stay untouched.
        self.expect(shot, [(600, 450, (100, 100, 220)), (590, 440, (100, 100, 220)),
                           (720, 450, YELLOW), (600, 410, BG), (560, 450, BG), (660, 450, BG)], tolerance=2)
        # Towards a light's edge the added colour falls off across the border cells.
        edge = [shot.getpixel((x, 450))[2] for x in range(566, 582, 2)]
        self.assertEqual(edge, sorted(edge), edge)
        self.assertTrue(edge[0] < 140 and edge[-1] > 180, edge)


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    unittest.main()
