// The software driver's keyed copy: rows of 2, 3 or 4-byte pixels, leaving
// out every source pixel equal to the key.
#pragma once

#include <cstdint>

namespace vantrel {

// One pixel at a time; the reference, and the path for 3-byte pixels and
// for machines without SSE2.
void copyKeyedScalar(int bytesPerPixel, uint8_t *dst, int dstPitch, const uint8_t *src, int srcPitch, int cols,
                     int rows, uint32_t key);

// The same result, packed: on x86-64 (where SSE2 is always present) 16
// bytes of pixels are compared with the key and merged at once.
void copyKeyed(int bytesPerPixel, uint8_t *dst, int dstPitch, const uint8_t *src, int srcPitch, int cols, int rows,
               uint32_t key);

} // namespace vantrel
