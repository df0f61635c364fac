// Pages made by the interpreter's zlib, for tests and benchmarks of things
// that draw: run kPageSource, then mount the dict `pages` (name -> bytes).
#pragma once

namespace vantrel::test {

// Pages for the tests, made by the interpreter's zlib: "spr" is 40 x 10 in
// four 10 x 10 blocks (red, green, blue, yellow) named by the sequence frames
// "r", "g", "b", "y", whose hot spot is their top-left corner; "fnt" has one
// glyph, "A", a 6 x 8 white block advancing 7 pixels.
constexpr const char kPageSource[] = R"(
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
def png(w, h, index, colours):
    raw = b''.join(b'\0' + bytes(index(x, y) for x in range(w)) for y in range(h))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 3, 0, 0, 0)) +
            chunk(b'PLTE', b''.join(bytes(c) for c in colours)) + chunk(b'tRNS', b'\0') +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
def seq(frames):
    frames = sorted(frames, key=lambda f: (len(f[0]), f[0]))
    head = b'TESTSEQ\0' + struct.pack('<I', len(frames))
    at = len(head) + 20 * len(frames)
    records, names = b'', b''
    for name, *numbers in frames:
        records += struct.pack('<IIhhhhHH', at + len(names), len(name), *numbers)
        names += name.encode()
    return head + records + names
def fnt():
    out = b'TESTFONT' + struct.pack('<BBhhH', 32, 126, 2048, 0, 0)
    for c in range(32, 127):
        out += struct.pack('<BBhhhhHH', *((6, 8, 0, 0, 1792, 0, 0, 0) if c == ord('A') else (0,) * 8))
    return out
pages = {
    'spr.png': png(40, 10, lambda x, y: 1 + x // 10, [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]),
    'spr.seq': seq([(n, 0, 0, 10, 10, 10 * i, 0) for i, n in enumerate('rgby')]),
    'fnt.png': png(8, 8, lambda x, y: 1, [(0, 0, 0), (255, 255, 255)]),
    'fnt.fnt': fnt(),
}
)";

} // namespace vantrel::test
