#pragma once

namespace vantrel {

// Raises the calling thread's scheduling priority as far as the system lets
// it, trying the highest level first; a refusal leaves it as it was.
void raiseThreadPriority();

} // namespace vantrel
