/*
 * Routes companion data to the sequence or font check by type and refuses other types without
 * reading it.
 */
#include "page_resource.h"

#include "font.h"
#include "page_image.h"
#include "sequence.h"

namespace vantrel {

bool pageResourceValid(uint8_t resourceType, const uint8_t *data, size_t size)
{
    switch (resourceType) {
    case kResSeq: return SequenceView::valid(data, size);
    case kResFont: return FontView::valid(data, size);
    default: return false;
    }
}

} // namespace vantrel
