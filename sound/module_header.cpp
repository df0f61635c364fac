#include "module_header.h"

#include <cstring>

namespace vantrel {

namespace {

constexpr size_t kXmHeader = 80, kItHeader = 192, kItSampleHeader = 80;

// Little-endian reads that answer 0 past the end, so that a short file fails
// the size checks instead of reading outside it.
struct Bytes {
    const uint8_t *data;
    size_t size;
    uint32_t u8(size_t at) const { return at < size ? data[at] : 0; }
    uint32_t u16(size_t at) const { return u8(at) | u8(at + 1) << 8; }
    uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
};

// Patterns, instruments and the sample data they declare must all lie
// inside the file; DUMB would otherwise allocate and read what is not there.
bool xmBodyFits(const Bytes &b)
{
    uint64_t at = 60 + uint64_t(b.u32(60));
    uint32_t patterns = b.u16(70), instruments = b.u16(72);
    if (patterns > 256 || instruments > 128) return false;
    for (uint32_t p = 0; p < patterns; ++p) {
        if (at + 9 > b.size) return false;
        uint32_t rows = b.u16(size_t(at + 5));
        if (rows < 1 || rows > 256) return false;
        at += uint64_t(b.u32(size_t(at))) + b.u16(size_t(at + 7));
    }
    for (uint32_t i = 0; i < instruments; ++i) {
        if (at + 29 > b.size) return false;
        uint32_t headerSize = b.u32(size_t(at)), samples = b.u16(size_t(at + 27));
        uint32_t sampleHeader = samples ? b.u32(size_t(at + 29)) : 0;
        if (headerSize < 29 || samples > 16 || (samples && sampleHeader < 18)) return false;
        at += headerSize;
        uint64_t data = 0;
        for (uint32_t s = 0; s < samples; ++s, at += sampleHeader) {
            if (at + 18 > b.size) return false;
            data += b.u32(size_t(at));
        }
        at += data;
        if (at > b.size) return false;
    }
    return at <= b.size;
}

bool itBodyFits(const Bytes &b)
{
    uint32_t orders = b.u16(0x20), instruments = b.u16(0x22), samples = b.u16(0x24), patterns = b.u16(0x26);
    if (instruments > 99 || samples > 99 || patterns > 256) return false;
    uint64_t tables = kItHeader + uint64_t(orders);
    if (tables + 4ull * (instruments + samples + patterns) > b.size) return false;
    for (uint32_t s = 0; s < samples; ++s) {
        uint32_t at = b.u32(size_t(tables + 4ull * (instruments + s)));
        if (uint64_t(at) + kItSampleHeader > b.size) return false;
        uint32_t flags = b.u8(at + 0x12), length = b.u32(at + 0x30), pointer = b.u32(at + 0x48);
        if (!(flags & 1)) continue;
        // Compressed samples are shorter than this; none can be longer.
        uint64_t bytes = uint64_t(length) * (flags & 2 ? 2 : 1) * (flags & 4 ? 2 : 1);
        if (flags & 8 ? length > (64u << 20) : pointer + bytes > b.size) return false;
    }
    for (uint32_t p = 0; p < patterns; ++p) {
        uint32_t at = b.u32(size_t(tables + 4ull * (instruments + samples + p)));
        if (!at) continue; // an empty pattern
        if (uint64_t(at) + 8 + b.u16(at) > b.size) return false;
        uint32_t rows = b.u16(at + 2);
        if (rows < 1 || rows > 256) return false;
    }
    return true;
}

} // namespace

// Speed 1 to 31 ticks a row and 32 to 255 beats a minute, as FastTracker 2
// allows them.
bool plausibleXmHeader(const uint8_t *data, size_t size)
{
    if (size < kXmHeader || memcmp(data, "Extended Module: ", 17) != 0) return false;
    Bytes b{data, size};
    uint32_t speed = b.u16(76), bpm = b.u16(78);
    return speed >= 1 && speed <= 31 && bpm >= 32 && bpm <= 255 && b.u16(68) <= 64 && xmBodyFits(b);
}

// Impulse Tracker's initial speed is 1 to 255, its tempo 32 to 255.
bool plausibleItHeader(const uint8_t *data, size_t size)
{
    if (size < kItHeader || memcmp(data, "IMPM", 4) != 0) return false;
    return data[0x32] >= 1 && data[0x33] >= 32 && itBodyFits(Bytes{data, size});
}

} // namespace vantrel
