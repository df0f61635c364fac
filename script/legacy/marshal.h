// Python 2.3's marshal format, both ways.
#pragma once

#include "py_ref.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::legacy {

// Reads one object from `data`. Every code object inside is built with
// newCode and verified with verifyCode. On failure returns null with no
// exception set and `why` says what was wrong (for messages and tests).
// 2.3 str becomes a host str of code points 0-255; 2.3 unicode the world's
// unicode type; long the world's long type.
PyRef unmarshal(const uint8_t *data, size_t size, std::string &why, size_t *consumed = nullptr);

// Writes `obj` in 2.3's format (marshal.dumps). Raises ValueError
// "unmarshallable object" for anything 2.3 could not write.
PyRef marshalDumps(PyObject *obj);

} // namespace vantrel::legacy
