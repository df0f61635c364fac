// The hardware-mixing back-end on OpenAL Soft's loopback device: the output
// is rendered on demand and the feeding loop stepped by hand, so each test
// sees exactly what a listener would hear.
#include "al_sound.h"
#include "hardware_backend.h"
#include "sound_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vantrel;

namespace {

constexpr uint32_t kRate = 22050;
constexpr int kFeedFrames = kRate / 50; // what 20 ms of output consumes

struct Peaks {
    int left = 0, right = 0;
};

class HardwareBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev.globalClock = &now;
        auto loopback = AlDevice::openLoopback(kRate);
        output = loopback.get();
        dev.backend = &kHardwareSoundBackend;
        ASSERT_TRUE(hardwareOpenOn(dev, std::move(loopback))) << "OpenAL Soft's loopback device did not open";
    }
    void TearDown() override
    {
        if (dev.backend) dev.backend->close(dev);
        dev.backend = nullptr;
    }

    Peaks render(int frames)
    {
        std::vector<int16_t> out(2 * size_t(frames));
        output->render(out.data(), frames);
        Peaks p;
        for (int i = 0; i < frames; i++) {
            p.left = std::max(p.left, std::abs(out[2 * i]));
            p.right = std::max(p.right, std::abs(out[2 * i + 1]));
        }
        return p;
    }
    // Output and feeding as the feeding thread interleaves them.
    Peaks play(int passes)
    {
        Peaks all;
        for (int i = 0; i < passes; i++) {
            Peaks p = render(kFeedFrames);
            all.left = std::max(all.left, p.left);
            all.right = std::max(all.right, p.right);
            hardwareFeedOnce(dev);
        }
        return all;
    }
    bool makeBuffer(BackendBuffer &b, uint32_t voices, std::vector<int16_t> &samples)
    {
        auto fill = [](void *dst, uint32_t offset, uint32_t length, void *ctx) {
            std::memcpy(dst, static_cast<uint8_t *>(ctx) + offset, length);
        };
        return dev.backend->bufferCreate(dev, b, voices, false, uint32_t(samples.size() * 2), fill,
                                         samples.data());
    }

    SoundDevice dev;
    AlDevice *output = nullptr; // owned by the back-end
    uint32_t now = 1000;
};

} // namespace

TEST(HardwareLevels, LeftAndRightBecomeAttenuationAndPan)
{
    struct Case {
        uint32_t left, right;
        int attenuation, pan;
    } cases[] = {
        {128, 0, 0, -10000}, {0, 128, 0, 10000}, {64, 128, 0, 693},   {128, 64, 0, -693},
        {0, 0, -10000, -10000}, {128, 128, 0, 0}, {64, 64, -693, 0}, {1, 1, -4852, 0},
        {1, 0, -4852, -10000},  {200, 200, 0, 0},
    };
    for (const auto &c : cases) {
        HardwareLevels l = hardwareLevels(c.left, c.right);
        EXPECT_EQ(l.attenuation, c.attenuation) << c.left << "/" << c.right;
        EXPECT_EQ(l.pan, c.pan) << c.left << "/" << c.right;
    }
}

TEST_F(HardwareBackend, PannedVoiceIsHeardAtEachChannelsLevel)
{
    std::vector<int16_t> level(kRate / 2, 8000);
    BackendBuffer b;
    ASSERT_TRUE(makeBuffer(b, 1, level));
    dev.backend->bufferPlay(dev, b, 1, 128, 64, ReUseTime);
    render(64);
    Peaks p = render(2000);
    EXPECT_NEAR(p.left, 8000, 80);
    EXPECT_NEAR(p.right, 8000 * 0.4502, 80); // 693 hundredths: the 1000 × ln rule, not 6 dB
    dev.backend->bufferDestroy(dev, b, 1);
}

TEST_F(HardwareBackend, FourVoicesOverlapAndAFifthFollowsThePolicy)
{
    struct Case {
        uint32_t policy;
        bool heardAfterTheFirstFour;
    } cases[] = {{ReUseNone, false}, {ReUseTime, true}, {ReUseVol, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "policy " << c.policy);
        std::vector<int16_t> level(kRate / 10, 1000); // 100 ms
        BackendBuffer b;
        ASSERT_TRUE(makeBuffer(b, 4, level));
        for (int i = 0; i < 4; i++, now++) dev.backend->bufferPlay(dev, b, 4, 128, 0, ReUseTime);
        render(64);
        EXPECT_NEAR(render(1000).left, 4000, 60);
        // Half-way through, a fifth request at the same loudness.
        render(kRate / 20 - 1064);
        dev.backend->bufferPlay(dev, b, 4, 128, 0, c.policy);
        render(kRate / 20 + 64);
        // The first four ended inside that render. OpenAL Soft 1.24 hands
        // out the last frames of a voice that ends inside one long render
        // in the next ones (up to about 100 frames here); 1.19 drops them.
        render(256);
        Peaks after = render(1000);
        EXPECT_NEAR(after.left, c.heardAfterTheFirstFour ? 1000 : 0, 60);
        dev.backend->bufferDestroy(dev, b, 4);
        render(kRate / 10);
    }
}

