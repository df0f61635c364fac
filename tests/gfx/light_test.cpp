// Light maps: life and colour of fading lights, grid stamping and cell
// marking, leaving the screen, flashing timing, the node pool and rendering.
#include "display_device.h"
#include "light.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

namespace vantrel {
namespace {

// Drives a LightMap through its public calls: a light is added from a spec, cycle moves time on
// and stamps the live lights into a grid of points 8 pixels apart, and the tests then read the
// points, the marked cells around them or the fills that render emits. Edges and colours are
// converted in the current floating-point rounding mode, so the fixture sets that mode before each
// test. The render test swaps a recording driver into the shared display device and must take it
// out again.
LightSpec light(uint32_t duration, uint32_t from, uint32_t to, uint8_t w, uint8_t h, float x, float y)
{
    LightSpec s;
    s.duration = duration, s.from = from, s.to = to, s.width = w, s.height = h, s.x = x, s.y = y;
    return s;
}

// Colours are packed as red, green, blue, alpha from the top byte down.
constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0x0000FFFF;

class LightMapTest : public ::testing::Test {
protected:
    void SetUp() override { fesetround(FE_TOWARDZERO); } // the frame loop's mode
    LightMap map;
};

TEST_F(LightMapTest, FadingLightInterpolatesAndDiesWithoutALastStamp)
{
    ASSERT_TRUE(map.addTime(light(100, kRed, kBlue, 20, 20, 100, 100)));
    // The change is truncated, not the result: after 25 of 100, 255 * 0.25 = 63.75 becomes 63, so
    // red is 255 - 63 = 192 and blue is 63.
    const uint8_t want[3][3] = {{192, 0, 63}, {128, 0, 127}, {64, 0, 191}}; // truncated toward zero
    for (const auto &w : want) {
        map.cycle(25);
        ASSERT_TRUE(map.touched(12, 12));
        const uint8_t *p = map.point(12, 12);
        EXPECT_EQ(p[0], w[0]);
        EXPECT_EQ(p[1], w[1]);
        EXPECT_EQ(p[2], w[2]);
    }
    // Time now equals the duration of 100, and the light is removed without stamping its final
    // colour.
    map.cycle(25);
    EXPECT_EQ(map.lightCount(), 0u);
    EXPECT_FALSE(map.touched(12, 12));
    EXPECT_FALSE(map.marked(12, 12));
}

TEST_F(LightMapTest, StampsPointsAndMarksCellsAroundThem)
{
    map.addTime(light(100, kRed, kRed, 20, 20, 100, 100));
    map.cycle(1);
    for (int j = 8; j <= 17; ++j) {
        for (int i = 8; i <= 17; ++i) {
            // The light spans 90 to 110 pixels. 90 / 8 rounds down to point 11 and 110 / 8 rounds
            // up to 14; the marked cells reach one further on each side.
            EXPECT_EQ(map.touched(i, j), i >= 11 && i <= 14 && j >= 11 && j <= 14) << i << "," << j;
            EXPECT_EQ(map.marked(i, j), i >= 10 && i <= 15 && j >= 10 && j <= 15) << i << "," << j;
        }
    }
    EXPECT_EQ(map.cornerColour(11, 11), 0xFF0000FFu);
    EXPECT_EQ(map.cornerColour(10, 11), 0u);
}

TEST_F(LightMapTest, EdgesOfTheScreenStayInsideTheGrid)
{
    map.addTime(light(100, kRed, kRed, 40, 40, 0, 0));
    map.addTime(light(100, kBlue, kBlue, 40, 40, 800, 600));
    map.cycle(1);
    // Half of each light lies off the screen. The first ends at pixel 20, so point 3 is its last;
    // the second starts at 780 and 580, points 97 and 72, so its marks begin at cell 96, 71.
    EXPECT_TRUE(map.touched(0, 0) && map.marked(0, 0) && map.marked(3, 3));
    EXPECT_TRUE(map.touched(100, 75) && map.marked(99, 74) && map.marked(96, 71));
    EXPECT_FALSE(map.marked(95, 70));
}

TEST_F(LightMapTest, OverlappingLightsKeepTheBrightestChannel)
{
    map.addTime(light(100, kRed, kRed, 20, 20, 100, 100));
    map.addTime(light(100, kBlue, kBlue, 20, 20, 110, 100));
    map.cycle(1);
    // The first light covers points 11 to 14 across and the second 12 to 15, so point 13 gets both
    // and 11 only red.
    const uint8_t *shared = map.point(13, 12), *redOnly = map.point(11, 12);
    EXPECT_TRUE(shared[0] == 255 && shared[1] == 0 && shared[2] == 255);
    EXPECT_TRUE(redOnly[0] == 255 && redOnly[2] == 0);
}

TEST_F(LightMapTest, LeavesTheScreenOnlyWhenMovingAway)
{
    // The right edge starts at -11 + 10 = -1. The two lights differ only in the sign of vx, so
    // direction alone decides which one is removed.
    LightSpec left = light(1000, kRed, kRed, 20, 20, -11, 300);
    left.vx = -1;
    LightSpec right = left;
    right.vx = 1;
    map.addTime(left);
    map.addTime(right);
    map.cycle(1); // both right edges are below 0 now
    EXPECT_EQ(map.lightCount(), 1u);
    for (int i = 0; i < 10; ++i) map.cycle(1);
    EXPECT_TRUE(map.touched(0, 37)) << "the rightward light came back";
}

TEST_F(LightMapTest, FlashingTiming)
{
    // The duration far exceeds the 70 units run here, so a dark cycle comes from flashing and not
    // from the light's end.
    LightSpec s = light(1000, kRed, kRed, 20, 20, 100, 100);
    s.offLength = 10, s.onLength = 30;
    map.addFTime(s);
    // Stamps in cycles 1-2 (the first on phase lasts the off length), off in
    // 3-5, on in 6-12, off again in 13.
    for (int cycle = 1; cycle <= 14; ++cycle) {
        map.cycle(5);
        const bool on = cycle <= 2 || (cycle >= 6 && cycle <= 12);
        EXPECT_EQ(map.touched(12, 12), on) << "cycle " << cycle;
    }
}

TEST_F(LightMapTest, ConvertsInTheCurrentRoundingMode)
{
    // Right edge 8.6: toward zero it is 8 and reaches point 1, to nearest 9 and point 2.
    map.addTime(light(100, kRed, kRed, 2, 2, 7.6f, 100));
    map.cycle(1);
    EXPECT_TRUE(map.touched(1, 12));
    EXPECT_FALSE(map.touched(2, 12));
    // Only this one cycle runs in the other mode; the fixture's mode is restored before anything
    // else is converted.
    fesetround(FE_TONEAREST);
    map.cycle(1);
    fesetround(FE_TOWARDZERO);
    EXPECT_TRUE(map.touched(2, 12));
}

TEST_F(LightMapTest, NodesComeInBlocksOfTwenty)
{
    for (int i = 0; i < 21; ++i) map.addTime(light(100, kRed, kRed, 2, 2, 10, 10));
    EXPECT_EQ(map.blockCount(), 2u);
    // Flushing returns the nodes but keeps their blocks, so the 40 lights added next fill the same
    // two blocks exactly.
    map.flushAll();
    EXPECT_FALSE(map.hasLights());
    for (int i = 0; i < 40; ++i) map.addTime(light(100, kRed, kRed, 2, 2, 10, 10));
    EXPECT_EQ(map.blockCount(), 2u);
    EXPECT_EQ(map.lightCount(), 40u);
}

struct ShadedFill {
    Rect rect;
    uint32_t colours[4];
};
// The driver's callbacks are plain function pointers, whose lambdas cannot capture, so the
// recording vector is reached through this pointer. It is set only while the render test runs.
std::vector<ShadedFill> *fills;

const DisplayDriver kShadingDriver = {
    "shading", nullptr, nullptr, nullptr,
    [](DisplayDevice &, Window *, int, int, int, bool) { return true; },
    [](DisplayDevice &) {}, nullptr, nullptr, nullptr, [](DisplayDevice &) {},
    [](DisplayDevice &, int32_t, int32_t) {}, nullptr, nullptr, nullptr, nullptr, nullptr,
    [](DisplayDevice &, const Rect &r, const uint32_t c[4]) { fills->push_back({r, {c[0], c[1], c[2], c[3]}}); },
    0,
};

TEST_F(LightMapTest, RenderDrawsMarkedCellsWithCornerColours)
{
    std::vector<ShadedFill> got;
    fills = &got;
    DisplayDevice &dev = DisplayDevice::instance();
    dev.driver = &kShadingDriver;
    map.addTime(light(100, kRed, kRed, 20, 20, 100, 100));
    map.cycle(1);
    map.render(dev);
    // Six cells each way make 36 fills, and cell 10 starts at pixel 10 * 8 = 80.
    ASSERT_EQ(got.size(), 36u); // cells 10..15 both ways
    EXPECT_EQ(got[0].rect.left, 80);
    EXPECT_EQ(got[0].rect.top, 80);
    EXPECT_EQ(got[0].rect.right, 88);
    // Cell (10, 10): only its bottom-right corner, point (11, 11), is lit.
    EXPECT_EQ(got[0].colours[0], 0u);
    EXPECT_EQ(got[0].colours[2], 0xFF0000FFu);
    EXPECT_EQ(got[0].colours[3], 0u);
    EXPECT_EQ(got[7].rect.left, 88) << "row order";

    got.clear();
    map.flushAll();
    map.render(dev);
    map.render(dev);
    EXPECT_TRUE(got.empty()) << "no live light, though the grid keeps its colours";
    // No cycle has run since the flush, so the old stamp is still in the grid; render draws
    // nothing because no light is alive.
    EXPECT_TRUE(map.touched(12, 12));
    // The device is shared by the whole process and the vector is local, so neither pointer may
    // outlive the test.
    dev.driver = nullptr;
    fills = nullptr;
}

} // namespace
} // namespace vantrel
