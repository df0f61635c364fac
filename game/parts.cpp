// PartsType: short-lived rectangles, frames, animations and texts that move,
// fade and expire without script objects of their own.
#include "parts.h"

#include "anim.h"
#include "args.h"
#include "ddraw_module.h"
#include "display_device.h"
#include "font.h"
#include "motion.h"
#include "node_pool.h"
#include "numerics.h"
#include "page_image.h"
#include "pixel_format.h"
#include "sequence.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

// Keeps a particle system as a doubly linked list, oldest particle at the head, with nodes taken
// from a pool that each system owns. The add methods parse their arguments, let addParticle append
// a node with its motion, then fill the union member that the node's kind selects. Cycle moves,
// ages and removes particles, and Render draws them without changing them. Because kind decides
// which union member is live, releaseRefs, timeUp, render and Parts_traverse have to agree on it.
// Removal goes through removeParticle, which keeps links, count, references and pool in step.
Parts *asParts(PyObject *self) { return reinterpret_cast<Parts *>(self); }

// The references a particle holds (pages and anims run no script code when released).
void releaseRefs(Particle *p)
{
    // Reading a union member that the kind does not select would treat plain numbers as object
    // pointers, so a new kind that owns references needs a case here and a matching one in
    // Parts_traverse.
    switch (p->kind) {
    case PartSeq:
    case PartAnim:
        Py_CLEAR(p->seq.page);
        Py_CLEAR(p->seq.anim);
        break;
    case PartImg:
        Py_CLEAR(p->img.page);
        break;
    case PartText:
        Py_CLEAR(p->text.font);
        break;
    default:
        break;
    }
}

// Takes p out of the list and recycles its node. The node belongs to the pool afterwards, so a
// caller that goes on walking must have read p->next beforehand, as Parts_Cycle does.
void removeParticle(Parts *s, Particle *p)
{
    if (p->prev)
        p->prev->next = p->next;
    else
        s->head = p->next;
    if (p->next)
        p->next->prev = p->prev;
    else
        s->tail = p->prev;
    // The references go before the node does, since after give() nothing here may touch p any
    // more.
    releaseRefs(p);
    --s->count;
    s->pool->give(p);
}

void flushAll(Parts *s)
{
    while (s->head) removeParticle(s, s->head);
}

// Over capacity, the oldest particle that is not a text makes room.
void evict(Parts *s)
{
    // The test runs before the new particle is counted. With capacity 2, adds at counts 0, 1 and 2
    // evict nothing, and the next add finds 3 > 2, drops one and ends at 3 again. At most one
    // particle goes per add, and if the list holds only texts none does, so it keeps growing.
    if (s->count <= s->capacity) return;
    for (Particle *p = s->head; p; p = p->next) {
        if (p->kind != PartText) {
            removeParticle(s, p);
            return;
        }
    }
}

// Starting position, speed, acceleration and air factor in the order the format strings read them.
// The zeros stand for optional arguments the script left out; x and y have no default because
// every add method requires them.
struct Motion {
    float x, y, vx = 0, vy = 0, ax = 0, ay = 0, air = 0;
};

// A new particle at the tail; null with MemoryError.
Particle *addParticle(Parts *s, ParticleKind kind, const Motion &m)
{
    // Eviction comes first, so it cannot pick the particle being added. It also means that an old
    // particle may already be gone when the allocation below fails.
    evict(s);
    Particle *p = s->pool->take();
    if (!p) {
        PyErr_NoMemory();
        return nullptr;
    }
    ++s->count;
    p->x = m.x, p->y = m.y, p->vx = m.vx, p->vy = m.vy, p->ax = m.ax, p->ay = m.ay, p->air = m.air;
    // From here on the particle is in the list with this kind, so the caller has to fill the
    // matching union member before anything walks the list. The add methods do their parsing
    // first, which leaves no argument error to handle after this point.
    p->kind = kind;
    p->prev = s->tail;
    p->next = nullptr;
    if (s->tail)
        s->tail->next = p;
    else
        s->head = p;
    s->tail = p;
    return p;
}

