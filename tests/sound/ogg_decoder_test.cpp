/*
 * Checks the Ogg decoder from sample conversion up to whole files. A shared helper drains an open
 * decoder into 16-bit samples, and the tests compare their count, loudness and repeatability, then
 * feed in prefixes and noise that must be refused or come to an end.
 */
#include "ogg_decoder.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

using namespace vantrel;

namespace {

std::vector<uint8_t> readFile(const std::string &name)
{
    std::ifstream in(std::string(VANTREL_TEST_SOUNDS) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

std::vector<int16_t> decodeAll(OggDecoder &d)
{
    std::vector<int16_t> pcm;
    uint8_t chunk[3000];
    // A read of 0 bytes ends the loop, so a decoder that never reported its end would hang the
    // test here.
    while (uint32_t n = d.read(chunk, sizeof chunk)) {
        // A read may not split a frame: stereo counts must be multiples of 4 bytes, mono of 2.
        EXPECT_EQ(n % (2 * d.channels()), 0u);
        pcm.insert(pcm.end(), reinterpret_cast<int16_t *>(chunk), reinterpret_cast<int16_t *>(chunk + n));
    }
    return pcm;
}

TEST(OggDecoder, ConversionRoundsHalvesToEvenAndClips)
{
    // The scale is 32767, so 0.5 gives 16383.5, a tie that goes to the even 16384, and 2.5 steps
    // give 2. -1.0 lands on -32767; only values beyond it, such as -1.5, clip to -32768.
    struct Case {
        float x;
        int16_t want;
    } cases[] = {{0.5f, 16384}, {-0.5f, -16384}, {1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767},
                 {-1.5f, -32768}, {0.0f, 0}, {NAN, 0}, {1.0f / 32767 * 2.5f, 2}};
    fesetround(FE_TOWARDZERO); // the script thread's mode must not matter
    for (const Case &c : cases) EXPECT_EQ(pcmFromFloat(c.x), c.want) << c.x;
    // The rounding mode belongs to the thread, so it is put back for the tests that follow.
    fesetround(FE_TONEAREST);
}

TEST(OggDecoder, MonoAndStereoFiles)
{
    struct Case {
        const char *file;
        uint32_t channels;
    } cases[] = {{"snd/tone_mono.ogg", 1}, {"snd/tone_left.ogg", 2}};
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = readFile(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        OggDecoder d;
        ASSERT_EQ(d.open(bytes.data(), bytes.size()), c.channels) << c.file;
        std::vector<int16_t> pcm = decodeAll(d);
        // One second at 22050 Hz, exactly as it was encoded.
        EXPECT_EQ(pcm.size(), 22050u * c.channels) << c.file;
        double sum = 0;
        for (size_t i = 0; i < pcm.size(); i += c.channels) sum += double(pcm[i]) * pcm[i];
        double rms = std::sqrt(sum / (pcm.size() / c.channels));
        // A sine of half amplitude has an RMS of 16383.5 / 1.414, about 11585; the tolerance of
        // 600 leaves room for lossy coding.
        EXPECT_NEAR(rms, 0.5 * 32767 / std::sqrt(2.0), 600) << c.file;
        if (c.channels == 2) {
            // Odd indices are the right channel, which has to stay nearly silent in this file.
            for (size_t i = 1; i < pcm.size(); i += 2) ASSERT_LT(std::abs(pcm[i]), 400) << i;
        }
        // Reopening starts again from the first sample.
        ASSERT_EQ(d.open(bytes.data(), bytes.size()), c.channels);
        EXPECT_EQ(decodeAll(d), pcm) << c.file;
    }
}

TEST(OggDecoder, TruncatedAndBogusInputIsRefusedOrEnds)
{
    std::vector<uint8_t> bytes = readFile("snd/tone_mono.ogg");
    ASSERT_FALSE(bytes.empty());
    size_t refused = 0;
    for (size_t n = 0; n < bytes.size(); n += 97) {
        OggDecoder d;
        if (!d.open(bytes.data(), n)) {
            ++refused;
            EXPECT_FALSE(d.isOpen());
            continue;
        }
        // A prefix that still opens may give fewer samples than the full second, never more.
        EXPECT_LE(decodeAll(d).size(), 22050u);
    }
    EXPECT_GT(refused, 0u);
    std::vector<uint8_t> noise(20000);
    // A multiplicative pattern looks random yet is the same on each run.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
    OggDecoder d;
    EXPECT_EQ(d.open(noise.data(), noise.size()), 0u);
    EXPECT_EQ(d.open(nullptr, 0), 0u);
}

} // namespace