TEST_F(HardwareBackend, QuieterVoiceGivesWayToALouderRequest)
{
    std::vector<int16_t> level(kRate / 10, 1000);
    BackendBuffer b;
    ASSERT_TRUE(makeBuffer(b, 1, level));
    dev.backend->bufferPlay(dev, b, 1, 32, 0, ReUseTime);
    render(kRate / 20);
    dev.backend->bufferPlay(dev, b, 1, 128, 0, ReUseVol);
    render(kRate / 20 + 64);
    EXPECT_NEAR(render(1000).left, 1000, 30); // restarted at full level, still playing
    dev.backend->bufferDestroy(dev, b, 1);
}

namespace {

// A source of `bytes` bytes of a constant level, then the end.
struct Source {
    uint32_t left;
    int calls = 0; // a stream that has let go of its source no longer asks it
    static bool refill(void *dst, uint32_t *count, void *ctx)
    {
        auto *s = static_cast<Source *>(ctx);
        s->calls++;
        uint32_t n = std::min(*count, s->left) & ~1u;
        for (uint32_t i = 0; i < n; i += 2) {
            int16_t v = 3000;
            std::memcpy(static_cast<uint8_t *>(dst) + i, &v, 2);
        }
        s->left -= n;
        *count = n;
        return s->left > 0;
    }
};

} // namespace

TEST_F(HardwareBackend, StreamPlaysAllItsDataThenStopsAndCanPlayAgain)
{
    BackendStream s;
    ASSERT_TRUE(dev.backend->streamCreate(dev, s, false));
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        Source source{100000}; // 50000 frames: about three rings
        ASSERT_TRUE(dev.backend->streamPlay(dev, s, Source::refill, &source, 128, 0));
        // 50000 frames take 113 passes of 441; count the passes that were heard.
        // Refills run one ring ahead of what is heard, so the ring of silence
        // written after the data is complete just as the last data is played.
        int heard = 0, lastPlayingPass = -1;
        for (int pass = 0; pass < 200; pass++) {
            Peaks p = render(kFeedFrames);
            if (p.left > 2900) heard++;
            int asked = source.calls;
            hardwareFeedOnce(dev);
            if (source.calls > asked) lastPlayingPass = pass - 1; // the pass that lets go asks once more
        }
        EXPECT_NEAR(lastPlayingPass, heard, 2);
        EXPECT_EQ(source.left, 0u);
        EXPECT_NEAR(heard, 113, 1);
        EXPECT_LE(render(1000).left, 2);
    }
    dev.backend->streamDestroy(dev, s);
}

TEST_F(HardwareBackend, StoppedStreamIsSilentAndStreamVolumeFollows)
{
    BackendStream s;
    ASSERT_TRUE(dev.backend->streamCreate(dev, s, false));
    Source source{1u << 30};
    ASSERT_TRUE(dev.backend->streamPlay(dev, s, Source::refill, &source, 128, 128));
    play(5);
    dev.backend->setStreamVolume(dev, 0, 128);
    play(2);
    Peaks p = play(5);
    EXPECT_LE(p.left, 2);
    EXPECT_NEAR(p.right, 3000, 40);
    dev.backend->streamStop(dev, s);
    play(1);
    p = play(5);
    EXPECT_LE(p.left, 2);
    EXPECT_LE(p.right, 2);
    dev.backend->streamDestroy(dev, s);
}

TEST_F(HardwareBackend, SourceThatOnlyAsksAgainEndsInsteadOfHoldingTheThread)
{
    BackendStream s;
    ASSERT_TRUE(dev.backend->streamCreate(dev, s, false));
    auto empty = [](void *, uint32_t *count, void *calls) {
        ++*static_cast<int *>(calls);
        *count = 0;
        return true;
    };
    int calls = 0;
    ASSERT_TRUE(dev.backend->streamPlay(dev, s, empty, &calls, 128, 128));
    play(40); // a ring of silence is written at once; the stream lets go when it has played
    int asked = calls;
    play(10);
    EXPECT_EQ(calls, asked) << "the stream still asks its ended source";
    dev.backend->streamDestroy(dev, s);
}
