/*
 * Mixes 16-bit voices into interleaved stereo output in software. MixerVoices keeps the playing
 * voices in a linked list; mixRegion runs each through runVoice, which scales samples by a left
 * and a right gain and either writes them or adds them to what is there. Streams are refilled in
 * place as they are read, and voices leave the list when they end. The scaling has an SSE2 form
 * that hands its leftover frames to the scalar one, so both must give the same samples.
 */
#include "mixer.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vantrel {

// With `add` false the old contents of `out` are ignored, so the target may be uninitialized. Also
// finishes the last frames of the SSE2 version.
void scaleStereoScalar(const int16_t *src, int16_t *out, uint32_t frames, uint16_t left, uint16_t right, bool add)
{
    for (uint32_t i = 0; i < frames; ++i, src += 2, out += 2) {
        out[0] = add ? addSample(out[0], src[0], left) : scaleSample(src[0], left);
        out[1] = add ? addSample(out[1], src[1], right) : scaleSample(src[1], right);
    }
}

void scaleMonoScalar(const int16_t *src, int16_t *out, uint32_t frames, uint16_t left, uint16_t right, bool add)
{
    for (uint32_t i = 0; i < frames; ++i, ++src, out += 2) {
        out[0] = add ? addSample(out[0], *src, left) : scaleSample(*src, left);
        out[1] = add ? addSample(out[1], *src, right) : scaleSample(*src, right);
    }
}

#ifdef __SSE2__
// SSE2 is part of every x86-64 processor, so no run-time test is needed.
namespace {

// (g * s) >> 16 for unsigned g and signed s: the unsigned high half counts a
// negative s as s + 65536, which adds exactly g.
inline __m128i scaleLanes(__m128i s, __m128i g)
{
    // Example: g = 32768 and s = -2. The unsigned product uses 65534 and gives 32767; taking g off
    // leaves -1, which is (-65536) >> 16. The arithmetic shift by 15 makes a mask of ones for
    // negative samples only.
    __m128i high = _mm_mulhi_epu16(g, s);
    return _mm_sub_epi16(high, _mm_and_si128(g, _mm_srai_epi16(s, 15)));
}

// The saturated sum keeps the side of +-32757 the true sum lies on.
inline __m128i addLanes(__m128i o, __m128i scaled)
{
    // Sums beyond 32757 become 32767 and those below -32757 become -32767: 32760 turns into 32767,
    // while 32757 stays. The result is never -32768.
    __m128i t = _mm_adds_epi16(o, scaled);
    __m128i high = _mm_cmpgt_epi16(t, _mm_set1_epi16(32757));
    __m128i low = _mm_cmplt_epi16(t, _mm_set1_epi16(-32757));
    t = _mm_or_si128(_mm_andnot_si128(high, t), _mm_and_si128(high, _mm_set1_epi16(32767)));
    return _mm_or_si128(_mm_andnot_si128(low, t), _mm_and_si128(low, _mm_set1_epi16(-32767)));
}

inline void store(int16_t *out, __m128i scaled, bool add)
{
    auto *p = reinterpret_cast<__m128i *>(out);
    // Unaligned access, as a region may start at any frame of the output.
    _mm_storeu_si128(p, add ? addLanes(_mm_loadu_si128(p), scaled) : scaled);
}

} // namespace

void scaleStereo(const int16_t *src, int16_t *out, uint32_t frames, uint16_t left, uint16_t right, bool add)
{
    // _mm_set_epi16 takes the highest lane first, so the left gain lands in the even lanes, where
    // the left samples are. Gains above 32767 turn negative in the cast but keep their bits, which
    // scaleLanes reads as unsigned.
    __m128i g = _mm_set_epi16(short(right), short(left), short(right), short(left), short(right), short(left),
                              short(right), short(left));
    uint32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        store(out + 2 * i, scaleLanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 2 * i)), g), add);
    scaleStereoScalar(src + 2 * i, out + 2 * i, frames - i, left, right, add);
}

