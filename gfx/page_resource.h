#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// Whether a page's companion resource of this type (sequence or font) keeps
// every count and offset inside its bytes; a page refuses one that does not.
bool pageResourceValid(uint8_t resourceType, const uint8_t *data, size_t size);

} // namespace vantrel
