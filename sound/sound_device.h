// The one sound device: a back-end chosen from a fixed table, the thread that
// keeps its output fed, the two global volumes and the default reuse policy.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

namespace vantrel {

class Window;
class SoundDevice;

enum VolumeType : uint32_t { VolTypeSnd = 0, VolTypeMus = 1, kVolumeTypeCount = 2 };

enum ReusePolicy : uint32_t { ReUseTime = 0, ReUseVol = 1, ReUseNone = 2, ReUseDef = 3 };

constexpr uint32_t kVolumeMax = 128;
constexpr uint32_t kStreamRingBytes = 32768;
constexpr uint32_t kDeviceRate = 22050;

// Copies length bytes of a buffer's samples, starting offset bytes in, to dst.
using FillFunction = void (*)(void *dst, uint32_t offset, uint32_t length, void *context);
// Writes up to *count bytes of a stream's next samples to dst and sets *count
// to what it wrote. False: the source has ended. True with 0: call again.
using RefillCallback = bool (*)(void *dst, uint32_t *count, void *context);

// When a refill takes a source to have ended: the software mixer on its first
// false, the hardware back-end only on a false that delivered nothing.
enum class SourceEnd { OnFalse, OnEmptyFalse };

// Asks the source for [dst, dst + length) until the range is full or the
// source has ended, then zeroes the rest; returns the bytes zeroed. A source
// that asks twice in a row to be called again without delivering has ended
// too, so an empty looping file cannot hold the feeding thread.
uint32_t refillFromSource(RefillCallback refill, void *context, uint8_t *dst, uint32_t length, SourceEnd end);

// Caller-owned records, zero when made. The back-end hangs its own record for
// the voices or the ring on impl and takes it down again in Destroy.
struct BackendBuffer {
    void *impl = nullptr;
};
struct BackendStream {
    void *impl = nullptr;
};

// A manual-reset event: signalled once to end the feeding thread.
class StopEvent {
public:
    void signal();
    // True as soon as the event is signalled; false after ms without it.
    bool waitFor(uint32_t ms);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

// A sound back-end: one table of operations, tried in list order by
// SoundDevice::open. Optional operations may be null.
struct SoundBackend {
    const char *name;
    bool requiresPermission; // tried only when the settings allow it
    bool (*open)(SoundDevice &dev, Window *window, uint32_t rate);
    void (*close)(SoundDevice &dev);
    void (*feedLoop)(SoundDevice &dev, StopEvent &stop);
    void (*setStreamVolume)(SoundDevice &dev, uint32_t left, uint32_t right);
    void (*pause)(SoundDevice &dev, bool paused);
    bool (*bufferCreate)(SoundDevice &dev, BackendBuffer &buffer, uint32_t voices, bool stereo, uint32_t size,
                         FillFunction fill, void *context);
    void (*bufferDestroy)(SoundDevice &dev, BackendBuffer &buffer, uint32_t voices);
    void (*bufferPlay)(SoundDevice &dev, BackendBuffer &buffer, uint32_t voices, uint32_t left, uint32_t right,
                       uint32_t policy);
    bool (*streamCreate)(SoundDevice &dev, BackendStream &stream, bool stereo);
    void (*streamDestroy)(SoundDevice &dev, BackendStream &stream);
    bool (*streamPlay)(SoundDevice &dev, BackendStream &stream, RefillCallback refill, void *context,
                       uint32_t left, uint32_t right);
    void (*streamStop)(SoundDevice &dev, BackendStream &stream);
    // Keeps the feeding thread out (hold) or lets it in again; the holder may
    // call every other operation meanwhile.
    void (*holdFeeding)(SoundDevice &dev, bool hold);
};

extern const SoundBackend kHardwareSoundBackend; // OpenAL Soft, in place of DirectSound
extern const SoundBackend kSoftwareMixerBackend; // our mixer on one looping SDL audio buffer

// The hardware back-end first, then the software mixer.
std::span<const SoundBackend *const> defaultSoundBackends();

class SoundDevice {
public:
    static SoundDevice &instance();

