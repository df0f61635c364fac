/*
 * Reads a font resource in place and turns text into glyph rectangles, pixel measures and drawing
 * calls. A page's bytes are checked once when a view is made, and lookups then index the records
 * with no further size test. Drawing and bounds share one walk over the text, so they see the same
 * placements, while width and the pen position run their own loops. The view holds a pointer into
 * the resource and no copy, so the bytes must outlive it.
 */
#include "font.h"

#include "le_bytes.h"
#include "page_image.h"
#include "sequence.h"

namespace vantrel {

FontView::FontView(const uint8_t *data, size_t)
    : data_(data), first_(data[8]), last_(data[9]), defaultX_(readS16(data + 10)), defaultY_(readS16(data + 12))
{
}

// c1 = c0 - 1 is a font with no glyph records: every character advances by
// the default. A last code further below the first is damage.
bool FontView::valid(const uint8_t *data, size_t size)
{
    // The size test comes first, so the header bytes may be read and the subtraction below cannot
    // wrap. Codes 32 to 126 make 95 records, so the resource needs at least 16 + 95 * 14 = 1346
    // bytes.
    if (!data || size < kHeaderSize || int(data[9]) + 1 < int(data[8])) return false;
    return size - kHeaderSize >= kRecordSize * size_t(int(data[9]) + 1 - int(data[8]));
}

FontView FontView::of(const PageImage &page)
{
    const uint8_t *data = page.resource.bytes();
    const size_t size = page.resource.size();
    if (page.resourceType != kResFont || !valid(data, size)) return FontView();
    return FontView(data, size);
}

bool FontView::record(uint8_t code, FontGlyph &out) const
{
    // With last one below first, each code fails one of these two tests, so a font without records
    // needs no case of its own.
    if (!data_ || code < first_ || code > last_) return false;
    const uint8_t *r = data_ + kHeaderSize + kRecordSize * size_t(code - first_);
    out.width = r[0];
    out.height = r[1];
    out.offsetX = readS16(r + 2);
    out.offsetY = readS16(r + 4);
    out.advanceX = readS16(r + 6);
    out.advanceY = readS16(r + 8);
    out.srcX = readU16(r + 10);
    out.srcY = readU16(r + 12);
    return true;
}

// A record of width 0 still fills out although the result is false.
bool FontView::glyph(uint8_t code, FontGlyph &out) const { return record(code, out) && out.width != 0; }

void FontView::advance(uint8_t code, int32_t &dx, int32_t &dy) const
{
    FontGlyph g;
    if (glyph(code, g)) {
        dx = g.advanceX, dy = g.advanceY;
    } else {
        dx = defaultX_, dy = defaultY_;
    }
}

GlyphPlacement FontText::place(const FontGlyph &glyph, int32_t penX, int32_t penY)
{
    GlyphPlacement p;
    // The shift rounds down, also below zero: pen 2560 with offset -128 gives 2432, pixel 9. The
    // vertical offset places the bottom edge, and the height is counted up from there.
    p.dst.left = int32_t(uint32_t(penX) + uint32_t(glyph.offsetX)) >> 8;
    p.dst.right = p.dst.left + glyph.width;
    p.dst.bottom = int32_t(uint32_t(penY) + uint32_t(glyph.offsetY)) >> 8;
    p.dst.top = p.dst.bottom - glyph.height;
    p.srcX = glyph.srcX;
    p.srcY = glyph.srcY;
    return p;
}

uint32_t FontText::width(const FontView &font, const char *text, size_t length)
{
    // Centring uses the record's advance even for a code whose glyph is empty.
    uint32_t sum = 0;
    for (size_t i = 0; i < length && text[i] != 0; ++i) {
        FontGlyph g;
        const uint8_t code = uint8_t(text[i]);
        sum += uint32_t(int32_t(font.record(code, g) ? g.advanceX : font.defaultAdvanceX()));
    }
    // The fraction is dropped once, after summing: two advances of 384 give 768, or 3 pixels.
    return sum >> 8;
}

Rect FontText::bounds(const FontView &font, const char *text, size_t length, int32_t x, int32_t y)
{
    Rect r;
    bool any = false;
    walk(font, text, length, x, y, [&](const GlyphPlacement &p) {
        // The first glyph sets the rectangle; merging it into the zero one would pull in the point
        // (0, 0).
        if (!any) {
            r = p.dst;
            any = true;
            return;
        }
        r.left = std::min(r.left, p.dst.left);
        r.top = std::min(r.top, p.dst.top);
        r.right = std::max(r.right, p.dst.right);
        r.bottom = std::max(r.bottom, p.dst.bottom);
    });
    return r;
}

void FontText::position(const FontView &font, const char *text, size_t length, uint32_t count, int32_t &x, int32_t &y)
{
    uint32_t penX = uint32_t(x) << 8, penY = uint32_t(y) << 8;
    const size_t n = std::min(size_t(count), length);
    for (size_t i = 0; i < n; ++i) {
        int32_t dx, dy;
        font.advance(uint8_t(text[i]), dx, dy);
        penX += uint32_t(dx), penY += uint32_t(dy);
    }
    // Only whole pixels are handed back, so stepping through a text in several calls can fall
    // short of one call over all of it.
    x = int32_t(penX) >> 8;
    y = int32_t(penY) >> 8;
}

void FontText::draw(PageImage &page, int32_t x, int32_t y, const char *text, size_t length, bool transparent,
                    const Rect &clip)
{
    walk(FontView::of(page), text, length, x, y,
         [&](const GlyphPlacement &p) { drawPlacement(page, p, clip, transparent); });
}

uint32_t FontText::width(const PageImage &page, const char *text, size_t length)
{
    return width(FontView::of(page), text, length);
}

Rect FontText::bounds(const PageImage &page, const char *text, size_t length, int32_t x, int32_t y)
{
    return bounds(FontView::of(page), text, length, x, y);
}

} // namespace vantrel
