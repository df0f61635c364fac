// The software display driver opened headless on SDL's dummy video driver,
// with DDraw (pages from a test archive), PartsType and GameBase registered;
// frames drawn by script code are read back from the back buffer.
#pragma once

#include "ddraw_module.h"
#include "display_device.h"
#include "game_fixture.h"
#include "parts.h"
#include "pixel_format.h"
#include "window.h"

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

class DrawFixture : public GameFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Window::startUp());
        ASSERT_TRUE(window.create("game test", true, 800, 600));
        ASSERT_TRUE(DisplayDevice::instance().open(&window, 800, 600, 32, true, 2048, false, false));
        GameFixture::SetUp();
        run(kPageSource);
        std::vector<ArchiveFile> files;
        PyObject *pages = ns->get("pages");
        PyObject *name, *data;
        Py_ssize_t pos = 0;
        while (PyDict_Next(pages, &pos, &name, &data)) {
            const auto *bytes = reinterpret_cast<const uint8_t *>(PyBytes_AS_STRING(data));
            files.push_back({1, PyUnicode_AsUTF8(name), {bytes, bytes + PyBytes_GET_SIZE(data)}});
        }
        mountArchives(storage, tmp.path(), files);
        ddraw = PyRef(registerDDrawModule(storage));
        addPartsType(ddraw.get());
        run("import DDraw\n"
            "spr, fnt = DDraw.PageMake('spr'), DDraw.PageMake('fnt')\n"
            "BLACK = DDraw.RGBA(0, 0, 0, 255)\n");
    }
    void TearDown() override
    {
        ddraw.reset();
        GameFixture::TearDown();
        DisplayDevice::instance().close();
        window.destroy();
        Window::shutDown();
    }

    // Runs code as a frame's render step on a black screen and keeps the picture.
    void frame(const std::string &code)
    {
        DisplayDevice &dev = DisplayDevice::instance();
        dev.beginFrame();
        run("DDraw.FillRect(0, 0, 800, 600, BLACK)\n" + code);
        int pitch = 0;
        const uint8_t *p = dev.lockScreen(pitch);
        ASSERT_NE(p, nullptr);
        const int n = dev.tables.bytesPerPixel();
        const uint32_t mask = dev.tables.pixel(255, 255, 255);
        picture.assign(800 * 600, 0);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) picture[size_t(y) * 800 + x] = loadPixel(p + y * pitch + x * n, n) & mask;
        dev.unlockScreen();
        dev.endFrame(0, 0);
    }

    // The picture's colour at (x, y) as a name of the test palette, or "?".
    std::string at(int x, int y) const
    {
        const PixelFormatTables &t = DisplayDevice::instance().tables;
        const struct {
            const char *name;
            uint8_t r, g, b;
        } names[] = {{"black", 0, 0, 0},   {"red", 255, 0, 0},      {"green", 0, 255, 0},
                     {"blue", 0, 0, 255},  {"yellow", 255, 255, 0}, {"white", 255, 255, 255}};
        const uint32_t v = picture[size_t(y) * 800 + x];
        for (const auto &c : names)
            if (t.pixel(c.r, c.g, c.b) == v) return c.name;
        return "?";
    }
    uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) const { return DisplayDevice::instance().tables.pixel(r, g, b); }
    uint32_t raw(int x, int y) const { return picture[size_t(y) * 800 + x]; }

    // Colours along a row from x0, one per step.
    std::string row(int y, int x0, int step, int count) const
    {
        std::string out;
        for (int i = 0; i < count; ++i) out += (i ? " " : "") + at(x0 + i * step, y);
        return out;
    }

    Window window;
    TempDir tmp;
    PyRef ddraw;
    std::vector<uint32_t> picture;
};

} // namespace vantrel::test
