#!/usr/bin/python3
"""Makes every picture of the bundled game during the build, from nothing
but Debian's DejaVu font: a JPEG background, palette PNG gems and cursor with
a transparency chunk, the settings sheet's test picture, gfx/Font from DejaVu
Sans Bold with an outline and a shadow (fontgen), and gfx/Spin, eight frames
of a turning star (seqgen).

usage: make_game_art.py OUT_DIR
"""
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
STAR_FRAMES = 8
STAR_SIZE = 64

GEM_SIZE = 48
GEM_COLOURS = [(220, 40, 60), (40, 180, 80), (60, 110, 230), (240, 200, 40), (170, 70, 210)]


def background(path):
    image = Image.new("RGB", (800, 600))
    pixels = image.load()
    for y in range(600):
        for x in range(800):
            # A calm blue-violet gradient with a soft glow in the middle.
            glow = max(0.0, 1.0 - math.hypot(x - 400, y - 300) / 420.0)
            pixels[x, y] = (int(20 + 50 * glow), int(24 + 40 * glow + 20 * y / 600), int(60 + 90 * glow))
    image.save(path, "JPEG", quality=70)


def test_card(path):
    """The graphics test's picture: colour bars, a grey ramp and a grid whose
    lines show scaling or an offset at a glance."""
    image = Image.new("RGB", (800, 600), (0, 0, 0))
    draw = ImageDraw.Draw(image)
    bars = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0), (255, 0, 255), (255, 0, 0), (0, 0, 255)]
    for i, rgb in enumerate(bars):
        draw.rectangle((100 + i * 86, 150, 100 + (i + 1) * 86 - 1, 380), fill=rgb)
    for x in range(600):
        v = x * 255 // 599
        draw.line((100 + x, 400, 100 + x, 450), fill=(v, v, v))
    for x in range(0, 800, 50):
        draw.line((x, 0, x, 599), fill=(90, 90, 90))
    for y in range(0, 600, 50):
        draw.line((0, y, 799, y), fill=(90, 90, 90))
    draw.rectangle((0, 0, 799, 599), outline=(255, 255, 255), width=3)
    draw.ellipse((150, 50, 650, 550), outline=(255, 255, 255), width=3)
    image.save(path, "JPEG", quality=85)


def gem_outline(shape, cx, cy, r):
    """The points of one gem shape around (cx, cy), r from the middle to the
    outer points; None for the round one."""
    if shape == "round":
        return None
    if shape == "square":
        # An emerald cut: a square with its corners taken off.
        k = r * 0.42
        return [(cx - k, cy - r), (cx + k, cy - r), (cx + r, cy - k), (cx + r, cy + k),
                (cx + k, cy + r), (cx - k, cy + r), (cx - r, cy + k), (cx - r, cy - k)]
    if shape == "diamond":
        return [(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)]
    if shape == "triangle":
        return [(cx, cy - r), (cx + r, cy + r * 0.8), (cx - r, cy + r * 0.8)]
    sides = 6
    return [(cx + r * math.sin(2 * math.pi * (i + 0.5) / sides), cy - r * math.cos(2 * math.pi * (i + 0.5) / sides))
            for i in range(sides)]


GEM_SHAPES = ["round", "square", "diamond", "triangle", "hexagon"]


def scaled(points, cx, cy, f, dx=0.0, dy=0.0):
    return [(cx + (x - cx) * f + dx, cy + (y - cy) * f + dy) for x, y in points]


def draw_gem(draw, shape, cx, cy, r, base):
    """A cut gem: a half-transparent rim, a dark body, a lighter table and a
    highlight up and to the left. base: the first of the kind's four shades."""
    dark, main, light, rim = base, base + 1, base + 2, base + 3
    points = gem_outline(shape, cx, cy, r)
    if points is None:
        draw.ellipse((cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1), fill=rim)
        draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=dark)
        draw.ellipse((cx - r * 0.72, cy - r * 0.78, cx + r * 0.72, cy + r * 0.66), fill=main)
        draw.ellipse((cx - r * 0.5, cy - r * 0.62, cx + r * 0.05, cy - r * 0.12), fill=light)
        return
    draw.polygon(scaled(points, cx, cy, 1.08), fill=rim)
    draw.polygon(points, fill=dark)
    draw.polygon(scaled(points, cx, cy, 0.72, 0, -r * 0.06), fill=main)
    draw.polygon(scaled(points, cx, cy, 0.3, -r * 0.22, -r * 0.3), fill=light)


