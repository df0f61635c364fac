/*
 * Runs the XM and IT header checks over good tracker files and over damaged or mismatched ones.
 * Each row of one table names a file, the check to apply and at most one byte to overwrite. Files
 * expected to pass are then tried again as shortened prefixes, which must fail.
 */
#include "module_header.h"

#include <gtest/gtest.h>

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

} // namespace
