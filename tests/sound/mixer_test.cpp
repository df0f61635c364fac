/*
 * Tests the software mixer from single samples up to whole streams. Samples are scaled by 16-bit
 * gains; the first voice in a region is copied into the output and later voices are added with
 * clamping. MixerVoices keeps the voices in a linked list, advances each voice's read pointer from
 * one region to the next, and unlinks a voice that has ended, setting its read pointer to null.
 * Streams play from a ring that refillStream fills through a callback, with silence once the
 * source has ended.
 */
#include "mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace vantrel;

namespace {

TEST(MixerArithmetic, CopyAndAddFollowTheScalarRules)
{
    // Scaling is src * gain >> 16, so full gain still loses a little: 32767 * 65535 >> 16 is
    // 32766. Adding pins sums beyond 32757 or -32757 to 32767 or -32767, which is why 32000 + 757
    // is kept and 32000 + 758 is not.
    struct Case {
        int16_t out, src;
        uint16_t gain;
        int16_t copied, added;
    } cases[] = {
        {0, 32767, 65535, 32766, 32767},  // even a lone voice is pinned when added
        {0, -32768, 65535, -32768, -32767},
        {100, 1000, 32768, 500, 600},
        {0, -1, 1, -1, -1}, // the shift rounds towards minus infinity
        {20000, 20000, 65535, 19999, 32767},
        {-20000, -20000, 65535, -20000, -32767},
        {32000, 757, 65535, 756, 32756},
        {32000, 758, 65535, 757, 32757},   // 32757 is kept
        {32000, 759, 65535, 758, 32767},   // 32758 is pinned to 32767
        {-32000, -757, 65535, -757, -32757},
        {-32000, -758, 65535, -758, -32767},
        {5, 12345, 0, 0, 5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(scaleSample(c.src, c.gain), c.copied) << c.src << " * " << c.gain;
        EXPECT_EQ(addSample(c.out, c.src, c.gain), c.added) << c.out << " + " << c.src << " * " << c.gain;
    }
}

// The expected gains are volume * 65535 / 128 rounded down, with volumes above 128 treated as 128.
// Volume 1 gives 511.99, hence 511.
TEST(MixerArithmetic, VolumesBecomeGains)
{
    EXPECT_EQ(gainOf(0), 0);
    EXPECT_EQ(gainOf(1), 511);
    EXPECT_EQ(gainOf(64), 32767);
    EXPECT_EQ(gainOf(128), 65535);
    EXPECT_EQ(gainOf(200), 65535);
    EXPECT_EQ(gainOf(0xFFFFFFFFu), 65535);
}

TEST(MixerArithmetic, PackedPathGivesTheScalarResults)
{
    // A fixed seed repeats the same samples and gains on each run, so a mismatch can be
    // reproduced.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(-32768, 32767), gain(0, 65535);
    // Lengths from 0 to 39 cover the empty call and many lengths that leave a remainder after
    // whole packed blocks.
    for (uint32_t frames = 0; frames < 40; ++frames) {
        for (int variant = 0; variant < 4; ++variant) {
            // Bit 0 selects stereo and bit 1 selects adding: variant 0 copies mono, variant 3 adds
            // stereo.
            bool stereo = variant & 1, add = variant & 2;
            // The output has two samples more than the frames need. They are compared as well, so
            // a write past the end by one path shows up.
            std::vector<int16_t> src(frames * 2 + 1), a(frames * 2 + 2), b;
            for (auto &s : src) s = int16_t(sample(rng));
            for (auto &s : a) s = int16_t(sample(rng));
            b = a;
            // Lengths divisible by 3 use full gain on the right, a value that random gains would
            // rarely hit.
            uint16_t l = uint16_t(gain(rng)), r = uint16_t(frames % 3 ? gain(rng) : 65535);
            (stereo ? scaleStereo : scaleMono)(src.data(), a.data(), frames, l, r, add);
            (stereo ? scaleStereoScalar : scaleMonoScalar)(src.data(), b.data(), frames, l, r, add);
            EXPECT_EQ(a, b) << frames << " frames, variant " << variant;
        }
    }
}

// A buffer voice over samples the test owns.
struct BufferVoice {
    SoundData data;
    SoundVoice voice;
    // The voice points at this object's own data member and at the caller's samples, so the object
    // must stay where it is and the vector must neither be resized nor destroyed while the voice
    // is in use. Length is in bytes: 8 samples give 16.
    BufferVoice(std::vector<int16_t> &samples, bool stereo, uint16_t left, uint16_t right)
    {
        data.data = reinterpret_cast<uint8_t *>(samples.data());
        data.length = uint32_t(samples.size() * 2);
        data.stereo = stereo;
        voice.data = &data;
        voice.left = left;
        voice.right = right;
        voice.read = data.data;
    }
};

TEST(MixerRegion, NoVoiceGivesSilence)
{
    std::vector<int16_t> out(64, 1234);
    MixerVoices voices;
    // The arguments are a start frame and an exclusive end frame. Frames 4 to 19 are samples 8 to
    // 39, and the samples around them must keep 1234.
    voices.mixRegion(out.data(), 4, 20);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], (i >= 8 && i < 40) ? 0 : 1234) << i;
}

