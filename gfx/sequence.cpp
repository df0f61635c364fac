/*
 * Reads a sequence resource in place and turns a frame's name or number into a rectangle on the
 * screen and a source position on the page. A page without a usable sequence yields an empty view,
 * so lookups answer -1 and placements answer false with no separate check. Record and name access
 * does no bounds checking of its own: it relies on valid() having accepted the bytes and on an
 * index below the count. Placed frames go on to PageImage::draw(), with or without clipping in
 * between.
 */
#include "sequence.h"

#include "le_bytes.h"
#include "page_image.h"

namespace vantrel {

namespace {

// tolower of the C locale, whatever locale the process runs in.
uint8_t lowerC(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + ('a' - 'A')) : c; }

bool recordsFit(const uint8_t *data, size_t size)
{
    // The size is tested first because the subtraction below would wrap for fewer than 12 bytes.
    // Dividing avoids overflow from a huge count: 52 bytes hold (52 - 12) / 20 = 2 records, so a
    // count of 3 is refused.
    if (!data || size < SequenceView::kHeaderSize) return false;
    return readU32(data + 8) <= (size - SequenceView::kHeaderSize) / SequenceView::kRecordSize;
}

} // namespace

SequenceView::SequenceView(const uint8_t *data, size_t) : data_(data), count_(readU32(data + 8)) {}

bool SequenceView::valid(const uint8_t *data, size_t size)
{
    if (!recordsFit(data, size)) return false;
    const uint32_t n = readU32(data + 8);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *r = data + kHeaderSize + size_t(kRecordSize) * i;
        // Widened so that the sum cannot wrap: offset 0xFFFFFFFF with length 2 would otherwise
        // come out as 1 and pass.
        const uint64_t offset = readU32(r), length = readU32(r + 4);
        if (offset + length > size) return false;
    }
    return true;
}

SequenceView SequenceView::of(const PageImage &page)
{
    // The names were checked when the page loaded; the record count is cheap to check again.
    const uint8_t *data = page.resource.bytes();
    const size_t size = page.resource.size();
    if (page.resourceType != kResSeq || !recordsFit(data, size)) return SequenceView();
    return SequenceView(data, size);
}

SequenceRecord SequenceView::record(uint32_t index) const
{
    const uint8_t *r = data_ + kHeaderSize + size_t(kRecordSize) * index;
    SequenceRecord rec;
    rec.nameOffset = readU32(r);
    rec.nameLength = readU32(r + 4);
    rec.left = readS16(r + 8);
    rec.top = readS16(r + 10);
    rec.right = readS16(r + 12);
    rec.bottom = readS16(r + 14);
    rec.srcX = readU16(r + 16);
    rec.srcY = readU16(r + 18);
    return rec;
}

// Callers must go by length, since valid() does not require a terminating zero.
const char *SequenceView::name(uint32_t index, uint32_t &length) const
{
    const uint8_t *r = data_ + kHeaderSize + size_t(kRecordSize) * index;
    length = readU32(r + 4);
    return reinterpret_cast<const char *>(data_ + readU32(r));
}

int SequenceTable::compare(const SequenceView &seq, uint32_t index, const char *key, size_t length)
{
    uint32_t nameLength;
    const char *name = seq.name(index, nameLength);
    // Length decides before any letter does, so the key "zz" sorts before the name "abc". The
    // search expects records in this order.
    if (length != nameLength) return length < nameLength ? -1 : 1;
    for (size_t i = 0; i < length; ++i) {
        const int d = int(lowerC(uint8_t(key[i]))) - int(lowerC(uint8_t(name[i])));
        if (d != 0) return d;
    }
    return 0;
}

int32_t SequenceTable::find(const SequenceView &seq, const char *name, size_t length)
{
    // The game's own halving, kept step for step: which record a search
    // with duplicate or unsorted names lands on depends on it.
    if (seq.count() == 0) return -1;
    // The values are signed because high becomes -1 when the key sorts before record 0. num is the
    // number of records still in the range.
    int64_t low = 0, high = int64_t(seq.count()) - 1, num = seq.count();
    while (low <= high) {
        const int64_t half = num / 2;
        if (half == 0) {
            if (num != 0 && compare(seq, uint32_t(low), name, length) == 0) return int32_t(low);
            return -1;
        }
        // With 5 records left, mid is low + 2 and 2 remain on either side. With 4, mid is low + 1,
        // leaving 1 below and 2 above.
        const int64_t step = (num & 1) ? half : half - 1;
        const int64_t mid = low + step;
        const int c = compare(seq, uint32_t(mid), name, length);
        if (c == 0) return int32_t(mid);
        if (c < 0) {
            high = mid - 1;
            num = step;
        } else {
            low = mid + 1;
            num = half;
        }
    }
    return -1;
}

int32_t SequenceTable::find(const PageImage &page, const char *name, size_t length)
{
    return find(SequenceView::of(page), name, length);
}

bool SequenceFrame::place(const SequenceView &seq, uint32_t frame, int32_t x, int32_t y, FramePlacement &out)
{
    if (frame >= seq.count()) return false;
    const SequenceRecord r = seq.record(frame);
    // Wrapping as the game's 32-bit sums did, without signed overflow.
    out.dst.left = int32_t(uint32_t(x) + uint32_t(int32_t(r.left)));
    out.dst.top = int32_t(uint32_t(y) + uint32_t(int32_t(r.top)));
    out.dst.right = int32_t(uint32_t(x) + uint32_t(int32_t(r.right)));
    out.dst.bottom = int32_t(uint32_t(y) + uint32_t(int32_t(r.bottom)));
    out.srcX = r.srcX;
    out.srcY = r.srcY;
    return true;
}

bool SequenceFrame::place(const PageImage &page, uint32_t frame, int32_t x, int32_t y, FramePlacement &out)
{
    return place(SequenceView::of(page), frame, x, y, out);
}

void SequenceFrame::draw(PageImage &page, uint32_t frame, int32_t x, int32_t y, bool transparent, const Rect &clip)
{
    FramePlacement p;
    if (place(page, frame, x, y, p)) drawPlacement(page, p, clip, transparent);
}

void SequenceFrame::drawFast(PageImage &page, uint32_t frame, int32_t x, int32_t y, bool transparent)
{
    FramePlacement p;
    // The empty test stays even without a clip rectangle, because PageImage::draw() expects a
    // non-empty destination.
    if (place(page, frame, x, y, p) && !p.dst.empty()) page.draw(p.dst, p.srcX, p.srcY, transparent);
}

// The placement is taken by value because clipping changes it: a frame whose left edge is -10, cut
// at 0, starts 10 pixels further into the page.
void drawPlacement(PageImage &page, FramePlacement p, const Rect &clip, bool transparent)
{
    if (clipWithSource(p.dst, p.srcX, p.srcY, clip)) page.draw(p.dst, p.srcX, p.srcY, transparent);
}

} // namespace vantrel
