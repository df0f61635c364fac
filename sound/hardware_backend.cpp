// DirectSoundBackend: the hardware-mixing back-end, first in the table and
// tried only when the settings allow it. Its OpenAL Soft implementation is
// not built yet, so it reports that it cannot open and the device goes on to
// the software mixer.
#include "sound_device.h"

namespace vantrel {

namespace {

bool hardwareOpen(SoundDevice &, Window *, uint32_t) { return false; }

void hardwareClose(SoundDevice &) {}

} // namespace

extern const SoundBackend kHardwareSoundBackend = {
    "DirectSoundBackend", true, hardwareOpen, hardwareClose, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

} // namespace vantrel
