#!/usr/bin/python3
"""Makes the bundled demo's pictures (run once; the results are committed):
a JPEG background and palette PNG gems with a transparency chunk.

usage: make_demo_images.py CONTENT_DIR
"""
import math
import os
import sys

from PIL import Image, ImageDraw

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
    draw = ImageDraw.Draw(image)
    for i in range(9):
        draw.rectangle((40 + i * 80, 520, 100 + i * 80, 560), outline=(90, 90, 140))
    image.save(path, "JPEG", quality=70)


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


def main(content):
    folder = os.path.join(content, "gfx")
    os.makedirs(folder, exist_ok=True)
    background(os.path.join(folder, "Back.jpg"))
    gem_strip(os.path.join(folder, "Gems.png"))
    cursor(os.path.join(folder, "Cursor.png"))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
