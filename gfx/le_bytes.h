// Little-endian numbers read from resource bytes already known to be in range.
#pragma once

#include <cstdint>

namespace vantrel {

inline uint16_t readU16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t readS16(const uint8_t *p) { return int16_t(readU16(p)); }
inline uint32_t readU32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace vantrel
