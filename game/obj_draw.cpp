// ObjBase::draw: the base image (a frame of the animation, or a rectangle of
// the page) and the overlay frame.
#include "anim.h"
#include "ddraw_module.h"
#include "numerics.h"
#include "obj_base.h"
#include "page_image.h"
#include "sequence.h"

namespace vantrel {

float animLength(PyObject *anim)
{
    const DDrawAnim *a = ddrawAnimOf(anim);
    return a ? float(a->count) : 0.0f;
}

namespace {

void drawPiece(PageImage &page, FramePlacement p, const Rect &clip)
{
    drawPlacement(page, p, clip, true);
}

// Members that hold something other than a page or a non-empty anim draw
// nothing; an out-of-range frame places nothing.
void drawBase(ObjBase *o, int32_t px, int32_t py, const Rect &clip)
{
    PageImage *page = pageImageOf(o->APage);
    if (!page) return;
    FramePlacement p;
    if (o->AInds) {
        const DDrawAnim *anim = ddrawAnimOf(o->AInds);
        if (!anim || anim->count <= 0) return;
        const uint32_t k = uint32_t(roundToInt32(o->fAInd));
        const uint16_t frame = anim->frames[k % uint64_t(anim->count)];
        if (!SequenceFrame::place(*page, frame, px, py, p)) return;
    } else {
        p.dst = Rect{int32_t(uint32_t(px) + uint32_t(o->lOLeft)), int32_t(uint32_t(py) + uint32_t(o->lOTop)),
                     int32_t(uint32_t(px) + uint32_t(o->lORight)), int32_t(uint32_t(py) + uint32_t(o->lOBottom))};
        p.srcX = int32_t(o->ulInX);
        p.srcY = int32_t(o->ulInY);
    }
    drawPiece(*page, p, clip);
}

void drawOverlay(ObjBase *o, int32_t px, int32_t py, const Rect &clip)
{
    PageImage *page = pageImageOf(o->OPage);
    FramePlacement p;
    if (page && SequenceFrame::place(*page, o->ulOInd, px, py, p)) drawPiece(*page, p, clip);
}

} // namespace

void draw(ObjBase *o, int32_t px, int32_t py, const Rect &clip)
{
    drawBase(o, px, py, clip);
    drawOverlay(o, px, py, clip);
}

} // namespace vantrel
