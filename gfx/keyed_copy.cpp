/*
 * Copies rows of pixels but leaves the destination alone wherever the source pixel equals a key
 * value. With SSE2 compiled in, copyKeyed sends 2 and 4-byte pixels through a vector loop, and
 * that loop hands the columns left at the end of each row to the scalar template. Everything else
 * goes through copyKeyedScalar. The key is cut to the pixel width before either loop sees it.
 */
#include "keyed_copy.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {

namespace {

// N is the pixel size in bytes. For 3-byte pixels the key is compared whole, so a stray bit above
// the low 24 would match nothing and the key colour would be copied. Pixels move through memcpy
// because rows need not be aligned.
template <int N>
void keyedRows(uint8_t *dst, int dstPitch, const uint8_t *src, int srcPitch, int cols, int rows, uint32_t key)
{
    for (int y = 0; y < rows; ++y, dst += dstPitch, src += srcPitch) {
        const uint8_t *p = src;
        uint8_t *q = dst;
        for (int x = 0; x < cols; ++x, p += N, q += N) {
            if constexpr (N == 3) {
                if ((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) != key) std::memcpy(q, p, 3);
            } else {
                using Pixel = std::conditional_t<N == 2, uint16_t, uint32_t>;
                Pixel v;
                std::memcpy(&v, p, N);
                if (v != Pixel(key)) std::memcpy(q, &v, N);
            }
        }
    }
}

#if defined(__SSE2__)
// Whole vectors of key pixels are skipped and vectors without any are stored
// as they are; sprites are mostly made of such runs.
template <int N>
void keyedRowsSse2(uint8_t *dst, int dstPitch, const uint8_t *src, int srcPitch, int cols, int rows, uint32_t key)
{
    constexpr int kPerVector = 16 / N;
    const __m128i k = N == 2 ? _mm_set1_epi16(int16_t(key)) : _mm_set1_epi32(int32_t(key));
    // With 4-byte pixels and 10 columns, whole is 8: two vectors, then two pixels for the scalar
    // loop.
    const int whole = cols - cols % kPerVector;
    for (int y = 0; y < rows; ++y, dst += dstPitch, src += srcPitch) {
        for (int x = 0; x < whole; x += kPerVector) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x * N));
            const __m128i m = N == 2 ? _mm_cmpeq_epi16(s, k) : _mm_cmpeq_epi32(s, k);
            // One bit per byte: with 4-byte pixels, a key in the second place alone gives 0x00F0.
            const int keyed = _mm_movemask_epi8(m);
            auto *out = reinterpret_cast<__m128i *>(dst + x * N);
            if (keyed == 0xFFFF) continue;
            if (keyed == 0) {
                _mm_storeu_si128(out, s);
                continue;
            }
            const __m128i d = _mm_loadu_si128(out);
            // Key pixels are written back with the destination's own value, the others come from
            // the source.
            _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(m, d), _mm_andnot_si128(m, s)));
        }
        keyedRows<N>(dst + whole * N, dstPitch, src + whole * N, srcPitch, cols - whole, 1, key);
    }
}
#endif

} // namespace

void copyKeyedScalar(int bytesPerPixel, uint8_t *dst, int dstPitch, const uint8_t *src, int srcPitch, int cols,
                     int rows, uint32_t key)
{
    switch (bytesPerPixel) {
    case 2: keyedRows<2>(dst, dstPitch, src, srcPitch, cols, rows, key & 0xFFFF); break;
    case 3: keyedRows<3>(dst, dstPitch, src, srcPitch, cols, rows, key & 0xFFFFFF); break;
    default: keyedRows<4>(dst, dstPitch, src, srcPitch, cols, rows, key); break;
    }
}

void copyKeyed(int bytesPerPixel, uint8_t *dst, int dstPitch, const uint8_t *src, int srcPitch, int cols, int rows,
               uint32_t key)
{
#if defined(__SSE2__)
    if (bytesPerPixel == 2) return keyedRowsSse2<2>(dst, dstPitch, src, srcPitch, cols, rows, key & 0xFFFF);
    if (bytesPerPixel == 4) return keyedRowsSse2<4>(dst, dstPitch, src, srcPitch, cols, rows, key);
#endif
    copyKeyedScalar(bytesPerPixel, dst, dstPitch, src, srcPitch, cols, rows, key);
}

} // namespace vantrel
