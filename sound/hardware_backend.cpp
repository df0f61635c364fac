// DirectSoundBackend: the platform mixes. Each voice of a buffer is a static
// buffer of its own (duplicates share the samples), each stream a looping
// ring of kStreamRingBytes that the feeding thread refills every 20 ms behind
// the play cursor. Levels go over as attenuation and pan in hundredths of a
// decibel. The platform here is OpenAL Soft (platform/al_sound).
#include "hardware_backend.h"

#include "al_sound.h"
#include "sound_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace vantrel {

namespace {

constexpr uint32_t kFeedMs = 20;
// The lowest attenuation, -100 dB in hundredths, and also the bound of the pan on either side.
// Both fit an int16_t, so the narrowing in applyLevels loses nothing.
constexpr int kSilent = -10000;

// `attenuation` and `pan` remember what was last sent to `out`. They start at 0 and applyLevels
// skips equal values, so a new buffer must itself start at full volume and centred.
struct Voice {
    std::unique_ptr<AlStaticBuffer> out;
    uint32_t startTime = 0;
    int16_t attenuation = 0;
    int16_t pan = 0;
};

struct BufferRecord {
    std::vector<Voice> voices;
};

// A node of the list that the feeding thread walks. The record is in the list exactly while
// `writePosition` is 0 or more; play and stop rely on this to link and unlink it once.
// `silenceCount` grows as refills run dry and decides when the stream is over.
struct StreamRecord {
    StreamRecord *next = nullptr, *previous = nullptr;
    std::unique_ptr<AlRingBuffer> ring;
    int32_t writePosition = -1; // -1 while idle
    uint32_t silenceCount = 0;
    RefillCallback refill = nullptr;
    void *context = nullptr;
    int16_t attenuation = 0;
    int16_t pan = 0;
};

struct HardwareState {
    std::unique_ptr<AlDevice> device;
    std::mutex lock; // the stream list and every stream in it
    StreamRecord *head = nullptr, *tail = nullptr;
};

HardwareState *stateOf(SoundDevice &dev) { return static_cast<HardwareState *>(dev.backendState); }

// Puts the stream at the head. Order in the list has no meaning, as each feed visits every stream.
// The caller holds the lock, here and in unlink.
void link(HardwareState &s, StreamRecord *r)
{
    r->previous = nullptr;
    r->next = s.head;
    if (s.head) s.head->previous = r;
    else s.tail = r;
    s.head = r;
}

void unlink(HardwareState &s, StreamRecord *r)
{
    (r->previous ? r->previous->next : s.head) = r->next;
    (r->next ? r->next->previous : s.tail) = r->previous;
    r->next = r->previous = nullptr;
}

// Sends levels to the platform only when they differ from the last ones sent.
template <typename Out> void applyLevels(Out &out, int16_t &attenuation, int16_t &pan, HardwareLevels levels)
{
    if (levels.attenuation == attenuation && levels.pan == pan) return;
    attenuation = int16_t(levels.attenuation);
    pan = int16_t(levels.pan);
    out.setLevels(attenuation, pan);
}

void refillPiece(StreamRecord &r, uint8_t *at, uint32_t length)
{
    r.silenceCount += refillFromSource(r.refill, r.context, at, length, SourceEnd::OnEmptyFalse);
    // The position wraps at the end of the ring, so after a first piece that reaches the end the
    // second one starts at 0.
    r.writePosition = int32_t((uint32_t(r.writePosition) + length) % kStreamRingBytes);
}

void refillRing(StreamRecord &r, uint32_t bytes)
{
    // A range that crosses the end of the ring comes back as two pieces. With 100 bytes left
    // before the end and 300 to fill, the first has 100 bytes and the second, at the ring's start,
    // 200.
    auto pieces = r.ring->lock(uint32_t(r.writePosition), bytes);
    refillPiece(r, pieces.first, uint32_t(pieces.firstBytes));
    if (pieces.secondBytes) refillPiece(r, pieces.second, uint32_t(pieces.secondBytes));
    r.ring->unlock(uint32_t(r.writePosition));
}

bool hardwareOpen(SoundDevice &dev, Window *, uint32_t rate) { return hardwareOpenOn(dev, AlDevice::open(rate)); }

void hardwareClose(SoundDevice &dev)
{
    delete stateOf(dev);
    dev.backendState = nullptr;
}

void hardwareFeedLoop(SoundDevice &dev, StopEvent &stop)
{
    while (!stop.waitFor(kFeedMs)) hardwareFeedOnce(dev);
}

void hardwareSetStreamVolume(SoundDevice &dev, uint32_t left, uint32_t right)
{
    // Reaches only the streams in the list; an idle one gets its levels from its next play.
    HardwareState &s = *stateOf(dev);
    HardwareLevels levels = hardwareLevels(left, right);
    std::lock_guard<std::mutex> guard(s.lock);
    for (StreamRecord *r = s.head; r; r = r->next) applyLevels(*r->ring, r->attenuation, r->pan, levels);
}

void releaseBuffer(BackendBuffer &buffer)
{
    delete static_cast<BufferRecord *>(buffer.impl);
    buffer.impl = nullptr;
}

bool hardwareBufferCreate(SoundDevice &dev, BackendBuffer &buffer, uint32_t voices, bool stereo, uint32_t size,
                          FillFunction fill, void *context)
{
    HardwareState &s = *stateOf(dev);
    std::unique_ptr<uint8_t[]> samples(new (std::nothrow) uint8_t[size ? size : 1]);
    auto *record = new (std::nothrow) BufferRecord;
    if (!samples || !record || voices == 0) {
        delete record;
        return false;
    }
    // Attached to the buffer early so that releaseBuffer can undo everything on the failures
    // below, including the duplicates made so far.
    buffer.impl = record;
    fill(samples.get(), 0, size, context);
    auto first = AlStaticBuffer::create(*s.device, stereo, samples.get(), size);
    if (!first) {
        releaseBuffer(buffer);
        return false;
    }
    record->voices.resize(voices);
    for (uint32_t i = 1; i < voices; ++i) {
        record->voices[i].out = first->duplicate();
        if (!record->voices[i].out) {
            releaseBuffer(buffer);
            return false;
        }
    }
    // Moved in only now because the loop makes its duplicates from `first`.
    record->voices[0].out = std::move(first);
    for (Voice &v : record->voices) v.startTime = dev.globalTime();
    return true;
}

void hardwareBufferDestroy(SoundDevice &, BackendBuffer &buffer, uint32_t) { releaseBuffer(buffer); }

void hardwareBufferPlay(SoundDevice &dev, BackendBuffer &buffer, uint32_t voices, uint32_t left, uint32_t right,
                        uint32_t policy)
{
    auto *record = static_cast<BufferRecord *>(buffer.impl);
    if (!record) return;
    HardwareLevels levels = hardwareLevels(left, right);
    // Loudness compares attenuations: the less a voice is attenuated, the louder.
    auto loudness = [](int attenuation) { return uint32_t(attenuation - kSilent); };
    uint32_t count = std::min<uint32_t>(voices, uint32_t(record->voices.size()));
    int chosen = chooseVoice(policy, count, loudness(levels.attenuation), dev.globalTime(), [&](uint32_t i) {
        const Voice &v = record->voices[i];
        bool playing = v.out->playing();
        return VoiceView{!playing, playing, loudness(v.attenuation), v.startTime};
    });
    // Negative when the policy allows no voice to be taken; the sound is then dropped silently.
    if (chosen < 0) return;
    Voice &v = record->voices[size_t(chosen)];
    // Levels go first, so the voice does not start at those of its previous sound.
    applyLevels(*v.out, v.attenuation, v.pan, levels);
    v.startTime = dev.globalTime();
    v.out->play();
}

bool hardwareStreamCreate(SoundDevice &dev, BackendStream &stream, bool stereo)
{
    auto *record = new (std::nothrow) StreamRecord;
    if (!record) return false;
    record->ring = AlRingBuffer::create(*stateOf(dev)->device, stereo, kStreamRingBytes);
    if (!record->ring) {
        delete record;
        return false;
    }
    stream.impl = record;
    return true;
}

// Under the lock even for the stop: our ring keeps the queue state that the
// feeding thread reads.
void stopStream(HardwareState &s, StreamRecord &r)
{
    std::lock_guard<std::mutex> guard(s.lock);
    r.ring->stop();
    if (r.writePosition < 0) return;
    unlink(s, &r);
    r.writePosition = -1;
}

// stopStream waits for a feed in progress and takes the record out of the list, so the feeding
// thread cannot reach it any more when it is deleted.
void hardwareStreamDestroy(SoundDevice &dev, BackendStream &stream)
{
    auto *record = static_cast<StreamRecord *>(stream.impl);
    if (!record) return;
    stopStream(*stateOf(dev), *record);
    delete record;
    stream.impl = nullptr;
}

bool hardwareStreamPlay(SoundDevice &dev, BackendStream &stream, RefillCallback refill, void *context, uint32_t left,
                        uint32_t right)
{
    auto *record = static_cast<StreamRecord *>(stream.impl);
    if (!record) return false;
    HardwareState &s = *stateOf(dev);
    // The feeding thread reads the ring's state under the lock, so the
    // restart and the play happen under it too.
    std::lock_guard<std::mutex> guard(s.lock);
    // A stream that is already playing is still linked; linking it twice would corrupt the list.
    if (record->writePosition < 0) link(s, record);
    record->ring->stop(); // back to the start of the ring
    record->writePosition = 0;
    record->refill = refill;
    record->context = context;
    record->silenceCount = 0;
    // Fills the whole ring, which brings the write position round to 0 again, level with the play
    // cursor. From there on hardwareFeedOnce only replaces what has been played.
    refillRing(*record, kStreamRingBytes);
    applyLevels(*record->ring, record->attenuation, record->pan, hardwareLevels(left, right));
    return record->ring->play();
}

void hardwareStreamStop(SoundDevice &dev, BackendStream &stream)
{
    if (auto *record = static_cast<StreamRecord *>(stream.impl)) stopStream(*stateOf(dev), *record);
}

} // namespace

