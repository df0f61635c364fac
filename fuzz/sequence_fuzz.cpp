// Sequence resources over arbitrary bytes: a page accepts only what stays
// inside them, and lookups and placement then read nothing outside.
#include "page_image.h"
#include "page_resource.h"
#include "sequence.h"

#include <cstdlib>
#include <string>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PageImage page;
    page.resource.set(data, uint32_t(size));
    page.resourceType = pageResourceValid(kResSeq, data, size) ? kResSeq : kResTypeNone;
    const SequenceView seq = SequenceView::of(page);
    if (page.resourceType != kResSeq && seq.count() != 0) abort();
    for (const char *key : {"walk1", "", "a", "AB", "idle", "x\xff"}) {
        const int32_t i = SequenceTable::find(page, key, std::char_traits<char>::length(key));
        if (i >= int32_t(seq.count())) abort();
    }
    // Every record's own name, and every frame placed.
    for (uint32_t i = 0; i < seq.count() && i < 4096; ++i) {
        uint32_t length;
        const char *name = seq.name(i, length);
        SequenceTable::find(seq, name, length);
        FramePlacement p;
        if (!SequenceFrame::place(page, i, 100, 100, p)) abort();
    }
    FramePlacement p;
    if (SequenceFrame::place(page, seq.count(), 0, 0, p)) abort();
    page.resource = StorageEntry();
    return 0;
}