// The "O!" check for types this module cannot name directly.
bool requireArg(bool ok, PyObject *arg, const char *function, int index, const char *typeName)
{
    // No exception is set when ok is true. Otherwise the message copies the wording of Python's
    // own parser, including "None" in place of the type name NoneType.
    if (ok) return true;
    PyErr_Format(PyExc_TypeError, "%.200s() argument %d must be %.50s, not %.50s", function, index, typeName,
                 arg == Py_None ? "None" : Py_TYPE(arg)->tp_name);
    return false;
}

// The index counts from 1, as error messages do, while tuple items count from 0.
bool requirePage(PyObject *arg, const char *function, int index)
{
    return requireArg(pageImageOf(arg) != nullptr, arg, function, index, "DDrawPage");
}

// The page (and anim) checks in the parser's order: after the argument count,
// before any later argument is converted, as "O!" letters would be.
bool leadingObjectsOk(PyObject *args, Py_ssize_t minArgs, Py_ssize_t maxArgs, const char *function, bool withAnim)
{
    const Py_ssize_t n = PyTuple_GET_SIZE(args);
    // This return also protects the item reads below: the callers' minimum is 4 or 5, so items 0
    // and 1 exist once the count is in range.
    if (n < minArgs || n > maxArgs) return true; // the parser reports the count
    if (!requirePage(PyTuple_GET_ITEM(args, 0), function, 1)) return false;
    PyObject *anim = withAnim ? PyTuple_GET_ITEM(args, 1) : nullptr;
    return !anim || requireArg(ddrawAnimOf(anim) != nullptr, anim, function, 2, "DDraw.DDrawAnim");
}

// ---- Add methods ----

PyObject *Parts_AddFRect(PyObject *self, PyObject *args)
{
    int width, height, colour;
    Motion m;
    if (!parseArgs(args, "iiiff|fffff:AddFRect", &width, &height, &colour, &m.x, &m.y, &m.vx, &m.vy, &m.ax, &m.ay,
                   &m.air))
        return nullptr;
    Particle *p = addParticle(asParts(self), PartFRect, m);
    if (!p) return nullptr;
    // The colour's bits are kept as they are and later reach fillRect unchanged. Width and height
    // keep only their low eight bits, so 255 is the largest size and 300 would be stored as 44.
    p->rect.colour = uint32_t(colour);
    p->rect.width = uint8_t(width);
    p->rect.height = uint8_t(height);
    Py_RETURN_NONE;
}

PyObject *Parts_AddFRectTime(PyObject *self, PyObject *args)
{
    int width, height;
    int32_t start, end, duration;
    Motion m;
    if (!parseArgs(args, "iilllff|fffff:AddFRectTime", &width, &height, &start, &end, &duration, &m.x, &m.y, &m.vx,
                   &m.vy, &m.ax, &m.ay, &m.air))
        return nullptr;
    Particle *p = addParticle(asParts(self), PartFRectTime, m);
    if (!p) return nullptr;
    p->timed.width = uint8_t(width);
    p->timed.height = uint8_t(height);
    // Stored in sixteen bits, so durations run up to 65535. A value of 0 makes the particle expire
    // in its first Cycle.
    p->timed.duration = uint16_t(duration);
    splitRgb(uint32_t(start), p->timed.start);
    splitRgb(uint32_t(end), p->timed.end);
    Py_RETURN_NONE;
}