    bool open(Window *window, uint32_t rate, bool allowDirectSound);
    // processEnds: nothing follows but the process's exit, which may end
    // what the back-end would otherwise wait for.
    void close(bool processEnds = false);
    bool closingForExit() const { return closingForExit_; }
    void pause(bool paused);
    bool isOpen() const { return backend != nullptr; }

    uint32_t volume(uint32_t type) const { return volumes[type < kVolumeTypeCount ? type : VolTypeSnd]; }
    void setVolume(uint32_t type, uint32_t value)
    {
        if (type < kVolumeTypeCount) volumes[type] = value;
    }
    ReusePolicy defaultReusePolicy() const { return reusePolicy; }
    uint32_t rate() const { return rate_; }
    // The application's frame clock (App.TimeGlobal), which stamps started voices.
    uint32_t globalTime() const { return globalClock ? *globalClock : 0; }

    // The chosen back-end's operations; callers test isOpen() first.
    void setStreamVolume(uint32_t left, uint32_t right);
    bool bufferCreate(BackendBuffer &b, uint32_t voices, bool stereo, uint32_t size, FillFunction fill, void *ctx);
    void bufferDestroy(BackendBuffer &b, uint32_t voices);
    void bufferPlay(BackendBuffer &b, uint32_t voices, uint32_t left, uint32_t right, uint32_t policy);
    bool streamCreate(BackendStream &s, bool stereo);
    void streamDestroy(BackendStream &s);
    bool streamPlay(BackendStream &s, RefillCallback refill, void *ctx, uint32_t left, uint32_t right);
    void streamStop(BackendStream &s);
    void holdFeeding(bool hold);

    // The back-ends open() tries, in order; tests put their own table here.
    std::span<const SoundBackend *const> backendList = defaultSoundBackends();
    const uint32_t *globalClock = nullptr;

    const SoundBackend *backend = nullptr;
    void *backendState = nullptr;
    uint32_t volumes[kVolumeTypeCount] = {kVolumeMax, kVolumeMax};
    ReusePolicy reusePolicy = ReUseTime;

private:
    void startFeeding();

    uint32_t rate_ = 0;
    bool closingForExit_ = false;
    StopEvent *stop_ = nullptr;
    std::thread feeder_;
};

// Restarting a stream stops it, reopens its source and plays it again: no
// feeding pass may fall in between and mix the stream's stretch without it.
class FeedingHold {
public:
    explicit FeedingHold(SoundDevice &dev) : dev_(dev) { dev_.holdFeeding(true); }
    ~FeedingHold() { dev_.holdFeeding(false); }
    FeedingHold(const FeedingHold &) = delete;
    FeedingHold &operator=(const FeedingHold &) = delete;

private:
    SoundDevice &dev_;
};

// The voice choice of BufferPlay, shared by the back-ends. Voices are examined
// in order; the accessor answers, for voice i, whether it is free, its
// loudness and its start time. Returns the chosen index or -1.
struct VoiceView {
    bool free;
    bool candidate; // may be replaced when none is free
    uint32_t loudness;
    uint32_t startTime;
};
template <typename Get>
int chooseVoice(uint32_t policy, uint32_t voices, uint32_t requestLoudness, uint32_t now, Get view)
{
    for (uint32_t i = 0; i < voices; ++i)
        if (view(i).free) return int(i);
    if (policy == ReUseNone) return -1;
    int best = -1;
    if (policy == ReUseVol) {
        uint32_t quietest = requestLoudness;
        for (uint32_t i = 0; i < voices; ++i) {
            VoiceView v = view(i);
            if (v.candidate && v.loudness < quietest) quietest = v.loudness, best = int(i);
        }
        return best;
    }
    int32_t oldest = 0;
    for (uint32_t i = 0; i < voices; ++i) {
        VoiceView v = view(i);
        int32_t age = int32_t(now - v.startTime);
        if (v.candidate && age > oldest) oldest = age, best = int(i);
    }
    return best;
}

} // namespace vantrel
