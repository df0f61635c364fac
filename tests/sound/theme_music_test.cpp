// The bundled game's theme as the engine plays it: opened from the built
// archive by MusicPlayer and rendered through the refill callback that a
// back-end would call, into a back-end that only keeps that callback.
#include "music_player.h"
#include "sound_device.h"
#include "storage_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vantrel;

namespace {

constexpr uint32_t kRate = 22050;

struct Pull {
    RefillCallback refill = nullptr;
    void *context = nullptr;
} pull;

bool quietOpen(SoundDevice &, Window *, uint32_t) { return true; }
void quietClose(SoundDevice &) {}
void idleFeed(SoundDevice &, StopEvent &stop)
{
    while (!stop.waitFor(50)) {
    }
}
void noPause(SoundDevice &, bool) {}
bool makeStream(SoundDevice &, BackendStream &stream, bool)
{
    stream.impl = &pull;
    return true;
}
void dropStream(SoundDevice &, BackendStream &) {}
void stopStream(SoundDevice &, BackendStream &) {}
bool keepRefill(SoundDevice &, BackendStream &, RefillCallback refill, void *context, uint32_t, uint32_t)
{
    pull = {refill, context};
    return true;
}

SoundBackend pullBackend()
{
    SoundBackend b{};
    b.name = "pull";
    b.open = quietOpen;
    b.close = quietClose;
    b.feedLoop = idleFeed;
    b.pause = noPause;
    b.streamCreate = makeStream;
    b.streamDestroy = dropStream;
    b.streamPlay = keepRefill;
    b.streamStop = stopStream;
    return b;
}

const SoundBackend kPull = pullBackend();
const SoundBackend *const kPullTable[] = {&kPull};

// The left channel (the song's timing shows in one as in both), and the
// loudest sample of either.
std::vector<int16_t> renderLeft(double seconds, int &peak)
{
    std::vector<int16_t> left;
    std::vector<int16_t> block(2 * 2048);
    while (left.size() < size_t(seconds * kRate)) {
        uint32_t bytes = uint32_t(block.size() * 2);
        bool more = pull.refill(block.data(), &bytes, pull.context);
        for (uint32_t i = 0; i < bytes / 4; ++i) left.push_back(block[2 * i]);
        for (uint32_t i = 0; i < bytes / 2; ++i) peak = std::max(peak, std::abs(int(block[i])));
        if (!more) break;
    }
    return left;
}

// The first offset from `from` on at which the song's opening comes again.
size_t repeatAt(const std::vector<int16_t> &s, size_t from)
{
    // Past the first second: notes held over the end still ring into the
    // opening of the next pass.
    const size_t probe = kRate, span = 4 * kRate;
    for (size_t at = from; at + probe + span <= s.size(); ++at) {
        size_t i = 0;
        while (i < span && std::abs(s[probe + i] - s[at + probe + i]) <= 2) ++i;
        if (i == span) return at;
    }
    return 0;
}

// The device on the pulling back-end for one test, closed however it ends.
struct PullDevice {
    PullDevice() { SoundDevice::instance().backendList = kPullTable; }
    ~PullDevice()
    {
        SoundDevice::instance().close();
        SoundDevice::instance().backendList = defaultSoundBackends();
    }
};

TEST(GameTheme, PlaysOverFortyFiveSecondsUnclippedThenLoops)
{
    StorageSet storage;
    ASSERT_TRUE(storage.mountFrom(VANTREL_GAME_DIR)) << VANTREL_GAME_DIR;
    PullDevice pulling;
    ASSERT_TRUE(SoundDevice::instance().open(nullptr, kRate, false));
    setUpMusicRendering();
    MusicPlayer music;
    std::string why;
    ASSERT_TRUE(music.open(storage, "music/Theme", &why)) << why;
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(music.start(true, 1.0f, 0));
    ASSERT_NE(pull.refill, nullptr);

    int peak = 0;
    std::vector<int16_t> left = renderLeft(140, peak);
    ASSERT_GE(left.size(), size_t(140 * kRate)) << "the music ended";
    size_t loop = repeatAt(left, kRate / 10);
    ASSERT_NE(loop, 0u) << "the song never came back to its start";
    EXPECT_GE(loop, size_t(45 * kRate)) << "loops after " << double(loop) / kRate << " s";

    // Loud enough to hear in every second of the song, never at the rails.
    for (size_t second = 0; second < loop / kRate; ++second) {
        double sum = 0;
        for (size_t i = second * kRate; i < (second + 1) * kRate; ++i) {
            sum += double(left[i]) * left[i];
        }
        EXPECT_GT(std::sqrt(sum / kRate), 800.0) << "quiet at " << second << " s";
    }
    EXPECT_LT(peak, 32000);
    EXPECT_GT(peak, 12000);
}

} // namespace