// Shared body of AddSeq and AddAnim, which differ only in kind, and so in what timeUp does after
// the last frame. The name is passed separately from the format because the object checks build
// their own error messages.
PyObject *addFrames(PyObject *self, PyObject *args, ParticleKind kind, const char *format, const char *name)
{
    PyObject *page, *anim;
    int32_t ticks;
    Motion m;
    // The object checks and the parser both run before a node is taken, so bad arguments neither
    // evict nor add anything.
    if (!leadingObjectsOk(args, 5, 10, name, true) ||
        !parseArgs(args, format, &page, &anim, &ticks, &m.x, &m.y, &m.vx, &m.vy, &m.ax, &m.ay, &m.air))
        return nullptr;
    Particle *p = addParticle(asParts(self), kind, m);
    if (!p) return nullptr;
    // The parser only lends page and anim; the particle takes its own references, which
    // releaseRefs gives back.
    p->seq.page = Py_NewRef(page);
    p->seq.anim = Py_NewRef(anim);
    // The duration is the reload value and the countdown is what remains for the current frame.
    // Both are eight bits wide, so ticks above 255 lose their upper bits.
    p->seq.countdown = p->seq.duration = uint8_t(ticks);
    Py_RETURN_NONE;
}

// "O!" needs type objects this module does not hold, so the letters here are
// "O", with the page and anim checked in the parser's order beforehand.
PyObject *Parts_AddSeq(PyObject *self, PyObject *args)
{
    return addFrames(self, args, PartSeq, "OOlff|fffff:AddSeq", "AddSeq");
}

PyObject *Parts_AddAnim(PyObject *self, PyObject *args)
{
    return addFrames(self, args, PartAnim, "OOlff|fffff:AddAnim", "AddAnim");
}

PyObject *Parts_AddText(PyObject *self, PyObject *args)
{
    PyObject *font;
    const char *text;
    Py_ssize_t length;
    Motion m;
    if (!leadingObjectsOk(args, 4, 9, "AddText", false) ||
        !parseArgs(args, "Os#ff|fffff:AddText", &font, &text, &length, &m.x, &m.y, &m.vx, &m.vy, &m.ax, &m.ay,
                   &m.air))
        return nullptr;
    Particle *p = addParticle(asParts(self), PartText, m);
    if (!p) return nullptr;
    p->text.font = Py_NewRef(font);
    // The number of bytes to measure, with room for a terminator when it fits. "HELLO" has length
    // 5 and gives 6; a text of 25 bytes gives 20 and is cut.
    const size_t n = size_t(length) + 1 < kTextBytes ? size_t(length) + 1 : kTextBytes;
    std::memset(p->text.text, 0, kTextBytes);
    // Copying ends at the first zero byte, since a text parsed with its length may contain one. A
    // text of 20 bytes or more fills the buffer with no terminator, so readers must pass a length
    // limit, as render does with kTextBytes.
    for (size_t i = 0; i < n && i < size_t(length); ++i) {
        p->text.text[i] = text[i];
        if (text[i] == 0) break;
    }
    // Centred on the point by the measure of what was kept.
    const Rect r = FontText::bounds(*pageImageOf(font), p->text.text, n, 0, 0);
    p->x -= float(int32_t((int64_t(r.left) + r.right) / 2));
    p->y -= float(int32_t((int64_t(r.top) + r.bottom) / 2));
    Py_RETURN_NONE;
}

PyObject *Parts_AddImg(PyObject *self, PyObject *args)
{
    PyObject *page;
    // A life of -1 becomes 4294967295 when stored unsigned, which in practice leaves the box test
    // to end the particle. In the format, life comes before air, unlike the other add methods
    // where air directly follows ay.
    int32_t frame, life = -1;
    Motion m;
    if (!leadingObjectsOk(args, 4, 10, "AddImg", false) ||
        !parseArgs(args, "Olff|fffflf:AddImg", &page, &frame, &m.x, &m.y, &m.vx, &m.vy, &m.ax, &m.ay, &life, &m.air))
        return nullptr;
    Particle *p = addParticle(asParts(self), PartImg, m);
    if (!p) return nullptr;
    p->img.page = Py_NewRef(page);
    p->img.frame = uint32_t(frame);
    p->img.life = uint32_t(life);
    Py_RETURN_NONE;
}

