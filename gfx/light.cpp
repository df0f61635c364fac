/*
 * Keeps a set of moving lights, rasterises them onto a coarse grid of points 8 pixels apart, and
 * draws that grid as shaded squares. Python calls fill a LightSpec, from which a pooled node is
 * made and put at the head of a linked list. cycle ages the nodes, drops finished ones and stamps
 * the rest into the grid; render only reads the result, so a new light shows nothing of its own
 * until the next cycle. The touched bits say which points hold a colour from the latest cycle, the
 * marked bits which squares to draw.
 */
#include "light.h"

#include "args.h"
#include "display_device.h"
#include "motion.h"
#include "pixel_format.h"
#include "rounding.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace vantrel {

LightMap::LightMap() : grid_(size_t(3) * kLightColumns * kLightRows, 0) {}

LightNode *LightMap::take()
{
    if (!free_) {
        std::unique_ptr<LightNode[]> block(new (std::nothrow) LightNode[kBlockNodes]);
        if (!block) return nullptr;
        // The last node of the block links to null, so using up the block empties free_ and the
        // next take allocates again.
        for (int i = 0; i < kBlockNodes; ++i) block[i].next = i + 1 < kBlockNodes ? &block[i + 1] : nullptr;
        free_ = &block[0];
        blocks_.push_back(std::move(block));
    }
    LightNode *node = free_;
    free_ = node->next;
    return node;
}

// Overwrites the node's next link, so callers must read it first, and take the node off the
// lights_ list themselves. The memory stays with blocks_ for reuse.
void LightMap::give(LightNode *node)
{
    node->next = free_;
    free_ = node;
}

bool LightMap::addTime(const LightSpec &spec)
{
    LightNode *n;
    try {
        n = take();
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!n) return false;
    *n = LightNode{};
    n->x = spec.x, n->y = spec.y, n->vx = spec.vx, n->vy = spec.vy, n->ax = spec.ax, n->ay = spec.ay;
    // Integer sizes are halved before the conversion: a width of 15 gives a half width of 7, not
    // 7.5.
    n->halfWidth = float(spec.width / 2);
    n->halfHeight = float(spec.height / 2);
    // Only the low 16 bits are kept, so 65536 becomes 0, and such a light is removed by its first
    // step.
    n->duration = uint16_t(spec.duration);
    splitRgb(spec.from, n->from);
    splitRgb(spec.to, n->to);
    // New lights go in at the head; addFTime relies on this to find the node it has just added.
    n->next = lights_;
    if (lights_) lights_->prev = n;
    lights_ = n;
    return true;
}

bool LightMap::addFTime(const LightSpec &spec)
{
    if (!addTime(spec)) return false;
    LightNode &n = *lights_;
    n.kind = 1;
    n.offLength = spec.offLength;
    n.onLength = spec.onLength;
    n.countdown = spec.offLength; // the first on phase lasts the off length
    n.on = true;
    return true;
}

bool LightMap::step(LightNode &n, uint32_t time, float t, float h)
{
    moveAxis(n.x, n.vx, n.ax, t, h);
    moveAxis(n.y, n.vy, n.ay, t, h);
    // A light wholly past an edge is dropped unless its velocity is bringing it back. Acceleration
    // is not considered, so one that stands still out there goes too.
    if ((n.x + n.halfWidth < 0 && n.vx <= 0) || (n.y + n.halfHeight < 0 && n.vy <= 0) ||
        (n.x - n.halfWidth > kScreenWidth && n.vx >= 0) || (n.y - n.halfHeight > kScreenHeight && n.vy >= 0))
        return false;
    // With duration 1000 and elapsed 900, a time of 100 already ends the light. Survivors
    // therefore have elapsed below duration, and duration above zero, which the division in
    // stampLight needs.
    if (uint16_t(n.duration - n.elapsed) <= time) return false;
    n.elapsed = uint16_t(n.elapsed + time);
    if (n.kind == 1) {
        if (n.countdown >= time) {
            n.countdown = uint16_t(n.countdown - time);
        } else {
            // At most one flip happens per step, and the overshoot is discarded. With an off
            // length of 100 and steps of 30 the countdown runs 100, 70, 40, 10; the fourth step
            // flips the light and loads a full new length.
            n.on = !n.on;
            n.countdown = n.on ? n.onLength : n.offLength;
        }
    }
    return true;
}

void LightMap::stampLight(const LightNode &n)
{
    if (n.kind == 1 && !n.on) return;
    uint8_t rgb[3];
    // From 200 to 100 with 250 of 1000 elapsed gives 200 + (-100 * 250) / 1000 = 175. The signed
    // arithmetic lets a channel fade down as well as up.
    for (int c = 0; c < 3; ++c) rgb[c] = uint8_t(n.from[c] + (int(n.to[c]) - n.from[c]) * int(n.elapsed) / int(n.duration));
    if (!rgb[0] && !rgb[1] && !rgb[2]) return;
    int32_t left = roundToInt32(n.x - n.halfWidth), top = roundToInt32(n.y - n.halfHeight);
    int32_t right = roundToInt32(n.x + n.halfWidth), bottom = roundToInt32(n.y + n.halfHeight);
    // Clipping comes before stamp, which turns these edges straight into grid indices and checks
    // no bounds for them.
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, kScreenWidth), bottom = std::min(bottom, kScreenHeight);
    if (left < right && top < bottom) stamp(left, top, right, bottom, rgb);
}

