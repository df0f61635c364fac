"""fontgen and seqgen from their command lines: what they write, read back
as the engine reads it, and how they refuse bad input."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")


def run(tool, *args):
    return subprocess.run(["/usr/bin/python3", os.path.join(TOOLS, tool), *args], capture_output=True, text=True)


def read_font(path):
    with open(path, "rb") as f:
        data = f.read()
    first, last, default_x, default_y = struct.unpack_from("<BBhh", data, 8)
    records = {}
    for c in range(first, last + 1):
        records[c] = struct.unpack_from("<BBhhhhHH", data, 16 + 14 * (c - first))
    return first, last, default_x, records, len(data)


def read_seq(path):
    with open(path, "rb") as f:
        data = f.read()
    n, = struct.unpack_from("<I", data, 8)
    frames = []
    for i in range(n):
        off, length, *rest = struct.unpack_from("<IIhhhhHH", data, 12 + 20 * i)
        frames.append((data[off:off + length].decode("latin-1"), *rest))
    return frames


class Tmp(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def refused(self, result, fragment):
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertNotIn("Traceback", result.stderr)
        self.assertIn(fragment, result.stderr)


class FontgenTest(Tmp):
    def test_page_and_glyph_table(self):
        r = run("fontgen", self.path("f"), "--size", "20", "--first", "32", "--last", "0xFF", "--colour", "ff8000")
        self.assertEqual(r.returncode, 0, r.stderr)
        first, last, default_x, records, size = read_font(self.path("f.fnt"))
        self.assertEqual((first, last, size), (32, 255, 16 + 14 * 224))
        page = Image.open(self.path("f.png"))
        self.assertEqual(page.mode, "P")
        self.assertEqual(page.info["transparency"][0], 0, "index 0 is the transparent one")
        rgba = page.convert("RGBA")
        # Space: no glyph, advancing like the default; unassigned 0x81 likewise.
        self.assertEqual(records[32][0], 0)
        self.assertEqual(records[32][4], default_x)
        self.assertEqual(records[0x81][0], 0)
        self.assertTrue(1000 < default_x < 2560, default_x)
        for ch in "AgÄ€é":
            code = ch.encode("cp1252")[0]
            w, h, ox, oy, ax, ay, sx, sy = records[code]
            self.assertTrue(w > 0 and h > 0 and ax > w * 128, (ch, records[code]))
            self.assertLessEqual(sx + w, page.width)
            self.assertLessEqual(sy + h, page.height)
            pixels = [rgba.getpixel((x, y)) for y in range(sy, sy + h) for x in range(sx, sx + w)]
            solid = [p for p in pixels if p[3] == 255]
            self.assertTrue(solid and all(abs(p[0] - 255) <= 8 and abs(p[1] - 128) <= 8 for p in solid), ch)
        # g descends below the baseline, A sits on it; A's top is above the pen.
        self.assertGreater(records[ord("g")][3], 256)
        self.assertLessEqual(abs(records[ord("A")][3]), 64)

    def test_outline_and_shadow_grow_the_glyphs(self):
        self.assertEqual(run("fontgen", self.path("plain"), "--size", "16").returncode, 0)
        r = run("fontgen", self.path("fx"), "--size", "16", "--outline", "000000", "--outline-width", "2",
                "--shadow", "404040", "--shadow-offset", "3,1")
        self.assertEqual(r.returncode, 0, r.stderr)
        plain, fx = read_font(self.path("plain.fnt"))[3], read_font(self.path("fx.fnt"))[3]
        for c in map(ord, "HIx"):
            self.assertEqual(fx[c][0], plain[c][0] + 4 + 3, chr(c))
            self.assertEqual(fx[c][1], plain[c][1] + 4 + 1, chr(c))
            self.assertEqual(fx[c][2], plain[c][2] - 2 * 256, "the outline starts left of the glyph")
            self.assertEqual(fx[c][4], plain[c][4], "outlines do not change the advance")
        solid = [p for p in Image.open(self.path("fx.png")).convert("RGBA").getdata() if p[3] >= 250]
        self.assertTrue(any(max(p[:3]) <= 4 for p in solid), "black outline")
        self.assertTrue(any(min(p[:3]) >= 248 for p in solid), "white fill")

    def test_bad_input(self):
        cases = [
            (["--font", self.path("nothing.ttf")], "can't read font"),
            (["--font", __file__], "can't read font"),
            (["--first", "200", "--last", "100"], "below --first"),
            (["--size", "0"], "--size"),
            (["--colour", "red"], "RRGGBB"),
            (["--first", "300"], "0..255"),
            (["--shadow", "000000", "--shadow-offset", "1"], "DX,DY"),
            (["--size", "190"], "does not fit the font format"),
            (["--page-width", "16", "--size", "40"], "does not fit"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                self.refused(run("fontgen", self.path("out"), *args), fragment)
        self.refused(run("fontgen", self.path("no", "such", "dir", "f")), "can't write")


class SeqgenTest(Tmp):
    def frame(self, name, size, colour):
        os.makedirs(self.path("frames"), exist_ok=True)
        Image.new("RGBA", size, colour + (255,)).save(self.path("frames", name))

    def check_pixels(self, frames, colours):
        page = Image.open(self.path("s.png")).convert("RGBA")
        for name, left, top, right, bottom, sx, sy in frames:
            w, h = right - left, bottom - top
            for x, y in ((sx, sy), (sx + w - 1, sy + h - 1)):
                self.assertEqual(page.getpixel((x, y))[:3], colours[name], name)

    def test_folder_sorted_for_the_lookup_with_centred_hot_spots(self):
        self.frame("walk10.png", (10, 20), (255, 0, 0))
        self.frame("Walk2.png", (8, 8), (0, 255, 0))
        self.frame("b.png", (6, 4), (0, 0, 255))
        self.frame("aa.png", (5, 5), (255, 255, 0))
        r = run("seqgen", "--frames", self.path("frames"), self.path("s"))
        self.assertEqual(r.returncode, 0, r.stderr)
        frames = read_seq(self.path("s.seq"))
        self.assertEqual([f[0] for f in frames], ["b", "aa", "Walk2", "walk10"])
        self.assertEqual(frames[3][1:5], (-5, -10, 5, 10))
        self.check_pixels(frames, {"b": (0, 0, 255), "aa": (255, 255, 0), "Walk2": (0, 255, 0), "walk10": (255, 0, 0)})

    def test_description_names_and_hot_spots(self):
        self.frame("one.png", (10, 20), (255, 0, 0))
        self.frame("two.png", (10, 20), (0, 255, 0))
        with open(self.path("d.txt"), "w") as f:
            f.write("# walk cycle\nhotspot bottom\nstep1 one.png\nstep2 two.png 0 0  # top-left\n")
        r = run("seqgen", "--frames", self.path("frames"), "--desc", self.path("d.txt"), self.path("s"))
        self.assertEqual(r.returncode, 0, r.stderr)
        frames = read_seq(self.path("s.seq"))
        self.assertEqual([f[:5] for f in frames], [("step1", -5, -20, 5, 0), ("step2", 0, 0, 10, 20)])

    def test_sheet_with_a_frame_list(self):
        sheet = Image.new("RGBA", (40, 10), (0, 0, 0, 0))
        sheet.paste((255, 0, 0, 255), (0, 0, 10, 10))
        sheet.paste((0, 0, 255, 255), (20, 0, 40, 10))
        sheet.save(self.path("sheet.png"))
        with open(self.path("d.txt"), "w") as f:
            f.write("red 0 0 10 10\nblue 20 0 20 10 2 3\n")
        r = run("seqgen", "--sheet", self.path("sheet.png"), "--desc", self.path("d.txt"), self.path("s"))
        self.assertEqual(r.returncode, 0, r.stderr)
        frames = read_seq(self.path("s.seq"))
        self.assertEqual([f[:5] for f in frames], [("red", -5, -5, 5, 5), ("blue", -2, -3, 18, 7)])
        self.check_pixels(frames, {"red": (255, 0, 0), "blue": (0, 0, 255)})

    def test_bad_input(self):
        self.frame("a.png", (4, 4), (1, 2, 3))
        with open(self.path("frames", "broken.png"), "wb") as f:
            f.write(b"\x89PNG not really")
        Image.new("RGB", (8, 8)).save(self.path("sheet.png"))
        descs = {
            "dup": "x a.png\nX a.png\n",
            "outside": "x 4 4 8 8\n",
            "words": "x 1 2\n",
            "hot": "x a.png left top\n",
            "broken": "x broken.png\n",
            "missing": "x nothing.png\n",
            "nonint": "x a b c d\n",
        }
        for name, text in descs.items():
            with open(self.path(name + ".txt"), "w") as f:
                f.write(text)
        frames, sheet = self.path("frames"), self.path("sheet.png")
        cases = [
            (["--frames", frames, "--desc", self.path("dup.txt")], "repeats"),
            (["--sheet", sheet, "--desc", self.path("outside.txt")], "not inside"),
            (["--sheet", sheet, "--desc", self.path("words.txt")], "NAME X Y W H"),
            (["--frames", frames, "--desc", self.path("hot.txt")], "hot spot"),
            (["--frames", frames, "--desc", self.path("broken.txt")], "can't read image"),
            (["--frames", frames, "--desc", self.path("missing.txt")], "can't read image"),
            (["--sheet", sheet, "--desc", self.path("nonint.txt")], "integers"),
            (["--sheet", sheet], "needs a frame list"),
            (["--frames", self.path("nothing")], "no folder"),
            (["--frames", frames, "--desc", self.path("nothing.txt")], "can't read description"),
            (["--frames", frames], "can't read image"),  # broken.png is in the folder
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                self.refused(run("seqgen", *args, self.path("s")), fragment)
        self.assertNotEqual(run("seqgen", self.path("s")).returncode, 0)


if __name__ == "__main__":
    unittest.main()