// ---- motion, time and drawing ----

PyObject *Parts_AirMotion(PyObject *self, PyObject *args)
{
    int32_t left, top, right, bottom;
    float fx, fy;
    if (!parseArgs(args, "llllff:AirMotion", &left, &top, &right, &bottom, &fx, &fy)) return nullptr;
    for (Particle *p = asParts(self)->head; p; p = p->next) {
        if (p->air == 0) continue;
        const int32_t x = roundToInt32(p->x), y = roundToInt32(p->y);
        // The rectangle is half open: left and top are inside, right and bottom are not, so
        // rectangles that share an edge never push a particle twice. The rounded position is
        // tested, as it is the one drawn. With air 0.5 and fx 2, vx grows by 1.
        if (left <= x && x < right && top <= y && y < bottom) {
            p->vx = p->vx + p->air * fx;
            p->vy = p->vy + p->air * fy;
        }
    }
    Py_RETURN_NONE;
}

// A particle beyond an edge counts as out only if it is not heading back, so one may be added
// outside the box and fly in. Left of the box, vx = 3 keeps it alive while vx = 0 or -3 ends it. A
// position exactly on an edge is still inside.
bool outOfBox(const Parts *s, const Particle *p)
{
    return (s->boxLeft > p->x && p->vx <= 0) || (s->boxTop > p->y && p->vy <= 0) ||
           (s->boxRight < p->x && p->vx >= 0) || (s->boxBottom < p->y && p->vy >= 0);
}

// Zero when the object yields no anim, which makes timeUp treat the current frame as the last one.
Py_ssize_t animCount(PyObject *anim)
{
    const DDrawAnim *a = ddrawAnimOf(anim);
    return a ? a->count : 0;
}

// True when the particle's time is up.
bool timeUp(Particle *p, uint32_t dt)
{
    switch (p->kind) {
    case PartSeq:
    case PartAnim:
        // A large dt moves on by at most one frame per call, and the time it overshoots is not
        // carried into the next frame, which starts with the full duration.
        if (p->seq.countdown >= dt) {
            p->seq.countdown = uint8_t(p->seq.countdown - dt);
        } else if (p->seq.cursor + 1 < animCount(p->seq.anim)) {
            p->seq.cursor = uint8_t(p->seq.cursor + 1);
            p->seq.countdown = p->seq.duration;
        } else if (p->kind == PartSeq) {
            return true;
        } else {
            p->seq.cursor = 0;
        }
        return false;
    case PartImg:
        // Testing before subtracting keeps the unsigned life from wrapping. Life 5 with dt 2 goes
        // to 3, then 1, and the third call ends the particle.
        if (p->img.life <= dt) return true;
        p->img.life -= dt;
        return false;
    case PartFRectTime:
        // Compared in 64 bits because dt may be any 32-bit value. Once this test fails, elapsed +
        // dt is below the duration, so the sum fits sixteen bits.
        if (int64_t(p->timed.duration) - p->timed.elapsed <= int64_t(dt)) return true;
        p->timed.elapsed = uint16_t(p->timed.elapsed + dt);
        return false;
    // Plain rectangles and texts have no clock; they stay until they leave the box or are removed
    // by a flush or, for rectangles, by eviction.
    default:
        return false;
    }
}

PyObject *Parts_Cycle(PyObject *self, PyObject *args)
{
    int dt;
    if (!parseArgs(args, "i:Cycle", &dt)) return nullptr;
    Parts *s = asParts(self);
    // H is half the squared step, the factor for acceleration in a move over D ticks: dt = 4 gives
    // D = 4 and H = 8. Both are computed once, as they are the same for all particles.
    const float D = float(uint32_t(dt)), H = D * D * 0.5f;
    for (Particle *p = s->head, *next; p; p = next) {
        // Read before the particle can be removed, because removal hands its node back to the
        // pool.
        next = p->next;
        moveAxis(p->x, p->vx, p->ax, D, H);
        moveAxis(p->y, p->vy, p->ay, D, H);
        // The box is tested after the move, and a particle found outside skips timeUp, since it is
        // going away anyway.
        if (outOfBox(s, p) || timeUp(p, uint32_t(dt))) removeParticle(s, p);
    }
    Py_RETURN_NONE;
}

