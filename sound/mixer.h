// The software mixer's arithmetic and its playing list: voices of buffers
// and streams scaled into 16-bit stereo output, the first voice overwriting
// and the later ones adding, so that no separate clearing pass is needed.
#pragma once

#include "sound_device.h"

#include <cstdint>

namespace vantrel {

// A buffer's samples, or a stream's ring and its source.
struct SoundData {
    uint8_t *data = nullptr;
    RefillCallback refill = nullptr; // none for a buffer
    void *context = nullptr;
    uint32_t length = 0;  // a buffer's byte count, or a stream's silence count
    bool stereo = false;  // frames of 4 bytes (left, right), else mono samples of 2
};

struct SoundVoice {
    const uint8_t *read = nullptr; // the voice plays exactly while this is set
    SoundData *data = nullptr;
    SoundVoice *next = nullptr, *prev = nullptr;
    uint16_t left = 0, right = 0; // gains 0..65535
    uint32_t startTime = 0;
};

// A contract volume 0..128 as a gain; larger values (the volume table keeps
// what scripts store) play at full gain instead of wrapping to a quiet one.
inline uint16_t gainOf(uint32_t volume)
{
    return volume >= kVolumeMax ? 65535 : uint16_t((volume * 65535u) >> 7);
}

inline int16_t scaleSample(int16_t s, uint16_t g) { return int16_t((int32_t(g) * s) >> 16); }

// A sum beyond +-32757 is pinned to +-32767.
inline int16_t addSample(int16_t o, int16_t s, uint16_t g)
{
    int32_t t = int32_t(o) + scaleSample(s, g);
    return int16_t(t > 32757 ? 32767 : t < -32757 ? -32767 : t);
}

// Frames of stereo output from stereo or mono source samples, copied over
// or added into out. The packed path gives exactly the scalar results.
void scaleStereo(const int16_t *src, int16_t *out, uint32_t frames, uint16_t left, uint16_t right, bool add);
void scaleMono(const int16_t *src, int16_t *out, uint32_t frames, uint16_t left, uint16_t right, bool add);
void scaleStereoScalar(const int16_t *src, int16_t *out, uint32_t frames, uint16_t left, uint16_t right, bool add);
void scaleMonoScalar(const int16_t *src, int16_t *out, uint32_t frames, uint16_t left, uint16_t right, bool add);

// Refills [dst, dst + length) of a stream's ring from its source; once the
// source has ended the rest is zeroed and counted as silence.
void refillStream(SoundData &data, uint8_t *dst, uint32_t length);

class MixerVoices {
public:
    // Advances a voice over up to frames output frames at out; returns how
    // many it produced and sets ended when it has run out.
    static uint32_t runVoice(SoundVoice &v, int16_t *out, uint32_t frames, bool add, bool &ended);

    void append(SoundVoice &v);
    void remove(SoundVoice &v); // unlinks and marks idle
    // Mixes every playing voice into out[start, end) (frame indices).
    void mixRegion(int16_t *out, uint32_t start, uint32_t end);

    SoundVoice *head = nullptr, *tail = nullptr;
};

} // namespace vantrel
