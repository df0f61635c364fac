#include "draw_batch.h"

#include <algorithm>

namespace vantrel {

namespace {

bool overlaps(const BatchItem &a, const BatchItem &b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Quads of one texture but another kind would still be drawn in separate
// runs, so only quads of the same kind are brought together.
bool sameRun(const BatchItem &a, const BatchItem &b) { return a.texture == b.texture && a.kind == b.kind; }

} // namespace

void DrawBatch::regroup()
{
    for (size_t n = 1; n < items_.size(); ++n) {
        const BatchItem &item = items_[n];
        if (sameRun(items_[n - 1], item)) continue; // already in its run
        // The first item is never passed: b stops at 1.
        for (size_t b = n - 1; b >= 1; --b) {
            if (overlaps(item, items_[b])) break;
            if (sameRun(items_[b - 1], item)) {
                std::rotate(items_.begin() + ptrdiff_t(b), items_.begin() + ptrdiff_t(n),
                            items_.begin() + ptrdiff_t(n) + 1);
                break;
            }
        }
    }
}

} // namespace vantrel