void drawFrame(PyObject *pageObject, uint32_t frame, int32_t px, int32_t py)
{
    if (PageImage *page = pageImageOf(pageObject)) SequenceFrame::draw(*page, frame, px, py, true, kScreenRect);
}

void fillCentred(uint8_t width, uint8_t height, int32_t px, int32_t py, uint32_t rgba)
{
    // In 64 bits: a particle far off the screen (its position wrapped to
    // the ends of the 32-bit range) must not overflow; it draws nothing.
    int64_t left = int64_t(px) - width / 2, top = int64_t(py) - height / 2;
    // Halving rounds down, so an odd size has px as its middle pixel: width 5 at px 10 covers 8 up
    // to but not including 13.
    int64_t right = left + width, bottom = top + height;
    Rect r;
    r.left = int32_t(std::max<int64_t>(left, 0));
    r.top = int32_t(std::max<int64_t>(top, 0));
    r.right = int32_t(std::clamp<int64_t>(right, 0, kScreenRect.right));
    r.bottom = int32_t(std::clamp<int64_t>(bottom, 0, kScreenRect.bottom));
    // Left and top were only raised to 0, not lowered to the screen's far edges, so a shape past
    // those edges would leave r with left above right. It is dropped here.
    if (left > kScreenRect.right || top > kScreenRect.bottom) return;
    DisplayDevice &dev = DisplayDevice::instance();
    if (!r.empty() && dev.isOpen()) dev.fillRect(r, rgba);
}

// The faded colour; a zero duration shows the start colour (it dies in its first Cycle).
uint32_t fadedColour(const Particle *p)
{
    // The lowest byte is full alpha; the loop puts the three colour bytes above it at shifts 24,
    // 16 and 8.
    uint32_t rgba = 0xFF;
    for (int i = 0; i < 3; ++i) {
        int32_t c = p->timed.start[i];
        // Linear blend in whole numbers. From 200 to 0 with 5 of 20 ticks elapsed, -200 * 5 / 20
        // is -50 and the result is 150. The product stays below 255 * 65536, well within 32 bits.
        if (p->timed.duration != 0) c += (p->timed.end[i] - c) * int32_t(p->timed.elapsed) / p->timed.duration;
        rgba |= uint32_t(uint8_t(c)) << (24 - 8 * i);
    }
    return rgba;
}

void render(Particle *p, int32_t px, int32_t py)
{
    switch (p->kind) {
    case PartSeq:
    case PartAnim:
        // The cursor is checked against the count before the frame is read, so an empty anim draws
        // nothing instead of reading past its frames.
        if (const DDrawAnim *a = ddrawAnimOf(p->seq.anim); a && p->seq.cursor < a->count)
            drawFrame(p->seq.page, a->frames[p->seq.cursor], px, py);
        break;
    case PartImg:
        drawFrame(p->img.page, p->img.frame, px, py);
        break;
    case PartFRect:
        fillCentred(p->rect.width, p->rect.height, px, py, p->rect.colour);
        break;
    case PartFRectTime:
        fillCentred(p->timed.width, p->timed.height, px, py, fadedColour(p));
        break;
    case PartText:
        if (PageImage *font = pageImageOf(p->text.font)) FontText::draw(*font, px, py, p->text.text, kTextBytes, true, kScreenRect);
        break;
    }
}

