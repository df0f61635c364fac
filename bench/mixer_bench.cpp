// The software mixer's cost: 64 voices mixed at 22050 Hz stereo, in the
// 5 ms regions the feeding thread mixes, for 60 seconds of audio per
// iteration. Reported: CPU time per second of audio.
#include "mixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace vantrel;

namespace {

// Builds eight sine-wave sounds and points 64 voices at them, then mixes those voices over and
// over into a ring buffer of 4410 frames. Each iteration starts from fresh voices and walks the
// ring region by region, splitting a region that crosses the end. Sounds and output are allocated
// once, outside the timed loop.
constexpr uint32_t kRate = 22050, kSeconds = 60, kVoices = 64, kSounds = 8;
constexpr uint32_t kOutputFrames = kRate * 800 / 1000 / 4;
// Integer division drops the fraction: 110250 / 1000 gives 110 frames. 4410 is not a multiple of
// 110, so the ring wraps in mid-region.
constexpr uint32_t kRegion = kRate * 5 / 1000;

void BM_Mix64Voices(benchmark::State &state)
{
    // Half the sounds mono, half stereo, each long enough to play throughout.
    uint32_t frames = kRate * (kSeconds + 1);
    std::vector<std::vector<int16_t>> samples(kSounds);
    std::vector<SoundData> data(kSounds);
    for (uint32_t s = 0; s < kSounds; ++s) {
        bool stereo = s % 2;
        samples[s].resize(size_t(frames) * (stereo ? 2 : 1));
        for (size_t i = 0; i < samples[s].size(); ++i)
            samples[s][i] = int16_t(12000 * std::sin(0.01 * double(i) * (s + 1)));
        data[s].data = reinterpret_cast<uint8_t *>(samples[s].data());
        // The length is in bytes, two for each 16-bit sample.
        data[s].length = uint32_t(samples[s].size() * 2);
        data[s].stereo = stereo;
    }
    std::vector<SoundVoice> voices(kVoices);
    std::vector<int16_t> output(2 * kOutputFrames);
    for (auto _ : state) {
        MixerVoices playing;
        for (uint32_t v = 0; v < kVoices; ++v) {
            // Resetting the voice and its read pointer makes every iteration play from the start
            // of the sound.
            voices[v] = SoundVoice{};
            voices[v].data = &data[v % kSounds];
            voices[v].read = data[v % kSounds].data;
            voices[v].left = uint16_t(1000 + v * 700);
            voices[v].right = uint16_t(60000 - v * 500);
            playing.append(voices[v]);
        }
        uint32_t position = 0;
        for (uint32_t done = 0; done < kRate * kSeconds; done += kRegion) {
            uint32_t end = position + kRegion;
            if (end <= kOutputFrames) {
                playing.mixRegion(output.data(), position, end);
            } else {
                playing.mixRegion(output.data(), position, kOutputFrames);
                // At position 4400 the end is 4510: frames 4400 to 4410 are mixed first, then 0 to
                // 100, and the next position is 100.
                playing.mixRegion(output.data(), 0, end - kOutputFrames);
            }
            position = end % kOutputFrames;
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter(
        double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mix64Voices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
