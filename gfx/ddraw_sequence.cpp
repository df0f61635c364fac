// DDrawPage's sequence methods, over the page's sequence table.
#include "anim.h"
#include "args.h"
#include "ddraw_module.h"
#include "ddraw_page_methods.h"
#include "display_device.h"
#include "page_image.h"
#include "sequence.h"

#include <string>

namespace vantrel {

namespace {

// The bytes of a list item that must be a string (latin-1 text or bytes).
bool itemBytes(PyObject *item, std::string &out)
{
    if (PyBytes_Check(item)) {
        out.assign(PyBytes_AS_STRING(item), size_t(PyBytes_GET_SIZE(item)));
        return true;
    }
    if (!PyUnicode_Check(item)) {
        PyErr_Format(PyExc_TypeError, "expected string, %.200s found", Py_TYPE(item)->tp_name);
        return false;
    }
    PyRef bytes(PyUnicode_AsLatin1String(item));
    if (!bytes) return false;
    out.assign(PyBytes_AS_STRING(bytes.get()), size_t(PyBytes_GET_SIZE(bytes.get())));
    return true;
}

// Sets exc with prefix followed by the name between double quotes, byte for byte.
void notPresent(PyObject *exc, const char *prefix, const std::string &name)
{
    std::string message = prefix;
    message += '"';
    message += name;
    message += '"';
    PyRef text(latin1String(message.data(), message.size()));
    if (text) PyErr_SetObject(exc, text.get());
}

// Answers -1 both when the table has no such name and when the index it gives lies at or past the
// sequence's count, so callers only have to test for a negative value.
int32_t findIndex(const SequenceView &seq, const std::string &name)
{
    const int32_t index = SequenceTable::find(seq, name.data(), name.size());
    return index < 0 || uint32_t(index) >= seq.count() ? -1 : index;
}

// One row of copies between from and to along one axis. Copies lie in
// [start, start + size) on that axis and are drawn by copy(start, end, cut),
// cut being what is left out at the low end. The gap is added between copies.
template <class Copy>
void tileRow(int64_t from, int64_t to, int64_t size, int64_t gap, int64_t screen, Copy &&copy)
{
    if (size <= 0 || from == to) return; // an empty frame would never advance
    // At least 1, since size is positive here and the callers' gap is an unsigned char; the
    // divisions below rely on that.
    const int64_t period = size + gap;
    if (to > from) {
        // Skipping whole periods keeps the copies in step with from. With from = -100, size 30 and
        // gap 2, x moves by (100 / 32 - 1) * 32 = 64 to -36; the copy after that starts at -4 and
        // is the first to reach the screen.
        int64_t x = from;
        // Copies wholly before the screen draw nothing: skip them in one step.
        if (x + period < 0) x += (-x / period - 1) * period;
        while (x < to && x < screen) {
            // The last copy is cut at its high end: 0 to 70 with size 30 and no gap gives 0-30,
            // 30-60 and 60-70. Its source still starts at the frame's low edge, so cut is 0.
            const int64_t right = std::min(x + size, to);
            copy(x, right, 0);
            x = right + gap;
        }
        return;
    }
    // Going down, right is the high edge of the next copy, so the first one ends at from. The skip
    // mirrors the one above: with from = 1000, screen 800 and period 64, right drops by (200 / 64
    // - 1) * 64 = 128 to 872.
    int64_t right = from;
    if (right - period > screen) right -= ((right - screen) / period - 1) * period;
    while (right > to && right > 0) {
        const int64_t left = right - size;
        if (left > to) {
            copy(left, right, 0);
            right = left - gap;
        } else {
            // The last copy loses its low end, so its source must start further in. With size 30,
            // right 50 and to 40, left is 20 and cut is 20: the strip 40-50 shows the last 10
            // pixels of the frame.
            copy(to, right, to - left);
            right = to;
        }
    }
}

// Parses the arguments shared by both directions, measures the frame and lets tileRow divide the
// stretch into copies, which the lambdas draw. A start beyond the end is allowed and lays the
// copies leftwards or upwards.
PyObject *tileOut(PyObject *self, PyObject *args, bool alongX)
{
    int32_t frame, a, b, c;
    unsigned char gap = 0;
    int32_t transparent = 1, unused1 = 0, unused2 = 0;
    if (!parseArgs(args, alongX ? "llll|blll:tile out x" : "llll|blll:tile out y", &frame, &a, &b, &c, &gap,
                   &transparent, &unused1, &unused2))
        return nullptr;
    PageImage &page = *pageImageOf(self);
    // Placed at 0 on the tiled axis because only the frame's extent is taken from there; tileRow
    // supplies the position. On the other axis the placement is used as it is.
    FramePlacement p;
    // X: (frame, x from, y, x to); Y: (frame, x, y from, y to).
    if (!SequenceFrame::place(page, uint32_t(frame), alongX ? 0 : a, alongX ? b : 0, p)) Py_RETURN_NONE;
    const DisplayDevice &dev = DisplayDevice::instance();
    const bool keyed = transparent != 0;
    if (alongX) {
        // tileRow works in 64 bits so that adding a size or gap near the int32 limit cannot
        // overflow. The edges it passes on lie between a and c, so casting them back loses
        // nothing.
        tileRow(a, c, int64_t(p.dst.right) - p.dst.left, gap, dev.width, [&](int64_t lo, int64_t hi, int64_t cut) {
            const Rect dst{int32_t(lo), p.dst.top, int32_t(hi), p.dst.bottom};
            if (!dst.empty()) page.draw(dst, int32_t(p.srcX + cut), p.srcY, keyed);
        });
    } else {
        tileRow(b, c, int64_t(p.dst.bottom) - p.dst.top, gap, dev.height, [&](int64_t lo, int64_t hi, int64_t cut) {
            const Rect dst{p.dst.left, int32_t(lo), p.dst.right, int32_t(hi)};
            if (!dst.empty()) page.draw(dst, p.srcX, int32_t(p.srcY + cut), keyed);
        });
    }
    Py_RETURN_NONE;
}

} // namespace

PyObject *Page_IsSeq(PyObject *self, PyObject *) { return PyBool_FromLong(pageImageOf(self)->resourceType == kResSeq); }

PyObject *Page_AnimMake(PyObject *self, PyObject *args)
{
    PyObject *names;
    if (!parseArgs(args, "O!:new anim", &PyList_Type, &names)) return nullptr;
    const SequenceView seq = SequenceView::of(*pageImageOf(self));
    PyRef anim(newDDrawAnim(ddrawAnimTypeOf(self), PyList_GET_SIZE(names)));
    if (!anim) return nullptr;
    DDrawAnim &a = *ddrawAnimOf(anim.get());
    // The list may be changed by a script while we read it: keep to its current size.
    for (Py_ssize_t i = 0; i < a.count && i < PyList_GET_SIZE(names); ++i) {
        std::string name;
        if (!itemBytes(PyList_GET_ITEM(names, i), name)) return nullptr;
        // An empty name is no error: its entry stays as newDDrawAnim left it, and the other names
        // keep their positions.
        if (name.empty()) continue;
        const int32_t index = findIndex(seq, name);
        if (index < 0) {
            PyRef text(latin1String(name.data(), name.size()));
            if (text) PyErr_SetObject(PyExc_NameError, text.get());
            return nullptr;
        }
        a.frames[i] = uint16_t(index);
    }
    return anim.release();
}

PyObject *Page_AnimOut(PyObject *self, PyObject *args)
{
    int32_t frame, x, y;
    unsigned char transparent = 1;
    Rect clip = kScreenRect;
    if (!parseArgs(args, "lll|bllll:AnimOut", &frame, &x, &y, &transparent, &clip.left, &clip.top, &clip.right,
                   &clip.bottom))
        return nullptr;
    // The frame is passed on unsigned, so -1 arrives as 4294967295 and draw sees one large number
    // instead of a negative one.
    SequenceFrame::draw(*pageImageOf(self), uint32_t(frame), x, y, transparent != 0, clip);
    Py_RETURN_NONE;
}

PyObject *Page_AnimOutFast(PyObject *self, PyObject *args)
{
    int32_t frame, x, y;
    unsigned char transparent = 1;
    if (!parseArgs(args, "lll|b:SeqOut", &frame, &x, &y, &transparent)) return nullptr;
    // drawFast is called only for numbers from 0 to kNoFrame - 1; any other frame draws nothing
    // and still returns None.
    if (frame >= 0 && frame < kNoFrame) SequenceFrame::drawFast(*pageImageOf(self), uint32_t(frame), x, y, transparent != 0);
    Py_RETURN_NONE;
}

PyObject *Page_AnimListOut(PyObject *self, PyObject *args)
{
    PyObject *animObj;
    int32_t x, y;
    unsigned char transparent = 1;
    Rect clip = kScreenRect;
    // The O! check against this type is what makes the ddrawAnimOf call below valid: other objects
    // are refused with an error first.
    auto *type = reinterpret_cast<PyTypeObject *>(ddrawAnimTypeOf(self));
    if (!parseArgs(args, "O!ll|bllll:AnimListOut", type, &animObj, &x, &y, &transparent, &clip.left, &clip.top,
                   &clip.right, &clip.bottom))
        return nullptr;
    PageImage &page = *pageImageOf(self);
    const DDrawAnim &anim = *ddrawAnimOf(animObj);
    for (Py_ssize_t i = 0; i < anim.count; ++i)
        SequenceFrame::draw(page, anim.frames[i], x, y, transparent != 0, clip);
    Py_RETURN_NONE;
}

PyObject *Page_AnimRect(PyObject *self, PyObject *args)
{
    int32_t frame, x = 0, y = 0;
    if (!parseArgs(args, "l|ll:anim dim", &frame, &x, &y)) return nullptr;
    FramePlacement p; // a frame outside the sequence reads as all zero
    SequenceFrame::place(*pageImageOf(self), uint32_t(frame), x, y, p);
    return Py_BuildValue("(llll)", long(p.dst.left), long(p.dst.top), long(p.dst.right), long(p.dst.bottom));
}

PyObject *Page_AnimInfoGet(PyObject *self, PyObject *args)
{
    int32_t frame, x = 0, y = 0;
    if (!parseArgs(args, "l|ll:anim dim", &frame, &x, &y)) return nullptr;
    FramePlacement p;
    // The result is ignored as in Page_AnimRect, so a frame outside the sequence gives zeros
    // instead of an exception.
    SequenceFrame::place(*pageImageOf(self), uint32_t(frame), x, y, p);
    return Py_BuildValue("(llllll)", long(p.srcX), long(p.srcY), long(p.dst.left), long(p.dst.top),
                         long(p.dst.right), long(p.dst.bottom));
}

PyObject *Page_AnimIndGet(PyObject *self, PyObject *args)
{
    const char *name;
    Py_ssize_t length;
    if (!parseArgs(args, "s#:anim ind get", &name, &length)) return nullptr;
    const std::string key(name, size_t(length));
    const int32_t index = findIndex(SequenceView::of(*pageImageOf(self)), key);
    if (index < 0) {
        notPresent(PyExc_ValueError, "seq not present: ", key);
        return nullptr;
    }
    return PyLong_FromLong(index);
}

PyObject *Page_AnimListGet(PyObject *self, PyObject *args)
{
    PyObject *names;
    if (!parseArgs(args, "O!:AnimListGet", &PyList_Type, &names)) return nullptr;
    const SequenceView seq = SequenceView::of(*pageImageOf(self));
    PyRef result(PyList_New(0));
    if (!result) return nullptr;
    // The size is read anew on each pass, so a list that changes length is not read past its end.
    // Unlike in Page_AnimMake, an empty name is looked up like the rest.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(names); ++i) {
        std::string name;
        if (!itemBytes(PyList_GET_ITEM(names, i), name)) return nullptr;
        const int32_t index = findIndex(seq, name);
        if (index < 0) {
            notPresent(PyExc_ValueError, "seq not presnt : ", name);
            return nullptr;
        }
        PyRef value(PyLong_FromLong(index));
        if (!value || PyList_Append(result.get(), value.get()) != 0) return nullptr;
    }
    return result.release();
}

