"""Shared by fontgen and seqgen: writing an RGBA picture as the palette PNG
page the engine loads (index 0 fully transparent, a tRNS chunk for the rest)."""
from PIL import Image


class ToolError(Exception):
    """Bad input: reported as one line and a non-zero exit."""


def palette_of(rgba):
    """(index per pixel, palette of (r, g, b, a)) with index 0 for alpha 0."""
    data = list(rgba.getdata())
    colours = sorted({p for p in data if p[3] != 0})
    if len(colours) <= 255:
        index = {c: i + 1 for i, c in enumerate(colours)}
        return [0 if p[3] == 0 else index[p] for p in data], [(0, 0, 0, 0)] + colours
    # Too many colours: let Pillow group them, then give each entry the mean
    # of the pixels it stands for, so that a group of one colour stays exact.
    groups = rgba.quantize(colors=255, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE).getdata()
    sums = {}
    for g, p in zip(groups, data):
        if p[3]:
            s = sums.setdefault(g, [0, 0, 0, 0, 0])
            for k in range(4):
                s[k] += p[k]
            s[4] += 1
    order = {g: i + 1 for i, g in enumerate(sorted(sums))}
    palette = [(0, 0, 0, 0)] + [tuple((s[k] + s[4] // 2) // s[4] for k in range(4)) for g, s in sorted(sums.items())]
    return [0 if p[3] == 0 else order[g] for g, p in zip(groups, data)], palette


def save_palette_png(rgba, path):
    """At most 255 colours with alpha; index 0 is kept for transparent pixels."""
    rgba = rgba.convert("RGBA")
    indices, palette = palette_of(rgba)
    out = Image.frombytes("P", rgba.size, bytes(indices))
    out.putpalette([c for entry in palette for c in entry[:3]])
    try:
        out.save(path, "PNG", transparency=bytes(entry[3] for entry in palette))
    except OSError as e:
        raise ToolError("can't write %s: %s" % (path, e.strerror or e))


def pack_shelves(sizes, page_width, gap=1):
    """Places rectangles (w, h) in rows of a page page_width wide, tallest
    first; returns their positions (in the order given) and the page height."""
    order = sorted(range(len(sizes)), key=lambda i: (-sizes[i][1], i))
    places = [None] * len(sizes)
    x = y = row = 0
    for i in order:
        w, h = sizes[i]
        if w > page_width:
            raise ToolError("a %d pixel wide image does not fit a page %d wide" % (w, page_width))
        if x + w > page_width:
            x, y, row = 0, y + row + gap, 0
        places[i] = (x, y)
        x += w + gap
        row = max(row, h)
    return places, max(1, y + row)
