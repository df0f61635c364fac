#include "draw_batch.h"

#include <algorithm>

namespace vantrel {

namespace {

bool overlaps(const BatchItem &a, const BatchItem &b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

void DrawBatch::regroup()
{
    for (size_t n = 1; n < items_.size(); ++n) {
        const BatchItem &item = items_[n];
        // The first item is never passed: b stops at 1.
        for (size_t b = n - 1; b >= 1; --b) {
            if (overlaps(item, items_[b])) break;
            if (items_[b - 1].texture == item.texture) {
                std::rotate(items_.begin() + ptrdiff_t(b), items_.begin() + ptrdiff_t(n),
                            items_.begin() + ptrdiff_t(n) + 1);
                break;
            }
        }
    }
}

} // namespace vantrel
