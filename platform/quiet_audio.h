// Without a sound card, ALSA and OpenAL Soft print their failed attempts on
// standard error, a dozen lines per device tried. The engine says itself
// what it could not open; the libraries are kept quiet.
#pragma once

namespace vantrel {

// Before the first audio call of SDL or OpenAL; later calls do nothing.
// A user's own ALSOFT_LOGLEVEL is left as it is.
void quietAudioLibraries();

} // namespace vantrel