void scaleMono(const int16_t *src, int16_t *out, uint32_t frames, uint16_t left, uint16_t right, bool add)
{
    __m128i g = _mm_set_epi16(short(right), short(left), short(right), short(left), short(right), short(left),
                              short(right), short(left));
    uint32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        // Unpacking a register with itself doubles each sample into a left and right pair, so 8
        // mono frames fill two stores of 4 stereo frames. Of 19 frames, 16 go this way and 3 to
        // the scalar loop.
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        store(out + 2 * i, scaleLanes(_mm_unpacklo_epi16(s, s), g), add);
        store(out + 2 * i + 8, scaleLanes(_mm_unpackhi_epi16(s, s), g), add);
    }
    scaleMonoScalar(src + i, out + 2 * i, frames - i, left, right, add);
}
#else
void scaleStereo(const int16_t *src, int16_t *out, uint32_t frames, uint16_t left, uint16_t right, bool add)
{
    scaleStereoScalar(src, out, frames, left, right, add);
}

void scaleMono(const int16_t *src, int16_t *out, uint32_t frames, uint16_t left, uint16_t right, bool add)
{
    scaleMonoScalar(src, out, frames, left, right, add);
}
#endif

// For a stream, `length` counts what its refills report as missing; for a plain buffer the same
// field is the size of the data.
void refillStream(SoundData &data, uint8_t *dst, uint32_t length)
{
    data.length += refillFromSource(data.refill, data.context, dst, length, SourceEnd::OnFalse);
}

// Returns the number of frames produced, which is below `frames` only when the voice has ended.
// `ended` can also be set on a full count, when the last sample falls exactly on the end of the
// region.
uint32_t MixerVoices::runVoice(SoundVoice &v, int16_t *out, uint32_t frames, bool add, bool &ended)
{
    SoundData &d = *v.data;
    uint32_t frameBytes = d.stereo ? 4 : 2;
    auto scale = d.stereo ? scaleStereo : scaleMono;
    ended = false;
    if (!d.refill) {
        uint32_t left = uint32_t(d.data + d.length - v.read) / frameBytes;
        uint32_t n = frames < left ? frames : left;
        scale(reinterpret_cast<const int16_t *>(v.read), out, n, v.left, v.right, add);
        v.read += n * frameBytes;
        ended = n == left;
        return n;
    }
    uint32_t done = 0;
    while (done < frames && d.length < kStreamRingBytes) {
        uint8_t *readAt = const_cast<uint8_t *>(v.read);
        uint32_t left = uint32_t(d.data + kStreamRingBytes - readAt) / frameBytes;
        uint32_t n = frames - done < left ? frames - done : left;
        scale(reinterpret_cast<const int16_t *>(readAt), out + 2 * done, n, v.left, v.right, add);
        done += n;
        // The piece just mixed is overwritten with new data at once, so the ring always holds a
        // full lap ahead of the read position. This must follow the scaling, which still needs the
        // old samples.
        refillStream(d, readAt, n * frameBytes);
        v.read = n == left ? d.data : readAt + n * frameBytes;
    }
    // A whole ring's worth is missing, so nothing audible is left in it.
    ended = d.length >= kStreamRingBytes;
    return done;
}

void MixerVoices::append(SoundVoice &v)
{
    v.next = nullptr;
    v.prev = tail;
    (tail ? tail->next : head) = &v;
    tail = &v;
}

void MixerVoices::remove(SoundVoice &v)
{
    (v.prev ? v.prev->next : head) = v.next;
    (v.next ? v.next->prev : tail) = v.prev;
    // Clears the links, which is why mixRegion fetches `next` before it runs a voice.
    v.next = v.prev = nullptr;
    v.read = nullptr;
}

void MixerVoices::mixRegion(int16_t *out, uint32_t start, uint32_t end)
{
    // Frames from `start` up to `written` hold sound; the rest is untouched. A voice adds to the
    // first part and overwrites the second, so nothing is cleared beforehand. With 1024 frames and
    // a first voice ending after 600, the second adds to 600 and then writes the other 424.
    uint32_t written = start;
    for (SoundVoice *v = head, *next; v; v = next) {
        next = v->next;
        bool ended = false;
        if (written > start) {
            runVoice(*v, out + 2 * start, written - start, true, ended);
            // A voice that ended in the adding part must not go on to the writing part, as remove
            // has cleared its read position.
            if (ended) {
                remove(*v);
                continue;
            }
        }
        if (written < end) {
            written += runVoice(*v, out + 2 * written, end - written, false, ended);
            if (ended) remove(*v);
        }
    }
    // Silence where no voice reached, at 4 bytes per stereo frame; with an empty list this is the
    // whole region.
    memset(out + 2 * written, 0, size_t(end - written) * 4);
}

} // namespace vantrel
