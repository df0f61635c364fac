// The pacing arithmetic on a clock of our own: where each present lands.
#include "frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

constexpr uint64_t kTick = 16666666; // 60 Hz

// Presents frames that each take the given time; answers the moments they
// were presented at, the clock moving on by each frame's work and its wait.
std::vector<uint64_t> presents(FramePacer &pacer, uint64_t start, const std::vector<uint64_t> &work)
{
    std::vector<uint64_t> at;
    uint64_t now = start;
    for (uint64_t w : work) {
        now += w;
        now += pacer.delayBefore(now);
        at.push_back(now);
    }
    return at;
}

TEST(FramePacer, UnpacedNeverWaits)
{
    FramePacer pacer;
    EXPECT_FALSE(pacer.paced());
    EXPECT_EQ(presents(pacer, 5, {0, 0, 1, 1}), (std::vector<uint64_t>{5, 5, 6, 7}));
    pacer.start(kTick);
    pacer.start(0);
    EXPECT_EQ(pacer.delayBefore(100), 0u);
}

TEST(FramePacer, PresentsLandOnTicksWhateverTheFrameTook)
{
    struct Case {
        const char *what;
        std::vector<uint64_t> work;
        std::vector<uint64_t> ticks; // present moments in ticks after the first
    };
    const Case cases[] = {
        {"idle frames wait out the rest of their tick", {0, 0, 0, 0}, {0, 1, 2, 3}},
        {"short work is absorbed, not added", {1000, 5000000, 16000000, 1}, {0, 1, 2, 3}},
        {"a late frame takes the next tick, then no burst", {0, kTick + kTick / 2, 0, 0}, {0, 2, 3, 4}},
        {"a long stall skips the missed ticks", {0, 100 * kTick + 7, 0, 0}, {0, 101, 102, 103}},
    };
    const uint64_t start = 1234567;
    for (const Case &c : cases) {
        FramePacer pacer;
        pacer.start(kTick);
        std::vector<uint64_t> want;
        // The first present comes after its frame's own work, at once.
        for (uint64_t t : c.ticks) want.push_back(start + c.work[0] + t * kTick);
        EXPECT_EQ(presents(pacer, start, c.work), want) << c.what;
    }
}

TEST(FramePacer, DoesNotDriftOverManyFrames)
{
    FramePacer pacer;
    pacer.start(kTick);
    std::vector<uint64_t> work;
    for (int i = 0; i < 10000; ++i) work.push_back(uint64_t(i * 7919 % 15000000)); // under a tick each
    const std::vector<uint64_t> at = presents(pacer, 0, work);
    EXPECT_EQ(at.back() - at.front(), uint64_t(work.size() - 1) * kTick);
}

TEST(FramePacer, RestartTakesANewGrid)
{
    FramePacer pacer;
    pacer.start(kTick);
    EXPECT_EQ(pacer.delayBefore(1000), 0u);
    EXPECT_EQ(pacer.delayBefore(2000), kTick - 1000);
    pacer.start(kTick);
    EXPECT_EQ(pacer.delayBefore(5000), 0u);
    EXPECT_EQ(pacer.delayBefore(5000 + 10), kTick - 10);
}

} // namespace
} // namespace vantrel
