// The product's icon, drawn once during the build (tools/install/make_icon.py):
// the hicolor pictures that the desktop entry names, and the same pixels at
// the sizes the engine shows it in its own windows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

struct IconPixels {
    int size;            // width and height
    const uint8_t *rgba; // size * size pixels, bytes R, G, B, A; alpha not premultiplied
};

// The sizes built in.
inline constexpr int kWindowIconSize = 64, kSheetIconSize = 48, kAboutPictureSize = 96;

// The icon at one of the sizes built in, or null.
const IconPixels *productIconPixels(int size);

extern const IconPixels kProductIcons[];
extern const size_t kProductIconCount;

} // namespace vantrel
