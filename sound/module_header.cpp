#include "module_header.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace vantrel {

namespace {

constexpr size_t kXmHeader = 80, kItHeader = 192, kItSampleHeader = 80, kItInstrument = 554;

// DUMB steps through a sample by a 16.16 fixed-point count that must stay
// between 1 and 2^31: at 0 it divides by zero, past 2^31 its resampler loops
// forever. Slides (which DUMB holds within 32768/256 semitones either way
// when they are linear), arpeggio, vibrato and the pitch envelope move a
// note at most 2^13.6 up and 2^12.4 down from its sample's rate; at the
// engine's 22050 Hz the rate at C-5 must then lie between these.
constexpr double kMinRate = 1000, kMaxRate = 58000;

// Little-endian reads that answer 0 past the end, so that a short file fails
// the size checks instead of reading outside it.
struct Bytes {
    const uint8_t *data;
    size_t size;
    uint32_t u8(uint64_t at) const { return at < size ? data[at] : 0; }
    uint32_t u16(uint64_t at) const { return u8(at) | u8(at + 1) << 8; }
    uint32_t u32(uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
    bool fits(uint64_t at, uint64_t n) const { return at <= size && n <= size - at; }
};

bool rateFits(double rate) { return rate >= kMinRate && rate <= kMaxRate; }

// ---- FastTracker 2 ----

constexpr size_t kXmInstrumentWithSamples = 243, kXmSampleHeader = 40;

// Walks the packed cells as DUMB does: a cell running past the pattern's
// data would be read from beyond it. DUMB looks up the instrument a cell
// names (to release a note) without checking it; trackers store none that
// is not there.
bool xmPatternFits(const Bytes &b, uint64_t at, uint32_t size, uint32_t rows, uint32_t channels, uint32_t instruments)
{
    if (size == 0) return true;
    if (size > 1280 * channels) return false;
    uint32_t pos = 0, channel = 0, row = 0;
    while (pos < size) {
        uint32_t first = b.u8(at + pos);
        uint32_t mask = first & 0x80 ? first & 31 : 31;
        uint64_t field = at + pos + (first & 0x80 ? 1 : 0);
        uint32_t instrument = b.u8(field + (mask & 1));
        if ((mask & 2) && (instrument == 0 || instrument > instruments)) return false;
        pos += first & 0x80 ? 1 + std::popcount(mask) : 5;
        if (++channel >= channels) channel = 0, ++row;
    }
    return pos == size && row == rows;
}

bool xmPatternsFit(const Bytes &b, uint64_t &at, uint32_t patterns, uint32_t channels, uint32_t instruments)
{
    for (uint32_t p = 0; p < patterns; ++p) {
        if (!b.fits(at, 9) || b.u32(at) != 9 || b.u8(at + 4) != 0) return false;
        uint32_t rows = b.u16(at + 5), size = b.u16(at + 7);
        if (rows < 1 || rows > 256 || !b.fits(at + 9, size) || !xmPatternFits(b, at + 9, size, rows, channels, instruments))
            return false;
        at += 9 + uint64_t(size);
    }
    return true;
}

// A sample header's rate at C-5 from its relative note and finetune, as DUMB
// works it out.
double xmSampleRate(const Bytes &b, uint64_t at)
{
    int finetune = int8_t(b.u8(at + 13)), relative = int8_t(b.u8(at + 16));
    return 16726.0 * std::pow(2.0, relative / 12.0) * std::pow(2.0, finetune * 2 / 3072.0);
}

bool xmSamplesFit(const Bytes &b, uint64_t &at, uint32_t samples)
{
    uint64_t data = 0;
    for (uint32_t s = 0; s < samples; ++s, at += kXmSampleHeader) {
        if (!b.fits(at, kXmSampleHeader)) return false;
        uint32_t length = b.u32(at), type = b.u8(at + 14);
        uint32_t frames = length >> ((type & 16 ? 1 : 0) + (type & 32 ? 1 : 0));
        if (frames > 0 && !rateFits(xmSampleRate(b, at))) return false;
        data += length;
    }
    at += data;
    return at <= b.size;
}

// What DUMB refuses in an instrument once it holds the samples before it,
// which it then loses.
bool xmEnvelopesFit(const Bytes &b, uint64_t at)
{
    for (int e = 0; e < 2; ++e) {
        uint32_t nodes = b.u8(at + 225 + e), type = b.u8(at + 233 + e);
        if (!(type & 1) || nodes == 0) continue;
        if (nodes > 12) return false;
        for (uint32_t n = 0; n < nodes; ++n)
            if (b.u16(at + 129 + 48 * e + 4 * n + 2) > 64) return false;
    }
    return b.u8(at + 235) < 4; // vibrato type
}

bool xmInstrumentsFit(const Bytes &b, uint64_t &at, uint32_t instruments)
{
    for (uint32_t i = 0; i < instruments; ++i) {
        if (!b.fits(at, 29)) return false;
        uint32_t headerSize = b.u32(at), samples = b.u16(at + 27);
        if (headerSize < 29 || samples > 16) return false;
        // DUMB skips what it did not read of the header: a shorter one would
        // send it backwards.
        if (samples && (headerSize < kXmInstrumentWithSamples || b.u32(at + 29) != kXmSampleHeader ||
                        !xmEnvelopesFit(b, at)))
            return false;
        at += headerSize;
        if (!xmSamplesFit(b, at, samples)) return false;
    }
    return true;
}

bool xmBodyFits(const Bytes &b)
{
    uint64_t at = 60 + uint64_t(b.u32(60));
    uint32_t orders = b.u16(64), channels = b.u16(68), patterns = b.u16(70), instruments = b.u16(72);
    if (orders < 1 || orders > 256 || channels < 1 || channels > 64 || patterns > 256 || instruments > 128)
        return false;
    return xmPatternsFit(b, at, patterns, channels, instruments) && xmInstrumentsFit(b, at, instruments);
}

// ---- Impulse Tracker ----

struct ItTables {
    uint32_t orders, instruments, samples, patterns;
    uint64_t at; // the offsets of instruments, samples and patterns
    uint64_t offset(uint32_t index) const { return at + 4ull * index; }
};

// DUMB reads each of the 16 + 128 MIDI macros into 16 bytes, however many
// its text spells.
size_t midiMacroLength(const Bytes &b, uint64_t at, bool z)
{
    auto hex = [](uint32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    size_t length = 0;
    bool digit = false;
    for (int j = 0; j < 32; ++j) {
        uint32_t c = b.u8(at + j);
        if (digit) {
            if (c == 0) return length + 1;
            if (c == ' ' || hex(c)) ++length;
            digit = false;
        } else if (c == 0) {
            break;
        } else if (z && c == 'z') {
            ++length;
        } else if (hex(c)) {
            digit = true;
        }
    }
    return length;
}

bool itMidiFits(const Bytes &b, const ItTables &t)
{
    if (!(b.u16(0x2E) & 8)) return true;
    uint64_t at = t.offset(t.instruments + t.samples + t.patterns);
    if (!b.fits(at, 2)) return false;
    at += 2 + 8ull * b.u16(at) + 9 * 32;
    if (!b.fits(at, (16 + 128) * 32)) return false;
    for (int i = 0; i < 16 + 128; ++i, at += 32)
        if (midiMacroLength(b, at, i < 16) > 16) return false;
    return true;
}

bool itEnvelopeFits(const Bytes &b, uint64_t at, int lowest, int highest)
{
    uint32_t nodes = b.u8(at + 1);
    if (nodes > 25) return false;
    for (uint32_t n = 0; n < nodes; ++n) {
        int y = int8_t(b.u8(at + 6 + 3 * n));
        if (y < lowest || y > highest) return false;
    }
    return true;
}

bool itInstrumentsFit(const Bytes &b, const ItTables &t)
{
    // DUMB reads instruments older than Impulse Tracker 2.00 with its
    // investigation notes switched on: they go to standard error.
    if (t.instruments && b.u16(0x2A) < 0x200) return false;
    for (uint32_t i = 0; i < t.instruments; ++i) {
        uint64_t at = b.u32(t.offset(i));
        if (!b.fits(at, kItInstrument)) return false;
        for (uint32_t n = 0; n < 120; ++n)
            if (b.u8(at + 0x40 + 2 * n) > 119) return false;
        if (!itEnvelopeFits(b, at + 0x130, 0, 64) || !itEnvelopeFits(b, at + 0x182, -32, 32) ||
            !itEnvelopeFits(b, at + 0x1D4, -32, 32))
            return false;
    }
    return true;
}

bool itSamplesFit(const Bytes &b, const ItTables &t)
{
    for (uint32_t s = 0; s < t.samples; ++s) {
        uint64_t at = b.u32(t.offset(t.instruments + s));
        if (!b.fits(at, kItSampleHeader)) return false;
        uint32_t flags = b.u8(at + 0x12), length = b.u32(at + 0x30), pointer = b.u32(at + 0x48);
        if (!(flags & 1) || length == 0) continue; // DUMB plays no such sample
        if (!rateFits(double(b.u32(at + 0x3C)))) return false;
        uint64_t bytes = uint64_t(length) * (flags & 2 ? 2 : 1) * (flags & 4 ? 2 : 1);
        if (!(flags & 8)) {
            if (!b.fits(pointer, bytes)) return false;
            continue;
        }
        // DUMB ends the process on a compressed stereo sample. Impulse
        // Tracker packs at least one bit a sample, in blocks of at most
        // 32768 bytes of samples behind a two-byte size.
        if (flags & 4) return false;
        uint64_t blocks = (bytes + 0x7FFF) / 0x8000;
        if (!b.fits(pointer, 2 * blocks + length / 8)) return false;
    }
    return true;
}

// DUMB writes a note into the working folder when a row holds two events for
// one channel, which Impulse Tracker never stores; cells running past the
// pattern's data would be read from beyond it. Commands past Z reach the
// ones DUMB keeps for FastTracker 2 modules, which trust that an instrument
// is playing.
bool itPatternDataFits(const Bytes &b, uint64_t at, uint32_t length)
{
    constexpr uint32_t kLastCommand = 26;
    uint8_t masks[64] = {};
    uint64_t seen = 0; // channels with an event in the current row
    uint32_t pos = 0;
    while (pos < length) {
        uint32_t what = b.u8(at + pos++);
        if (what == 0) {
            seen = 0;
            continue;
        }
        uint32_t channel = (what - 1) & 63;
        if (what & 128) {
            if (pos >= length) return false;
            masks[channel] = uint8_t(b.u8(at + pos++));
        }
        uint32_t mask = masks[channel];
        if (!mask) continue;
        if (seen & (1ull << channel)) return false;
        seen |= 1ull << channel;
        uint32_t before = std::popcount(mask & 7);
        if ((mask & 8) && b.u8(at + pos + before) > kLastCommand) return false;
        pos += before + (mask & 8 ? 2 : 0);
    }
    return pos == length;
}

bool itPatternsFit(const Bytes &b, const ItTables &t)
{
    for (uint32_t p = 0; p < t.patterns; ++p) {
        uint64_t at = b.u32(t.offset(t.instruments + t.samples + p));
        if (!at) continue; // an empty pattern
        if (!b.fits(at, 8) || !b.fits(at + 8, b.u16(at))) return false;
        uint32_t rows = b.u16(at + 2);
        if (rows < 1 || rows > 256 || !itPatternDataFits(b, at + 8, b.u16(at))) return false;
    }
    return true;
}

bool itBodyFits(const Bytes &b)
{
    ItTables t{b.u16(0x20), b.u16(0x22), b.u16(0x24), b.u16(0x26), 0};
    if (t.orders < 1 || t.orders > 257 || t.instruments > 99 || t.samples > 99 || t.patterns > 256) return false;
    t.at = kItHeader + uint64_t(t.orders);
    if (!b.fits(t.at, 4ull * (t.instruments + t.samples + t.patterns))) return false;
    return itMidiFits(b, t) && itInstrumentsFit(b, t) && itSamplesFit(b, t) && itPatternsFit(b, t);
}

} // namespace

// Speed 1 to 31 ticks a row and 32 to 255 beats a minute, as FastTracker 2
// allows them.
bool plausibleXmHeader(const uint8_t *data, size_t size)
{
    if (size < kXmHeader || memcmp(data, "Extended Module: ", 17) != 0) return false;
    Bytes b{data, size};
    uint32_t speed = b.u16(76), bpm = b.u16(78);
    return speed >= 1 && speed <= 31 && bpm >= 32 && bpm <= 255 && xmBodyFits(b);
}

// Impulse Tracker's initial speed is 1 to 255, its tempo 31 to 255.
bool plausibleItHeader(const uint8_t *data, size_t size)
{
    if (size < kItHeader || memcmp(data, "IMPM", 4) != 0) return false;
    return data[0x32] >= 1 && data[0x33] >= 31 && itBodyFits(Bytes{data, size});
}

namespace {

// Portamento up or down, fine or extra fine: the effects that move a note's
// pitch with no bound of their own (a tone portamento stops at its note).
bool slidesFreely(uint32_t effect, uint32_t param)
{
    if (effect == 1 || effect == 2) return true;
    return (effect == 0xE || effect == 0x21) && (param >> 4 == 1 || param >> 4 == 2);
}

// Whether any cell of a module that passed the check slides freely.
bool xmSlidesFreely(const Bytes &b)
{
    uint64_t at = 60 + uint64_t(b.u32(60));
    for (uint32_t p = 0, patterns = b.u16(70); p < patterns; ++p) {
        uint32_t size = b.u16(at + 7);
        for (uint64_t pos = at + 9, end = pos + size; pos < end;) {
            uint32_t first = b.u8(pos);
            bool packed = first & 0x80;
            uint32_t mask = packed ? first & 31 : 31;
            uint64_t field = pos + (packed ? 1 : 0);
            uint32_t effect = 0, param = 0;
            if (mask & 8) effect = b.u8(field + std::popcount(mask & 7));
            if (mask & 16) param = b.u8(field + std::popcount(mask & 15));
            if (slidesFreely(effect, param)) return true;
            pos += packed ? 1 + std::popcount(mask) : 5;
        }
        at += 9 + uint64_t(size);
    }
    return false;
}

} // namespace

// DUMB holds linear slides within range but lets Amiga (period) slides run
// on: a long slide up then loops its resampler forever, a long one down
// divides by zero. A module with such a slide plays with linear slides,
// which keep its notes but change the shape of its slides; one whose
// slides end at their notes keeps its own.
void settleXmHeader(uint8_t *copy, size_t size)
{
    if (!(copy[74] & 1) && xmSlidesFreely(Bytes{copy, size})) copy[74] |= 1;
}

void settleItHeader(uint8_t *copy, size_t)
{
    copy[0x2C] |= 8;
    // DUMB prints a request for the file on standard error when the flag
    // that asks for the embedded MIDI configuration and the one that says it
    // is there disagree; it reads only the second.
    copy[0x2C] = uint8_t((copy[0x2C] & ~0x80) | (copy[0x2E] & 8 ? 0x80 : 0));
}

} // namespace vantrel
