// Ogg Vorbis from bytes in memory to 16-bit PCM, on libogg and libvorbis.
// The compressed bytes are handed to the sync layer 4096 at a time, in place
// from the archive; only the first logical stream is decoded.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstddef>
#include <cstdint>

namespace vantrel {

class OggDecoder {
public:
    OggDecoder() = default;
    OggDecoder(const OggDecoder &) = delete;
    OggDecoder &operator=(const OggDecoder &) = delete;
    ~OggDecoder() { close(); }

    // Starts on a complete file. Returns its channel count, 1 or 2; 0 when
    // the bytes end before the three headers or are not mono or stereo
    // Vorbis (the decoder is then closed), and failure() says why.
    uint32_t open(const uint8_t *data, size_t size);
    const char *failure() const { return failure_ ? failure_ : "not opened"; }
    // Decodes as many whole frames as fit; 0 at the end of the stream.
    uint32_t read(uint8_t *dst, uint32_t capacity);
    void close();
    bool isOpen() const { return stage_ != Stage::Closed; }
    uint32_t channels() const { return channels_; }

private:
    enum class Stage { Closed, Sync, Stream, Headers, Decoding };

    bool feed();
    bool nextPage();
    bool readHeaders();
    uint32_t convert(float **pcm, uint32_t frames, int16_t *out);

    const uint8_t *read_ = nullptr, *end_ = nullptr;
    uint32_t channels_ = 0;
    uint32_t chunkLimit_ = 0;
    bool ended_ = false;
    const char *failure_ = nullptr;
    Stage stage_ = Stage::Closed;
    ogg_sync_state sync_{};
    ogg_page page_{};
    ogg_stream_state stream_{};
    ogg_packet packet_{};
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
};

// x * 32767 rounded to the nearest integer, halves to even whatever the
// thread's rounding mode, and clipped to the 16-bit range.
int16_t pcmFromFloat(float x);

} // namespace vantrel