TEST(MixerRegion, FirstVoiceEndingHalfwayLeavesTheSecondAlone)
{
    std::vector<int16_t> shortSound(8, 20000), longSound(32, 20000); // mono: 8 and 32 frames
    // At full gain 20000 becomes 19999, and at 32768 it becomes 10000. While both play, the left
    // sum 39998 is pinned to 32767 and the right sum 29999 is kept.
    BufferVoice first(shortSound, false, 65535, 65535), second(longSound, false, 65535, 32768);
    MixerVoices voices;
    voices.append(first.voice);
    voices.append(second.voice);
    std::vector<int16_t> out(2 * 16, 777);
    voices.mixRegion(out.data(), 0, 16);
    for (int f = 0; f < 16; ++f) {
        int16_t wantLeft = f < 8 ? 32767 : 19999;
        int16_t wantRight = f < 8 ? 29999 : 10000;
        EXPECT_EQ(out[2 * f], wantLeft) << f;
        EXPECT_EQ(out[2 * f + 1], wantRight) << f;
    }
    EXPECT_EQ(first.voice.read, nullptr);
    EXPECT_EQ(voices.head, &second.voice);
    EXPECT_EQ(voices.tail, &second.voice);
    // The second voice goes on where it stopped; the rest of the region is silence.
    voices.mixRegion(out.data(), 0, 16);
    EXPECT_EQ(out[2 * 15], 19999);
    // The first two regions used up the 32 frames of the long sound, so the third has nothing left
    // to play.
    voices.mixRegion(out.data(), 0, 16);
    EXPECT_EQ(voices.head, nullptr);
    for (int16_t v : out) EXPECT_EQ(v, 0);
}

TEST(MixerRegion, LaterVoiceAddsIntoWhatTheFirstWrote)
{
    // The first voice is the shorter one: the second adds over its stretch
    // and copies over the rest.
    std::vector<int16_t> a(4 * 2, 1000), b(10 * 2, -300);
    BufferVoice first(a, true, 65535, 0), second(b, true, 65535, 65535);
    MixerVoices voices;
    voices.append(first.voice);
    voices.append(second.voice);
    // The stale 5s must be overwritten: any adding into old output would shift the expected
    // values.
    std::vector<int16_t> out(2 * 10, 5);
    voices.mixRegion(out.data(), 0, 10);
    for (int f = 0; f < 10; ++f) {
        // The first voice's 1000 scales to 999, so four frames hold 699. The -300 stays -300,
        // because the shift rounds down.
        EXPECT_EQ(out[2 * f], f < 4 ? 999 - 300 : -300) << f;
        EXPECT_EQ(out[2 * f + 1], -300) << f;
    }
}

TEST(MixerRegion, MonoLeftOnlyStaysLeftInEveryStretch)
{
    std::vector<int16_t> ring(100);
    // Each sample has a different value, so a read position that slips between regions is noticed.
    for (size_t i = 0; i < ring.size(); ++i) ring[i] = int16_t(i * 300 - 15000);
    BufferVoice v(ring, false, 65535, 0);
    MixerVoices voices;
    voices.append(v.voice);
    std::vector<int16_t> out(2 * 37);
    for (int pass = 0; pass < 3; ++pass) {
        voices.mixRegion(out.data(), 0, 37);
        // 100 frames in regions of 37 leave 26 for the third pass; the bound skips the frames
        // after the sound's end.
        for (int f = 0; f < 37 && pass * 37 + f < 100; ++f) {
            EXPECT_EQ(out[2 * f + 1], 0) << pass << ":" << f;
            EXPECT_EQ(out[2 * f], scaleSample(ring[pass * 37 + f], 65535)) << pass << ":" << f;
        }
    }
}

