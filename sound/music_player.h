// Tracker music on DUMB: a module read from the archives, rendered 4410
// samples at a time into the stereo stream of the sound device.
#pragma once

#include "sound_device.h"

#include <cstdint>
#include <string>

struct DUH;
struct DUH_SIGRENDERER;

namespace vantrel {

class StorageSet;

// Sets DUMB's global rendering options; once, before any module plays.
void setUpMusicRendering();

class MusicPlayer {
public:
    MusicPlayer() = default;
    MusicPlayer(const MusicPlayer &) = delete;
    MusicPlayer &operator=(const MusicPlayer &) = delete;
    ~MusicPlayer();

    // Loads "name.xm", else "name.it"; false when neither is stored. A stored
    // file DUMB cannot read still answers true and leaves no module. Whenever
    // no module results, why (when given) names the entry and the reason.
    bool open(const StorageSet &storage, const char *name, std::string *why = nullptr);
    // False when the music cannot be started.
    bool start(bool loop, float volume, int32_t order);
    void stop();
    void close();

private:
    static bool refill(void *dst, uint32_t *count, void *context);
    static int keepLooping(void *self);
    static int endAtSpeedZero(void *self);
    bool startRenderer(int32_t order);
    long render();

    DUH *module_ = nullptr;
    DUH_SIGRENDERER *renderer_ = nullptr;
    BackendStream stream_;
    float volume_ = 1.0f;
    int **block_ = nullptr; // DUMB's sample buffer: 2 interleaved channels
    uint32_t readIndex_ = 0, available_ = 0;
    uint8_t loop_ = 1;
    bool streamCreated_ = false;
};

} // namespace vantrel
