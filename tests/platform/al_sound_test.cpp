// The OpenAL output rendered through a loopback device: what the speakers
// would get, sample by sample, with no sound card needed.
#include "al_sound.h"
#include "allocation_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using vantrel::AlDevice;
using vantrel::AlRingBuffer;
using vantrel::AlStaticBuffer;
using vantrel::channelGain;

namespace {

// A tone of 441 Hz at this rate takes 22050 / 441 = 50 frames per cycle, and 2205 frames last 100
// ms. The frame counts in the tests below are picked against these numbers.
constexpr unsigned kRate = 22050;

// Returns interleaved samples, so a stereo tone holds 2 * frames values and its size in bytes is
// size() * 2. With 50 frames per cycle no sample falls exactly on the crest: the nearest, i = 12,
// gives sin(86.4 degrees) = 0.998, so an amplitude of 10000 peaks at about 9980. The tolerances of
// the tests leave room for that.
std::vector<int16_t> tone(int frames, int amplitude, bool stereo, bool rightSilent = false)
{
    std::vector<int16_t> s;
    for (int i = 0; i < frames; i++) {
        auto v = static_cast<int16_t>(amplitude * std::sin(i * 2 * M_PI * 441 / kRate));
        s.push_back(v);
        if (stereo) s.push_back(rightSilent ? 0 : v);
    }
    return s;
}

struct Peaks {
    int left = 0, right = 0;
};

// Rendering is what moves playback forward, so a call with an ignored result still counts as time
// passing. The output is interleaved stereo whatever the source was. Samples are promoted to int
// before abs(), so -32768 does not overflow.
Peaks render(AlDevice &device, int frames)
{
    std::vector<int16_t> out(2 * frames);
    device.render(out.data(), frames);
    Peaks p;
    for (int i = 0; i < frames; i++) {
        p.left = std::max(p.left, std::abs(out[2 * i]));
        p.right = std::max(p.right, std::abs(out[2 * i + 1]));
    }
    return p;
}

// Four voices of one constant level, all playing on the left.
std::vector<std::unique_ptr<AlStaticBuffer>> playFourCopies(AlDevice &device, std::vector<int16_t> &level)
{
    std::vector<std::unique_ptr<AlStaticBuffer>> voices;
    voices.push_back(AlStaticBuffer::create(device, false, level.data(), level.size() * 2));
    for (int i = 0; i < 3 && voices[0]; i++) voices.push_back(voices[0]->duplicate());
    for (auto &v : voices) {
        if (!v) return {};
        v->setLevels(0, -10000);
        if (!v->play()) return {};
    }
    return voices;
}

class AlSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = AlDevice::openLoopback(kRate);
        ASSERT_NE(device, nullptr) << "OpenAL Soft's loopback device did not open";
    }
    // Belongs to the fixture, so the voices and rings a test body holds as locals are destroyed
    // before the device they were created on.
    std::unique_ptr<AlDevice> device;
};

} // namespace

TEST(AlChannelGain, FollowsAttenuationAndPanInHundredthsOfADecibel)
{
    // A level of n hundredths of a decibel is a gain of 10^(n / 2000): -693 gives 10^-0.3465 =
    // 0.450. A positive pan lowers the left channel and a negative one the right, on top of the
    // attenuation, so -693 with pan -693 leaves 0.4502 * 0.4502 = 0.2027 on the right.
    struct Case {
        int attenuation, pan;
        float left, right;
    } cases[] = {
        { 0, 0, 1.0f, 1.0f },
        { 0, -10000, 1.0f, 0.0f },
        { 0, 10000, 0.0f, 1.0f },
        { 0, 693, 0.4502f, 1.0f },
        { -693, 0, 0.4502f, 0.4502f },
        { -693, -693, 0.4502f, 0.2027f },
        { -10000, 0, 0.0f, 0.0f },
        { -10000, -10000, 0.0f, 0.0f },
        { -4852, 0, 0.00375f, 0.00375f },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "attenuation " << c.attenuation << " pan " << c.pan);
        EXPECT_NEAR(channelGain(c.attenuation, c.pan, false), c.left, 0.0005f);
        EXPECT_NEAR(channelGain(c.attenuation, c.pan, true), c.right, 0.0005f);
    }
}

TEST_F(AlSound, PannedVoiceReachesEachChannelAtItsLevel)
{
    struct Case {
        bool stereo;
        int attenuation, pan;
    } cases[] = { { false, 0, 0 }, { false, 0, -10000 }, { false, 0, 10000 }, { false, 0, 693 },
        { false, -693, -693 }, { true, 0, 0 }, { true, -693, 693 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message()
            << (c.stereo ? "stereo" : "mono") << " attenuation " << c.attenuation << " pan " << c.pan);
        // Half a second of tone against 100 ms rendered below, so the voice cannot run out while
        // its peak is measured.
        auto data = tone(kRate / 2, 10000, c.stereo);
        render(*device, 64); // the previous case's voice fades out first
        auto voice = AlStaticBuffer::create(*device, c.stereo, data.data(), data.size() * 2);
        ASSERT_NE(voice, nullptr);
        voice->setLevels(c.attenuation, c.pan);
        ASSERT_TRUE(voice->play());
        EXPECT_TRUE(voice->playing());
        Peaks p = render(*device, 2205);
        // The expected level comes from channelGain(), whose own values are checked in the test
        // above; here the question is whether the voice applies it. Pan 693 should give a left
        // peak near 4502 and a right peak near 10000, within 1% of full amplitude.
        EXPECT_NEAR(p.left, 10000 * channelGain(c.attenuation, c.pan, false), 100);
        EXPECT_NEAR(p.right, 10000 * channelGain(c.attenuation, c.pan, true), 100);
    }
}

