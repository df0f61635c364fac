#pragma once

#include "py_ref.h"

namespace vantrel {

class StorageSet;
struct Settings;

// Creates the "DSound" module of this pass, enters it in sys.modules and
// returns a new reference to it (null with the error printed if it cannot be
// made). VolSet writes the volumes into settings, which outlives the pass.
PyObject *registerDSoundModule(const StorageSet &storage, Settings &settings);

} // namespace vantrel
