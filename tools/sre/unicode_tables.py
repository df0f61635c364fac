#!/usr/bin/env python3
"""Writes the runtime's table of 2.3's Unicode character classes for its
regular expressions: script/legacy/support/legacy23/lib23/_sre_unicode.py.

2.3 (a UCS-2 build on Windows) classed the BMP by its Unicode 3.2 data, which
the host keeps as unicodedata.ucd_3_2_0. Reading all 65,536 code points
through it took a 2.3 program's first Unicode pattern about 70 ms, so the
classes are read here once and shipped as data.

usage: unicode_tables.py [--check] [OUT]   (OUT: the module above)
  --check  compare OUT with what this would write; exit 1 if it differs
"""
import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "script", "legacy", "support", "legacy23", "lib23", "_sre_unicode.py")
UCD = unicodedata.ucd_3_2_0


def ranges(points):
    """Sorted disjoint (lo, hi) pairs covering the sorted points."""
    out = []
    for p in points:
        if out and p == out[-1][1] + 1:
            out[-1] = (out[-1][0], p)
        else:
            out.append((p, p))
    return out


def classes():
    """digit, space and word as range lists, and the simple lower-case map."""
    digit, space, word, lower = [], [], [], []
    for c in range(0x10000):
        ch = chr(c)
        cat = UCD.category(ch)
        if cat == "Cn":
            continue
        is_digit = UCD.digit(ch, None) is not None
        if is_digit:
            digit.append(c)
        if cat == "Zs" or UCD.bidirectional(ch) in ("WS", "B", "S"):
            space.append(c)
        # alnum (alpha, decimal, digit, numeric) or underscore
        if (cat in ("Lu", "Ll", "Lt", "Lm", "Lo") or UCD.decimal(ch, None) is not None or is_digit
                or UCD.numeric(ch, None) is not None or c == 95):
            word.append(c)
        low = "i" if c == 0x130 else ch.lower()  # the simple mapping; the host adds a combining dot
        if len(low) == 1 and low != ch:
            lower.append((c, ord(low)))
    return {"DIGIT": ranges(digit), "SPACE": ranges(space), "WORD": ranges(word), "LOWER": lower}


def module_text():
    lines = ['"""2.3\'s Unicode character classes over the BMP, from Unicode 3.2.',
             "",
             "Written by tools/sre/unicode_tables.py; run it again rather than edit this.",
             "DIGIT, SPACE, WORD: sorted disjoint (lo, hi) code point ranges.",
             "LOWER: (code point, its lower case) for the simple one-to-one mappings.",
             '"""', ""]
    for name, items in classes().items():
        lines.append("%s = (" % name)
        row = ""
        for item in items:
            piece = "(%d, %d), " % item
            if len(row) + len(piece) > 96:
                lines.append("    " + row.rstrip())
                row = ""
            row += piece
        if row:
            lines.append("    " + row.rstrip())
        lines.append(")")
        lines.append("")
    return "\n".join(lines)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    out = args[0] if args else OUT
    text = module_text()
    if check:
        with open(out, encoding="ascii") as f:
            if f.read() != text:
                print("%s differs from the Unicode 3.2 data: run %s" % (out, sys.argv[0]), file=sys.stderr)
                return 1
        return 0
    with open(out, "w", encoding="ascii") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
