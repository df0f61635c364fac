#pragma once

#include "py_ref.h"

namespace vantrel {

class StorageSet;

// Creates the "SoundMod" module of this pass with its type ModType, enters it
// in sys.modules and returns a new reference to it (null with the error
// printed if it cannot be made). Modules are read from storage.
PyObject *registerSoundModModule(const StorageSet &storage);

} // namespace vantrel
