/*
 * Plays 16-bit sound through OpenAL with separate levels for left and right. A voice is a pair of
 * mono sources, one pinned to each side and started and stopped together, so attenuation and pan
 * come down to two gains. Static buffers upload their data once and share it with their
 * duplicates. Ring buffers keep the sound in plain memory: the caller writes through lock(), and
 * unlock() passes played segments back to the queue with fresh data. Voices share ownership of the
 * context, so it outlives the sources and buffers made in it.
 */
#include "al_sound.h"

#include "quiet_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vantrel {

// OpenAL gives each mono source one of these; two per voice, so ask for many.
constexpr ALCint kMonoSources = 2048;
// Contexts are made with OpenAL Soft's output limiter off: a mix past full
// scale clips, as a sound card's hardware mixer did, instead of the whole mix
// being turned down (and the versions differ on the default).

struct AlContext {
    ALCdevice *device = nullptr;
    ALCcontext *context = nullptr;
    unsigned rate = 0;
    LPALCRENDERSAMPLESSOFT render = nullptr; // set only on a loopback device
    std::vector<float> mixed;                // a loopback render, before our conversion

    ~AlContext()
    {
        if (context) {
            // Another context may have become current in the meantime, and that one must stay so.
            // The context is destroyed before its device is closed.
            if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }
};

namespace {

// A context that was created but could not be made current stays in c, whose destructor destroys
// it.
bool startContext(AlContext &c, const ALCint *attributes)
{
    c.context = alcCreateContext(c.device, attributes);
    return c.context && alcMakeContextCurrent(c.context);
}

// Pins a source to one side so that OpenAL's own panning sends it to one
// output channel only; distance plays no part.
void pinSource(ALuint source, bool right)
{
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, right ? 1.0f : -1.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
}

// Index 0 is the left source and index 1 the right, the order setSourceLevels() and the uploads
// rely on. The array is written only after both sources exist.
bool makeSourcePair(unsigned sources[2])
{
    // Discards any earlier error, so that the check below speaks for this call alone.
    alGetError();
    ALuint names[2];
    alGenSources(2, names);
    if (alGetError() != AL_NO_ERROR) return false;
    for (int i = 0; i < 2; i++) {
        sources[i] = names[i];
        pinSource(names[i], i == 1);
    }
    return true;
}

void deleteSourcePair(unsigned sources[2])
{
    // A zero name marks a pair that was never made or is already deleted.
    if (!sources[0]) return;
    ALuint names[2] = { sources[0], sources[1] };
    // Stopping comes first because OpenAL refuses to change the buffer of a playing source.
    // Setting buffer 0 then detaches the data, which could not be deleted while still attached.
    alSourceStopv(2, names);
    alSourcei(names[0], AL_BUFFER, 0);
    alSourcei(names[1], AL_BUFFER, 0);
    alDeleteSources(2, names);
    sources[0] = sources[1] = 0;
}

// Splits interleaved 16-bit frames into one channel; mono data is copied as is.
void extractChannel(const uint8_t *data, size_t bytes, bool stereo, int channel, std::vector<int16_t> &out)
{
    size_t frameBytes = stereo ? 4 : 2;
    // A trailing partial frame is dropped: 10 bytes of stereo give 2 frames.
    size_t frames = bytes / frameBytes;
    out.resize(frames);
    // The bytes are copied because data need not be aligned for 16-bit access. In stereo, frame 3
    // of the right channel starts at byte 3 * 4 + 2 = 14.
    for (size_t i = 0; i < frames; i++)
        std::memcpy(&out[i], data + i * frameBytes + (stereo ? channel * 2 : 0), 2);
}

void setSourceLevels(const unsigned sources[2], int attenuation, int pan)
{
    alSourcef(sources[0], AL_GAIN, channelGain(attenuation, pan, false));
    alSourcef(sources[1], AL_GAIN, channelGain(attenuation, pan, true));
}

} // namespace

// Levels are in hundredths of a decibel. With attenuation -1000 and pan 1000 the left channel
// falls to -2000, a gain of 0.1, while the right stays at -1000, about 0.32. Levels of -10000 and
// below are silent, and those of 0 and above are held at full gain.
float channelGain(int attenuation, int pan, bool right)
{
    // A positive pan moves the sound right by lowering the left channel.
    int level = attenuation;
    if (right && pan < 0) level += pan;
    if (!right && pan > 0) level -= pan;
    if (level <= -10000) return 0.0f;
    if (level >= 0) return 1.0f;
    return std::pow(10.0f, static_cast<float>(level) / 2000.0f);
}

// --- device ---------------------------------------------------------------

AlDevice::AlDevice(std::shared_ptr<AlContext> context)
    : context_(std::move(context))
{
}
AlDevice::~AlDevice() = default;

std::unique_ptr<AlDevice> AlDevice::open(unsigned rate)
{
    quietAudioLibraries();
    // From here on an early return closes whatever has been opened, through the destructor of
    // AlContext.
    auto c = std::make_shared<AlContext>();
    c->rate = rate;
    c->device = alcOpenDevice(nullptr);
    if (!c->device) return nullptr;
    const ALCint attributes[]
        = { ALC_FREQUENCY, static_cast<ALCint>(rate), ALC_MONO_SOURCES, kMonoSources, ALC_OUTPUT_LIMITER_SOFT,
              ALC_FALSE, 0 };
    if (!startContext(*c, attributes)) return nullptr;
    return std::unique_ptr<AlDevice>(new AlDevice(std::move(c)));
}

// A loopback device sends nothing to the speakers; it mixes only when render() asks for frames.
// Its entry points belong to an extension, so they are looked up at run time, and their absence
// gives null.
std::unique_ptr<AlDevice> AlDevice::openLoopback(unsigned rate)
{
    quietAudioLibraries();
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
    auto openLoop = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render
        = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoop || !render) return nullptr;
    auto c = std::make_shared<AlContext>();
    c->rate = rate;
    c->device = openLoop(nullptr);
    if (!c->device) return nullptr;
    c->render = render;
    // HRTF is off because it would let a source pinned to one side be heard in both channels.
    const ALCint attributes[]
        = { ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY,
              static_cast<ALCint>(rate), ALC_HRTF_SOFT, ALC_FALSE, ALC_MONO_SOURCES, kMonoSources,
              ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0 };
    if (!startContext(*c, attributes)) return nullptr;
    return std::unique_ptr<AlDevice>(new AlDevice(std::move(c)));
}

