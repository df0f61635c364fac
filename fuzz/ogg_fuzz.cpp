// The Ogg Vorbis decoder over arbitrary bytes: refuse or decode, never hang
// or crash, and only whole frames.
#include "ogg_decoder.h"

#include <cstdlib>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OggDecoder decoder;
    uint32_t channels = decoder.open(data, size);
    if (channels > 2) abort();
    uint8_t out[4099];
    while (uint32_t n = decoder.read(out, sizeof out)) {
        if (n > sizeof out || n % (2 * channels)) abort();
    }
    return 0;
}
