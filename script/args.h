// The argument parser every native function of the engine uses, so that all
// modules accept and refuse arguments alike (Python 2.3's rules, see args.cpp).
//
// Format letters and the C type each one stores into:
//   b  unsigned char*   (0..255, OverflowError outside)
//   h  short*
//   i  int*
//   l  int32_t*        (a 32-bit "long", as the game's platform had)
//   f  float*
//   s  const char**     (bytes up to a zero byte; text with code points <= 255
//                        or bytes; embedded zero bytes refused)
//   s# const char**, Py_ssize_t*   (pointer and length, zero bytes allowed)
//   O  PyObject**       (borrowed)
//   O! PyTypeObject*, PyObject**  (borrowed, must be an instance of the type)
//   (..) one argument, a sequence of exactly that many items, each converted
//        by its letter into its own output (numeric letters only)
//   |  the arguments after it are optional
//   :name  names the function in error messages
// Strings point into the argument objects and stay valid while the argument
// tuple lives. For "s#" the bytes of other buffers (bytearray, memoryview,
// array) are a copy, since their owner may change them before the function
// is done with them.
#pragma once

#include "py_ref.h"

#include <cstddef>

namespace vantrel {

// True on success; false with the script exception set.
bool parseArgs(PyObject *args, const char *format, ...);

// A script string holding exactly these bytes (code points 0..255).
PyObject *latin1String(const char *bytes, size_t size);
PyObject *latin1String(const char *zeroTerminated);

} // namespace vantrel
