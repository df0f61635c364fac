#include "module_header.h"

#include <cstring>

namespace vantrel {

namespace {

constexpr size_t kXmHeader = 80, kItHeader = 192;

uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

} // namespace

// Speed 1 to 31 ticks a row and 32 to 255 beats a minute, as FastTracker 2
// allows them.
bool plausibleXmHeader(const uint8_t *data, size_t size)
{
    if (size < kXmHeader || memcmp(data, "Extended Module: ", 17) != 0) return false;
    uint16_t speed = u16(data + 76), bpm = u16(data + 78);
    return speed >= 1 && speed <= 31 && bpm >= 32 && bpm <= 255;
}

// Impulse Tracker's initial speed is 1 to 255, its tempo 32 to 255.
bool plausibleItHeader(const uint8_t *data, size_t size)
{
    if (size < kItHeader || memcmp(data, "IMPM", 4) != 0) return false;
    return data[0x32] >= 1 && data[0x33] >= 32;
}

} // namespace vantrel
