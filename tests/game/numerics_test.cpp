#include "numerics.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

using namespace vantrel;

namespace {

// Each case starts in the frame's mode, as every script call inside a frame does.
class NumericsTest : public ::testing::Test {
protected:
    void SetUp() override { std::fesetround(FE_TOWARDZERO); }
    void TearDown() override { std::fesetround(FE_TONEAREST); }
};

TEST_F(NumericsTest, ConversionsSetAndKeepTheirMode)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        int32_t (*convert)(float);
        float v;
        int32_t expected;
        int modeAfter;
    } cases[] = {
        {float2IntNear, 2.5f, 2, FE_TONEAREST},
        {float2IntNear, 3.5f, 4, FE_TONEAREST},
        {float2IntNear, -2.5f, -2, FE_TONEAREST},
        {float2IntNear, 16777217.0f, 16777216, FE_TONEAREST}, // already a float when it arrives
        {float2IntUp, 2.1f, 3, FE_UPWARD},
        {float2IntUp, -2.9f, -2, FE_UPWARD},
        {float2IntDown, -2.1f, -3, FE_DOWNWARD},
        {float2IntDown, 2.9f, 2, FE_DOWNWARD},
        {float2IntNear, nan, INT32_MIN, FE_TONEAREST},
        {float2IntUp, inf, INT32_MIN, FE_UPWARD},
        {float2IntDown, -inf, INT32_MIN, FE_DOWNWARD},
        {float2IntNear, 3e9f, INT32_MIN, FE_TONEAREST},
        {float2IntNear, -2147483648.0f, INT32_MIN, FE_TONEAREST},
    };
    for (const auto &c : cases) {
        std::fesetround(FE_TOWARDZERO);
        EXPECT_EQ(c.convert(c.v), c.expected) << c.v;
        EXPECT_EQ(std::fegetround(), c.modeAfter) << c.v;
    }
}

TEST_F(NumericsTest, TrimFollowsTheCurrentMode)
{
    EXPECT_EQ(floatTrim(7.0f, 2.0f), 6.0f);
    EXPECT_EQ(floatTrim(-7.0f, 2.0f), -6.0f);
    float2IntNear(0);
    EXPECT_EQ(floatTrim(7.0f, 2.0f), 8.0f); // 3.5 goes to the even 4
    EXPECT_EQ(floatTrim(5.0f, 2.0f), 4.0f);
    EXPECT_EQ(floatTrim(1.0f, 0.0f), 0.0f); // infinity converts to 0
    EXPECT_EQ(floatTrim(0.0f, 0.0f), 0.0f); // NaN too
    EXPECT_EQ(floatTrim(5e9f, 1.0f), float(int32_t(uint32_t(uint64_t(5000000000)))));
}

TEST_F(NumericsTest, WeightSumsTheFallingSequence)
{
    EXPECT_NEAR(floatWeight(10, 3, 1), 22.0f, 1e-4f);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_NEAR(floatWeight(9, 3, 2), 36.0f, 1e-4f); // t = 3.5, n = 4 by ties to even
    EXPECT_NEAR(floatWeight(1, 1, 1), 1.0f, 1e-6f);   // t = 1.5, n = 2: 1 + 0
}

TEST_F(NumericsTest, SpringStep)
{
    const struct {
        float o, u;
        int32_t t;
        float w, k, posEps, limit, speedEps;
        float position, speed;
    } cases[] = {
        {10, 0, 0, 3, -0.5f, 0, 100, 0, 10, -5},       // at t = 0: offset kept, speed o * k
        {0.01f, 0.01f, 5, 1, -0.1f, 0.1f, 100, 0.1f, 0, 0}, // inside both thresholds: at rest
        {500, 0, 0, 1, 0, 0, 100, 0, 100, 0},          // clamped to the limit
        {-500, 0, 0, 1, 0, 0, 100, 0, -100, 0},
    };
    for (const auto &c : cases) {
        Spring s = stiffCalc(c.o, c.u, c.t, c.w, c.k, c.posEps, c.limit, c.speedEps);
        EXPECT_FLOAT_EQ(s.position, c.position) << c.o;
        EXPECT_FLOAT_EQ(s.speed, c.speed) << c.o;
    }
    // A quarter turn: the offset has become speed, damped only in the speed.
    std::fesetround(FE_TONEAREST);
    Spring q = stiffCalc(1, 0, 1, float(M_PI / 2), -1, 0, 100, 0);
    EXPECT_NEAR(q.position, 0.0f, 1e-6f);
    EXPECT_NEAR(q.speed, std::exp(-1.0f) * -float(M_PI / 2), 1e-5f);
    // A NaN offset becomes the limit.
    EXPECT_EQ(stiffCalc(std::nanf(""), 0, 0, 1, 0, 0, 7, 0).position, 7.0f);
}

TEST_F(NumericsTest, Vectors)
{
    Vec2 out{};
    ASSERT_TRUE(vecMakeLen({3, 4}, 10, out));
    EXPECT_FLOAT_EQ(out.x, 6);
    EXPECT_FLOAT_EQ(out.y, 8);
    EXPECT_FALSE(vecMakeLen({0, 0}, 1, out));
    EXPECT_FALSE(vecMakeLen({std::nanf(""), 1}, 1, out));
    Vec2 r = vecRotate({1, 0}, float(M_PI / 2));
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, -1, 1e-6);
}

} // namespace
