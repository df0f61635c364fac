/*
 * Picks a pixel value the given colours leave free, by halving each channel's range so that the
 * colour space falls into eight octants. An empty octant yields the key; otherwise the search goes
 * on inside the octant holding the fewest colours. If no pass meets an empty one, the result is
 * 0xFFFFFFFF.
 */
#include "pixel_format.h"

#include <algorithm>

namespace vantrel {

uint32_t findColorKey(const PixelFormatTables &format, const uint32_t *colours, size_t count)
{
    const ChannelTable *channels[3] = {&format.red, &format.green, &format.blue};
    uint32_t lo[3], hi[3], mask[3];
    int passes = 0;
    for (int c = 0; c < 3; ++c) {
        lo[c] = 0;
        hi[c] = 1u << channels[c]->width;
        mask[c] = hi[c] - 1;
        passes = std::max(passes, channels[c]->width);
    }
    for (int pass = 0; pass < passes; ++pass) {
        size_t inOctant[8] = {};
        for (size_t i = 0; i < count; ++i) {
            int octant = 0;
            bool inside = true;
            for (int c = 0; c < 3; ++c) {
                uint32_t v = (colours[i] >> channels[c]->shift) & mask[c];
                if (v < lo[c] || v > hi[c]) inside = false;
                // Bit 4 stands for red, 2 for green and 1 for blue; a set bit means the upper
                // half.
                if (v >= (lo[c] + hi[c]) / 2) octant |= 4 >> c;
            }
            if (inside) ++inOctant[octant];
        }
        for (int octant = 0; octant < 8; ++octant) {
            if (inOctant[octant]) continue;
            uint32_t key = 0;
            for (int c = 0; c < 3; ++c) {
                // The top value of the half: a fresh 5-bit channel gives 15 for the lower, 31 for
                // the upper.
                uint32_t v = (octant & (4 >> c)) ? hi[c] - 1 : (lo[c] + hi[c]) / 2 - 1;
                // Once a narrow channel's range is a single value its lower half is
                // empty and v can fall below 0; the mask keeps it inside its own field.
                key |= (v & mask[c]) << channels[c]->shift;
            }
            return key;
        }
        int fewest = int(std::min_element(inOctant, inOctant + 8) - inOctant);
        for (int c = 0; c < 3; ++c) {
            uint32_t mid = (lo[c] + hi[c]) / 2;
            if (fewest & (4 >> c))
                lo[c] = mid;
            else
                hi[c] = mid;
        }
    }
    return 0xFFFFFFFFu;
}

} // namespace vantrel
