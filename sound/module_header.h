// A look at a whole tracker module before DUMB reads it. DUMB 0.9.3 takes
// the counts, offsets, sample rates and pattern bytes of a module as they
// come: it divides by some of them, ends the process on one, writes a note
// into the working folder on another and loops forever on others. A module
// whose bytes a tracker could not have written is refused here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

bool plausibleXmHeader(const uint8_t *data, size_t size);
bool plausibleItHeader(const uint8_t *data, size_t size);

// Sets, in a copy of a module that passed the check above, the header bits
// DUMB must see to play it safely (see module_header.cpp).
void settleXmHeader(uint8_t *copy, size_t size);
void settleItHeader(uint8_t *copy, size_t size);

} // namespace vantrel
