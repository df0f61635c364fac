#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// The checksum scripts reach as App.CrcCalc; it also guards the stored scores.
uint32_t crcCalc(const uint8_t *data, size_t size);

} // namespace vantrel