PyObject *Page_AnimListOutEx(PyObject *self, PyObject *args)
{
    PyObject *items;
    int32_t x, y;
    unsigned char transparent = 1;
    Rect clip = kScreenRect;
    if (!parseArgs(args, "O!ll|bllll:anim list out", &PyList_Type, &items, &x, &y, &transparent, &clip.left,
                   &clip.top, &clip.right, &clip.bottom))
        return nullptr;
    PageImage &page = *pageImageOf(self);
    // Items are drawn as they are parsed, so those before a bad one have already been drawn when
    // its error is raised.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items); ++i) {
        int32_t frame, dx, dy;
        // Held: converting its numbers may run script code that empties the list.
        PyRef item = PyRef::borrow(PyList_GET_ITEM(items, i));
        // A bad item ends the drawing with its error raised.
        if (!parseArgs(item.get(), "lll:anim list - get item", &frame, &dx, &dy)) return nullptr;
        // Added as unsigned because signed overflow is undefined; the sum wraps instead, so
        // 2147483647 + 1 becomes -2147483648.
        SequenceFrame::draw(page, uint32_t(frame), int32_t(uint32_t(x) + uint32_t(dx)),
                            int32_t(uint32_t(y) + uint32_t(dy)), transparent != 0, clip);
    }
    Py_RETURN_NONE;
}

PyObject *Page_TileOutX(PyObject *self, PyObject *args) { return tileOut(self, args, true); }

PyObject *Page_TileOutY(PyObject *self, PyObject *args) { return tileOut(self, args, false); }

} // namespace vantrel
