#include "quiet_audio.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>

namespace vantrel {

namespace {

// libasound's handler types, declared here so that the engine neither needs
// its headers nor links it: SDL and OpenAL Soft load it themselves.
using AlsaErrorHandler = void (*)(const char *file, int line, const char *function, int err, const char *fmt, ...);
using AlsaLogHandler = void (*)(int priority, int interface, const char *file, int line, const char *function,
                                int err, const char *fmt, va_list args);

void dropAlsaError(const char *, int, const char *, int, const char *, ...) {}
void dropAlsaLog(int, int, const char *, int, const char *, int, const char *, va_list) {}

void quietAlsa()
{
    // Kept open for good: a library the players load later is this same
    // copy, with the handlers set here.
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    if (auto set = reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(dropAlsaError);
    // Newer versions send their messages through a log handler first.
    if (auto set = reinterpret_cast<AlsaLogHandler (*)(AlsaLogHandler)>(dlsym(alsa, "snd_lib_log_set_handler")))
        set(dropAlsaLog);
}

} // namespace

void quietAudioLibraries()
{
    static const bool done = [] {
        // OpenAL Soft reads it once, at its first call.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        quietAlsa();
        return true;
    }();
    (void)done;
}

} // namespace vantrel