// The loopback mixes in floats and we round them to 16 bits: OpenAL Soft's
// own 16-bit output is dithered, which would put noise on silence.
void AlDevice::render(int16_t *out, int frames)
{
    // A device from open() has no render function, and out is then left unwritten.
    if (!context_->render || frames <= 0) return;
    std::vector<float> &mixed = context_->mixed;
    // Each frame has two floats. The vector lives in the context so that repeated renders can
    // reuse its memory.
    mixed.resize(size_t(frames) * 2);
    context_->render(context_->device, mixed.data(), frames);
    // Scaling maps -1.0 to -32768, but +1.0 to 32768, one past the 16-bit range, so the clamp is
    // needed even without an overloaded mix.
    for (size_t i = 0; i < mixed.size(); i++)
        out[i] = static_cast<int16_t>(std::clamp(std::lround(mixed[i] * 32768.0f), -32768L, 32767L));
}

unsigned AlDevice::rate() const { return context_->rate; }

// --- static buffers -------------------------------------------------------

struct AlStaticBuffer::Shared {
    // Keeps the context alive until the destructor's body has deleted the buffers, since members
    // are destroyed only afterwards.
    std::shared_ptr<AlContext> context;
    ALuint buffers[2] = { 0, 0 }; // left and right data; mono data uses the first for both
    int count = 0;

    ~Shared()
    {
        if (count) alDeleteBuffers(count, buffers);
    }
};

AlStaticBuffer::AlStaticBuffer(std::shared_ptr<Shared> shared, const unsigned sources[2])
    : shared_(std::move(shared))
{
    sources_[0] = sources[0];
    sources_[1] = sources[1];
    // Mono data goes to both sources from the one buffer; b[1] is 0 in that case and would leave
    // the right side silent.
    const ALuint *b = shared_->buffers;
    alSourcei(sources_[0], AL_BUFFER, static_cast<ALint>(b[0]));
    alSourcei(sources_[1], AL_BUFFER, static_cast<ALint>(shared_->count == 2 ? b[1] : b[0]));
}

// The sources go first. The shared data is let go after this body, and its last holder deletes the
// buffers, which OpenAL refuses while a source still uses them.
AlStaticBuffer::~AlStaticBuffer() { deleteSourcePair(sources_); }

std::unique_ptr<AlStaticBuffer> AlStaticBuffer::create(
    AlDevice &device, bool stereo, const void *data, size_t bytes)
{
    auto shared = std::make_shared<Shared>();
    shared->context = device.context_;
    size_t frameBytes = stereo ? 4 : 2;
    if (bytes < frameBytes) return nullptr; // OpenAL refuses empty buffers
    alGetError();
    shared->count = stereo ? 2 : 1;
    alGenBuffers(shared->count, shared->buffers);
    if (alGetError() != AL_NO_ERROR) {
        // No names were generated, and a count of 0 keeps the destructor from deleting any.
        shared->count = 0;
        return nullptr;
    }
    std::vector<int16_t> channel;
    for (int i = 0; i < shared->count; i++) {
        extractChannel(static_cast<const uint8_t *>(data), bytes, stereo, i, channel);
        alBufferData(shared->buffers[i], AL_FORMAT_MONO16, channel.data(),
            static_cast<ALsizei>(channel.size() * 2), static_cast<ALsizei>(device.rate()));
    }
    unsigned sources[2];
    // OpenAL keeps the first error until it is read, so one check covers all the uploads. It must
    // come before makeSourcePair(), which clears the error.
    if (alGetError() != AL_NO_ERROR || !makeSourcePair(sources)) return nullptr;
    return std::unique_ptr<AlStaticBuffer>(new AlStaticBuffer(std::move(shared), sources));
}

