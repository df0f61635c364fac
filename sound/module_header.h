// A first look at a tracker module's header before DUMB reads it: DUMB 0.9.3
// divides by the initial tempo and trusts other header fields, so a module
// whose header a tracker could not have written is refused here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

bool plausibleXmHeader(const uint8_t *data, size_t size);
bool plausibleItHeader(const uint8_t *data, size_t size);

} // namespace vantrel
