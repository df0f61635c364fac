// DDrawPage's text methods, over the page's font.
#include "args.h"
#include "ddraw_module.h"
#include "ddraw_page_methods.h"
#include "font.h"
#include "page_image.h"
#include "rounding.h"

#include <climits>
#include <cmath>

namespace vantrel {

namespace {

enum class Align { Left, Center, Right };

// The three alignments differ only in how x is read: as the left edge, the middle or the right
// edge of the text. The text is measured only when x has to move.
PyObject *textOut(PyObject *self, PyObject *args, Align align)
{
    const char *text;
    Py_ssize_t length;
    int32_t x, y;
    unsigned char transparent = 1;
    Rect clip = kScreenRect;
    if (!parseArgs(args, "s#ll|bllll:TextOut", &text, &length, &x, &y, &transparent, &clip.left, &clip.top,
                   &clip.right, &clip.bottom))
        return nullptr;
    PageImage &page = *pageImageOf(self);
    if (align != Align::Left) {
        const uint32_t width = FontText::width(page, text, size_t(length));
        // For a width of 101 and x = 400, Center starts at 400 - 50 = 350 and Right at 299. The
        // subtraction is unsigned so that it wraps instead of overflowing; x = 10 with a width of
        // 30 still comes out as -20 for Right.
        x = int32_t(uint32_t(x) - (align == Align::Center ? width / 2 : width));
    }
    FontText::draw(page, x, y, text, size_t(length), transparent != 0, clip);
    Py_RETURN_NONE;
}

} // namespace

PyObject *Page_IsFont(PyObject *self, PyObject *) { return PyBool_FromLong(pageImageOf(self)->resourceType == kResFont); }

PyObject *Page_TextOutLeft(PyObject *self, PyObject *args) { return textOut(self, args, Align::Left); }

PyObject *Page_TextOutCenter(PyObject *self, PyObject *args) { return textOut(self, args, Align::Center); }

PyObject *Page_TextOutRight(PyObject *self, PyObject *args) { return textOut(self, args, Align::Right); }

PyObject *Page_TextPosGet(PyObject *self, PyObject *args)
{
    const char *text;
    Py_ssize_t length;
    int32_t x, y, count;
    if (!parseArgs(args, "s#lll:text pos get", &text, &length, &x, &y, &count)) return nullptr;
    // x and y go in as the start of the text and are returned as position leaves them.
    FontText::position(FontView::of(*pageImageOf(self)), text, size_t(length), uint32_t(count), x, y);
    return Py_BuildValue("(ll)", long(x), long(y));
}

PyObject *Page_TextOutRectGet(PyObject *self, PyObject *args)
{
    const char *text;
    Py_ssize_t length;
    int32_t x = 0, y = 0;
    if (!parseArgs(args, "s#|ll:text out rect get", &text, &length, &x, &y)) return nullptr;
    const Rect r = FontText::bounds(*pageImageOf(self), text, size_t(length), x, y);
    return Py_BuildValue("(llll)", long(r.left), long(r.top), long(r.right), long(r.bottom));
}

PyObject *Page_TextCharInfoGet(PyObject *self, PyObject *args)
{
    PyObject *character;
    float x, y;
    if (!parseArgs(args, "O!ff:TextCharInfoGet", &PyUnicode_Type, &character, &x, &y)) return nullptr;
    if (PyUnicode_GET_LENGTH(character) == 0) {
        PyErr_SetString(PyExc_ValueError, "");
        return nullptr;
    }
    const Py_UCS4 first = PyUnicode_READ_CHAR(character, 0);
    // Checked before the cast to uint8_t below: U+0141 would otherwise be cut to 0x41 and answer
    // for the letter A. Only the first character counts; longer strings are accepted.
    if (first > 0xFF) {
        PyErr_SetString(PyExc_TypeError, "TextCharInfoGet() argument 1 must be a latin-1 string");
        return nullptr;
    }
    const FontView font = FontView::of(*pageImageOf(self));
    FontGlyph glyph;
    const bool has = font.glyph(uint8_t(first), glyph);
    GlyphPlacement p;
    // A character without a glyph still moves the pen, by the font's default advance; the leading
    // 0 in the tuple tells the caller so.
    int32_t dx = font.defaultAdvanceX(), dy = font.defaultAdvanceY();
    if (has) {
        // Positions and advances are in 1/256 units: x = 10.5 is placed as 2688, and an advance of
        // 640 then moves the pen by 2.5 to 13.0.
        p = FontText::place(glyph, roundToInt32(x * 256.0f), roundToInt32(y * 256.0f));
        dx = glyph.advanceX, dy = glyph.advanceY;
    }
    const float penX = x + float(dx) / 256.0f, penY = y + float(dy) / 256.0f;
    return Py_BuildValue("(iddiiiiii)", int(has), double(penX), double(penY), int(p.dst.left), int(p.dst.top),
                         int(p.dst.right), int(p.dst.bottom), int(p.srcX), int(p.srcY));
}

} // namespace vantrel
