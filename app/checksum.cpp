/*
 * Mixes each byte in turn into a 32-bit hash with XOR and left shifts; empty input gives 0.
 */
#include "checksum.h"

namespace vantrel {

uint32_t crcCalc(const uint8_t *data, size_t size)
{
    uint32_t h = 0;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        uint32_t t = h << 6;
        t ^= h;
        t <<= 2;
        t ^= h;
        t <<= 2;
        t ^= h;
        t <<= 3;
        h ^= t;
    }
    return h;
}

} // namespace vantrel
