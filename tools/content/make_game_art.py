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


def gem_strip(path):
    """One row of gems, GEM_SIZE apart. Palette: 0 transparent, then for each
    gem a dark, a main and a light shade, and a half-transparent edge."""
    count = len(GEM_COLOURS)
    palette = [(0, 0, 0)]
    alphas = [0]
    for r, g, b in GEM_COLOURS:
        palette += [(r // 2, g // 2, b // 2), (r, g, b), (min(255, r + 90), min(255, g + 90), min(255, b + 90)),
                    (r, g, b)]
        alphas += [255, 255, 255, 160]
    image = Image.new("P", (GEM_SIZE * count, GEM_SIZE), 0)
    image.putpalette([c for rgb in palette for c in rgb])
    draw = ImageDraw.Draw(image)
    for n in range(count):
        base = 1 + n * 4
        cx, cy, r = n * GEM_SIZE + GEM_SIZE // 2, GEM_SIZE // 2, GEM_SIZE // 2 - 3
        outline = [(cx, cy - r - 2), (cx + r + 2, cy), (cx, cy + r + 2), (cx - r - 2, cy)]
        draw.polygon(outline, fill=base + 3)
        draw.polygon([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)], fill=base)
        draw.polygon([(cx, cy - r), (cx + r, cy), (cx, cy), (cx - r, cy)], fill=base + 1)
        draw.polygon([(cx, cy - r), (cx + r // 2, cy - r // 2), (cx, cy - r // 4), (cx - r // 2, cy - r // 2)],
                     fill=base + 2)
    image.save(path, "PNG", transparency=bytes(alphas), optimize=True)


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