TEST_F(AlSound, StereoChannelsStayOnTheirSide)
{
    auto data = tone(kRate / 4, 8000, true, /*rightSilent=*/true);
    auto voice = AlStaticBuffer::create(*device, true, data.data(), data.size() * 2);
    ASSERT_NE(voice, nullptr);
    ASSERT_TRUE(voice->play());
    Peaks p = render(*device, 2205);
    EXPECT_NEAR(p.left, 8000, 80);
    EXPECT_LE(p.right, 2);
}

// Silence renders as zeros and a level as itself, sample for sample: the
// loopback output is not dithered (OpenAL Soft dithers 16-bit output by ±1).
TEST_F(AlSound, SilenceAndConstantLevelsRenderExactly)
{
    std::vector<int16_t> out(2 * 2000, 7);
    device->render(out.data(), 2000);
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], 0) << "sample " << i;
    std::vector<int16_t> level(kRate / 10, 1000);
    auto voice = AlStaticBuffer::create(*device, false, level.data(), level.size() * 2);
    ASSERT_NE(voice, nullptr);
    voice->setLevels(0, -10000);
    ASSERT_TRUE(voice->play());
    render(*device, 64);
    device->render(out.data(), 1000);
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(out[2 * i], 1000) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], 0) << "frame " << i;
    }
}

// Voices that sum past full scale clip, as a sound card's mixer does: no
// limiter lowers the whole mix (OpenAL Soft's own is switched off, since
// versions differ on whether it is on by default).
TEST_F(AlSound, LoudMixesClipInsteadOfBeingLimited)
{
    std::vector<int16_t> level(kRate / 10, 12000);
    auto voices = playFourCopies(*device, level);
    ASSERT_EQ(voices.size(), 4u);
    render(*device, 64);
    std::vector<int16_t> out(2 * 1000);
    device->render(out.data(), 1000);
    for (int i = 0; i < 1000; i++) ASSERT_GE(out[2 * i], 32766) << "frame " << i; // 48000 is past full scale
    voices[1]->stop(), voices[2]->stop(), voices[3]->stop();
    render(*device, 256);
    EXPECT_NEAR(render(*device, 1000).left, 12000, 120); // one alone is heard at its own level
}

TEST_F(AlSound, DuplicatesPlayOverlappingCopiesAndEndAfterOnePass)
{
    std::vector<int16_t> level(kRate / 10, 2000); // 100 ms of a constant level
    auto voices = playFourCopies(*device, level);
    ASSERT_EQ(voices.size(), 4u);
    Peaks p = render(*device, 1000);
    EXPECT_NEAR(p.left, 4 * 2000, 80);
    EXPECT_LE(p.right, 2);
    render(*device, kRate / 10);
    for (auto &v : voices) EXPECT_FALSE(v->playing());
    EXPECT_LE(render(*device, 1000).left, 2);
    ASSERT_TRUE(voices[2]->play()); // a finished voice starts again from its first sample
    EXPECT_NEAR(render(*device, 1000).left, 2000, 40);
}

TEST_F(AlSound, RingRefilledBehindThePlayCursorPlaysWithoutAGap)
{
    // A counting pattern makes any lost, repeated or stale byte visible.
    auto sample = [](size_t i) { return static_cast<int16_t>((i % 4000) * 4 - 8000); };
    for (bool stereo : { false, true }) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        size_t frameBytes = stereo ? 4 : 2;
        auto ring = AlRingBuffer::create(*device, stereo, 32768);
        ASSERT_NE(ring, nullptr);
        size_t produced = 0; // frames written into the ring so far
        auto write = [&](size_t offset, size_t bytes) {
            auto pieces = ring->lock(offset, bytes);
            for (auto [at, n] : { std::pair { pieces.first, pieces.firstBytes },
                     std::pair { pieces.second, pieces.secondBytes } }) {
                for (size_t b = 0; b < n; b += frameBytes, produced++) {
                    int16_t v = sample(produced);
                    std::memcpy(at + b, &v, 2);
                    if (stereo) std::memcpy(at + b + 2, &v, 2);
                }
            }
        };
        write(0, ring->size());
        ring->setLevels(0, -10000);
        ASSERT_TRUE(ring->play());
        size_t writePosition = 0;
        std::vector<int16_t> heard;
        for (int pass = 0; pass < 60; pass++) { // 1.2 s: the ring wraps several times
            std::vector<int16_t> out(2 * 441);
            device->render(out.data(), 441);
            for (size_t i = 0; i < 441; i++) heard.push_back(out[2 * i]);
            size_t cursor = ring->playCursor();
            write(writePosition, (cursor + ring->size() - writePosition) % ring->size());
            writePosition = cursor;
            countingAllocations = true;
            ring->unlock(writePosition);
            countingAllocations = false;
        }
        ASSERT_TRUE(ring->playing());
        EXPECT_EQ(allocationsCounted, 0u) << "requeueing played segments allocated";
        allocationsCounted = 0;
        // OpenAL's mixer delays every source by a few frames of resampler history.
        size_t delay = 0;
        while (delay < 64 && std::abs(heard[delay]) < 100) delay++;
        ASSERT_LT(delay, 64u);
        for (size_t i = 0; i + delay < heard.size(); i++)
            ASSERT_NEAR(heard[i + delay], sample(i) * 0.998, 20) << "frame " << i;
        ring->stop();
        EXPECT_FALSE(ring->playing());
        // OpenAL fades a stopped source out instead of cutting it: over 64
        // frames in 1.19, 128 in 1.24 (no attribute sets the length).
        render(*device, 128);
        EXPECT_LE(render(*device, 441).left, 2);
    }
}
