// WaveOutMixer: every voice and stream mixed in software into one 200 ms
// output buffer that plays in an endless loop. The feeding thread wakes every
// 5 ms and re-mixes the stretch played since, which is heard one buffer
// length later.
#include "looping_audio.h"
#include "mixer.h"
#include "sound_device.h"

#include <memory>
#include <mutex>

namespace vantrel {

namespace {

constexpr uint32_t kPollMs = 5;

// The working state of the open mixer, hung on dev.backendState. The output reads from the buffer
// while the feeding thread writes into it, so the buffer must live until the output is closed.
// After mixerOpen only mixerFeedLoop changes lastPosition, which is why it may read it there
// without the lock.
struct MixerState {
    LoopingAudio output;
    std::recursive_mutex lock; // the playing list and every voice in it; held across a stream's restart
    MixerVoices playing;
    std::unique_ptr<int16_t[]> buffer;
    uint32_t length = 0;       // bytes
    uint32_t lastPosition = 0; // bytes mixed up to
};

// One sound's samples and its voices. Each voice points at data and data points into samples, so
// the record stays at one heap address, and its voices must be off the playing list before it is
// deleted.
struct BufferRecord {
    SoundData data;
    std::unique_ptr<uint8_t[]> samples;
    std::unique_ptr<SoundVoice[]> voices;
};

// A stream's single voice and the ring it plays from, linked by the same inner pointers as
// BufferRecord.
struct StreamRecord {
    SoundData data;
    SoundVoice voice;
    std::unique_ptr<uint8_t[]> ring;
};

MixerState &stateOf(SoundDevice &dev) { return *static_cast<MixerState *>(dev.backendState); }

// The state is hung on the device before the steps that can still fail; after a false return
// SoundDevice::open calls mixerClose, which frees whatever was made.
bool mixerOpen(SoundDevice &dev, Window *, uint32_t rate)
{
    if (rate != 11025 && rate != 22050 && rate != 44100) return false;
    auto *state = new (std::nothrow) MixerState;
    if (!state) return false;
    dev.backendState = state;
    // 200 ms of stereo 16-bit frames, 4 bytes each: 22050 gives 17640 bytes, or 4410 frames. The
    // three accepted rates all give whole frames.
    state->length = rate * 800 / 1000;
    // The trailing parentheses zero the samples, so the loop plays silence until the first mix.
    state->buffer.reset(new (std::nothrow) int16_t[state->length / 2]());
    if (!state->buffer) return false;
    state->lastPosition = 0;
    return state->output.open(rate, reinterpret_cast<const uint8_t *>(state->buffer.get()), state->length);
}

// The state is null when mixerOpen refused the rate or could not allocate it. The output holds a
// pointer into the buffer, so it is closed before the state goes.
void mixerClose(SoundDevice &dev)
{
    auto *state = static_cast<MixerState *>(dev.backendState);
    if (!state) return;
    if (dev.closingForExit())
        state->output.closeForExit();
    else
        state->output.close();
    delete state;
    dev.backendState = nullptr;
}

void mixerFeedLoop(SoundDevice &dev, StopEvent &stop)
{
    MixerState &s = stateOf(dev);
    while (!stop.waitFor(kPollMs)) {
        // The running frame count becomes a byte offset in the loop: at 22050, 5000 frames are
        // 20000 bytes, and 20000 % 17640 leaves 2360, which is frame 590.
        uint32_t position = uint32_t(s.output.framesPlayed() * 4 % s.length);
        if (position == s.lastPosition) continue;
        // Taken only when there is something to mix. While another thread holds the feeding, the
        // loop waits here, then mixes up to the position read before the wait; the next pass picks
        // up the rest.
        std::lock_guard guard(s.lock);
        if (s.lastPosition < position) {
            // The stretch wraps when the position has fallen behind the last one. From byte 17000
            // to 2360 it is mixed as frames 4250 to 4410, then 0 to 590, so that the voices
            // advance in the order in which they will be heard.
            s.playing.mixRegion(s.buffer.get(), s.lastPosition / 4, position / 4);
        } else {
            s.playing.mixRegion(s.buffer.get(), s.lastPosition / 4, s.length / 4);
            s.playing.mixRegion(s.buffer.get(), 0, position / 4);
        }
        s.lastPosition = position;
        s.output.published();
    }
}

void mixerSetStreamVolume(SoundDevice &dev, uint32_t left, uint32_t right)
{
    MixerState &s = stateOf(dev);
    std::lock_guard guard(s.lock);
    for (SoundVoice *v = s.playing.head; v; v = v->next) {
        // Only mixerStreamPlay sets refill, so this passes over the voices of buffers. A stream
        // that is not playing is not in the list and gets its volume from its next
        // mixerStreamPlay.
        if (!v->data->refill) continue;
        v->left = gainOf(left);
        v->right = gainOf(right);
    }
}

// The lock stays taken between the two calls, so both must come from the same thread. The mutex is
// recursive so that the holder can still stop and play streams. The hold must end before the
// device is closed, since SoundDevice::close joins a feeding thread that may be waiting for this
// lock.
void mixerHoldFeeding(SoundDevice &dev, bool hold)
{
    MixerState &s = stateOf(dev);
    if (hold) s.lock.lock();
    else s.lock.unlock();
}

void mixerPause(SoundDevice &dev, bool paused) { stateOf(dev).output.pause(paused); }

// All samples are fetched here by one fill call, and every voice shares them. buffer.impl is set
// only once nothing more can fail, so a false return leaves the caller's record as it was.
bool mixerBufferCreate(SoundDevice &dev, BackendBuffer &buffer, uint32_t voices, bool stereo, uint32_t size,
                       FillFunction fill, void *context)
{
    auto record = std::unique_ptr<BufferRecord>(new (std::nothrow) BufferRecord);
    if (!record) return false;
    record->samples.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    record->voices.reset(new (std::nothrow) SoundVoice[voices]);
    if (!record->samples || !record->voices) return false;
    if (size) fill(record->samples.get(), 0, size, context);
    record->data.data = record->samples.get();
    record->data.length = size;
    record->data.stereo = stereo;
    for (uint32_t i = 0; i < voices; ++i) {
        record->voices[i].data = &record->data;
        record->voices[i].startTime = dev.globalTime();
    }
    buffer.impl = record.release();
    return true;
}

// voices must be the count given at creation. A voice with a read pointer counts as playing and is
// unlinked under the lock; after that the feeding thread cannot reach the record and it can be
// deleted outside the lock.
void mixerBufferDestroy(SoundDevice &dev, BackendBuffer &buffer, uint32_t voices)
{
    auto *record = static_cast<BufferRecord *>(buffer.impl);
    MixerState &s = stateOf(dev);
    {
        std::lock_guard guard(s.lock);
        for (uint32_t i = 0; i < voices; ++i)
            if (record->voices[i].read) s.playing.remove(record->voices[i]);
    }
    delete record;
    buffer.impl = nullptr;
}

void mixerBufferPlay(SoundDevice &dev, BackendBuffer &buffer, uint32_t voices, uint32_t left, uint32_t right,
                     uint32_t policy)
{
    auto *record = static_cast<BufferRecord *>(buffer.impl);
    MixerState &s = stateOf(dev);
    uint16_t gl = gainOf(left), gr = gainOf(right);
    uint32_t now = dev.globalTime();
    std::lock_guard guard(s.lock);
    // A voice's loudness is its louder side. Under ReUseVol, busy voices at 60 and 40 and a
    // request at 50 give voice 1; a request at 40 finds nothing quieter, gets -1 and is dropped.
    int chosen = chooseVoice(policy, voices, gl > gr ? gl : gr, now, [&](uint32_t i) {
        const SoundVoice &v = record->voices[i];
        return VoiceView{v.read == nullptr, true, v.left > v.right ? v.left : v.right, v.startTime};
    });
    if (chosen < 0) return;
    SoundVoice &v = record->voices[chosen];
    v.left = gl;
    v.right = gr;
    v.startTime = now;
    // A voice taken over while busy is already linked, so it is only set back to the first sample.
    if (!v.read) s.playing.append(v);
    v.read = record->data.data;
}

bool mixerStreamCreate(SoundDevice &, BackendStream &stream, bool stereo)
{
    auto record = std::unique_ptr<StreamRecord>(new (std::nothrow) StreamRecord);
    if (!record) return false;
    record->ring.reset(new (std::nothrow) uint8_t[kStreamRingBytes]());
    if (!record->ring) return false;
    record->data.data = record->ring.get();
    record->data.stereo = stereo;
    record->voice.data = &record->data;
    stream.impl = record.release();
    return true;
}

void mixerStreamStop(SoundDevice &dev, BackendStream &stream)
{
    auto *record = static_cast<StreamRecord *>(stream.impl);
    MixerState &s = stateOf(dev);
    std::lock_guard guard(s.lock);
    if (record->voice.read) s.playing.remove(record->voice);
}

// Stopping first takes the voice off the playing list, which would otherwise keep a pointer into
// freed memory.
void mixerStreamDestroy(SoundDevice &dev, BackendStream &stream)
{
    mixerStreamStop(dev, stream);
    delete static_cast<StreamRecord *>(stream.impl);
    stream.impl = nullptr;
}

// Starts the stream, or restarts it if it is already playing. The callback and its context are
// stored before refillStream, which is handed only the data record. The whole ring is refilled
// before the lock is released, so no pass can mix samples left from an earlier play.
bool mixerStreamPlay(SoundDevice &dev, BackendStream &stream, RefillCallback refill, void *context, uint32_t left,
                     uint32_t right)
{
    auto *record = static_cast<StreamRecord *>(stream.impl);
    MixerState &s = stateOf(dev);
    std::lock_guard guard(s.lock);
    SoundVoice &v = record->voice;
    if (!v.read) s.playing.append(v);
    v.left = gainOf(left);
    v.right = gainOf(right);
    record->data.refill = refill;
    record->data.context = context;
    record->data.length = 0;
    v.read = record->data.data;
    refillStream(record->data, record->data.data, kStreamRingBytes);
    return true;
}

} // namespace

// The entries follow the member order of SoundBackend. Stream destroy and stop have the same
// signature, so the compiler would not notice them swapped. The false lets open() try this
// back-end whatever the permission setting.
extern const SoundBackend kSoftwareMixerBackend = {
    "WaveOutMixer",
    false,
    mixerOpen,
    mixerClose,
    mixerFeedLoop,
    mixerSetStreamVolume,
    mixerPause,
    mixerBufferCreate,
    mixerBufferDestroy,
    mixerBufferPlay,
    mixerStreamCreate,
    mixerStreamDestroy,
    mixerStreamPlay,
    mixerStreamStop,
    mixerHoldFeeding,
};

} // namespace vantrel
