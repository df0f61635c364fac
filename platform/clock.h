#pragma once

#include <cstdint>

namespace vantrel {

// Milliseconds since start-up, wrapping at 32 bits like the game's original timer.
uint32_t timerMilliseconds();
uint64_t performanceCounter();
uint64_t performanceFrequency();

} // namespace vantrel
