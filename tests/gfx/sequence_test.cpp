// Sequence resources read in place: the lookup's order and search, frame
// placement and refused resources.
#include "sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <strings.h>
#include <vector>

namespace vantrel {
namespace {

// One record as seqBytes writes it. The name comes first so that lookup tests can give just that;
// its offset and length are worked out while writing.
struct Frame {
    std::string name;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    uint16_t srcX = 0, srcY = 0;
};

// Writes the low bytes of v, lowest first. The vector must already reach at + bytes, as nothing
// here grows it.
void put(std::vector<uint8_t> &b, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The records in the order given, names after them.
std::vector<uint8_t> seqBytes(const std::vector<Frame> &frames)
{
    // A 12-byte header with the frame count at offset 8, then 20 bytes per record. The first eight
    // header bytes stay zero.
    std::vector<uint8_t> b(12 + 20 * frames.size(), 0);
    put(b, 8, uint32_t(frames.size()), 4);
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame &f = frames[i];
        const size_t at = 12 + 20 * i;
        // The end of the buffer is where this name is about to be appended. With three frames the
        // first name lands at 12 + 60 = 72.
        put(b, at, uint32_t(b.size()), 4);
        put(b, at + 4, uint32_t(f.name.size()), 4);
        // Going through uint16_t keeps the two's complement bits: -16 is stored as 0xFFF0.
        put(b, at + 8, uint16_t(f.left), 2);
        put(b, at + 10, uint16_t(f.top), 2);
        put(b, at + 12, uint16_t(f.right), 2);
        put(b, at + 14, uint16_t(f.bottom), 2);
        put(b, at + 16, f.srcX, 2);
        put(b, at + 18, f.srcY, 2);
        b.insert(b.end(), f.name.begin(), f.name.end());
    }
    return b;
}

int32_t find(const std::vector<uint8_t> &b, const std::string &key)
{
    return SequenceTable::find(SequenceView(b.data(), b.size()), key.data(), key.size());
}

TEST(SequenceTable, LengthFirstThenCaseInsensitive)
{
    // Already in the order the search relies on: length first, then letters without case.
    const auto b = seqBytes({{"b"}, {"aa"}, {"AB"}});
    struct Case {
        const char *key;
        int32_t want;
    };
    const Case cases[] = {{"b", 0}, {"B", 0}, {"aa", 1}, {"Aa", 1}, {"ab", 2}, {"AB", 2}, {"c", -1}, {"", -1}, {"abc", -1}};
    for (const Case &c : cases) EXPECT_EQ(find(b, c.key), c.want) << c.key;

    const SequenceView seq(b.data(), b.size());
    // The sign tells where the key stands relative to the entry: "b" comes before "aa" though it
    // is later in the alphabet.
    EXPECT_LT(SequenceTable::compare(seq, 1, "b", 1), 0) << "shorter sorts first";
    EXPECT_GT(SequenceTable::compare(seq, 0, "aa", 2), 0);
    EXPECT_EQ(SequenceTable::compare(seq, 2, "aB", 2), 0);
}

TEST(SequenceTable, FindsEveryNameOfEverySize)
{
    // Tables of 0 to 40 names sorted as the tools sort them, searched for
    // every name and for names falling between and around them.
    for (int n = 0; n <= 40; ++n) {
        std::vector<Frame> frames;
        // Names run fA0 to fZ0, then fA1 and on, so all are distinct and three long, leaving the
        // order to the letters.
        for (int i = 0; i < n; ++i) frames.push_back({"f" + std::string(1, char('A' + i % 26)) + std::to_string(i / 26)});
        std::sort(frames.begin(), frames.end(), [](const Frame &a, const Frame &b) {
            if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
            return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
        });
        const auto b = seqBytes(frames);
        for (int i = 0; i < n; ++i) {
            std::string lower = frames[size_t(i)].name;
            // std::tolower is undefined for negative values, which a plain char may hold.
            for (char &c : lower) c = char(std::tolower(uint8_t(c)));
            EXPECT_EQ(find(b, lower), i) << "n=" << n << " " << lower;
            // One character longer than any name in the table, so it sorts past the end.
            EXPECT_EQ(find(b, lower + "_"), -1);
        }
        // Two shorter keys, one before and one after all the names, and "f@0", which falls just
        // ahead of fA0 because '@' precedes 'A'.
        for (const char *absent : {"f", "fA", "e00", "zz9", "f@0"}) EXPECT_EQ(find(b, absent), -1) << n << absent;
    }
}

TEST(SequenceFrame, PlacesAroundTheHotSpot)
{
    const auto b = seqBytes({{"walk1", -16, -32, 16, 0, 40, 8}});
    const SequenceView seq(b.data(), b.size());
    FramePlacement p;
    ASSERT_TRUE(SequenceFrame::place(seq, 0, 0, 0, p));
    EXPECT_EQ(p.dst.left, -16);
    EXPECT_EQ(p.dst.top, -32);
    EXPECT_EQ(p.dst.right, 16);
    EXPECT_EQ(p.dst.bottom, 0);
    ASSERT_TRUE(SequenceFrame::place(seq, 0, 100, 200, p));
    // The stored edges are offsets from the given point: 100 - 16 = 84 and 200 - 32 = 168. The
    // source position does not move with it.
    EXPECT_EQ(p.dst.left, 84);
    EXPECT_EQ(p.dst.top, 168);
    EXPECT_EQ(p.dst.right, 116);
    EXPECT_EQ(p.dst.bottom, 200);
    EXPECT_EQ(p.srcX, 40);
    EXPECT_EQ(p.srcY, 8);
    EXPECT_FALSE(SequenceFrame::place(seq, 1, 0, 0, p)) << "beyond the frame count";
    EXPECT_FALSE(SequenceFrame::place(seq, 0xFFFF, 0, 0, p));
}

TEST(SequenceFrame, ClipMovesTheSource)
{
    Rect dst{-5, 590, 30, 610};
    int32_t sx = 10, sy = 20;
    ASSERT_TRUE(clipWithSource(dst, sx, sy, Rect{0, 0, 800, 600}));
    EXPECT_EQ(dst.left, 0);
    EXPECT_EQ(dst.bottom, 600);
    // Cutting five columns off the left moves the source from 10 to 15. Cutting the bottom leaves
    // sy alone, since the top edge stayed put.
    EXPECT_EQ(sx, 15);
    EXPECT_EQ(sy, 20);
    dst = Rect{10, 10, 20, 20};
    // Right and bottom edges are exclusive: a rectangle ending at 20 shares no column with one
    // starting there.
    EXPECT_FALSE(clipWithSource(dst, sx, sy, Rect{20, 0, 800, 600}));
}

TEST(SequenceView, RefusesResourcesReachingPastTheirBytes)
{
    auto b = seqBytes({{"a"}, {"bb"}});
    EXPECT_TRUE(SequenceView::valid(b.data(), b.size()));
    EXPECT_FALSE(SequenceView::valid(b.data(), b.size() - 1)) << "last name cut";
    // One byte less than the header.
    EXPECT_FALSE(SequenceView::valid(b.data(), 11));
    auto many = b;
    // Three records would need 12 + 60 = 72 bytes, but the resource has 55.
    put(many, 8, 3, 4);
    EXPECT_FALSE(SequenceView::valid(many.data(), many.size())) << "count past the records";
    auto huge = b;
    // The first record's name offset and length: 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which
    // would look well inside the resource.
    put(huge, 12, 0xFFFFFFF0u, 4);
    put(huge, 16, 0x20u, 4);
    EXPECT_FALSE(SequenceView::valid(huge.data(), huge.size())) << "offset plus length wrapping";
    // A bare header with a count of zero is a valid, empty sequence.
    EXPECT_TRUE(SequenceView::valid(seqBytes({}).data(), 12));
}

} // namespace
} // namespace vantrel
