/*
 * Drives the sound device with fake back-ends that append what they are asked to a shared text
 * trail, so one string comparison checks both the calls and their order. The tests cover the
 * choice of back-end, the life of the feeding thread and the behaviour when nothing opens. The
 * trail and the pass counter are global, so a test that inspects them clears them first.
 */
#include "sound_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace vantrel;

namespace {

// Back-ends that record what the device asks of them.
std::string trail;
// Atomic because the feeding thread raises it while the test thread polls it.
std::atomic<int> feedPasses{0};

bool okOpen(SoundDevice &dev, Window *, uint32_t rate)
{
    trail += "open " + std::to_string(rate) + ";";
    // Any non-null pointer would do; it lets recordClose tell whether the state was still set when
    // close was called.
    dev.backendState = &trail;
    return true;
}
bool badOpen(SoundDevice &dev, Window *, uint32_t)
{
    trail += "fail;";
    dev.backendState = &trail; // half-way: Close must release it
    return false;
}
void recordClose(SoundDevice &dev)
{
    trail += dev.backendState ? "close;" : "close empty;";
}
// Touches the trail only after the stop is signalled, so the test thread can append pause entries
// meanwhile without a race.
void feed(SoundDevice &, StopEvent &stop)
{
    while (!stop.waitFor(1)) ++feedPasses;
    trail += "fed;";
}
void recordPause(SoundDevice &, bool paused) { trail += paused ? "pause;" : "resume;"; }

SoundBackend backend(const char *name, bool permission, bool (*open)(SoundDevice &, Window *, uint32_t))
{
    SoundBackend b{};
    b.name = name;
    b.requiresPermission = permission;
    b.open = open;
    b.close = recordClose;
    b.feedLoop = feed;
    b.pause = recordPause;
    return b;
}

const SoundBackend kHardware = backend("hardware", true, okOpen);
const SoundBackend kBrokenHardware = backend("hardware", true, badOpen);
const SoundBackend kMixer = backend("mixer", false, okOpen);
const SoundBackend kBrokenMixer = backend("mixer", false, badOpen);

// The expected trails also show that a failed open is followed by a close before the next back-end
// is tried, even when that one was the last.
TEST(SoundDevice, BackEndSelection)
{
    struct Case {
        const char *what;
        std::vector<const SoundBackend *> table;
        bool allow;
        const SoundBackend *chosen;
        const char *trail;
    } cases[] = {
        {"permission refused: mixer only", {&kHardware, &kMixer}, false, &kMixer, "open 22050;"},
        {"permission given: hardware first", {&kHardware, &kMixer}, true, &kHardware, "open 22050;"},
        {"hardware fails: closed, mixer used", {&kBrokenHardware, &kMixer}, true, &kMixer,
         "fail;close;open 22050;"},
        {"nothing opens", {&kBrokenHardware, &kBrokenMixer}, true, nullptr, "fail;close;fail;close;"},
    };
    for (const Case &c : cases) {
        SoundDevice dev;
        dev.backendList = c.table;
        trail.clear();
        bool opened = dev.open(nullptr, 22050, c.allow);
        EXPECT_EQ(opened, c.chosen != nullptr) << c.what;
        EXPECT_EQ(dev.backend, c.chosen) << c.what;
        EXPECT_EQ(dev.reusePolicy, ReUseTime) << c.what;
        // Compared before close(), which would add its own entries to the trail.
        EXPECT_EQ(trail, c.trail) << c.what;
        dev.close();
        EXPECT_FALSE(dev.isOpen()) << c.what;
        EXPECT_EQ(dev.backendState, nullptr) << c.what;
    }
}

TEST(SoundDevice, FeedingThreadRunsUntilClose)
{
    SoundDevice dev;
    const SoundBackend *table[] = {&kMixer};
    dev.backendList = table;
    trail.clear();
    feedPasses = 0;
    ASSERT_TRUE(dev.open(nullptr, 22050, false));
    while (feedPasses < 3) std::this_thread::yield();
    dev.pause(true);
    dev.pause(false);
    dev.close();
    // "fed;" before "close;" proves that the feeding loop has ended before the back-end is torn
    // down. The wait for three passes above proves that it ran at all.
    EXPECT_EQ(trail, "open 22050;pause;resume;fed;close;");
    dev.pause(true); // closed: nothing reaches a back-end
    EXPECT_EQ(trail, "open 22050;pause;resume;fed;close;");
}

TEST(SoundDevice, SilentWithoutBackEnd)
{
    SoundDevice dev;
    const SoundBackend *table[] = {&kBrokenMixer};
    dev.backendList = table;
    EXPECT_FALSE(dev.open(nullptr, 22050, true));
    BackendBuffer b;
    BackendStream s;
    // With no back-end, creating and playing streams report failure and the calls without a result
    // must simply return.
    EXPECT_FALSE(dev.bufferCreate(b, 1, false, 0, nullptr, nullptr));
    EXPECT_FALSE(dev.streamCreate(s, true));
    EXPECT_FALSE(dev.streamPlay(s, nullptr, nullptr, 128, 128));
    dev.bufferPlay(b, 1, 128, 128, ReUseTime);
    dev.streamStop(s);
    dev.setVolume(VolTypeMus, 77);
    // Volumes are kept by the device itself, so a setting made while silent is remembered and the
    // other type keeps its 128.
    EXPECT_EQ(dev.volume(VolTypeMus), 77u);
    EXPECT_EQ(dev.volume(VolTypeSnd), 128u);
}

} // namespace
