#!/usr/bin/python3
"""Makes the bundled demo's font and animated sprite with fontgen and seqgen
(run once; the results are committed): gfx/Font from DejaVu Sans Bold with an
outline and a shadow, gfx/Spin from eight frames of a turning star.

usage: make_demo_sprites.py CONTENT_DIR
"""
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FRAMES = 8
SIZE = 64


def star(angle):
    image = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    c = SIZE / 2
    points = []
    for i in range(10):
        r = 30 if i % 2 == 0 else 13
        a = angle + i * math.pi / 5
        points.append((c + r * math.cos(a), c + r * math.sin(a)))
    draw.polygon(points, fill=(250, 210, 60, 255), outline=(150, 90, 10, 255))
    draw.ellipse((c - 7, c - 7, c + 7, c + 7), fill=(255, 250, 220, 255))
    return image


def main(content):
    gfx = os.path.join(content, "gfx")
    subprocess.run([sys.executable, os.path.join(TOOLS, "fontgen"), os.path.join(gfx, "Font"),
                    "--font", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "--size", "22",
                    "--colour", "f0f0ff", "--outline", "202040", "--shadow", "000000", "--shadow-offset", "2,2"],
                   check=True)
    with tempfile.TemporaryDirectory() as frames:
        for i in range(FRAMES):
            star(i * (2 * math.pi / 5) / FRAMES).save(os.path.join(frames, "spin%d.png" % (i + 1)))
        subprocess.run([sys.executable, os.path.join(TOOLS, "seqgen"), "--frames", frames,
                        os.path.join(gfx, "Spin")], check=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
