// The quads of one frame for the accelerated driver, collected in drawing
// order and regrouped by texture before they go to the renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

enum class BatchKind : uint8_t {
    BlendTile,        // texture, blended by its alpha
    SolidFill,        // vertex colour, opaque
    BlendTileShaded,  // texture times vertex colour, blended by the texture's alpha
    OpaqueTile,       // texture, opaque
    OpaqueTileShaded, // texture times vertex colour, opaque
    AddLight,         // vertex colour added to the screen
    None,
};

constexpr bool batchKindUsesTexture(BatchKind k)
{
    return k == BatchKind::BlendTile || k == BatchKind::BlendTileShaded || k == BatchKind::OpaqueTile ||
           k == BatchKind::OpaqueTileShaded;
}

struct BatchItem {
    void *texture = nullptr;  // null for the untextured kinds; for tiles, their atlas page
    uint32_t colours[4] = {}; // 0x00RRGGBB: top-left, top-right, bottom-right, bottom-left
    // Pixel edges (SDL puts pixel centres at +0.5, so no half-pixel shift).
    float left = 0, top = 0, right = 0, bottom = 0;
    float srcX = 0, srcY = 0; // inside the texture (a tile's place in its atlas page included)
    BatchKind kind = BatchKind::None;
};

class DrawBatch {
public:
    void add(const BatchItem &item) { items_.push_back(item); }
    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }
    const std::vector<BatchItem> &items() const { return items_; }
    void clear() { items_.clear(); }

    // Moves each quad back next to an earlier quad of its texture and kind, as
    // long as it crosses only quads it does not overlap, so the picture is
    // unchanged.
    void regroup();

    // Calls run(first, count) for each stretch of items of one kind (and one
    // texture for the textured kinds), at most maxRun items long.
    template <typename Fn>
    void forEachRun(size_t maxRun, Fn &&run) const
    {
        size_t i = 0;
        while (i < items_.size()) {
            const BatchItem &head = items_[i];
            size_t j = i + 1;
            while (j < items_.size() && j - i < maxRun && items_[j].kind == head.kind &&
                   (!batchKindUsesTexture(head.kind) || items_[j].texture == head.texture))
                ++j;
            run(&items_[i], j - i);
            i = j;
        }
    }

private:
    std::vector<BatchItem> items_;
};

} // namespace vantrel