// chooseVoice returns the index of the voice to use, or -1 to drop the request. A free voice wins
// under the policies tried here; otherwise the voice must be strictly quieter than the request, or
// have started strictly before now. Ties go to the lowest index, as the two voices started at 900
// show.
TEST(VoiceChoice, EachPolicy)
{
    struct Voice {
        bool playing;
        uint32_t loudness, start;
    };
    const uint32_t now = 1000;
    struct Case {
        const char *what;
        uint32_t policy;
        std::vector<Voice> voices;
        uint32_t request;
        int want;
    } cases[] = {
        {"a free voice first, any policy", ReUseNone, {{true, 1, 0}, {false, 9, 0}, {false, 9, 0}}, 5, 1},
        {"none: all busy drops", ReUseNone, {{true, 1, 0}, {true, 1, 0}}, 5, -1},
        {"vol: quietest below the request", ReUseVol, {{true, 30, 0}, {true, 10, 0}, {true, 10, 0}}, 20, 1},
        {"vol: equal loudness is not quieter", ReUseVol, {{true, 20, 0}, {true, 25, 0}}, 20, -1},
        {"time: oldest start", ReUseTime, {{true, 1, 990}, {true, 1, 900}, {true, 1, 900}}, 0, 1},
        {"time: all started now drops", ReUseTime, {{true, 1, now}, {true, 1, now}}, 0, -1},
        {"time: a start after now does not count", ReUseTime, {{true, 1, now + 5}, {true, 1, now - 1}}, 0, 1},
        {"other values act as time", 7, {{true, 1, 500}, {true, 1, 100}}, 0, 1},
    };
    for (const Case &c : cases) {
        // The voices are reached through a callback that describes voice i, so the choice can be
        // tested with plain structs.
        int got = chooseVoice(c.policy, uint32_t(c.voices.size()), c.request, now, [&](uint32_t i) {
            const Voice &v = c.voices[i];
            return VoiceView{!v.playing, true, v.loudness, v.start};
        });
        EXPECT_EQ(got, c.want) << c.what;
    }
}

// A source that delivers a fixed number of bytes and then ends.
struct CountingSource {
    uint32_t left;
    int16_t value;
    int calls = 0;
    static bool refill(void *dst, uint32_t *count, void *ctx)
    {
        auto &s = *static_cast<CountingSource *>(ctx);
        ++s.calls;
        // The last delivery may be shorter than what was asked for.
        uint32_t n = *count < s.left ? *count : s.left;
        for (uint32_t i = 0; i < n / 2; ++i) static_cast<int16_t *>(dst)[i] = s.value;
        s.left -= n;
        *count = n;
        // The call that hands over the last bytes still returns true; the end is reported by the
        // next call, with a count of 0 and false.
        return n > 0;
    }
};

// A stream voice with its own ring, at full gain on both sides. Voice and data point into this
// object, so it must not be copied or moved while in use.
struct TestStream {
    SoundData data;
    SoundVoice voice;
    std::vector<uint8_t> ring = std::vector<uint8_t>(kStreamRingBytes);
    TestStream(RefillCallback cb, void *ctx)
    {
        data.data = ring.data();
        data.refill = cb;
        data.context = ctx;
        voice.data = &data;
        voice.left = voice.right = 65535;
        voice.read = data.data;
        // The ring is filled before the voice is first mixed. This comes last because it calls the
        // source, which needs the callback and context set above.
        refillStream(data, data.data, kStreamRingBytes);
    }
};

