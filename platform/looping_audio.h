// Stands in for the looping waveOut buffer: an SDL audio device whose
// callback plays one buffer in an endless loop, 16-bit stereo, and counts
// the frames it has played.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantrel {

class LoopingAudio {
public:
    ~LoopingAudio() { close(); }

    // Plays bytes (a whole number of 4-byte frames) from buffer in a loop.
    // When the default device cannot be opened, SDL's other drivers are
    // tried, except those that only write files or play nothing.
    bool open(uint32_t rate, const uint8_t *buffer, uint32_t bytes);
    void close();
    // As close, for a process about to end: SDL joins its audio thread only
    // after the thread has slept two more periods "to drain", 50 to 70 ms at
    // our period. The device is paused, so the callback is done with the
    // buffer, and left open with the audio subsystem for the exit to end.
    void closeForExit();
    void pause(bool paused);
    // Frames played since open; read from any thread. Once read, the bytes
    // played are free to rewrite.
    uint64_t framesPlayed() const { return played_.load(std::memory_order_acquire); }
    // Hands bytes written since the last call over to the callback, which
    // plays them a loop later.
    void published() { published_.fetch_add(1, std::memory_order_release); }

private:
    static void callback(void *self, uint8_t *out, int len);
    bool openDevice(uint32_t rate);

    uint32_t device_ = 0;
    bool audioUp_ = false;
    const uint8_t *buffer_ = nullptr;
    uint32_t bytes_ = 0;
    uint32_t readAt_ = 0; // touched by the callback only
    std::atomic<uint64_t> played_{0};
    std::atomic<uint32_t> published_{0};
};

} // namespace vantrel
