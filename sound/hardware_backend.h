// The hardware-mixing back-end's level conversion, its opening on a given
// OpenAL device (a loopback device renders on demand, without a sound card),
// and one pass of its feeding loop.
#pragma once

#include <cstdint>
#include <memory>

namespace vantrel {

class AlDevice;
class SoundDevice;

// Attenuation and pan in hundredths of a decibel, 1000 per natural-log unit.
struct HardwareLevels {
    int attenuation;
    int pan;
};
int hardwareAttenuation(uint32_t volume);
int hardwareRatio(uint32_t a, uint32_t b);
HardwareLevels hardwareLevels(uint32_t left, uint32_t right);

// What Open does once it has its OpenAL device (false when there is none).
bool hardwareOpenOn(SoundDevice &dev, std::unique_ptr<AlDevice> device);
void hardwareFeedOnce(SoundDevice &dev);

} // namespace vantrel