// Examples: 128 gives 0, 64 gives -693 and 1 gives -4852. The threshold lies close to where the
// formula itself reaches -10000, and it keeps 0 away from the logarithm. Volumes above 128 are
// clamped to 0.
int hardwareAttenuation(uint32_t volume)
{
    double v = volume / 128.0;
    if (v <= 0.000045) return kSilent;
    return std::clamp(int(std::lround(1000.0 * std::log(v))), kSilent, 0);
}

// How far `b` lies below `a`: (128, 64) gives -693. The test on `b` comes first and also covers a
// zero `a`, since hardwareLevels passes the larger volume as `a`.
int hardwareRatio(uint32_t a, uint32_t b)
{
    if (b / 128.0 <= 0.000045) return kSilent;
    return std::clamp(int(std::lround(1000.0 * std::log(double(b) / double(a)))), kSilent, -kSilent);
}

// The louder side sets the attenuation and the pan lowers the other one. Left 128 and right 64
// give {0, -693}; swapped, they give {0, 693}. Equal audible volumes give a pan of 0.
HardwareLevels hardwareLevels(uint32_t left, uint32_t right)
{
    if (left < right) return {hardwareAttenuation(right), -hardwareRatio(right, left)};
    return {hardwareAttenuation(left), hardwareRatio(left, right)};
}

