// Light map cycles (bounded by the grid, not by the number of lights), the
// sequence name search and text measuring.
#include "font.h"
#include "light.h"
#include "sequence.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vantrel;

// Measures three separate operations on made-up input: cycling a light map, finding a name in a
// sequence, and measuring a line of text. The sequence and font bytes are assembled by hand in
// memory, and views are opened over them. All setup stays outside the timed loops, except for
// building the search key.
static void BM_LightCycle(benchmark::State &state)
{
    LightMap map;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        LightSpec s;
        s.duration = 60000, s.from = 0xFF8040FF, s.to = 0x2040FFFF, s.width = 120, s.height = 80;
        // The remainders keep every position within 800 by 600 while spreading the lights: light 9
        // lands at x 73, y 549.
        s.x = float((i * 97) % 800), s.y = float((i * 61) % 600);
        map.addTime(s);
    }
    for (auto _ : state) map.cycle(0); // a step of 0 keeps every light alive and in place
    state.counters["lights"] = double(map.lightCount());
}
BENCHMARK(BM_LightCycle)->Arg(1)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

static std::vector<uint8_t> sequenceOf(int n)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("frame" + std::to_string(i));
    // Shorter names sort first and equal lengths sort by bytes, so frame9 comes before frame10.
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    std::vector<uint8_t> b(12 + 20 * size_t(n), 0);
    b[8] = uint8_t(n), b[9] = uint8_t(n >> 8);
    for (int i = 0; i < n; ++i) {
        // The name goes at the current end of the buffer, so its offset is taken before the
        // insert. With 16 records the first name starts at 12 + 20 * 16 = 332.
        const uint32_t at = uint32_t(b.size()), length = uint32_t(names[size_t(i)].size());
        memcpy(&b[12 + 20 * size_t(i)], &at, 4);
        memcpy(&b[16 + 20 * size_t(i)], &length, 4);
        b.insert(b.end(), names[size_t(i)].begin(), names[size_t(i)].end());
    }
    return b;
}

static void BM_SequenceFind(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::vector<uint8_t> bytes = sequenceOf(n);
    const SequenceView seq(bytes.data(), bytes.size());
    int i = 0;
    for (auto _ : state) {
        // The key is upper case and the stored names lower case, so a match depends on the search
        // ignoring case.
        const std::string key = "FRAME" + std::to_string(i++ % n);
        benchmark::DoNotOptimize(SequenceTable::find(seq, key.data(), key.size()));
    }
}
BENCHMARK(BM_SequenceFind)->Arg(16)->Arg(1000)->Arg(30000);

static void BM_TextWidth(benchmark::State &state)
{
    std::vector<uint8_t> font(16 + 14 * 95, 0);
    // Characters 32 to 126 make the 95 records allocated above, and the measured text stays within
    // that range.
    font[8] = 32, font[9] = 126;
    for (int c = 0; c < 95; ++c) font[16 + 14 * c] = 6, font[16 + 14 * c + 7] = 7;
    const FontView view(font.data(), font.size());
    const std::string text = "The quick brown fox jumps over the lazy dog, 0123456789 times.";
    for (auto _ : state) benchmark::DoNotOptimize(FontText::width(view, text.data(), text.size()));
}
BENCHMARK(BM_TextWidth);
BENCHMARK_MAIN();
