// Sequences: a page's ".seq" resource, read in place, naming frames of the
// page placed around a hot spot; the lookup and placement other parts share.
#pragma once

#include "rect.h"

#include <cstddef>
#include <cstdint>

namespace vantrel {

class PageImage;

// One 20-byte frame record. The offsets are from the hot spot, right and bottom exclusive.
struct SequenceRecord {
    uint32_t nameOffset = 0, nameLength = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    uint16_t srcX = 0, srcY = 0;
};

// Where a frame lands: destination rectangle and page position of its top-left pixel.
struct FramePlacement {
    Rect dst;
    int32_t srcX = 0, srcY = 0;
};

// A ".seq" resource. A default-constructed view has no frames, which is what
// a page without a (valid) sequence reads as.
class SequenceView {
public:
    static constexpr size_t kHeaderSize = 12, kRecordSize = 20;

    SequenceView() = default;
    // data must have passed valid().
    SequenceView(const uint8_t *data, size_t size);
    // The records lie inside the resource and so does every name they address.
    static bool valid(const uint8_t *data, size_t size);
    // The page's sequence, or an empty view when it carries none.
    static SequenceView of(const PageImage &page);

    uint32_t count() const { return count_; }
    // index < count().
    SequenceRecord record(uint32_t index) const;
    const char *name(uint32_t index, uint32_t &length) const;

private:
    const uint8_t *data_ = nullptr;
    uint32_t count_ = 0;
};

namespace SequenceTable {

// Key against record: length difference first, then the names compared
// case-insensitively (bytes lowered in the C locale).
int compare(const SequenceView &seq, uint32_t index, const char *key, size_t length);
// The binary search over the records in place: the frame index or -1.
int32_t find(const SequenceView &seq, const char *name, size_t length);
int32_t find(const PageImage &page, const char *name, size_t length);

} // namespace SequenceTable

namespace SequenceFrame {

// Frame placed with its hot spot at (x, y). A frame outside the sequence
// (0xFFFF entries included) places nothing and answers false.
bool place(const SequenceView &seq, uint32_t frame, int32_t x, int32_t y, FramePlacement &out);
bool place(const PageImage &page, uint32_t frame, int32_t x, int32_t y, FramePlacement &out);
// AnimOut's drawing: placed, cut to clip, drawn when not empty.
void draw(PageImage &page, uint32_t frame, int32_t x, int32_t y, bool transparent, const Rect &clip);
// AnimOutFast's drawing: placed and drawn without cutting (the page still
// keeps the pieces on the page and the screen).
void drawFast(PageImage &page, uint32_t frame, int32_t x, int32_t y, bool transparent);

} // namespace SequenceFrame

// Draws what of a placement lies inside clip.
void drawPlacement(PageImage &page, FramePlacement p, const Rect &clip, bool transparent);

} // namespace vantrel
