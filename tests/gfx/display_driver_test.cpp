// Both real drivers, opened headless on a real SDL window, drawing tiles and
// fills; the pixels are read back through lockScreen (the software driver's
// back buffer, the accelerated renderer's read-back before present).
#include "display_device.h"
#include "window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// Sets the SDL video driver for one test and starts SDL; undoes both after.
class VideoSession {
public:
    // The session must be declared before any Window or DisplayDevice in a test, so that it is
    // destroyed after them and SDL stops last. A failed start does not abort here; callers ask
    // started() and decide whether to fail, skip or go on.
    explicit VideoSession(const char *driver)
    {
        // getenv returns a pointer into the environment, which the setenv below may overwrite, so
        // the value is copied into old_ first.
        const char *old = std::getenv("SDL_VIDEODRIVER");
        // Kept apart from old_ because a variable set to an empty string must come back as empty,
        // while one that was never set must be removed again.
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("SDL_VIDEODRIVER", driver, 1);
        started_ = Window::startUp();
    }
    ~VideoSession()
    {
        // Shuts down only what was started, and does it while SDL_VIDEODRIVER still names this
        // test's driver.
        if (started_) Window::shutDown();
        if (hadOld_)
            setenv("SDL_VIDEODRIVER", old_.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    bool started() const { return started_; }

private:
    std::string old_;
    bool hadOld_ = false;
    bool started_ = false;
};

const uint8_t kBackground[3] = {0x20, 0x40, 0x80};
const uint8_t kSprite[3] = {200, 100, 50};
const uint8_t kKeyColour[3] = {0, 255, 0};
const uint8_t kOther[3] = {10, 220, 30};
const uint8_t kWhite[3] = {255, 255, 255};

// A view of the locked screen. It owns nothing: pixels comes from lockScreen and is used only
// until unlockScreen, and dev must outlive the picture.
struct Picture {
    uint8_t *pixels = nullptr;
    int pitch = 0;
    const DisplayDevice *dev = nullptr;

    uint32_t at(int x, int y) const
    {
        // pitch counts bytes per row, so y is scaled by it alone while x is scaled by the pixel
        // size.
        const int n = dev->tables.bytesPerPixel();
        const uint32_t rgb = dev->tables.pixel(255, 255, 255); // read-back alpha is the renderer's
        return loadPixel(pixels + y * pitch + x * n, n) & rgb;
    }
    // Expected colours go through the device's own tables, so a 16-bit format loses the same low
    // bits in the expectation as in the drawn pixel.
    uint32_t colour(const uint8_t c[3]) const { return dev->tables.pixel(c[0], c[1], c[2]); }
};

// Fills a tile: columns below 64 transparent (the key colour, alpha 0),
// the others opaque colour c.
void paintTile(DisplayDevice &dev, uint32_t slot, const uint8_t c[3])
{
    int pitch = 0;
    uint8_t *p = dev.lockTile(slot, pitch);
    // A fatal assertion leaves only this function. The caller carries on and draws the unpainted
    // tile, so a failed lock also shows up as wrong pixels later.
    ASSERT_NE(p, nullptr);
    const int n = dev.tables.bytesPerPixel();
    // One tile serves both drivers: the colour value marks transparency for a colour-keyed device,
    // and the zero alpha marks it where tile textures carry alpha.
    const uint32_t key = dev.tables.pixel(kKeyColour[0], kKeyColour[1], kKeyColour[2], 0);
    const uint32_t solid = dev.tables.pixel(c[0], c[1], c[2], 255);
    for (int y = 0; y < kTileSize; ++y)
        for (int x = 0; x < kTileSize; ++x) storePixel(p + y * pitch + x * n, x < 64 ? key : solid, n);
    dev.unlockTile(slot, p);
}

// Draws the scene the checks below expect and reads it back.
Picture drawScene(DisplayDevice &dev, uint32_t &slot)
{
    // Must be built exactly as in paintTile, alpha 0 included, or a colour-keyed draw would not
    // match the painted pixels.
    const uint32_t key = dev.tables.pixel(kKeyColour[0], kKeyColour[1], kKeyColour[2], 0);
    dev.beginFrame();
    // Fill colours are packed with red in the top byte, then green, then blue. The low byte does
    // not change a plain fill: the tile test below passes 0 there and expects the same background.
    dev.fillRect(Rect{0, 0, 800, 600}, uint32_t(kBackground[0]) << 24 | kBackground[1] << 16 | kBackground[2] << 8 | 0xFF);
    // True means the slot has no valid contents yet and must be painted. The second call below
    // returns false because the tile is still held.
    EXPECT_TRUE(dev.acquireTile(&slot));
    paintTile(dev, slot, kSprite);
    // Keyed and opaque, straddling the tile's transparent edge at column 64.
    dev.drawTile(slot, Rect{100, 100, 164, 164}, 32, 0, &key);
    // Without a key the transparent columns are copied as they are, so the key colour itself
    // appears on screen, even where its alpha is 0.
    dev.drawTile(slot, Rect{300, 100, 364, 164}, 32, 0, nullptr);
    // Cut by the screen's edges.
    dev.drawTile(slot, Rect{780, 590, 844, 654}, 64, 0, nullptr);
    // Clipping on the left and top must also advance the source: screen pixel 0,0 shows tile
    // column 74, row 10. The source starts at column 64, so the visible part is solid.
    dev.drawTile(slot, Rect{-10, -10, 54, 54}, 64, 0, nullptr);
    dev.fillRect(Rect{500, 500, 510, 505}, 0xFFFFFF00);
    // Overwriting the tile now must not change the quads already drawn from it.
    EXPECT_FALSE(dev.acquireTile(&slot));
    paintTile(dev, slot, kOther);
    dev.drawTile(slot, Rect{400, 300, 464, 364}, 32, 0, &key);
    Picture pic;
    pic.dev = &dev;
    // The screen is still locked on return. Callers check pixels for null before probing, then
    // call unlockScreen before drawing more or ending the frame.
    pic.pixels = dev.lockScreen(pic.pitch);
    return pic;
}

void checkScene(const Picture &pic)
{
    const uint32_t bg = pic.colour(kBackground), sprite = pic.colour(kSprite), keyed = pic.colour(kKeyColour);
    const uint32_t white = pic.colour(kWhite), other = pic.colour(kOther);
    // Probes sit on both sides of each edge, since right and bottom are exclusive. For the keyed
    // draw at x = 100 from source column 32, screen column 131 is tile column 63, still
    // transparent, and 132 is column 64, the first solid one.
    struct Probe {
        int x, y;
        uint32_t expected;
        const char *what;
    } probes[] = {
        {99, 100, bg, "left of the keyed draw"},
        {100, 100, bg, "keyed draw, transparent part"},
        {131, 163, bg, "keyed draw, last transparent column"},
        {132, 100, sprite, "keyed draw, first opaque column"},
        {163, 163, sprite, "keyed draw, bottom-right"},
        {164, 163, bg, "right of the keyed draw"},
        {132, 164, bg, "below the keyed draw"},
        {300, 100, keyed, "opaque draw shows the key colour"},
        {331, 120, keyed, "opaque draw, last keyed column"},
        {332, 120, sprite, "opaque draw, sprite part"},
        {799, 599, sprite, "cut at the bottom-right corner"},
        {779, 599, bg, "left of the cut draw"},
        {799, 589, bg, "above the cut draw"},
        {0, 0, sprite, "cut at the top-left corner"},
        {53, 53, sprite, "end of the top-left draw"},
        {54, 53, bg, "right of the top-left draw"},
        {500, 500, white, "fill, top-left"},
        {509, 504, white, "fill, bottom-right"},
        {510, 504, bg, "right of the fill"},
        {509, 505, bg, "below the fill"},
        {432, 300, other, "drawn after the tile was overwritten"},
        {431, 300, bg, "transparent part of the overwritten tile"},
    };
    for (const Probe &p : probes) EXPECT_EQ(pic.at(p.x, p.y), p.expected) << p.what << " at " << p.x << "," << p.y;
}

struct SoftwareCase {
    const char *what;
    bool fullScreen;
    int wantedDepth;
    int depth; // 0: the desktop's
};

TEST(SoftwareDriver, DrawsKeyedOpaqueAndFillsAtEveryDepth)
{
    VideoSession video("dummy");
    ASSERT_TRUE(video.started()) << SDL_GetError();
    // The desktop's depth is read while video is running, because the windowed case has no fixed
    // depth to expect.
    DesktopMode desktop;
    ASSERT_TRUE(Window::desktopMode(desktop));
    const SoftwareCase cases[] = {
        {"full screen 16", true, 16, 16},
        {"full screen 24", true, 24, 24},
        {"full screen 32", true, 32, 32},
        {"full screen, unknown depth", true, 8, 16},
        {"window takes the desktop depth", false, 16, 0},
    };
    for (const SoftwareCase &c : cases) {
        SCOPED_TRACE(c.what);
        Window window;
        ASSERT_TRUE(window.create("software test", c.fullScreen, 800, 600)) << SDL_GetError();
        DisplayDevice dev;
        // Acceleration allowed: under the dummy video driver there is no
        // accelerated renderer, so the software driver must be chosen.
        ASSERT_TRUE(dev.open(&window, 800, 600, c.wantedDepth, c.fullScreen, 2048, true, false));
        EXPECT_EQ(dev.driver, &kSoftwareDisplayDriver);
        EXPECT_TRUE(dev.colorKeyed());
        EXPECT_EQ(dev.flags & (kDeviceModulate | kDeviceAdd), 0u);
        EXPECT_EQ(bool(dev.flags & kDeviceFullScreen), c.fullScreen);
        // A wanted depth of 8 ends up as 16 in full screen, whereas the window ignores its wanted
        // 16 and follows the desktop.
        EXPECT_EQ(dev.depth, c.depth ? c.depth : desktop.bitsPerPixel);
        EXPECT_EQ(dev.tables.bitsPerPixel, dev.depth);
        EXPECT_EQ(dev.tables.dither, dev.depth == 16);
        EXPECT_FALSE(dev.pacer.paced()) << "headless presents are not paced";
        uint32_t slot = 0;
        Picture pic = drawScene(dev, slot);
        ASSERT_NE(pic.pixels, nullptr);
        checkScene(pic);
        dev.unlockScreen();
        dev.endFrame(0, 0);
        EXPECT_EQ(dev.framesPresented, 1u);
        // Closed before the window, which is destroyed at the end of each pass, so the next case
        // opens on a fresh pair.
        dev.close();
    }
}

TEST(AcceleratedDriver, DrawsBatchedQuadsAndLights)
{
    VideoSession video("offscreen");
    if (!video.started()) GTEST_SKIP() << "no offscreen video driver: " << SDL_GetError();
    Window window;
    ASSERT_TRUE(window.create("accelerated test", false, 800, 600)) << SDL_GetError();
    DisplayDevice dev;
    ASSERT_TRUE(dev.open(&window, 800, 600, 32, false, 2048, true, false));
    // open succeeds with the software driver when no accelerated renderer exists, so the choice
    // has to be checked separately from the result.
    if (dev.driver != &kAcceleratedDisplayDriver)
        GTEST_SKIP() << "no accelerated renderer under SDL_VIDEODRIVER=offscreen";
    EXPECT_FALSE(dev.colorKeyed());
    EXPECT_TRUE(dev.flags & kDeviceModulate);
    EXPECT_NE(dev.tables.alpha.width, 0) << "tile textures carry alpha";
    EXPECT_EQ(dev.tables.bitsPerPixel, dev.depth);

    uint32_t slot = 0;
    Picture pic = drawScene(dev, slot);
    ASSERT_NE(pic.pixels, nullptr);
    checkScene(pic);
    dev.unlockScreen();

    if (dev.flags & kDeviceAdd) {
        // One value per corner, all equal, so the light is flat. Each channel gains 0x10: 0x20,
        // 0x40, 0x80 become 0x30, 0x50, 0x90.
        const uint32_t light[4] = {0x10101000, 0x10101000, 0x10101000, 0x10101000};
        dev.fillRectShaded(Rect{600, 0, 700, 50}, light);
        // Locked again because the earlier pointer ended with its unlock; pitch is refreshed along
        // with it.
        pic.pixels = dev.lockScreen(pic.pitch);
        ASSERT_NE(pic.pixels, nullptr);
        const uint8_t lit[3] = {0x30, 0x50, 0x90};
        EXPECT_EQ(pic.at(650, 25), pic.colour(lit)) << "light added to the background";
        EXPECT_EQ(pic.at(700, 25), pic.colour(kBackground)) << "right of the light";
        dev.unlockScreen();
    }
    dev.endFrame(0, 0);

    // A lost renderer: the next frame remakes the tile, and the page must
    // upload it again.
    EXPECT_FALSE(dev.acquireTile(&slot));
    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    // Queued between frames, so beginFrame is the only device call between the reset and the
    // acquire that must report the tile as lost.
    ASSERT_EQ(SDL_PushEvent(&reset), 1);
    dev.beginFrame();
    EXPECT_TRUE(dev.acquireTile(&slot));
    EXPECT_FALSE(dev.acquireTile(&slot)) << "restored once";
    paintTile(dev, slot, kSprite);
    dev.drawTile(slot, Rect{0, 0, 64, 64}, 64, 0, nullptr);
    pic.pixels = dev.lockScreen(pic.pitch);
    ASSERT_NE(pic.pixels, nullptr);
    EXPECT_EQ(pic.at(10, 10), pic.colour(kSprite));
    dev.unlockScreen();
    dev.endFrame(0, 0);
    dev.close();
}

// More tiles than one atlas page holds, each drawn from its middle and its
// edges: every tile shows its own pixels, nothing of its neighbours.
TEST(DisplayDrivers, ManyTilesKeepTheirOwnPixels)
{
    struct Case {
        const char *videoDriver;
        // The driver this video driver is meant to yield. A pass that gets another one is left
        // out, without skipping the remaining passes.
        const DisplayDriver *driver;
    } cases[] = {{"dummy", &kSoftwareDisplayDriver}, {"offscreen", &kAcceleratedDisplayDriver}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.videoDriver);
        VideoSession video(c.videoDriver);
        if (!video.started()) continue;
        Window window;
        ASSERT_TRUE(window.create("tiles test", false, 800, 600)) << SDL_GetError();
        DisplayDevice dev;
        ASSERT_TRUE(dev.open(&window, 800, 600, 32, false, 2048, true, false));
        if (dev.driver != c.driver) continue; // no accelerated renderer here
        EXPECT_FALSE(dev.pacer.paced()) << "headless presents are not paced";
        const uint32_t key = dev.tables.pixel(kKeyColour[0], kKeyColour[1], kKeyColour[2], 0);
        // Red alone tells the tiles apart, as i * 3 reaches only 207 at i = 69. Blue wraps past
        // 255, which is harmless. Tile 0 is 0, 250, 0, close to the key colour but not equal to
        // it.
        auto colourOf = [](int i) { return std::array<uint8_t, 3>{uint8_t(i * 3), uint8_t(250 - i * 3), uint8_t(i * 7)}; };
        // Ten per row in 80-pixel cells gives seven rows, 560 pixels high, which fits the
        // 600-pixel screen.
        const int kTiles = 70;
        // Sized once up front, so the slot addresses handed to acquireTile stay put for the whole
        // test.
        std::vector<uint32_t> slots(kTiles, 0);
        dev.beginFrame();
        dev.fillRect(Rect{0, 0, 800, 600}, uint32_t(kBackground[0]) << 24 | kBackground[1] << 16 | kBackground[2] << 8);
        for (int i = 0; i < kTiles; ++i) {
            ASSERT_TRUE(dev.acquireTile(&slots[i]));
            paintTile(dev, slots[i], colourOf(i).data());
            const int32_t x = i % 10 * 80, y = i / 10 * 80;
            // Rows 64 to 127, columns 48 to 111: 16 key columns, then colour
            // up to the place's right and bottom edges.
            dev.drawTile(slots[i], Rect{x, y, x + 64, y + 64}, 48, 64, &key);
            // Takes the 8 x 8 top-right corner of the tile, columns 120 to 127, and lands below
            // the first quad within the same cell.
            dev.drawTile(slots[i], Rect{x, y + 70, x + 8, y + 78}, 120, 0, nullptr);
        }
        Picture pic;
        pic.dev = &dev;
        pic.pixels = dev.lockScreen(pic.pitch);
        ASSERT_NE(pic.pixels, nullptr);
        for (int i = 0; i < kTiles; ++i) {
            const int x = i % 10 * 80, y = i / 10 * 80;
            const uint32_t mine = pic.colour(colourOf(i).data()), bg = pic.colour(kBackground);
            // The third number is 1 where the tile's own colour is expected and 0 for background.
            // Column x + 15 is tile column 63, the last transparent one; x + 63, y + 63 is the
            // tile's last pixel.
            const int probes[][3] = {{x, y, 0},           {x + 15, y + 63, 0}, {x + 16, y, 1},  {x + 63, y, 1},
                                     {x + 63, y + 63, 1}, {x + 16, y + 63, 1}, {x, y + 70, 1}, {x + 7, y + 77, 1}};
            for (const auto &p : probes)
                ASSERT_EQ(pic.at(p[0], p[1]), p[2] ? mine : bg) << "tile " << i << " at " << p[0] << "," << p[1];
        }
        dev.unlockScreen();
        dev.endFrame(0, 0);
        dev.close();
    }
}

// Runs under the video driver where an accelerated renderer may exist, so the refusal comes from
// the seventh argument of open, the only one that differs from the accelerated test.
TEST(AcceleratedDriver, NotTriedWithoutAcceleration)
{
    VideoSession video("offscreen");
    if (!video.started()) GTEST_SKIP() << "no offscreen video driver: " << SDL_GetError();
    Window window;
    ASSERT_TRUE(window.create("accelerated test", false, 800, 600)) << SDL_GetError();
    DisplayDevice dev;
    ASSERT_TRUE(dev.open(&window, 800, 600, 32, false, 2048, false, false));
    EXPECT_EQ(dev.driver, &kSoftwareDisplayDriver);
    EXPECT_EQ(dev.flags & (kDeviceModulate | kDeviceAdd), 0u);
    dev.close();
}

} // namespace
} // namespace vantrel
