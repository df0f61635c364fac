/*
 * Searches the built-in icons in order for an exact size, never scaling.
 */
#include "product_icon.h"

namespace vantrel {

const IconPixels *productIconPixels(int size)
{
    for (size_t i = 0; i < kProductIconCount; ++i) {
        if (kProductIcons[i].size == size) return &kProductIcons[i];
    }
    return nullptr;
}

} // namespace vantrel
