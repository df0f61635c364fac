/*
 * Turns an Ogg Vorbis file held in memory into interleaved 16-bit samples, a piece at a time.
 * Opening parses the headers and starts the decoder; each read then drains finished samples first
 * and goes back to packets, pages and raw bytes only as each runs out. The input is not copied as
 * a whole, so the caller's bytes must stay in place until the decoder is closed or reaches their
 * end. The stage records how much library state has been set up, and closing unwinds exactly that
 * much.
 */
#include "ogg_decoder.h"

#include "nearest_rounding.h"

#include <cstring>

namespace vantrel {

namespace {

constexpr size_t kFeedBytes = 4096;
constexpr uint32_t kChunkSamples = 4096;

} // namespace

// Rounds to nearest with ties to even by hand, so the result does not hang on the rounding mode: a
// scaled 2.5 stays 2, while 3.5 becomes 4. NaN gives 0, and the range tests come before the cast,
// which is undefined for values an int32_t cannot hold.
int16_t pcmFromFloat(float x)
{
    float v = x * 32767.0f;
    if (v != v) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    int32_t i = int32_t(v); // truncates, whatever the rounding mode
    float frac = v - float(i);
    if (frac > 0.5f || (frac == 0.5f && (i & 1))) ++i;
    else if (frac < -0.5f || (frac == -0.5f && (i & 1))) --i;
    return int16_t(i);
}

bool OggDecoder::feed()
{
    size_t n = size_t(end_ - read_);
    if (n == 0) return false;
    if (n > kFeedBytes) n = kFeedBytes;
    char *dst = ogg_sync_buffer(&sync_, long(n));
    if (!dst) return false;
    memcpy(dst, read_, n);
    ogg_sync_wrote(&sync_, long(n));
    read_ += n;
    return true;
}

// The next page, fed from the remaining bytes as needed; false at their end.
bool OggDecoder::nextPage()
{
    for (;;) {
        int r = ogg_sync_pageout(&sync_, &page_);
        if (r == 1) return true;
        // A negative result means bytes were skipped to regain sync; the loop then asks again
        // without feeding.
        if (r == 0 && !feed()) return false;
    }
}

bool OggDecoder::readHeaders()
{
    failure_ = "not an Ogg file";
    if (!nextPage()) return false;
    failure_ = "out of memory";
    if (ogg_stream_init(&stream_, ogg_page_serialno(&page_)) != 0) return false;
    // Moved on right after each successful set-up, so that a failure further down leaves close()
    // clearing only what exists.
    stage_ = Stage::Stream;
    vorbis_info_init(&info_);
    vorbis_comment_init(&comment_);
    stage_ = Stage::Headers;
    failure_ = "Ogg file without Vorbis sound";
    if (ogg_stream_pagein(&stream_, &page_) != 0 || ogg_stream_packetout(&stream_, &packet_) != 1 ||
        vorbis_synthesis_headerin(&info_, &comment_, &packet_) != 0)
        return false;
    // Runs out with the bytes: a file cut short inside its headers is refused.
    failure_ = "damaged or truncated Vorbis headers";
    int headers = 1;
    while (headers < 3) {
        int r = ogg_stream_packetout(&stream_, &packet_);
        if (r == 1) {
            if (vorbis_synthesis_headerin(&info_, &comment_, &packet_) != 0) return false;
            ++headers;
        } else if (r == 0) {
            if (!nextPage()) return false;
            // A page of another logical stream is rejected by its serial number; the loop then
            // simply fetches the next one.
            ogg_stream_pagein(&stream_, &page_);
        }
    }
    failure_ = nullptr;
    return true;
}

uint32_t OggDecoder::open(const uint8_t *data, size_t size)
{
    NearestRounding rounding;
    close();
    read_ = data;
    end_ = data + size;
    ogg_sync_init(&sync_);
    stage_ = Stage::Sync;
    bool headers = readHeaders();
    if (headers && (info_.channels < 1 || info_.channels > 2)) failure_ = "neither mono nor stereo";
    // close() leaves failure_ alone, so the reason outlasts the clean-up.
    if (!headers || failure_) {
        close();
        return 0;
    }
    channels_ = uint32_t(info_.channels);
    // Counted in frames: 4096 for mono, 2048 for stereo, either filling the local array in read()
    // exactly.
    chunkLimit_ = kChunkSamples / channels_;
    if (vorbis_synthesis_init(&dsp_, &info_) != 0) {
        failure_ = "the Vorbis decoder could not start";
        close();
        return 0;
    }
    vorbis_block_init(&dsp_, &block_);
    stage_ = Stage::Decoding;
    ended_ = false;
    return channels_;
}

uint32_t OggDecoder::convert(float **pcm, uint32_t frames, int16_t *out)
{
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels_; ++c) *out++ = pcmFromFloat(pcm[c][i]);
    return frames * channels_ * 2;
}

uint32_t OggDecoder::read(uint8_t *dst, uint32_t capacity)
{
    if (stage_ != Stage::Decoding) return 0;
    NearestRounding rounding;
    uint32_t frameBytes = channels_ * 2, written = 0;
    // Only whole frames are written: a stereo capacity of 4099 yields at most 4096 bytes.
    while (capacity - written >= frameBytes) {
        float **pcm = nullptr;
        int available = vorbis_synthesis_pcmout(&dsp_, &pcm);
        if (available > 0) {
            uint32_t n = uint32_t(available) < chunkLimit_ ? uint32_t(available) : chunkLimit_;
            uint32_t room = (capacity - written) / frameBytes;
            n = n < room ? n : room;
            int16_t samples[kChunkSamples];
            convert(pcm, n, samples);
            memcpy(dst + written, samples, n * frameBytes);
            written += n * frameBytes;
            // Frames that did not fit stay in the decoder for the next pass or call.
            vorbis_synthesis_read(&dsp_, int(n));
            continue;
        }
        if (ended_) break;
        int r = ogg_stream_packetout(&stream_, &packet_);
        if (r == 1) {
            // A packet the decoder rejects is dropped and decoding carries on.
            if (vorbis_synthesis(&block_, &packet_) == 0) vorbis_synthesis_blockin(&dsp_, &block_);
        } else if (r == 0) {
            int p = ogg_sync_pageout(&sync_, &page_);
            if (p == 1)
                ogg_stream_pagein(&stream_, &page_);
            else if (p == 0 && !feed())
                ended_ = true;
        }
    }
    return written;
}

void OggDecoder::close()
{
    // Falls through in reverse order of set-up; the decoder state refers to info_, so info_ is
    // cleared after it.
    switch (stage_) {
    case Stage::Decoding:
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
        [[fallthrough]];
    case Stage::Headers:
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
        [[fallthrough]];
    case Stage::Stream:
        ogg_stream_clear(&stream_);
        [[fallthrough]];
    case Stage::Sync:
        ogg_sync_clear(&sync_);
        [[fallthrough]];
    case Stage::Closed:
        break;
    }
    stage_ = Stage::Closed;
    channels_ = 0;
    read_ = end_ = nullptr;
}

} // namespace vantrel
