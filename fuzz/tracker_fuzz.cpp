// The tracker module readers over arbitrary bytes, as the music player feeds
// them: a checked and settled copy read as FastTracker 2, then as Impulse
// Tracker, and a module that loads is rendered for a moment with the
// player's callbacks.
#include "module_header.h"

#include <dumb.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

void render(DUH *module)
{
    DUH_SIGRENDERER *renderer = dumb_it_start_at_order(module, 2, 0);
    if (!renderer) return;
    DUMB_IT_SIGRENDERER *it = duh_get_it_sigrenderer(renderer);
    if (it) {
        dumb_it_set_loop_callback(it, [](void *) { return 0; }, nullptr);
        // Carrying on past speed zero, as a looping song does.
        dumb_it_set_xm_speed_zero_callback(it, [](void *) { return 0; }, nullptr);
    }
    sample_t **block = allocate_sample_buffer(2, 4410);
    for (int i = 0; block && i < 3; ++i) {
        dumb_silence(block[0], 2 * 4410);
        if (duh_sigrenderer_generate_samples(renderer, 1.0f, 65536.0f / 22050, 4410, block) > 4410) abort();
    }
    if (block) destroy_sample_buffer(block);
    duh_end_sigrenderer(renderer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    dumb_resampling_quality = 1;
    dumb_it_max_to_mix = 64;
    static const struct {
        bool (*plausible)(const uint8_t *, size_t);
        void (*settle)(uint8_t *, size_t);
        DUH *(*read)(DUMBFILE *);
    } kinds[] = {{vantrel::plausibleXmHeader, vantrel::settleXmHeader, dumb_read_xm_quick},
                 {vantrel::plausibleItHeader, vantrel::settleItHeader, dumb_read_it_quick}};
    for (const auto &kind : kinds) {
        if (!kind.plausible(data, size)) continue;
        std::vector<uint8_t> copy(data, data + size);
        kind.settle(copy.data(), copy.size());
        DUMBFILE *file = dumbfile_open_memory(reinterpret_cast<const char *>(copy.data()), long(size));
        if (!file) continue;
        DUH *module = kind.read(file);
        dumbfile_close(file);
        if (module) {
            render(module);
            unload_duh(module);
        }
    }
    return 0;
}
