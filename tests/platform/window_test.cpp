// The pointer as the game sees it when the renderer scales and letterboxes
// the picture: positions read, warped to and reported by motion events must
// all be in the same (game) coordinates. Runs on SDL's dummy driver, whose one
// desktop mode is 1024 x 768; a full-screen window covers it from (0, 0).
#include "window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace vantrel;

namespace {

struct Point {
    int32_t x, y;
};

class GameCoordinates : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_TRUE(Window::startUp()) << SDL_GetError();
        ASSERT_TRUE(window.create("Vantrel Window", true, 800, 600, false)) << SDL_GetError();
        int w = 0, h = 0;
        SDL_GetWindowSize(window.handle(), &w, &h);
        ASSERT_EQ(w, 1024);
        ASSERT_EQ(h, 768);
    }
    void TearDown() override
    {
        if (renderer) SDL_DestroyRenderer(renderer);
        window.destroy();
        Window::shutDown();
    }

    void useLogicalSize(int w, int h)
    {
        renderer = SDL_CreateRenderer(window.handle(), -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        ASSERT_EQ(SDL_RenderSetLogicalSize(renderer, w, h), 0) << SDL_GetError();
        drain();
    }

    void drain()
    {
        WindowMessage m;
        while (window.peekMessage(m)) {
        }
    }

    // Where the pointer went, as the windowing system reports it: SDL's
    // pointer state holds window pixels, and a motion event in window pixels
    // passes SDL's renderer on its way into the queue, as a real one does.
    // SDL's dummy driver gives no window the pointer focus, so the event is
    // made here from that state rather than by the driver.
    bool motionAfterWarp(Point &out)
    {
        drain();
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window.handle());
        e.motion.x = x;
        e.motion.y = y;
        if (SDL_PushEvent(&e) != 1) return false;
        bool seen = false;
        WindowMessage m;
        while (window.peekMessage(m)) {
            if (m.type != WindowMessageType::MouseMove) continue;
            out = {m.x, m.y};
            seen = true;
        }
        return seen;
    }

    Window window;
    SDL_Renderer *renderer = nullptr;
};

struct ViewCase {
    int logicalW, logicalH;
    std::vector<Point> points;
};

// Same aspect as the desktop (scale only), bars left and right, bars above
// and below, a picture larger than the window, and a picture with no scaling.
const ViewCase kViews[] = {
    {800, 600, {{400, 300}, {0, 0}, {799, 599}, {1, 1}, {5, 7}, {313, 234}, {798, 2}}},
    {800, 700, {{400, 350}, {0, 0}, {799, 699}, {3, 698}, {123, 456}}},
    {1000, 600, {{500, 300}, {0, 0}, {999, 599}, {997, 3}, {321, 123}}},
    {640, 480, {{320, 240}, {0, 0}, {639, 479}, {17, 33}}},
    {1024, 768, {{512, 384}, {0, 0}, {1023, 767}, {400, 300}}},
};

TEST_F(GameCoordinates, WarpReadAndMotionAgree)
{
    for (const ViewCase &view : kViews) {
        SCOPED_TRACE(testing::Message() << "logical " << view.logicalW << "x" << view.logicalH);
        TearDown();
        SetUp();
        useLogicalSize(view.logicalW, view.logicalH);
        for (const Point &p : view.points) {
            SCOPED_TRACE(testing::Message() << "game point " << p.x << "," << p.y);
            window.warpMouse(p.x, p.y);
            Point moved{-1, -1};
            ASSERT_TRUE(motionAfterWarp(moved));
            EXPECT_EQ(moved.x, p.x);
            EXPECT_EQ(moved.y, p.y);
            Point read{-1, -1};
            window.cursorPosition(read.x, read.y);
            EXPECT_EQ(read.x, p.x);
            EXPECT_EQ(read.y, p.y);
        }
    }
}

TEST_F(GameCoordinates, EveryGamePixelOfEachAxisComesBack)
{
    for (const ViewCase &view : kViews) {
        SCOPED_TRACE(testing::Message() << "logical " << view.logicalW << "x" << view.logicalH);
        TearDown();
        SetUp();
        useLogicalSize(view.logicalW, view.logicalH);
        int mismatches = 0;
        for (int32_t i = 0; i < view.logicalW || i < view.logicalH; ++i) {
            const Point p{i < view.logicalW ? i : 0, i < view.logicalH ? i : 0};
            window.warpMouse(p.x, p.y);
            Point moved{-1, -1};
            ASSERT_TRUE(motionAfterWarp(moved));
            if (moved.x != p.x || moved.y != p.y) {
                ADD_FAILURE() << "warped to " << p.x << "," << p.y << ", moved to " << moved.x << "," << moved.y;
                if (++mismatches == 5) return;
            }
        }
    }
}

TEST_F(GameCoordinates, WithoutRendererWindowPixelsAreGamePixels)
{
    drain();
    const Point points[] = {{400, 300}, {0, 0}, {1023, 767}, {17, 700}};
    for (const Point &p : points) {
        window.warpMouse(p.x, p.y);
        Point moved{-1, -1};
        ASSERT_TRUE(motionAfterWarp(moved));
        EXPECT_EQ(moved.x, p.x);
        EXPECT_EQ(moved.y, p.y);
        Point read{-1, -1};
        window.cursorPosition(read.x, read.y);
        EXPECT_EQ(read.x, p.x);
        EXPECT_EQ(read.y, p.y);
    }
}

TEST_F(GameCoordinates, WildPositionsDoNotCrash)
{
    useLogicalSize(800, 600);
    const Point points[] = {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {-1, -1}, {100000, 5}};
    for (const Point &p : points) {
        window.warpMouse(p.x, p.y);
        drain();
        int32_t x = 0, y = 0;
        window.cursorPosition(x, y);
    }
    // The pointer still lands where asked afterwards.
    window.warpMouse(200, 100);
    Point moved{-1, -1};
    ASSERT_TRUE(motionAfterWarp(moved));
    EXPECT_EQ(moved.x, 200);
    EXPECT_EQ(moved.y, 100);
}

} // namespace