PyObject *Parts_Render(PyObject *self, PyObject *args)
{
    int32_t dx = 0, dy = 0;
    if (!parseArgs(args, "|ll:Render", &dx, &dy)) return nullptr;
    // The offset is added in unsigned arithmetic because signed overflow is undefined in C++; a
    // far-off position wraps instead. The particle's own position does not change.
    for (Particle *p = asParts(self)->head; p; p = p->next)
        render(p, int32_t(uint32_t(roundToInt32(p->x)) + uint32_t(dx)), int32_t(uint32_t(roundToInt32(p->y)) + uint32_t(dy)));
    Py_RETURN_NONE;
}

PyObject *Parts_FlushAll(PyObject *self, PyObject *)
{
    flushAll(asParts(self));
    Py_RETURN_NONE;
}

PyDoc_STRVAR(Parts_AddFRect__doc__, "AddFRect(width, height, colour, x, y, vx=0, vy=0, ax=0, ay=0, air=0)\n\n"
                                  "Adds a filled rectangle particle centred at (x, y).");
PyDoc_STRVAR(Parts_AddFRectTime__doc__, "AddFRectTime(width, height, colour_from, colour_to, duration, x, y, vx=0, "
                                        "vy=0, ax=0, ay=0, air=0)\n\n"
                                  "Adds a rectangle particle that fades between the colours and dies after duration "
                                  "ticks.");
PyDoc_STRVAR(Parts_AddSeq__doc__, "AddSeq(page, anim, ticks, x, y, vx=0, vy=0, ax=0, ay=0, air=0)\n\n"
                                  "Adds a particle that plays the frames of anim once, ticks per frame, then dies.");
PyDoc_STRVAR(Parts_AddAnim__doc__, "AddAnim(page, anim, ticks, x, y, vx=0, vy=0, ax=0, ay=0, air=0)\n\n"
                                  "Adds a particle that plays the frames of anim in a loop, ticks per frame.");
PyDoc_STRVAR(Parts_AddText__doc__, "AddText(font, text, x, y, vx=0, vy=0, ax=0, ay=0, air=0)\n\n"
                                  "Adds a text particle centred at (x, y), drawn in the font page.");
PyDoc_STRVAR(Parts_AddImg__doc__, "AddImg(page, frame, x, y, vx=0, vy=0, ax=0, ay=0, life=-1, air=0)\n\n"
                                  "Adds a particle showing one sequence frame, for life ticks.");
PyDoc_STRVAR(Parts_AirMotion__doc__, "AirMotion(left, top, right, bottom, fx, fy)\n\n"
                                  "Adds air times (fx, fy) to the speed of every particle inside the rectangle.");
PyDoc_STRVAR(Parts_Cycle__doc__, "Cycle(dt)\n\n"
                                  "Moves every particle by dt ticks and removes those that left the box or ran out "
                                  "of time.");
PyDoc_STRVAR(Parts_Render__doc__, "Render(dx=0, dy=0)\n\n"
                                  "Draws every particle, offset by (dx, dy).");
PyDoc_STRVAR(Parts_FlushAll__doc__, "FlushAll()\n\n"
                                  "Removes every particle.");
PyDoc_STRVAR(Parts__doc__, "PartsType(left, top, right, bottom, capacity=1000)\n\n"
                             "A particle system: particles move inside the box and die when they leave it.");

PyMethodDef partsMethods[] = {
    {"AddFRect", Parts_AddFRect, METH_VARARGS, Parts_AddFRect__doc__},
    {"AddFRectTime", Parts_AddFRectTime, METH_VARARGS, Parts_AddFRectTime__doc__},
    {"AddSeq", Parts_AddSeq, METH_VARARGS, Parts_AddSeq__doc__},
    {"AddAnim", Parts_AddAnim, METH_VARARGS, Parts_AddAnim__doc__},
    {"AddText", Parts_AddText, METH_VARARGS, Parts_AddText__doc__},
    {"AddImg", Parts_AddImg, METH_VARARGS, Parts_AddImg__doc__},
    {"AirMotion", Parts_AirMotion, METH_VARARGS, Parts_AirMotion__doc__},
    {"Cycle", Parts_Cycle, METH_VARARGS, Parts_Cycle__doc__},
    {"Render", Parts_Render, METH_VARARGS, Parts_Render__doc__},
    {"FlushAll", Parts_FlushAll, METH_NOARGS, Parts_FlushAll__doc__},
    {nullptr, nullptr, 0, nullptr},
};

