// Font resources over arbitrary bytes: a page accepts only what stays inside
// them, and measuring and laying out text then reads nothing outside.
#include "font.h"
#include "page_image.h"
#include "page_resource.h"

#include <cstdlib>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PageImage page;
    page.resource.set(data, uint32_t(size));
    page.resourceType = pageResourceValid(kResFont, data, size) ? kResFont : kResTypeNone;
    const FontView font = FontView::of(page);
    if (font.present() != (page.resourceType == kResFont)) abort();
    static const char text[] = "The quick brown fox\t\x01\x7f\x80\xff jumps";
    char all[256];
    for (int i = 0; i < 256; ++i) all[i] = char(i == 0 ? 1 : i);
    for (const auto &[t, n] : {std::pair<const char *, size_t>{text, sizeof text - 1}, {all, sizeof all}}) {
        FontText::width(page, t, n);
        const Rect r = FontText::bounds(page, t, n, 400, 300);
        int32_t x = -5, y = 7;
        FontText::position(font, t, n, uint32_t(n), x, y);
        // The bounds enclose every glyph laid out from the same place.
        FontText::walk(font, t, n, 400, 300, [&](const GlyphPlacement &p) {
            if (p.dst.left < r.left || p.dst.top < r.top || p.dst.right > r.right || p.dst.bottom > r.bottom) abort();
        });
    }
    page.resource = StorageEntry();
    return 0;
}
