// The software display driver opened headless on SDL's dummy video driver,
// with DDraw (pages from a test archive), PartsType and GameBase registered;
// frames drawn by script code are read back from the back buffer.
#pragma once

#include "ddraw_module.h"
#include "display_device.h"
#include "game_fixture.h"
#include "parts.h"
#include "pixel_format.h"
#include "test_pages.h"
#include "window.h"

namespace vantrel::test {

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