// Makes new sources on the same sample data without copying it. Levels do not carry over: new
// sources start at OpenAL's default gain of 1.
std::unique_ptr<AlStaticBuffer> AlStaticBuffer::duplicate() const
{
    unsigned sources[2];
    if (!makeSourcePair(sources)) return nullptr;
    return std::unique_ptr<AlStaticBuffer>(new AlStaticBuffer(shared_, sources));
}

bool AlStaticBuffer::playing() const
{
    ALint state = AL_STOPPED;
    // The left source answers for both, as they start and stop together and hold equally long
    // data.
    alGetSourcei(sources_[0], AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool AlStaticBuffer::play()
{
    ALuint names[2] = { sources_[0], sources_[1] };
    alGetError();
    // Rewinding makes each call start at the first sample, whatever state the sources were in.
    alSourceRewindv(2, names);
    alSourcePlayv(2, names); // one call, so both sides start on the same sample
    return alGetError() == AL_NO_ERROR;
}

void AlStaticBuffer::stop()
{
    ALuint names[2] = { sources_[0], sources_[1] };
    alSourceStopv(2, names);
}

void AlStaticBuffer::setLevels(int attenuation, int pan) { setSourceLevels(sources_, attenuation, pan); }

// --- rings ----------------------------------------------------------------

AlRingBuffer::AlRingBuffer(std::shared_ptr<AlContext> context, bool stereo, size_t bytes)
    : context_(std::move(context))
    , stereo_(stereo)
    , size_(bytes)
    , segmentBytes_(bytes / kSegments)
    , ring_(new uint8_t[bytes]())
    , channel_(segmentBytes_ / 2)
{
}

AlRingBuffer::~AlRingBuffer()
{
    deleteSourcePair(sources_);
    // A zero first name marks a channel whose buffers were never made. The sources are already
    // gone here, so no queue holds these buffers any more.
    for (auto &channel : buffers_)
        if (channel[0]) alDeleteBuffers(kSegments, channel);
}

std::unique_ptr<AlRingBuffer> AlRingBuffer::create(AlDevice &device, bool stereo, size_t bytes)
{
    // Segments hold whole frames of both layouts.
    if (bytes == 0 || bytes % (kSegments * 4) != 0) return nullptr;
    std::unique_ptr<AlRingBuffer> ring(new AlRingBuffer(device.context_, stereo, bytes));
    alGetError();
    for (auto &channel : ring->buffers_) {
        alGenBuffers(kSegments, channel);
        if (alGetError() != AL_NO_ERROR) {
            // The names were not generated, so the zero tells the destructor to skip this channel.
            channel[0] = 0;
            return nullptr;
        }
    }
    if (!makeSourcePair(ring->sources_)) return nullptr;
    return ring;
}

// Copies one segment of the ring into a left and a right buffer. Mono data fills both, which keeps
// the two queues equally long. Neither buffer may be queued on a source at this point, since
// OpenAL refuses new data for a buffer in use.
void AlRingBuffer::upload(size_t segment, unsigned buffers[2])
{
    const uint8_t *data = ring_.get() + segment * segmentBytes_;
    for (int i = 0; i < 2; i++) {
        extractChannel(data, segmentBytes_, stereo_, stereo_ ? i : 0, channel_);
        alBufferData(buffers[i], AL_FORMAT_MONO16, channel_.data(), static_cast<ALsizei>(channel_.size() * 2),
            static_cast<ALsizei>(context_->rate));
    }
}

size_t AlRingBuffer::queuedSegments() const
{
    ALint queued = 0;
    alGetSourcei(sources_[0], AL_BUFFERS_QUEUED, &queued);
    return static_cast<size_t>(queued);
}

// Gives the play position as a byte offset into the ring, 0 when stopped. The whole ring is always
// queued while playing, so the end of the queue wraps round to head_, the segment at its front.
size_t AlRingBuffer::playCursor() const
{
    if (!playing_) return 0;
    ALint state = AL_STOPPED, frames = 0;
    alGetSourcei(sources_[0], AL_SOURCE_STATE, &state);
    // A starved source has played its whole queue; the cursor sits at its end.
    if (state != AL_PLAYING) return head_ * segmentBytes_;
    // The offset counts frames from the front of the queue, played segments included. With
    // 1000-byte segments, head_ 3 and 100 stereo frames, the cursor is 3000 + 400 = 3400, wrapped
    // at the ring's size.
    alGetSourcei(sources_[0], AL_SAMPLE_OFFSET, &frames);
    size_t frameBytes = stereo_ ? 4 : 2;
    return (head_ * segmentBytes_ + static_cast<size_t>(frames) * frameBytes) % size_;
}

// Returns up to two pieces, the second from the ring's start with length 0 when nothing wraps. In
// a ring of 8000 bytes, 3000 bytes at offset 7000 split into 1000 and 2000. What is written there
// reaches OpenAL only through unlock() or play().
AlRingBuffer::Pieces AlRingBuffer::lock(size_t offset, size_t bytes)
{
    offset %= size_;
    if (bytes > size_) bytes = size_;
    size_t first = std::min(bytes, size_ - offset);
    return { ring_.get() + offset, first, ring_.get(), bytes - first };
}

void AlRingBuffer::unlock(size_t writePosition)
{
    if (!playing_) return; // play() hands over the whole ring
    ALint processed[2] = { 0, 0 }, state = AL_STOPPED;
    alGetSourcei(sources_[0], AL_BUFFERS_PROCESSED, &processed[0]);
    alGetSourcei(sources_[1], AL_BUFFERS_PROCESSED, &processed[1]);
    alGetSourcei(sources_[0], AL_SOURCE_STATE, &state);
    // The sides may differ for a moment, so only segments that both have finished are recycled,
    // which keeps the two queues in step.
    size_t played = static_cast<size_t>(std::min(processed[0], processed[1]));
    // Counts the whole segments from head_ up to the write position, across the wrap. With 8
    // segments of 1000 bytes, head_ 6 and position 1500, the distance is 3500 and the count 3; the
    // half-written fourth waits for a later call.
    size_t written = ((writePosition % size_) + size_ - head_ * segmentBytes_) % size_ / segmentBytes_;
    // A starved source has played everything: it gets the ring as it stands.
    size_t count = state == AL_PLAYING ? std::min(played, written) : played;
    for (size_t n = 0; n < count; n++) {
        ALuint names[2];
        // Unqueuing returns the oldest buffer, the one that held segment head_. Refilled from that
        // same segment and queued at the back, it keeps the queue in ring order.
        alSourceUnqueueBuffers(sources_[0], 1, &names[0]);
        alSourceUnqueueBuffers(sources_[1], 1, &names[1]);
        upload(head_, names);
        alSourceQueueBuffers(sources_[0], 1, &names[0]);
        alSourceQueueBuffers(sources_[1], 1, &names[1]);
        head_ = (head_ + 1) % kSegments;
    }
    // A source that ran dry stays stopped when buffers are added, so both sides are started again,
    // in one call to keep them together.
    if (state != AL_PLAYING && queuedSegments() > 0) {
        ALuint names[2] = { sources_[0], sources_[1] };
        alSourcePlayv(2, names);
    }
}

bool AlRingBuffer::play()
{
    // Empties both queues and resets head_, so that the buffers can take new data and segment 0 is
    // at the front.
    stop();
    for (size_t s = 0; s < kSegments; s++) {
        unsigned pair[2] = { buffers_[0][s], buffers_[1][s] };
        upload(s, pair);
    }
    alGetError();
    alSourceQueueBuffers(sources_[0], kSegments, buffers_[0]);
    alSourceQueueBuffers(sources_[1], kSegments, buffers_[1]);
    ALuint names[2] = { sources_[0], sources_[1] };
    alSourcePlayv(2, names);
    // After a failure playing_ stays false, so unlock() leaves the queues alone and playCursor()
    // answers 0.
    playing_ = alGetError() == AL_NO_ERROR;
    return playing_;
}

void AlRingBuffer::stop()
{
    ALuint names[2] = { sources_[0], sources_[1] };
    alSourceStopv(2, names);
    // Stopped sources count every queued buffer as processed; clearing the
    // queue lets the next play start at the first segment.
    alSourcei(names[0], AL_BUFFER, 0);
    alSourcei(names[1], AL_BUFFER, 0);
    // Only the position is reset; the ring's memory keeps its contents, which the next play()
    // uploads again from the start.
    head_ = 0;
    playing_ = false;
}

// The gains belong to the sources, which last as long as the ring, so they hold across stop() and
// play().
void AlRingBuffer::setLevels(int attenuation, int pan) { setSourceLevels(sources_, attenuation, pan); }

} // namespace vantrel