TEST(MixerStream, PlaysAllDeliveredDataThenStopsItself)
{
    const uint32_t delivered = 50000; // mono bytes: more than one ring
    CountingSource source{delivered, 10000};
    TestStream s(CountingSource::refill, &source);
    MixerVoices voices;
    voices.append(s.voice);
    std::vector<int16_t> out(2 * 1000);
    uint32_t loudFrames = 0, passes = 0;
    // The limit of 100 passes keeps a voice that fails to end from hanging the test.
    while (voices.head && passes < 100) {
        voices.mixRegion(out.data(), 0, 1000);
        // A delivered sample of 10000 scales to 9999 and silence to 0, so nonzero left samples
        // count the delivered frames.
        for (int f = 0; f < 1000; ++f) loudFrames += out[2 * f] != 0;
        ++passes;
    }
    EXPECT_EQ(voices.head, nullptr);
    EXPECT_EQ(s.voice.read, nullptr);
    EXPECT_EQ(loudFrames, delivered / 2);
    // For a stream, length counts the bytes of silence written after the source's end.
    EXPECT_GE(s.data.length, kStreamRingBytes);
    // A ring's worth of silence written means the last delivered byte has
    // just been played: the voice ends in the pass that plays it.
    EXPECT_EQ(passes, (delivered / 2 + 999) / 1000);
}

TEST(MixerStream, SourceEndingAtOnceStopsAtTheFirstPass)
{
    CountingSource source{0, 1};
    TestStream s(CountingSource::refill, &source);
    // The source gave nothing, so the constructor's fill wrote a full ring of silence, and the
    // voice is dropped at the first pass.
    EXPECT_EQ(s.data.length, kStreamRingBytes);
    MixerVoices voices;
    voices.append(s.voice);
    std::vector<int16_t> out(2 * 100, 3);
    voices.mixRegion(out.data(), 0, 100);
    EXPECT_EQ(voices.head, nullptr);
    for (int16_t v : out) EXPECT_EQ(v, 0);
}

TEST(MixerStream, CallAgainTwiceInARowCountsAsTheEnd)
{
    struct Empty {
        int calls = 0;
        static bool refill(void *, uint32_t *count, void *ctx)
        {
            ++static_cast<Empty *>(ctx)->calls;
            *count = 0;
            return true;
        }
    } empty;
    SoundData data;
    // The 0xAA fill proves that the zeros checked below were really written by refillStream.
    std::vector<uint8_t> ring(64, 0xAA);
    data.refill = Empty::refill;
    data.context = &empty;
    refillStream(data, ring.data(), 64);
    // One empty answer with true is tolerated, as a looping source needs; the second in a row ends
    // the stream, and the 64 bytes become silence.
    EXPECT_EQ(empty.calls, 2);
    EXPECT_EQ(data.length, 64u);
    for (uint8_t b : ring) EXPECT_EQ(b, 0);
}

TEST(MixerStream, LoopingSourceRefillsAcrossTheWrap)
{
    // A source of 1000 bytes that restarts: asks to be called again once at its end.
    struct Loop {
        uint32_t at = 0;
        static bool refill(void *dst, uint32_t *count, void *ctx)
        {
            auto &l = *static_cast<Loop *>(ctx);
            // Rewinding delivers nothing but returns true. The next call brings data again, so
            // there are never two empty answers in a row.
            if (l.at == 1000) {
                l.at = 0;
                *count = 0;
                return true;
            }
            uint32_t n = *count < 1000 - l.at ? *count : 1000 - l.at;
            // Each sample is 100 plus its index in the 500-sample loop, so the value heard tells
            // the position in the source.
            for (uint32_t i = 0; i < n / 2; ++i) static_cast<int16_t *>(dst)[i] = int16_t(100 + (l.at / 2 + i));
            l.at += n;
            *count = n;
            return true;
        }
    } loop;
    TestStream s(Loop::refill, &loop);
    MixerVoices voices;
    voices.append(s.voice);
    std::vector<int16_t> out(2 * 4000);
    // 20 passes of 4000 mono frames play 160000 bytes, more than three times round the ring.
    for (int pass = 0; pass < 20; ++pass) {
        voices.mixRegion(out.data(), 0, 4000);
        for (int f = 0; f < 4000; ++f) {
            int played = pass * 4000 + f;
            // A fatal assertion stops at the first wrong frame; one slip would otherwise report
            // thousands.
            ASSERT_EQ(out[2 * f], scaleSample(int16_t(100 + played % 500), 65535)) << played;
        }
    }
    // No silence was counted, so the restarts were not taken for the end.
    EXPECT_EQ(s.data.length, 0u);
}

} // namespace
