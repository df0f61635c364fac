"""Pages drawn by the real engine: the DDraw module's functions and errors,
then pictures under Xvfb checked pixel by pixel for both display drivers,
on a 32-bit window and a 16-bit full screen."""
import io
import os
import shutil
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
YELLOW = (255, 255, 0)


# ---- test images ----

def png_bytes(image, **options):
    out = io.BytesIO()
    image.save(out, "PNG", **options)
    return out.getvalue()


def palette_png(width, height, index, colours, alphas=None):
    """index(x, y) -> palette index; colours: list of (r, g, b); alphas: the tRNS values."""
    image = Image.new("P", (width, height))
    image.putpalette([c for rgb in colours for c in rgb])
    image.putdata([index(x, y) for y in range(height) for x in range(width)])
    return png_bytes(image, **({"transparency": bytes(alphas)} if alphas is not None else {}))


def grey_png(width, height, level):
    image = Image.new("L", (width, height))
    image.putdata([level(x, y) for y in range(height) for x in range(width)])
    return png_bytes(image)


def flat_jpeg(width, height, colour):
    out = io.BytesIO()
    Image.new("RGB", (width, height), colour).save(out, "JPEG", quality=100, subsampling=0)
    return out.getvalue()


def sprite_png():
    """40 x 40 in four bands of 10 columns: alpha 0, opaque red, green at
    alpha 200, blue at alpha 100."""
    return palette_png(40, 40, lambda x, y: x // 10,
                       [(255, 0, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255)], [0, 255, 200, 100])


def ramp_png():
    """256 x 64, no transparency chunk: column x has index x, colour (x, 255 - x, 0)."""
    return palette_png(256, 64, lambda x, y: x, [(i, 255 - i, 0) for i in range(256)])


def page_files():
    return {
        "bg.jpg": flat_jpeg(800, 600, BG),
        "spr.png": sprite_png(),
        "grey.png": grey_png(64, 64, lambda x, y: x * 4),
        "ramp.png": ramp_png(),
    }


# ---- script-side behaviour, headless ----

DDRAW = "import DDraw\n"

MODULE_CHECKS = r'''
check("functions in order", [n for n, v in vars(DDraw).items() if callable(v) and not isinstance(v, type)],
      ["FillRect", "FillRectFast", "PageMake", "LightMake", "LightIsPresent", "RGBA"])
check("constants in order", [(n, v) for n, v in vars(DDraw).items() if isinstance(v, int)],
      [("PageTypePng8", 0), ("PageTypePNG8", 0), ("PageTypeJpg32", 1), ("PageTypeJPG32", 1), ("PageTypeLast", 2),
       ("ResTypeSeq", 0), ("ResTypeFnt", 1), ("ResTypeFont", 1), ("ResTypeLast", 2),
       ("ScrSizeX", 800), ("ScrSizeY", 600)])
check("RGBA red", DDraw.RGBA(255, 0, 0, 255), -16776961)
check("RGBA zero", DDraw.RGBA(0, 0, 0, 0), 0)
check("RGBA order", DDraw.RGBA(1, 2, 3, 4), 0x01020304)
raises("RGBA range", OverflowError, None, DDraw.RGBA, 256, 0, 0, 0)
raises_mentioning("RGBA arity", TypeError, "RGBA", DDraw.RGBA, 1)

bg = DDraw.PageMake("bg")
check("jpeg size", (bg.SizeX, bg.SizeY), (800, 600))
grey = DDraw.PageMake("grey", 1)
check("png size", (grey.SizeX, grey.SizeY), (64, 64))
check("png wins over jpg", DDraw.PageMake("dual").SizeX, 8)
check("type name", type(grey).__name__, "DDrawPage")
check("type prints", (repr(type(grey)), repr(grey).split(" ")[0]), ("<class 'DDrawPage'>", "<DDrawPage"))
check("type published", DDraw.DDrawPage is type(grey), True)
raises("size read-only", AttributeError, None, setattr, grey, "SizeX", 3)
raises("not callable", TypeError, None, DDraw.DDrawPage)
raises("no way around PageMake", TypeError, None, object.__new__, DDraw.DDrawPage)
def subclass():
    class Mine(DDraw.DDrawPage):
        pass
raises("not subclassable", TypeError, None, subclass)

raises("missing page", ValueError, "", DDraw.PageMake, "nothing")
raises("damaged png", ValueError, "", DDraw.PageMake, "broken")
raises("truncated png", ValueError, "", DDraw.PageMake, "cutpng")
raises("truncated jpeg", ValueError, "", DDraw.PageMake, "cutjpg")
raises("colour png", ValueError, "", DDraw.PageMake, "rgb")
raises_mentioning("make page name", TypeError, "make page", DDraw.PageMake)
raises("make page type", TypeError, None, DDraw.PageMake, 1)

raises_mentioning("rect out name", TypeError, "page rect out", grey.RectOut, 1, 2)
raises_mentioning("rect out fast name", TypeError, "page rect out fast", grey.RectOutFast, 1)
raises_mentioning("fill rect name", TypeError, "Fill rect", DDraw.FillRect, 1)
raises_mentioning("fill rect clip name", TypeError, " fill rect clip", DDraw.FillRectFast, 1)
raises("rect out flag range", OverflowError, None, grey.RectOut, 0, 0, 1, 1, 0, 0, 300)

# Out-of-range rectangles are cut, never read or written outside the page or screen.
grey.RectOut(-2**31, -2**31, 2**31 - 1, 2**31 - 1, 2**31 - 1, 0)
grey.RectOut(0, 0, 10, 10, -2**31, -2**31, 1, -2**31, -2**31, 2**31 - 1, 2**31 - 1)
grey.RectOutFast(0, 0, 10, 10, 5000, 5000)
grey.RectOutFast(-50, -50, 900, 700, -10, -10, 0)
bg.RectOutFast(700, 500, 900, 700, 0, 0, 1)
DDraw.FillRect(-2**31, -2**31, 2**31 - 1, 2**31 - 1, -1, -2**31, -2**31, 2**31 - 1, 2**31 - 1)
DDraw.FillRectFast(-5, -5, 5000, 5000, 0)
print("DONE %d" % len(failures))
'''


