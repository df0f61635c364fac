// Bitmap fonts: a page's ".fnt" resource, read in place, and the text
// operations the page methods and the particles share.
#pragma once

#include "rect.h"
#include "sequence.h"

#include <cstddef>
#include <cstdint>

namespace vantrel {

class PageImage;

// One 14-byte glyph record. Offsets and advances are in 1/256 pixel.
struct FontGlyph {
    uint8_t width = 0, height = 0;
    int16_t offsetX = 0, offsetY = 0;
    int16_t advanceX = 0, advanceY = 0;
    uint16_t srcX = 0, srcY = 0;
};

// Where a glyph lands: placed and clipped exactly as a sequence frame is.
using GlyphPlacement = FramePlacement;

// A ".fnt" resource. A default-constructed view is a font without glyphs
// whose default advance is 0, which is what a page without a (valid) font reads as.
class FontView {
public:
    static constexpr size_t kHeaderSize = 16, kRecordSize = 14;

    FontView() = default;
    // data must have passed valid().
    FontView(const uint8_t *data, size_t size);
    // The header is there and every record of c0..c1 lies inside the resource.
    static bool valid(const uint8_t *data, size_t size);
    // The page's font, or an empty view when it carries none.
    static FontView of(const PageImage &page);

    bool present() const { return data_ != nullptr; }
    uint8_t first() const { return first_; }
    uint8_t last() const { return last_; }
    int16_t defaultAdvanceX() const { return defaultX_; }
    int16_t defaultAdvanceY() const { return defaultY_; }
    // The record of a code in c0..c1 (whatever its width); false outside.
    bool record(uint8_t code, FontGlyph &out) const;
    // The record of a character that has a glyph (in c0..c1, width not 0).
    bool glyph(uint8_t code, FontGlyph &out) const;
    // The advance the pen takes over a character: the record's for a glyph,
    // the default one otherwise.
    void advance(uint8_t code, int32_t &dx, int32_t &dy) const;

private:
    const uint8_t *data_ = nullptr;
    uint8_t first_ = 0, last_ = 0;
    int16_t defaultX_ = 0, defaultY_ = 0;
};

namespace FontText {

// The glyph's rectangle for a 24.8 fixed-point pen.
GlyphPlacement place(const FontGlyph &glyph, int32_t penX, int32_t penY);

// Walks the text as drawing does (up to length or a zero byte) with the pen
// starting at pixel (x, y); fn(const GlyphPlacement &) for each glyph.
template <class Fn>
void walk(const FontView &font, const char *text, size_t length, int32_t x, int32_t y, Fn &&fn);

// Pure forms, on the resource alone.
uint32_t width(const FontView &font, const char *text, size_t length);
Rect bounds(const FontView &font, const char *text, size_t length, int32_t x, int32_t y);
// The pen after the first min(count, length) bytes; zero bytes do not stop it.
void position(const FontView &font, const char *text, size_t length, uint32_t count, int32_t &x, int32_t &y);

// The drawing of TextOutLeft: each glyph cut to clip, then PageImage::draw.
void draw(PageImage &page, int32_t x, int32_t y, const char *text, size_t length, bool transparent, const Rect &clip);
// The width used for centring, in pixels.
uint32_t width(const PageImage &page, const char *text, size_t length);
// The rectangle enclosing every glyph drawn from (x, y); empty (all 0) when none.
Rect bounds(const PageImage &page, const char *text, size_t length, int32_t x, int32_t y);

} // namespace FontText

template <class Fn>
void FontText::walk(const FontView &font, const char *text, size_t length, int32_t x, int32_t y, Fn &&fn)
{
    // The pen wraps as the 32-bit fixed-point value it is; unsigned keeps that defined.
    uint32_t penX = uint32_t(x) << 8, penY = uint32_t(y) << 8;
    for (size_t i = 0; i < length && text[i] != 0; ++i) {
        const uint8_t code = uint8_t(text[i]);
        FontGlyph glyph;
        int32_t dx, dy;
        if (font.glyph(code, glyph)) {
            fn(static_cast<const GlyphPlacement &>(place(glyph, int32_t(penX), int32_t(penY))));
            dx = glyph.advanceX, dy = glyph.advanceY;
        } else {
            dx = font.defaultAdvanceX(), dy = font.defaultAdvanceY();
        }
        penX += uint32_t(dx), penY += uint32_t(dy);
    }
}

} // namespace vantrel
