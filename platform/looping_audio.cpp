/*
 * Plays a caller's ring of 16-bit stereo samples endlessly through an SDL callback. The ring is
 * read in place, so it must stay valid until the device is closed. The callback advances the read
 * position and adds to a running count of frames taken.
 */
#include "looping_audio.h"

#include "quiet_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

constexpr uint16_t kCallbackFrames = 512;

bool fileOrSilentDriver(const char *name)
{
    return !strcmp(name, "disk") || !strcmp(name, "dummy");
}

} // namespace

bool LoopingAudio::openDevice(uint32_t rate)
{
    SDL_AudioSpec want{}, have{};
    want.freq = int(rate);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = kCallbackFrames;
    want.callback = callback;
    want.userdata = this;
    // SDL converts to what the hardware takes; the loop always sees our format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return device_ != 0;
}

bool LoopingAudio::open(uint32_t rate, const uint8_t *buffer, uint32_t bytes)
{
    // Stops any running callback before the fields it reads are replaced.
    close();
    buffer_ = buffer;
    bytes_ = bytes;
    readAt_ = 0;
    played_.store(0);
    quietAudioLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        audioUp_ = true;
        if (openDevice(rate)) {
            SDL_PauseAudioDevice(device_, 0);
            return true;
        }
        // SDL's own choice started but opened no device, so the other drivers are tried in turn,
        // unless SDL_AUDIODRIVER names one. The disk and dummy drivers are skipped because they
        // could open without being heard.
        const char *chosen = SDL_GetCurrentAudioDriver();
        bool named = SDL_getenv("SDL_AUDIODRIVER") != nullptr;
        for (int i = 0; !named && i < SDL_GetNumAudioDrivers(); ++i) {
            const char *name = SDL_GetAudioDriver(i);
            if (fileOrSilentDriver(name) || (chosen && !strcmp(name, chosen))) continue;
            if (SDL_AudioInit(name) == 0 && openDevice(rate)) {
                SDL_PauseAudioDevice(device_, 0);
                return true;
            }
        }
    }
    close();
    return false;
}

void LoopingAudio::close()
{
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (audioUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioUp_ = false;
}

void LoopingAudio::closeForExit()
{
    // Pauses the device and forgets it without closing, so a later close() does nothing.
    if (device_) SDL_PauseAudioDevice(device_, 1);
    device_ = 0;
    audioUp_ = false;
}

void LoopingAudio::pause(bool paused)
{
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void LoopingAudio::callback(void *user, uint8_t *out, int len)
{
    auto *self = static_cast<LoopingAudio *>(user);
    self->published_.load(std::memory_order_acquire); // orders the writer's bytes before our reads
    uint32_t left = uint32_t(len);
    while (left > 0) {
        // Copies up to the ring's end, then wraps: with 4096 bytes and a position of 3072, a
        // 2048-byte request takes 1024 from the end and 1024 from the start. The ring's size must
        // not be zero.
        uint32_t n = std::min(left, self->bytes_ - self->readAt_);
        memcpy(out, self->buffer_ + self->readAt_, n);
        out += n;
        left -= n;
        self->readAt_ = (self->readAt_ + n) % self->bytes_;
    }
    // A stereo frame is 4 bytes, so a 2048-byte request adds 512.
    self->played_.fetch_add(uint64_t(len) / 4, std::memory_order_release);
}

} // namespace vantrel