void LightMap::cycle(uint32_t time)
{
    // Clearing the bits is enough: grid_ keeps old colours, but a point without its touched bit is
    // never read.
    memset(touched_, 0, sizeof touched_);
    memset(marked_, 0, sizeof marked_);
    const float t = float(time), h = t * t * 0.5f;
    for (LightNode *n = lights_; n;) {
        // Saved first because give reuses the link of a removed node.
        LightNode *next = n->next;
        if (step(*n, time, t, h)) {
            stampLight(*n);
        } else {
            (n->prev ? n->prev->next : lights_) = next;
            if (next) next->prev = n->prev;
            give(n);
        }
        n = next;
    }
}

void LightMap::stamp(int32_t left, int32_t top, int32_t right, int32_t bottom, const uint8_t rgb[3])
{
    // Points are taken outwards to cover the rectangle: pixels 20 to 37 use indices 2 to 5, that
    // is 16 to 40. The end is inclusive, so the grid needs a point on the far screen edge.
    for (int j = top / 8; j <= (bottom + 7) / 8; ++j) {
        for (int i = left / 8; i <= (right + 7) / 8; ++i) {
            const int n = j * kLightColumns + i;
            uint8_t *p = &grid_[3 * size_t(n)];
            // The first light of a cycle replaces the stale colour. Later ones keep the larger
            // value per channel, so (200, 0, 0) and (100, 50, 0) make (200, 50, 0), not a sum.
            if (!bit(touched_, n)) {
                memcpy(p, rgb, 3);
                setBit(touched_, n);
            } else {
                for (int c = 0; c < 3; ++c) p[c] = std::max(p[c], rgb[c]);
            }
        }
    }
    // Cell i has its corners at points i and i + 1, so the cell before the first lit point must be
    // drawn too for the glow to fade out there. Points 2 to 5 mark cells 1 to 6, within the grid's
    // limits.
    const int i0 = std::max(left / 8 - 1, 0), i1 = std::min((right + 7) / 8 + 1, kLightCellColumns - 1);
    const int j0 = std::max(top / 8 - 1, 0), j1 = std::min((bottom + 7) / 8 + 1, kLightCellRows - 1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) setBit(marked_, j * kLightCellColumns + i);
}

uint32_t LightMap::cornerColour(int i, int j) const
{
    if (!touched(i, j)) return 0;
    const uint8_t *p = point(i, j);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | 0xFF;
}

void LightMap::render(DisplayDevice &dev) const
{
    // flushAll leaves the marked bits set, so the empty list is what stops the old glow from being
    // drawn.
    if (!lights_ || !dev.isOpen()) return;
    for (int j = 0; j < kLightCellRows; ++j) {
        for (int i = 0; i < kLightCellColumns; ++i) {
            if (!marked(i, j)) continue;
            // Corners run clockwise from the top left.
            const uint32_t corners[4] = {cornerColour(i, j), cornerColour(i + 1, j), cornerColour(i + 1, j + 1),
                                         cornerColour(i, j + 1)};
            dev.fillRectShaded(Rect{8 * i, 8 * j, 8 * i + 8, 8 * j + 8}, corners);
        }
    }
}

void LightMap::flushAll()
{
    while (LightNode *n = lights_) {
        lights_ = n->next;
        give(n);
    }
}

size_t LightMap::lightCount() const
{
    size_t count = 0;
    for (const LightNode *n = lights_; n; n = n->next) ++count;
    return count;
}

// ---- DDrawLight ----

