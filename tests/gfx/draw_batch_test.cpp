/*
 * Checks how a DrawBatch reorders queued quads and cuts them into runs of equal kind and texture.
 * Regrouping may pull a quad back to join an earlier one of its kind and texture, but only past
 * quads it does not overlap, since otherwise the picture would change. The tests add items,
 * regroup them and compare the new order, then walk the runs and compare their lengths.
 */
#include "draw_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// Stand-in textures: the batch only compares them.
char texA, texB, texC;

BatchItem item(void *texture, float l, float t, float r, float b, BatchKind kind = BatchKind::BlendTile)
{
    BatchItem it;
    it.texture = texture;
    it.left = l, it.top = t, it.right = r, it.bottom = b;
    it.kind = kind;
    // The left edge doubles as the item's name, so items in one case need different left edges to
    // be told apart. A background and a first sprite that both start at 0 share the name 0.
    it.srcX = float(l); // identifies the item after regrouping
    return it;
}

struct RegroupCase {
    const char *what;
    std::vector<BatchItem> items;
    std::vector<float> order; // srcX of the items after regrouping
};

TEST(DrawBatch, Regroup)
{
    // In the case that crosses several quads, the item at 60 passes 40 and 20 and lands behind 0,
    // giving 0, 60, 20, 40. With an overlap further back, the item at 25 clears 40 but meets the
    // quad spanning 20 to 30, so it does not move at all, not even part of the way.
    const RegroupCase cases[] = {
        {"a free quad moves next to an earlier quad of its texture",
         {item(&texA, 0, 0, 10, 10), item(&texB, 20, 0, 30, 10), item(&texA, 40, 0, 50, 10)}, {0, 40, 20}},
        {"overlap with the quad it would cross keeps the order",
         {item(&texA, 0, 0, 10, 10), item(&texB, 20, 0, 30, 10), item(&texA, 25, 5, 35, 15)}, {0, 20, 25}},
        {"overlap with the quad it lands after does not matter",
         {item(&texA, 0, 0, 10, 10), item(&texB, 20, 0, 30, 10), item(&texA, 5, 5, 15, 15)}, {0, 5, 20}},
        {"touching edges do not overlap",
         {item(&texA, 0, 0, 10, 10), item(&texB, 10, 0, 20, 10), item(&texA, 20, 0, 30, 10)}, {0, 20, 10}},
        {"the search crosses several quads",
         {item(&texA, 0, 0, 10, 10), item(&texB, 20, 0, 30, 10), item(&texC, 40, 0, 50, 10),
          item(&texA, 60, 0, 70, 10)},
         {0, 60, 20, 40}},
        {"an overlap further back stops the search",
         {item(&texA, 0, 0, 10, 10), item(&texB, 20, 0, 30, 10), item(&texC, 40, 0, 50, 10),
          item(&texA, 25, 5, 28, 8)},
         {0, 20, 40, 25}},
        {"never before the first item",
         {item(&texB, 0, 0, 10, 10), item(&texC, 20, 0, 30, 10), item(&texA, 40, 0, 50, 10)}, {0, 20, 40}},
        {"sprites over a background group by texture",
         {item(nullptr, 0, 0, 800, 600, BatchKind::SolidFill), item(&texA, 0, 0, 10, 10),
          item(&texB, 20, 0, 30, 10), item(&texA, 40, 0, 50, 10), item(&texB, 60, 0, 70, 10),
          item(&texA, 80, 0, 90, 10)},
         {0, 0, 40, 80, 20, 60}},
        {"a quad of the same texture but another kind is no group to join",
         {item(&texA, 0, 0, 10, 10), item(&texB, 20, 0, 30, 10), item(&texA, 40, 0, 50, 10, BatchKind::OpaqueTile),
          item(&texA, 60, 0, 70, 10)},
         {0, 60, 20, 40}},
        {"an already grouped batch stays as it is",
         {item(&texA, 0, 0, 10, 10), item(&texB, 20, 0, 30, 10), item(&texB, 40, 0, 50, 10)}, {0, 20, 40}},
    };
    for (const RegroupCase &c : cases) {
        SCOPED_TRACE(c.what);
        DrawBatch batch;
        for (const BatchItem &it : c.items) batch.add(it);
        batch.regroup();
        std::vector<float> order;
        for (const BatchItem &it : batch.items()) order.push_back(it.srcX);
        EXPECT_EQ(order, c.order);
    }
}

TEST(DrawBatch, RunsSplitByKindAndTexture)
{
    DrawBatch batch;
    batch.add(item(nullptr, 0, 0, 1, 1, BatchKind::SolidFill));
    batch.add(item(nullptr, 0, 0, 1, 1, BatchKind::SolidFill));
    batch.add(item(&texA, 0, 0, 1, 1, BatchKind::BlendTile));
    batch.add(item(&texA, 0, 0, 1, 1, BatchKind::BlendTile));
    batch.add(item(&texA, 0, 0, 1, 1, BatchKind::OpaqueTile));
    batch.add(item(&texB, 0, 0, 1, 1, BatchKind::OpaqueTile));
    batch.add(item(nullptr, 0, 0, 1, 1, BatchKind::AddLight));
    batch.add(item(nullptr, 0, 0, 1, 1, BatchKind::AddLight));
    std::vector<size_t> runs;
    // The limit of 1024 is far above the 8 items, so only a change of kind or texture ends a run
    // here.
    batch.forEachRun(1024, [&](const BatchItem *, size_t n) { runs.push_back(n); });
    EXPECT_EQ(runs, (std::vector<size_t>{2, 2, 1, 1, 2}));

    runs.clear();
    size_t seen = 0;
    // Each run must point into the batch's own items, start where the last one ended and leave
    // nothing out; `seen` tracks that position.
    batch.forEachRun(1, [&](const BatchItem *first, size_t n) {
        EXPECT_EQ(first, &batch.items()[seen]);
        seen += n;
        runs.push_back(n);
    });
    EXPECT_EQ(runs, std::vector<size_t>(8, 1)) << "runs are cut at the longest allowed";
}

} // namespace
} // namespace vantrel
