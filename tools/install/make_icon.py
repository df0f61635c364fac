#!/usr/bin/python3
"""Draws the application icon, a cut gem on a rounded tile, and writes it in
the hicolor theme's layout: OUT_DIR/hicolor/NxN/apps/vantrel.png for each
size N given. With --embed, it also writes a C++ source holding the same
pixels at the sizes listed, for the engine's window and settings sheet.

usage: make_icon.py [--embed SOURCE.cpp SIZE,SIZE...] OUT_DIR SIZE...
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

CANVAS = 1024  # drawn once at this size, then scaled down for each size


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def tile():
    """A rounded square with a vertical violet gradient."""
    top, bottom = (74, 52, 140), (24, 16, 54)
    gradient = Image.new("RGBA", (CANVAS, CANVAS))
    draw = ImageDraw.Draw(gradient)
    for y in range(CANVAS):
        draw.line([(0, y), (CANVAS, y)], fill=lerp(top, bottom, y / (CANVAS - 1)) + (255,))
    mask = Image.new("L", (CANVAS, CANVAS), 0)
    ImageDraw.Draw(mask).rounded_rectangle((40, 40, CANVAS - 41, CANVAS - 41), radius=190, fill=255)
    out = Image.new("RGBA", (CANVAS, CANVAS), (0, 0, 0, 0))
    out.paste(gradient, (0, 0), mask)
    return out


def gem(image):
    """A brilliant seen from the side: a crown of four facets over a
    pavilion of three, each facet a shade of one green."""
    draw = ImageDraw.Draw(image)
    cx = CANVAS // 2
    table_y, girdle_y, tip_y = 250, 430, 830
    table_half, girdle_half = 170, 330
    table_l, table_r = cx - table_half, cx + table_half
    girdle_l, girdle_r = cx - girdle_half, cx + girdle_half
    mid_l, mid_r = cx - girdle_half // 2, cx + girdle_half // 2
    base = (40, 200, 120)
    shade = lambda k: lerp((0, 0, 0), base, k) if k <= 1 else lerp(base, (255, 255, 255), k - 1)
    # Soft glow behind the stone.
    glow = Image.new("RGBA", image.size, (0, 0, 0, 0))
    ImageDraw.Draw(glow).ellipse((cx - 380, 220, cx + 380, 860), fill=(90, 255, 170, 90))
    image.alpha_composite(glow.filter(ImageFilter.GaussianBlur(60)))
    facets = [
        # crown
        ([(girdle_l, girdle_y), (table_l, table_y), (mid_l, girdle_y)], 1.35),
        ([(table_l, table_y), (cx, table_y), (mid_l, girdle_y)], 1.55),
        ([(cx, table_y), (mid_l, girdle_y), (mid_r, girdle_y)], 1.2),
        ([(cx, table_y), (table_r, table_y), (mid_r, girdle_y)], 1.0),
        ([(table_r, table_y), (girdle_r, girdle_y), (mid_r, girdle_y)], 0.8),
        # pavilion
        ([(girdle_l, girdle_y), (mid_l, girdle_y), (cx, tip_y)], 0.95),
        ([(mid_l, girdle_y), (mid_r, girdle_y), (cx, tip_y)], 0.75),
        ([(mid_r, girdle_y), (girdle_r, girdle_y), (cx, tip_y)], 0.5),
    ]
    for points, k in facets:
        draw.polygon(points, fill=shade(k) + (255,))
    edge = lerp(base, (255, 255, 255), 0.6) + (255,)
    for points, _ in facets:
        draw.line(points + [points[0]], fill=edge, width=10, joint="curve")
    # A four-pointed sparkle on the table's left corner.
    sx, sy, long_arm, short_arm = table_l + 40, table_y + 10, 120, 22
    draw.polygon([(sx, sy - long_arm), (sx + short_arm, sy), (sx, sy + long_arm), (sx - short_arm, sy)],
                 fill=(255, 255, 255, 235))
    draw.polygon([(sx - long_arm, sy), (sx, sy - short_arm), (sx + long_arm, sy), (sx, sy + short_arm)],
                 fill=(255, 255, 255, 235))


def scaled(image, size):
    # Area averaging: no ringing that would give the transparent corners some alpha.
    return image.resize((size, size), Image.BOX)


def replace(path, write):
    """Written under a temporary name first, so an interrupted build leaves no half file."""
    write(path + ".tmp")
    os.replace(path + ".tmp", path)


def write_text(path, text):
    with open(path, "w") as f:
        f.write(text)


def source_text(image, sizes):
    out = ["// Made by tools/install/make_icon.py from the icon it draws; not to be edited.",
           '#include "product_icon.h"', "", "namespace vantrel {", "", "namespace {", ""]
    for size in sizes:
        data = scaled(image, size).tobytes()
        out.append("const uint8_t kIcon%d[] = {" % size)
        for at in range(0, len(data), 24):
            out.append("    " + ", ".join("0x%02x" % b for b in data[at:at + 24]) + ",")
        out.append("};")
    out += ["", "} // namespace", "", "const IconPixels kProductIcons[] = {"]
    out += ["    {%d, kIcon%d}," % (size, size) for size in sizes]
    out += ["};", "const size_t kProductIconCount = %d;" % len(sizes), "", "} // namespace vantrel", ""]
    return "\n".join(out)


def main(out_dir, sizes, embed=None, embed_sizes=()):
    image = tile()
    gem(image)
    for size in sizes:
        folder = os.path.join(out_dir, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        replace(os.path.join(folder, "vantrel.png"), lambda p: scaled(image, size).save(p, "PNG", optimize=True))
    if embed:
        os.makedirs(os.path.dirname(embed) or ".", exist_ok=True)
        replace(embed, lambda p: write_text(p, source_text(image, embed_sizes)))


def sizes_given(texts):
    if not texts or not all(a.isdigit() and 0 < int(a) <= 1024 for a in texts):
        sys.exit(__doc__)
    return [int(a) for a in texts]


if __name__ == "__main__":
    args = sys.argv[1:]
    embed, embed_sizes = None, []
    if args[:1] == ["--embed"] and len(args) > 2:
        embed, embed_sizes = args[1], sizes_given(args[2].split(","))
        args = args[3:]
    if len(args) < 2:
        sys.exit(__doc__)
    try:
        main(args[0], sizes_given(args[1:]), embed, embed_sizes)
    except OSError as e:
        sys.exit("make_icon: %s" % e)