void hardwareFeedOnce(SoundDevice &dev)
{
    HardwareState &s = *stateOf(dev);
    std::lock_guard<std::mutex> guard(s.lock);
    for (StreamRecord *r = s.head, *next; r; r = next) {
        // Read before the stream may be unlinked, which clears its `next`.
        next = r->next;
        uint32_t cursor = uint32_t(r->ring->playCursor());
        // The bytes played since the last feed. When the cursor has wrapped, the unsigned
        // subtraction still comes out right as long as kStreamRingBytes is a power of two. A full
        // lap between two feeds would look like no progress, so the ring must last well beyond
        // kFeedMs.
        refillRing(*r, (cursor - uint32_t(r->writePosition)) % kStreamRingBytes);
        // More than a whole ring of silence has been written behind the cursor, so the last real
        // samples have been played and the stream can go idle.
        if (r->silenceCount > kStreamRingBytes) {
            r->ring->stop();
            unlink(s, r);
            r->writePosition = -1;
        }
    }
}

bool hardwareOpenOn(SoundDevice &dev, std::unique_ptr<AlDevice> device)
{
    auto *state = new (std::nothrow) HardwareState;
    if (!state) return false;
    // Stored even when there is no device, so that hardwareClose can delete it after a failed
    // open.
    dev.backendState = state;
    state->device = std::move(device);
    return state->device != nullptr;
}

// `extern` is needed because a const object at namespace scope is otherwise private to its file.
// The entries are positional and must follow the order of SoundBackend's members.
extern const SoundBackend kHardwareSoundBackend = {
    "DirectSoundBackend",
    true,
    hardwareOpen,
    hardwareClose,
    hardwareFeedLoop,
    hardwareSetStreamVolume,
    nullptr, // the platform keeps playing while the window is away
    hardwareBufferCreate,
    hardwareBufferDestroy,
    hardwareBufferPlay,
    hardwareStreamCreate,
    hardwareStreamDestroy,
    hardwareStreamPlay,
    hardwareStreamStop,
    nullptr, // its feeding thread never mixes: a stopped stream is simply not refilled
};

} // namespace vantrel
