// The hardware-mixing sound output on OpenAL Soft: a device, static buffers
// that play once, and looping rings that a feeding thread refills behind the
// play cursor. Levels are attenuation and pan in hundredths of a decibel.
//
// Each voice is two OpenAL sources pinned hard left and hard right, each with
// the gain of its own channel. OpenAL's panning law then never enters: pan 0
// leaves both channels at full level, a pan of -p hundredths of a decibel
// lowers only the right channel by p, and -10000 or less silences a channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel {

struct AlContext; // the device and context, shared by the buffers made from it

class AlDevice {
public:
    // Opens the default output (or OpenAL Soft's null device when ALSOFT_DRIVERS
    // says so) at `rate` frames per second. Returns null when none opens.
    static std::unique_ptr<AlDevice> open(unsigned rate);
    // A loopback device renders only when asked: tests drive it sample by sample.
    static std::unique_ptr<AlDevice> openLoopback(unsigned rate);
    ~AlDevice();

    // Loopback only: mixes `frames` stereo 16-bit frames into `out`.
    void render(int16_t *out, int frames);
    unsigned rate() const;

private:
    explicit AlDevice(std::shared_ptr<AlContext> context);
    std::shared_ptr<AlContext> context_;
    friend class AlStaticBuffer;
    friend class AlRingBuffer;
};

// Gain of one channel from an attenuation and a pan, as hundredths of a
// decibel; the pan lowers the channel on the side away from it.
float channelGain(int attenuation, int pan, bool right);

// Fixed sample data played from the start, once. Duplicates share the data.
class AlStaticBuffer {
public:
    // `data` is `bytes` of signed 16-bit samples, interleaved when stereo.
    static std::unique_ptr<AlStaticBuffer> create(
        AlDevice &device, bool stereo, const void *data, size_t bytes);
    std::unique_ptr<AlStaticBuffer> duplicate() const;
    ~AlStaticBuffer();

    bool playing() const;
    bool play(); // restarts from the first sample
    void stop();
    void setLevels(int attenuation, int pan);

private:
    struct Shared;
    AlStaticBuffer(std::shared_ptr<Shared> shared, const unsigned sources[2]);
    std::shared_ptr<Shared> shared_;
    unsigned sources_[2] = { 0, 0 };
};

// A looping ring of sample bytes. The writer locks the bytes the play cursor
// has passed, fills them and unlocks; the ring is handed to OpenAL as a queue
// of equal segments, each requeued once it has been played and rewritten.
class AlRingBuffer {
public:
    static constexpr size_t kSegments = 8;

    static std::unique_ptr<AlRingBuffer> create(AlDevice &device, bool stereo, size_t bytes);
    ~AlRingBuffer();

    size_t size() const { return size_; }
    // Byte offset in the ring of the next byte to be played.
    size_t playCursor() const;
    // Up to two pieces covering `bytes` from `offset`, wrapping at the end.
    struct Pieces {
        uint8_t *first;
        size_t firstBytes;
        uint8_t *second;
        size_t secondBytes;
    };
    Pieces lock(size_t offset, size_t bytes);
    // Ends a write that reached `writePosition`: the segments wholly written
    // since they were last played go back on the queue.
    void unlock(size_t writePosition);

    bool play(); // from the start of the ring, looping
    void stop(); // the next play starts from the start of the ring again
    bool playing() const { return playing_; }
    void setLevels(int attenuation, int pan);

private:
    AlRingBuffer(std::shared_ptr<AlContext> context, bool stereo, size_t bytes);
    void upload(size_t segment, unsigned buffers[2]);
    size_t queuedSegments() const;

    std::shared_ptr<AlContext> context_;
    bool stereo_;
    size_t size_;
    size_t segmentBytes_;
    std::unique_ptr<uint8_t[]> ring_;
    std::vector<int16_t> channel_; // one segment of one channel, sized once: uploads run on the feeding thread
    unsigned sources_[2] = { 0, 0 };
    unsigned buffers_[2][kSegments] = {};
    size_t head_ = 0; // ring segment at the head of the source's queue
    bool playing_ = false;
};

} // namespace vantrel
