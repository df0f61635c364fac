// The PNG decoder over arbitrary bytes: refuse or decode, never crash.
#include "image_loaders.h"

#include <cstdlib>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IndexedImage image;
    if (decodePng(data, size, image) && image.pixels.size() < size_t(image.stride) * image.height) abort();
    return 0;
}
