#include "music_player.h"

#include "module_header.h"
#include "nearest_rounding.h"
#include "storage_set.h"

#include <dumb.h>

#include <cstdio>
#include <vector>

namespace vantrel {

namespace {

// Counted in stereo frames: 0.2 s at 22050 Hz.
constexpr long kBlockSamples = 4410;
constexpr size_t kNameBuffer = 260;

SoundDevice &device() { return SoundDevice::instance(); }

// DUMB's full scale is 0x800000, so a shift by 8 leaves 16 bits. Loud mixes go beyond it: 0x900000
// becomes 36864 and is clipped to 32767.
int16_t fromRendered(sample_t s)
{
    int32_t v = s >> 8;
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

} // namespace

void setUpMusicRendering()
{
    // Linear interpolation, and at most 64 voices mixed at once.
    dumb_resampling_quality = 1;
    dumb_it_max_to_mix = 64;
}

MusicPlayer::~MusicPlayer()
{
    // Destroys the stream first, so that no refill can still be reading the block when it is
    // freed.
    close();
    if (block_) destroy_sample_buffer(block_);
}

bool MusicPlayer::open(const StorageSet &storage, const char *name, std::string *why)
{
    NearestRounding rounding;
    close();
    static const struct {
        const char *pattern;
        bool (*plausible)(const uint8_t *, size_t);
        void (*settle)(uint8_t *, size_t);
        DUH *(*read)(DUMBFILE *);
        const char *kind;
    } kinds[] = {{"%s.xm", plausibleXmHeader, settleXmHeader, dumb_read_xm_quick, "FastTracker 2"},
                 {"%s.it", plausibleItHeader, settleItHeader, dumb_read_it_quick, "Impulse Tracker"}};
    // The quick readers leave out DUMB's initial run-through of the whole
    // song, which nothing here needs (songs start at an order, never at a
    // time) and which never ends on some damaged modules.
    for (const auto &kind : kinds) {
        char path[kNameBuffer];
        // A name too long for the buffer names no stored module.
        int n = snprintf(path, sizeof path, kind.pattern, name);
        StorageEntry entry;
        if (n < 0 || size_t(n) >= sizeof path || !storage.find(path, entry)) continue;
        if (!kind.plausible(entry.bytes(), entry.size())) {
            // found, but not a module to play
            if (why) *why = std::string(path) + ": not a whole " + kind.kind + " module (bad header, or cut short)";
            return true;
        }
        // DUMB copies what it reads, so the settled copy lives only as long
        // as the reading.
        std::vector<uint8_t> copy(entry.bytes(), entry.bytes() + entry.size());
        kind.settle(copy.data(), copy.size());
        DUMBFILE *file = dumbfile_open_memory(reinterpret_cast<const char *>(copy.data()), long(copy.size()));
        if (file) {
            module_ = kind.read(file);
            dumbfile_close(file);
        }
        if (!module_ && why) *why = std::string(path) + ": damaged " + kind.kind + " module, the reader refused it";
        return true;
    }
    if (why) *why = std::string("no entry ") + name + ".xm or " + name + ".it in the archives";
    return false;
}

// DUMB ends the song on a nonzero answer; 0 lets it go on from its loop point, whatever loop_
// holds.
int MusicPlayer::keepLooping(void *) { return 0; }

// Here loop_ counts: at 0 the answer is 1 and a speed of zero ends the song, at 1 it plays on.
int MusicPlayer::endAtSpeedZero(void *self) { return static_cast<MusicPlayer *>(self)->loop_ == 0; }

bool MusicPlayer::startRenderer(int32_t order)
{
    NearestRounding rounding;
    // DUMB checks an order only against the end of the list.
    if (order < 0) return false;
    renderer_ = dumb_it_start_at_order(module_, 2, order);
    if (!renderer_) return false;
    DUMB_IT_SIGRENDERER *it = duh_get_it_sigrenderer(renderer_);
    if (!it) return false;
    dumb_it_set_loop_callback(it, keepLooping, this);
    dumb_it_set_xm_speed_zero_callback(it, endAtSpeedZero, this);
    return true;
}

// A renderer left from an earlier start is used again, so order counts only for the first start
// after stop or close; otherwise the song goes on from where rendering had got to.
bool MusicPlayer::start(bool loop, float volume, int32_t order)
{
    // Stopped first: the feeding thread reads what is set below.
    if (streamCreated_) device().streamStop(stream_);
    volume_ = volume;
    loop_ = loop ? 1 : 0;
    if (!module_) return false;
    if (!renderer_ && !startRenderer(order)) return false;
    if (!block_ && !(block_ = allocate_sample_buffer(2, kBlockSamples))) return false;
    // Drops what was rendered before the restart but not yet handed out.
    readIndex_ = available_ = 0;
    if (!streamCreated_) {
        stream_ = BackendStream{};
        if (!device().streamCreate(stream_, true)) return false;
        streamCreated_ = true;
    }
    uint32_t volumeMus = device().volume(VolTypeMus);
    return device().streamPlay(stream_, refill, this, volumeMus, volumeMus);
}

long MusicPlayer::render()
{
    if (!renderer_) return 0;
    // DUMB adds its output to what the buffer holds, so the last block would be heard again
    // without this.
    dumb_silence(block_[0], 2 * kBlockSamples);
    return duh_sigrenderer_generate_samples(renderer_, volume_, 65536.0f / float(device().rate()), kBlockSamples,
                                            block_);
}

// Runs on the feeding thread with the back-end's lock held.
bool MusicPlayer::refill(void *dst, uint32_t *count, void *context)
{
    auto &m = *static_cast<MusicPlayer *>(context);
    NearestRounding rounding;
    auto *out = static_cast<int16_t *>(dst);
    uint32_t frames = *count / 4, done = 0;
    while (done < frames) {
        if (m.readIndex_ < m.available_) {
            const sample_t *in = m.block_[0] + 2 * m.readIndex_;
            for (; done < frames && m.readIndex_ < m.available_; ++done, ++m.readIndex_, in += 2) {
                *out++ = fromRendered(in[0]);
                *out++ = fromRendered(in[1]);
            }
            continue;
        }
        long got = m.render();
        m.available_ = got > 0 && got <= kBlockSamples ? uint32_t(got) : 0;
        m.readIndex_ = 0;
        if (m.available_ == 0) {
            *count = done * 4;
            return false;
        }
    }
    *count = done * 4;
    return true;
}

void MusicPlayer::stop()
{
    // The stream goes before the renderer, which refill uses from the feeding thread.
    if (streamCreated_) device().streamDestroy(stream_);
    stream_ = BackendStream{};
    streamCreated_ = false;
    if (renderer_) duh_end_sigrenderer(renderer_);
    renderer_ = nullptr;
}

void MusicPlayer::close()
{
    stop();
    if (module_) unload_duh(module_);
    module_ = nullptr;
}

} // namespace vantrel
