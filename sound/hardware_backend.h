// The hardware-mixing back-end's level conversion, and what tests need to
// drive it without a sound card: a loopback device rendered on demand and
// one pass of the feeding loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

class SoundDevice;

// Attenuation and pan in hundredths of a decibel, 1000 per natural-log unit.
struct HardwareLevels {
    int attenuation;
    int pan;
};
int hardwareAttenuation(uint32_t volume);
int hardwareRatio(uint32_t a, uint32_t b);
HardwareLevels hardwareLevels(uint32_t left, uint32_t right);

void hardwareFeedOnce(SoundDevice &dev);
size_t hardwarePlayingStreams(SoundDevice &dev);
bool hardwareOpenLoopback(SoundDevice &dev, uint32_t rate);
void hardwareRender(SoundDevice &dev, int16_t *out, int frames);

} // namespace vantrel