@unittest.skipUnless(Image is not None, "needs Pillow (tools/setup.sh)")
class ScriptSide(unittest.TestCase):
    def test_module_functions_errors_and_page_type(self):
        game = Game()
        try:
            png = sprite_png()
            files = dict(page_files())
            files.update({
                "dual.png": grey_png(8, 8, lambda x, y: 0),
                "dual.jpg": flat_jpeg(16, 16, BG),
                "broken.png": png[:20] + b"\0" * 40 + png[60:],
                "cutpng.png": png[:len(png) // 2],
                "cutjpg.jpg": files["bg.jpg"][:len(files["bg.jpg"]) // 2],
                "rgb.png": png_bytes(Image.new("RGB", (4, 4), (1, 2, 3))),
                "Main.pyc": CHECKS + DDRAW + MODULE_CHECKS,
            })
            game.archive(files)
            r = game.run()
            self.assertEqual(r.returncode, 0, r.stderr)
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
YELLOW = DDraw.RGBA(255, 255, 0, 255)
bg = DDraw.PageMake("bg")
spr = DDraw.PageMake("spr")
grey = DDraw.PageMake("grey")
ramp = DDraw.PageMake("ramp")
frames = [0]

def render():
    bg.RectOut(0, 0, 800, 600, 0, 0, 0)
    spr.RectOut(100, 100, 140, 140, 0, 0)
    grey.RectOut(300, 100, 364, 164, 0, 0, 0)
    ramp.RectOut(-20, 200, 100, 250, 0, 0, 0)
    ramp.RectOut(400, 200, 600, 250, 0, 0, 0, 450, 210, 500, 240)
    ramp.RectOutFast(100, 300, 160, 310, 100, 0, 0)
    ramp.RectOut(0, 350, 256, 360, 0, 0)
    DDraw.FillRect(-10, -10, 5, 5, YELLOW)
    DDraw.FillRect(600, 400, 700, 500, YELLOW, 650, 450, 800, 600)
    DDraw.FillRect(10, 10, 10, 20, YELLOW)
    DDraw.FillRectFast(790, 590, 900, 700, YELLOW)

def cycle(ms):
    frames[0] += 1
    if frames[0] == 10:
        print("READY", flush=True)
    if frames[0] > 10 and os.path.exists(GO):
        App.Break()

App.Run(cycle, render)
print("END", flush=True)
'''


def screenshot(gfx):
    """Runs the scene with the given "Gfx" setting; returns the screen as an RGB image."""
    x = XServer("800x600x24")
    game = Game()
    try:
        go = os.path.join(game.root, "go")
        game.archive({"Main.pyc": SCENE % {"go": go}, **page_files()})
        game.write_settings(['"Gfx"=hex:' + gfx])
        proc = game.start(SDL_VIDEODRIVER="x11", DISPLAY=x.display)
        try:
            line = proc.stdout.readline()
            if line.strip() != "READY":
                proc.kill()
                out, err = proc.communicate(timeout=10)
                raise AssertionError("engine did not get ready: %r\n%s%s" % (line, out, err))
            # A few more frames so that the window shows a finished one.
            time.sleep(0.5)
            shot = ImageGrab.grab(xdisplay=x.display).convert("RGB")
            open(go, "w").close()
            out, err = proc.communicate(timeout=30)
            if proc.returncode != 0 or "END" not in out:
                raise AssertionError("engine did not end cleanly (%s):\n%s%s" % (proc.returncode, out, err))
            return shot
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=10)
    finally:
        game.close()
        x.close()


def near(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def blend(colour, alpha, under=BG):
    return tuple(round((c * alpha + u * (255 - alpha)) / 255) for c, u in zip(colour, under))


def ramp_colour(column):
    return (column, 255 - column, 0)


# Pixels every 32-bit screen shows the same under both drivers: (x, y, colour, tolerance).
COMMON = [
    (700, 50, BG, 1), (799, 0, BG, 1),
    # sprite: the alpha-0 band shows the background, the opaque band is exact
    (100, 100, BG, 1), (109, 139, BG, 1), (110, 100, (255, 0, 0), 0), (119, 139, (255, 0, 0), 0),
    (140, 120, BG, 1),
    # grey page drawn opaque: level = 4 x column
    (300, 120, (0, 0, 0), 0), (301, 120, (4, 4, 4), 0), (331, 163, (124, 124, 124), 0),
    (363, 100, (252, 252, 252), 0), (364, 120, BG, 1),
    # RectOut cut at the left edge: screen column x shows page column x + 20
    (0, 200, ramp_colour(20), 0), (99, 249, ramp_colour(119), 0), (100, 225, BG, 1), (50, 250, BG, 1),
    # RectOut cut by its clip rectangle 450, 210, 500, 240
    (450, 210, ramp_colour(50), 0), (499, 239, ramp_colour(99), 0), (449, 220, BG, 1), (500, 220, BG, 1),
    (460, 209, BG, 1), (460, 240, BG, 1),
    # across the tile boundary at page column 128
    (100, 300, ramp_colour(100), 0), (127, 305, ramp_colour(127), 0), (128, 305, ramp_colour(128), 0),
    (159, 309, ramp_colour(159), 0), (160, 305, BG, 1),
    # transparent draw of a page without transparency chunk: column 1 on
    (1, 355, ramp_colour(1), 0), (255, 359, ramp_colour(255), 0),
    # fills
    (0, 0, YELLOW, 0), (4, 4, YELLOW, 0), (5, 5, BG, 1), (10, 15, BG, 1),
    (650, 450, YELLOW, 0), (699, 499, YELLOW, 0), (649, 450, BG, 1), (700, 499, BG, 1), (650, 449, BG, 1),
    (790, 590, YELLOW, 0), (799, 599, YELLOW, 0), (789, 595, BG, 1),
]

SOFTWARE = [
    # alpha 200: darkened to 200/255 of its colour, background hidden
    (120, 100, (0, 200, 0), 0), (129, 139, (0, 200, 0), 0),
    # alpha 100 (128 or less): left out like alpha 0
    (130, 120, BG, 1), (139, 139, BG, 1),
    # without transparency chunk the key is entry 0's colour: column 0 left out
    (0, 355, BG, 1),
]

ACCELERATED = [
    (120, 100, blend((0, 255, 0), 200), 3), (129, 139, blend((0, 255, 0), 200), 3),
    (130, 120, blend((0, 0, 255), 100), 3), (139, 139, blend((0, 0, 255), 100), 3),
    # every entry of a page without transparency chunk is opaque
    (0, 355, ramp_colour(0), 0),
]


@unittest.skipUnless(Image is not None and shutil.which("Xvfb"), "needs Pillow and Xvfb (tools/setup.sh)")
class Pictures(unittest.TestCase):
    def expect(self, shot, table):
        wrong = []
        for x, y, colour, tolerance in table:
            got = shot.getpixel((x, y))
            if not near(got, colour, tolerance):
                wrong.append("(%d, %d): got %s, want %s" % (x, y, got, colour))
        self.assertEqual(wrong, [])

    def test_software_driver_in_a_32_bit_window(self):
        shot = screenshot("20,04")
        self.expect(shot, COMMON + SOFTWARE)
        self.assertEqual(len(set(shot.crop((500, 500, 760, 560)).getdata())), 1, "32 bits: exact, no dithering")

    def test_accelerated_driver_in_a_32_bit_window(self):
        shot = screenshot("20,06")
        self.expect(shot, COMMON + ACCELERATED)

    def test_dithering_on_a_16_bit_full_screen(self):
        shot = screenshot("10,05")
        area = shot.crop((500, 500, 760, 560))
        reds = sorted(set(p[0] for p in area.getdata()))
        # Grey 100 falls between two 5-bit levels: the error diffusion mixes exactly those two.
        self.assertEqual(len(reds), 2, reds)
        self.assertTrue(reds[0] < 100 < reds[1] and reds[1] - reds[0] <= 9, reds)
        counts = [sum(1 for p in area.getdata() if p[0] == r) for r in reds]
        self.assertTrue(min(counts) > area.width * area.height // 10, counts)
        # Fills are not dithered; black fits every format.
        self.expect(shot, [(0, 0, YELLOW, 4), (799, 599, YELLOW, 4), (300, 120, (0, 0, 0), 0)])


if __name__ == "__main__":
    harness.VANTREL = sys.argv.pop(1)
    harness.STGTOOL = sys.argv.pop(1)
    unittest.main()