def gem_strip(path):
    """One row of gems, GEM_SIZE apart: the plain gems, each kind in its own
    shape as well as its colour; the same with a band and arrows across (they
    clear their row); with a band and arrows up and down (their column); and
    last the star, in every colour. Palette: 0 transparent, then for each
    kind a dark, a main and a light shade and a half-transparent rim, then
    white, a pale grey and a dark outline."""
    kinds = len(GEM_COLOURS)
    palette = [(0, 0, 0)]
    alphas = [0]
    for r, g, b in GEM_COLOURS:
        palette += [(r // 2, g // 2, b // 2), (r, g, b), (min(255, r + 90), min(255, g + 90), min(255, b + 90)),
                    (r, g, b)]
        alphas += [255, 255, 255, 160]
    white, pale, ink = len(palette), len(palette) + 1, len(palette) + 2
    palette += [(255, 255, 255), (200, 205, 230), (20, 20, 40)]
    alphas += [255, 255, 255]
    count = 3 * kinds + 1
    image = Image.new("P", (GEM_SIZE * count, GEM_SIZE), 0)
    image.putpalette([c for rgb in palette for c in rgb])
    draw = ImageDraw.Draw(image)
    c, r = GEM_SIZE // 2, GEM_SIZE // 2 - 4
    for power in range(3):
        for n in range(kinds):
            cx = (power * kinds + n) * GEM_SIZE + c
            draw_gem(draw, GEM_SHAPES[n], cx, c, r, 1 + n * 4)
            if power:
                power_band(draw, cx, c, power == 2, white, pale, ink)
    cx = 3 * kinds * GEM_SIZE + c
    draw.ellipse((cx - r - 1, c - r - 1, cx + r + 1, c + r + 1), fill=ink)
    for n in range(kinds):
        start = -90 + n * 360 / kinds
        draw.pieslice((cx - r, c - r, cx + r, c + r), start, start + 360 / kinds, fill=2 + n * 4)
    star_points = []
    for i in range(10):
        radius = r * 0.55 if i % 2 == 0 else r * 0.24
        a = -math.pi / 2 + i * math.pi / 5
        star_points.append((cx + radius * math.cos(a), c + radius * math.sin(a)))
    draw.polygon(star_points, fill=white, outline=pale)
    image.save(path, "PNG", transparency=bytes(alphas), optimize=True)


def power_band(draw, cx, cy, upright, white, pale, ink):
    """A band through the gem with an arrow head at each end: the way its blast goes."""
    h, w = GEM_SIZE // 2 - 2, 3
    band = [(-h + 6, -w), (h - 6, -w), (h - 6, w), (-h + 6, w)]
    heads = [[(-h, 0), (-h + 8, -7), (-h + 8, 7)], [(h, 0), (h - 8, -7), (h - 8, 7)]]
    for shape, colour in ((band, white),) + tuple((head, white) for head in heads):
        points = [(cx + (y if upright else x), cy + (x if upright else y)) for x, y in shape]
        draw.polygon(points, fill=colour, outline=ink)
    draw.line([(cx + (0 if upright else -h + 8), cy + (-h + 8 if upright else 0)),
               (cx + (0 if upright else h - 8), cy + (h - 8 if upright else 0))], fill=pale, width=1)


def cursor(path):
    """A ring cursor, grey levels in a palette image with a transparency chunk."""
    size = 32
    image = Image.new("P", (size, size), 0)
    image.putpalette([0, 0, 0, 255, 255, 255, 40, 40, 40])
    draw = ImageDraw.Draw(image)
    draw.ellipse((2, 2, size - 3, size - 3), outline=2, width=5)
    draw.ellipse((3, 3, size - 4, size - 4), outline=1, width=3)
    image.save(path, "PNG", transparency=bytes([0, 255, 255]), optimize=True)


def star(angle):
    image = Image.new("RGBA", (STAR_SIZE, STAR_SIZE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    c = STAR_SIZE / 2
    points = []
    for i in range(10):
        r = 30 if i % 2 == 0 else 13
        a = angle + i * math.pi / 5
        points.append((c + r * math.cos(a), c + r * math.sin(a)))
    draw.polygon(points, fill=(250, 210, 60, 255), outline=(150, 90, 10, 255))
    draw.ellipse((c - 7, c - 7, c + 7, c + 7), fill=(255, 250, 220, 255))
    return image


def font_and_star(gfx):
    subprocess.run([sys.executable, os.path.join(TOOLS, "fontgen"), os.path.join(gfx, "Font"),
                    "--font", FONT, "--size", "22",
                    "--colour", "f0f0ff", "--outline", "202040", "--shadow", "000000", "--shadow-offset", "2,2"],
                   check=True)
    with tempfile.TemporaryDirectory() as frames:
        for i in range(STAR_FRAMES):
            star(i * (2 * math.pi / 5) / STAR_FRAMES).save(os.path.join(frames, "spin%d.png" % (i + 1)))
        subprocess.run([sys.executable, os.path.join(TOOLS, "seqgen"), "--frames", frames,
                        os.path.join(gfx, "Spin")], check=True)


def main(out):
    folder = os.path.join(out, "gfx")
    os.makedirs(folder, exist_ok=True)
    background(os.path.join(folder, "Back.jpg"))
    gem_strip(os.path.join(folder, "Gems.png"))
    cursor(os.path.join(folder, "Cursor.png"))
    test_card(os.path.join(out, "GfxTest.jpg"))
    font_and_star(folder)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        main(sys.argv[1])
    except (OSError, subprocess.CalledProcessError) as e:
        sys.exit("make_game_art: %s" % e)
