#include "module_header.h"

#include <dumb.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <fstream>
#include <iterator>
#include <vector>

using namespace vantrel;

namespace {

std::vector<uint8_t> readFile(const std::string &name)
{
    std::ifstream in(std::string(VANTREL_TEST_SOUNDS) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

TEST(ModuleHeader, TrackerFilesPassDamagedOnesDoNot)
{
    struct Case {
        const char *file;
        bool (*plausible)(const uint8_t *, size_t);
        size_t at; // a byte to change, or 0
        uint8_t value;
        bool want;
    } cases[] = {
        {"music/orders.xm", plausibleXmHeader, 0, 0, true},
        {"music/speedzero.xm", plausibleXmHeader, 0, 0, true},
        {"music/orders.it", plausibleItHeader, 0, 0, true},
        {"music/orders.xm", plausibleXmHeader, 78, 0, false},    // 0 beats a minute
        {"music/orders.xm", plausibleXmHeader, 76, 0, false},    // speed 0
        {"music/orders.it", plausibleItHeader, 0x33, 0, false},  // tempo 0
        {"music/orders.it", plausibleItHeader, 0x32, 0, false},  // speed 0
        {"music/orders.it", plausibleXmHeader, 0, 0, false},     // not the other kind
    };
    for (const Case &c : cases) {
        // Read afresh for each row, so a byte changed for one row cannot leak into the next.
        std::vector<uint8_t> bytes = readFile(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        // Offset 0 doubles as the mark for no change, so a row cannot damage the first byte.
        if (c.at) bytes[c.at] = c.value;
        EXPECT_EQ(c.plausible(bytes.data(), bytes.size()), c.want) << c.file << " @" << c.at;
        // Cut short anywhere, the declared patterns and samples no longer fit.
        if (c.want) {
            // Tries lengths 0, 7, 14 and so on; the bound keeps the longest prefix at least two
            // bytes short of the whole file.
            for (size_t n = 0; n + 1 < bytes.size(); n += 7)
                EXPECT_FALSE(c.plausible(bytes.data(), n)) << c.file << " cut at " << n;
        }
    }
}

// Linear slides keep a module's notes but not the shape of its tone
// portamentos and vibratos, so only a module with a free Amiga slide gets them.
TEST(ModuleHeader, OnlyModulesThatSlideFreelyGetLinearSlides)
{
    struct Case {
        const char *file;
        bool linear;
    } cases[] = {
        {"music/slide_down.xm", true},
        {"music/amiga_glide.xm", false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = readFile(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        ASSERT_TRUE(plausibleXmHeader(bytes.data(), bytes.size())) << c.file;
        ASSERT_EQ(bytes[74] & 1, 0) << c.file << " is stored with Amiga slides";
        settleXmHeader(bytes.data(), bytes.size());
        EXPECT_EQ((bytes[74] & 1) != 0, c.linear) << c.file;
    }
}

// ---- what DUMB itself makes of damaged modules ----

uint32_t u32At(const std::vector<uint8_t> &b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The make_sounds IT module has no instruments and one sample: its header
// and the first pattern follow the order list.
size_t itSample(const std::vector<uint8_t> &b) { return u32At(b, 192 + (b[0x20] | b[0x21] << 8)); }
size_t itPattern(const std::vector<uint8_t> &b) { return u32At(b, 192 + (b[0x20] | b[0x21] << 8) + 4); }

bool isIt(const std::vector<uint8_t> &b) { return memcmp(b.data(), "IMPM", 4) == 0; }

// Exit statuses of a child that played a module without a fault.
constexpr int kAllRendered = 0, kCutShort = 5, kRefused = 6;

// Reads the bytes as the player does (settled or as stored) and renders the
// given seconds of music; the exit status says whether all of it came.
[[noreturn]] void playAndExit(std::vector<uint8_t> bytes, bool settled, int seconds)
{
    if (settled) (isIt(bytes) ? settleItHeader : settleXmHeader)(bytes.data(), bytes.size());
    dumb_resampling_quality = 1;
    dumb_it_max_to_mix = 64;
    DUMBFILE *file = dumbfile_open_memory(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
    DUH *module = isIt(bytes) ? dumb_read_it_quick(file) : dumb_read_xm_quick(file);
    dumbfile_close(file);
    if (!module) _exit(kRefused);
    DUH_SIGRENDERER *renderer = dumb_it_start_at_order(module, 2, 0);
    dumb_it_set_loop_callback(duh_get_it_sigrenderer(renderer), [](void *) { return 0; }, nullptr);
    sample_t **block = allocate_sample_buffer(2, 4410);
    long rendered = 0;
    for (int i = 0; i < 5 * seconds; ++i)
        rendered += duh_sigrenderer_generate_samples(renderer, 1.0f, 65536.0f / 22050, 4410, block);
    _exit(rendered == 22050L * seconds ? kAllRendered : kCutShort);
}

enum class Dumb { Plays, EndsProcess, DividesByZero, Hangs, WritesNote };

// A sanitizer in the test build reports the trap and exits instead.
bool diedOfDivision(int status)
{
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGFPE;
    int code = WEXITSTATUS(status);
    return code != kAllRendered && code != kCutShort && code != kRefused;
}
constexpr const char *kDivisionReport = "^$|FPE";

struct Damage {
    const char *what;
    const char *file;
    void (*damage)(std::vector<uint8_t> &);
    Dumb stored;   // what DUMB does with the module as stored
    bool accepted; // by the check; an accepted one then plays settled
    int seconds;   // of music it takes DUMB to get there
};

const Damage kDamages[] = {
    {"tempo 31", "music/orders.it", [](std::vector<uint8_t> &b) { b[0x33] = 31; }, Dumb::Plays, true, 2},
    {"Amiga slides that end at their notes", "music/amiga_glide.xm", [](std::vector<uint8_t> &) {}, Dumb::Plays, true, 2},
    {"sample rate 0", "music/orders.it", [](std::vector<uint8_t> &b) { put32(b, itSample(b) + 0x3C, 0); },
     Dumb::DividesByZero, false, 1},
    {"sample rate past the resampler's step", "music/orders.it",
     [](std::vector<uint8_t> &b) { put32(b, itSample(b) + 0x3C, 0x7FFFFFFF); }, Dumb::Hangs, false, 1},
    {"compressed stereo sample", "music/orders.it", [](std::vector<uint8_t> &b) { b[itSample(b) + 0x12] |= 8 | 4; },
     Dumb::EndsProcess, false, 1},
    // The first row's end becomes a second event for channel 1, which
    // takes the next two row ends as its note and instrument.
    {"two events for one channel in a row", "music/orders.it",
     [](std::vector<uint8_t> &b) { b[itPattern(b) + 8 + 4] = 0x01; }, Dumb::WritesNote, false, 1},
    // Some fourteen minutes of music into the slide.
    {"endless Amiga slide down", "music/slide_down.xm", [](std::vector<uint8_t> &) {}, Dumb::DividesByZero, true, 1000},
};

TEST(ModuleHeader, DamageDumbCannotTakeIsRefusedOrSettled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Damage &d : kDamages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bytes = readFile(d.file);
        ASSERT_FALSE(bytes.empty());
        d.damage(bytes);
        // Rendering takes a fraction of the music's time: a hang is a render
        // still going after two seconds.
        auto play = [&](bool settled) {
            alarm(d.stored == Dumb::Hangs && !settled ? 2 : 30);
            playAndExit(bytes, settled, d.seconds);
        };
        switch (d.stored) {
        case Dumb::Plays: EXPECT_EXIT(play(false), testing::ExitedWithCode(kAllRendered), ""); break;
        case Dumb::EndsProcess: EXPECT_EXIT(play(false), testing::ExitedWithCode(37), ""); break;
        case Dumb::DividesByZero: EXPECT_EXIT(play(false), diedOfDivision, kDivisionReport); break;
        case Dumb::Hangs: EXPECT_EXIT(play(false), testing::KilledBySignal(SIGALRM), ""); break;
        case Dumb::WritesNote:
            // In a folder of its own, which DUMB's note then lands in.
            EXPECT_EXIT(
                {
                    std::string folder = std::filesystem::temp_directory_path() / "dupentry.XXXXXX";
                    if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) _exit(3);
                    pid_t child = fork();
                    if (child == 0) play(false);
                    int status = 0;
                    waitpid(child, &status, 0);
                    bool written = access("dupentry.txt", F_OK) == 0;
                    std::filesystem::remove_all(folder);
                    _exit(written ? 0 : 4);
                },
                testing::ExitedWithCode(0), "");
            break;
        }
        ASSERT_EQ(isIt(bytes) ? plausibleItHeader(bytes.data(), bytes.size()) : plausibleXmHeader(bytes.data(), bytes.size()),
                  d.accepted);
        if (d.accepted) {
            EXPECT_EXIT(play(true), testing::ExitedWithCode(kAllRendered), "");
        }
    }
}

} // namespace
