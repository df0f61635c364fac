// The packed keyed copy against the one-pixel-at-a-time reference, over
// widths that end inside and on vector boundaries and sources full of keys.
#include "keyed_copy.h"
#include "pixel_format.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vantrel {
namespace {

TEST(KeyedCopy, PackedMatchesTheReference)
{
    std::mt19937 rng(7);
    const int kPitch = 80 * 4 + 12;
    for (int n : {2, 3, 4}) {
        const uint32_t key = n == 2 ? 0x07E0u : n == 3 ? 0x00FF00u : 0x0000FF00u;
        for (int cols : {1, 3, 4, 7, 8, 9, 15, 16, 17, 33, 64, 80}) {
            SCOPED_TRACE(testing::Message() << n << " bytes, " << cols << " columns");
            std::vector<uint8_t> src(size_t(kPitch) * 5), packed(src.size()), reference(src.size());
            // Runs of key and of other values, some of them differing from the
            // key in one byte only.
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 80; ++x) {
                    uint32_t v = rng();
                    if ((x / 5 + y) % 3 == 0) v = key;
                    if (rng() % 7 == 0) v = key ^ (0xFFu << (8 * (rng() % unsigned(n))));
                    storePixel(&src[size_t(y) * kPitch + size_t(x) * n], v, n);
                }
            for (size_t i = 0; i < packed.size(); ++i) packed[i] = reference[i] = uint8_t(rng());
            for (int offset : {0, 1}) {
                copyKeyed(n, packed.data() + offset * n, kPitch, src.data() + offset * n, kPitch, cols - offset, 5, key);
                copyKeyedScalar(n, reference.data() + offset * n, kPitch, src.data() + offset * n, kPitch,
                                cols - offset, 5, key);
                ASSERT_EQ(packed, reference) << "offset " << offset;
            }
            // The reference itself: keys leave the destination, others are copied.
            std::vector<uint8_t> dst(src.size(), 0xAB);
            copyKeyedScalar(n, dst.data(), kPitch, src.data(), kPitch, cols, 5, key);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < cols; ++x) {
                    const size_t at = size_t(y) * kPitch + size_t(x) * n;
                    const uint32_t s = loadPixel(&src[at], n), d = loadPixel(&dst[at], n);
                    ASSERT_EQ(d, s == key ? loadPixel(std::vector<uint8_t>(4, 0xAB).data(), n) : s) << x << "," << y;
                }
        }
    }
}

} // namespace
} // namespace vantrel