// ---- the type ----

PyObject *Parts_new(PyTypeObject *type, PyObject *, PyObject *)
{
    // tp_alloc returns zeroed memory, so the list starts empty and the pool null. If creating the
    // pool fails, PyRef drops the half-built object, which is why Parts_dealloc tests the pool.
    PyRef self(type->tp_alloc(type, 0));
    if (!self) return nullptr;
    asParts(self.get())->pool = new (std::nothrow) NodePool<Particle>();
    if (!asParts(self.get())->pool) return PyErr_NoMemory();
    // Gives a subclass that never calls the base __init__ a usable limit; its box stays all zeros.
    asParts(self.get())->capacity = 1000;
    return self.release();
}

// May run again on a live object: it replaces the box and the capacity and leaves the particles
// alone. A negative capacity turns into a huge unsigned one, so evict does not act.
int Parts_init(PyObject *self, PyObject *args, PyObject *)
{
    int32_t left, top, right, bottom, capacity = 1000;
    if (!parseArgs(args, "llll|l:__init__", &left, &top, &right, &bottom, &capacity)) return -1;
    Parts *s = asParts(self);
    s->boxLeft = float(left), s->boxTop = float(top), s->boxRight = float(right), s->boxBottom = float(bottom);
    s->capacity = uint32_t(capacity);
    return 0;
}

int Parts_traverse(PyObject *self, visitproc visit, void *arg)
{
    // Instances of a heap type own a reference to it, which the garbage collector must be told
    // about.
    Py_VISIT(Py_TYPE(self));
    for (Particle *p = asParts(self)->head; p; p = p->next) {
        switch (p->kind) {
        case PartSeq:
        case PartAnim:
            Py_VISIT(p->seq.page);
            Py_VISIT(p->seq.anim);
            break;
        case PartImg:
            Py_VISIT(p->img.page);
            break;
        case PartText:
            Py_VISIT(p->text.font);
            break;
        default:
            break;
        }
    }
    return 0;
}

// Breaks reference cycles by removing the particles. The pool stays, so the object can still take
// new ones.
int Parts_clear(PyObject *self)
{
    flushAll(asParts(self));
    return 0;
}

void Parts_dealloc(PyObject *self)
{
    PyTypeObject *type = Py_TYPE(self);
    // Untracked first, so that a collection cannot walk the list while it is being taken apart.
    PyObject_GC_UnTrack(self);
    if (asParts(self)->pool) {
        // The particles go before the pool, because removeParticle gives each node back to it.
        flushAll(asParts(self));
        delete asParts(self)->pool;
    }
    type->tp_free(self);
    // The type is released last and through the saved pointer, as self no longer exists.
    Py_DECREF(type);
}

PyType_Slot partsSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(Parts_new)},
    {Py_tp_init, reinterpret_cast<void *>(Parts_init)},
    {Py_tp_dealloc, reinterpret_cast<void *>(Parts_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(Parts_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(Parts_clear)},
    {Py_tp_methods, partsMethods},
    {Py_tp_doc, const_cast<char *>(Parts__doc__)},
    {0, nullptr},
};

PyType_Spec partsSpec = {"DDraw.PartsType", sizeof(Parts), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, partsSlots};

} // namespace

// A failure is printed and not passed on, so the module stays usable without this type. The module
// takes its own reference, and PyRef drops the local one.
void addPartsType(PyObject *ddrawModule)
{
    if (!ddrawModule) return;
    PyRef type(PyType_FromSpec(&partsSpec));
    if (!type || PyModule_AddObjectRef(ddrawModule, "PartsType", type.get()) < 0) PyErr_Print();
}

} // namespace vantrel