namespace {

struct LightObject {
    PyObject_HEAD
    LightMap *map; // owned
};

LightMap &mapOf(PyObject *self) { return *reinterpret_cast<LightObject *>(self)->map; }

void Light_dealloc(PyObject *self)
{
    // The type is read before the object is freed, and its reference, held by each instance of a
    // heap type, is released last.
    PyTypeObject *type = Py_TYPE(self);
    delete reinterpret_cast<LightObject *>(self)->map;
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject *noMemory()
{
    PyErr_SetString(PyExc_MemoryError, "");
    return nullptr;
}

PyObject *Light_AddTime(PyObject *self, PyObject *args)
{
    LightSpec s;
    int32_t duration, from, to;
    if (!parseArgs(args, "lllbbff|ffff:light add time", &duration, &from, &to, &s.width, &s.height, &s.x, &s.y, &s.vx,
                   &s.vy, &s.ax, &s.ay))
        return nullptr;
    s.duration = uint32_t(duration), s.from = uint32_t(from), s.to = uint32_t(to);
    if (!mapOf(self).addTime(s)) return noMemory();
    Py_RETURN_NONE;
}

PyObject *Light_AddFTime(PyObject *self, PyObject *args)
{
    LightSpec s;
    int32_t duration, from, to;
    short off, on;
    if (!parseArgs(args, "lllbbhhff|ffff:light add time", &duration, &from, &to, &s.width, &s.height, &off, &on, &s.x,
                   &s.y, &s.vx, &s.vy, &s.ax, &s.ay))
        return nullptr;
    s.duration = uint32_t(duration), s.from = uint32_t(from), s.to = uint32_t(to);
    // The bits are reinterpreted as unsigned, so -1 becomes a length of 65535.
    s.offLength = uint16_t(off), s.onLength = uint16_t(on);
    if (!mapOf(self).addFTime(s)) return noMemory();
    Py_RETURN_NONE;
}

PyObject *Light_Cycle(PyObject *self, PyObject *args)
{
    int32_t time;
    if (!parseArgs(args, "l:light cycle", &time)) return nullptr;
    // A negative time becomes at least 2147483648, more than any 16-bit remaining life, and so
    // removes every light.
    mapOf(self).cycle(uint32_t(time));
    Py_RETURN_NONE;
}

PyObject *Light_Render(PyObject *self, PyObject *)
{
    mapOf(self).render(DisplayDevice::instance());
    Py_RETURN_NONE;
}

PyObject *Light_FlushAll(PyObject *self, PyObject *)
{
    mapOf(self).flushAll();
    Py_RETURN_NONE;
}

PyDoc_STRVAR(Light_AddTime__doc__, "AddTime(duration, colour_from, colour_to, width, height, x, y, vx=0, vy=0, ax=0, "
                                   "ay=0)\n\n"
                                  "Adds a light centred at (x, y) that fades from colour_from to colour_to over "
                                  "duration.");
PyDoc_STRVAR(Light_AddFTime__doc__, "AddFTime(duration, colour_from, colour_to, width, height, off_length, "
                                    "on_length, x, y, vx=0, vy=0, ax=0, ay=0)\n\n"
                                  "Adds a flashing light that fades over duration and blinks with the given off and "
                                  "on lengths.");
PyDoc_STRVAR(Light_Cycle__doc__, "Cycle(time)\n\n"
                                  "Advances every light by time ticks and rebuilds the light grid.");
PyDoc_STRVAR(Light_Render__doc__, "Render()\n\n"
                                  "Draws the lit cells of the grid onto the screen.");
PyDoc_STRVAR(Light_FlushAll__doc__, "FlushAll()\n\n"
                                  "Removes every light.");
PyDoc_STRVAR(Light__doc__, "A set of moving, fading or flashing lights drawn additively (LightMake).");

PyMethodDef lightMethods[] = {
    {"AddTime", Light_AddTime, METH_VARARGS, Light_AddTime__doc__},
    {"AddFTime", Light_AddFTime, METH_VARARGS, Light_AddFTime__doc__},
    {"Cycle", Light_Cycle, METH_VARARGS, Light_Cycle__doc__},
    {"Render", Light_Render, METH_NOARGS, Light_Render__doc__},
    {"FlushAll", Light_FlushAll, METH_NOARGS, Light_FlushAll__doc__},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot lightSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(Light_dealloc)},
    {Py_tp_methods, lightMethods},
    {Py_tp_doc, const_cast<char *>(Light__doc__)},
    {0, nullptr},
};

// Light maps come only from LightMake: the type can be neither called nor subclassed.
PyType_Spec lightSpec = {
    "DDraw.DDrawLight", sizeof(LightObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, lightSlots,
};

} // namespace

PyObject *makeDDrawLightType() { return PyType_FromSpec(&lightSpec); }

PyObject *newDDrawLight(PyObject *type)
{
    auto *t = reinterpret_cast<PyTypeObject *>(type);
    PyRef obj(t ? t->tp_alloc(t, 0) : nullptr);
    LightMap *map = nullptr;
    try {
        if (obj) map = new LightMap();
    } catch (const std::bad_alloc &) {
    }
    if (!map) {
        // Whichever allocation failed, the caller gets the same MemoryError. If the object exists,
        // releasing it runs Light_dealloc with a null map, which delete accepts.
        PyErr_Clear();
        return noMemory();
    }
    reinterpret_cast<LightObject *>(obj.get())->map = map;
    return obj.release();
}

bool lightIsPresent(bool ambientLightSetting)
{
    const DisplayDevice &dev = DisplayDevice::instance();
    // Needs the setting, an open device and its kDeviceAdd flag together. LightMap itself does not
    // ask this, so lights can still be added and cycled when it is false.
    return ambientLightSetting && dev.isOpen() && (dev.flags & kDeviceAdd);
}

} // namespace vantrel
