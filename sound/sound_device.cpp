/*
 * Picks a sound back-end, runs the thread that feeds it and passes buffer and stream calls on to
 * it. open() keeps the first back-end in the list that opens; close() ends the thread before the
 * back-end, whose state the feed loop uses. Without a back-end the forwarding calls do nothing or
 * return false. refillFromSource stands apart and turns a stream's callback into a completely
 * filled byte range.
 */
#include "sound_device.h"

#include "thread_priority.h"

#include <cstring>

namespace vantrel {

namespace {

const SoundBackend *const kBackends[] = {&kHardwareSoundBackend, &kSoftwareMixerBackend};

} // namespace

std::span<const SoundBackend *const> defaultSoundBackends() { return kBackends; }

uint32_t refillFromSource(RefillCallback refill, void *context, uint8_t *dst, uint32_t length, SourceEnd end)
{
    bool askedAgain = false;
    while (length > 0) {
        uint32_t count = length;
        bool more = refill && refill(dst, &count, context);
        if (count > length) count = length; // a callback may not write past what it was asked for
        dst += count;
        length -= count;
        // The first empty true sets askedAgain, a second one in a row counts as the end, and any
        // delivery in between resets it.
        if (more && count == 0 && askedAgain) more = false;
        askedAgain = more && count == 0;
        // If 100 bytes are wanted and the callback gives 40 with false, OnFalse stops and 60 are
        // zeroed, while OnEmptyFalse asks again for the 60.
        if (!more && (end == SourceEnd::OnFalse || count == 0)) break;
    }
    std::memset(dst, 0, length);
    return length;
}

void StopEvent::signal()
{
    // Setting the flag under the mutex keeps the signal from falling between a waiter's test and
    // its sleep, where it would be missed.
    std::lock_guard lock(mutex_);
    signalled_ = true;
    cv_.notify_all();
}

bool StopEvent::waitFor(uint32_t ms)
{
    std::unique_lock lock(mutex_);
    // The predicate ignores spurious wake-ups and returns at once if the signal came before the
    // wait.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled_; });
}

SoundDevice &SoundDevice::instance()
{
    static SoundDevice device;
    return device;
}

bool SoundDevice::open(Window *window, uint32_t rate, bool allowDirectSound)
{
    // Also leaves backend null, which the test after the loop relies on to tell that no back-end
    // opened.
    close();
    rate_ = rate;
    reusePolicy = ReUseTime;
    for (const SoundBackend *b : backendList) {
        if (b->requiresPermission && !allowDirectSound) continue;
        backendState = nullptr;
        if (b->open(*this, window, rate)) {
            backend = b;
            break;
        }
        // A back-end can fail halfway through its open, so its own close takes down what it had
        // made before the next one is tried.
        b->close(*this);
        backendState = nullptr;
    }
    if (!backend) return false;
    if (backend->feedLoop) startFeeding();
    return true;
}

void SoundDevice::startFeeding()
{
    // Without the thread the back-end stays open and silent, as the device
    // always did when its thread could not be made.
    try {
        stop_ = new StopEvent;
        // The event and the loop function are captured by value, so the thread does not read those
        // members while close() works on them.
        feeder_ = std::thread([this, stop = stop_, feed = backend->feedLoop] {
            raiseThreadPriority();
            feed(*this, *stop);
        });
    } catch (...) {
        delete stop_;
        stop_ = nullptr;
    }
}

void SoundDevice::close(bool processEnds)
{
    // Set before the back-end's close, which asks closingForExit() to choose how to shut down, and
    // cleared again at the end.
    closingForExit_ = processEnds;
    if (feeder_.joinable()) {
        stop_->signal();
        // Joined, not killed after a timeout: a thread cut off inside a pass
        // would leave the back-end's lock taken and its memory in use. Every
        // pass of the loop is short and bounded, so the join returns soon.
        feeder_.join();
    }
    // Freed only after the join, because the feeding thread waits on it until it returns.
    delete stop_;
    stop_ = nullptr;
    if (backend) {
        backend->close(*this);
        backendState = nullptr;
        backend = nullptr;
    }
    closingForExit_ = false;
}

void SoundDevice::pause(bool paused)
{
    if (backend && backend->pause) backend->pause(*this, paused);
}

void SoundDevice::setStreamVolume(uint32_t left, uint32_t right)
{
    if (backend && backend->setStreamVolume) backend->setStreamVolume(*this, left, right);
}

bool SoundDevice::bufferCreate(BackendBuffer &b, uint32_t voices, bool stereo, uint32_t size, FillFunction fill,
                               void *ctx)
{
    return backend && voices > 0 && backend->bufferCreate(*this, b, voices, stereo, size, fill, ctx);
}

void SoundDevice::bufferDestroy(BackendBuffer &b, uint32_t voices)
{
    if (backend && b.impl) backend->bufferDestroy(*this, b, voices);
}

void SoundDevice::bufferPlay(BackendBuffer &b, uint32_t voices, uint32_t left, uint32_t right, uint32_t policy)
{
    if (backend && b.impl) backend->bufferPlay(*this, b, voices, left, right, policy);
}

bool SoundDevice::streamCreate(BackendStream &s, bool stereo)
{
    return backend && backend->streamCreate(*this, s, stereo);
}

void SoundDevice::streamDestroy(BackendStream &s)
{
    if (backend && s.impl) backend->streamDestroy(*this, s);
}

bool SoundDevice::streamPlay(BackendStream &s, RefillCallback refill, void *ctx, uint32_t left, uint32_t right)
{
    return backend && s.impl && backend->streamPlay(*this, s, refill, ctx, left, right);
}

void SoundDevice::streamStop(BackendStream &s)
{
    if (backend && s.impl) backend->streamStop(*this, s);
}

void SoundDevice::holdFeeding(bool hold)
{
    if (backend && backend->holdFeeding) backend->holdFeeding(*this, hold);
}

} // namespace vantrel
