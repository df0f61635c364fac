// Keys as X and GDK report them, taken to the game's virtual-key numbers.
#include "keymap.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

TEST(VirtualKeyFromKeycode, FollowsThePhysicalKey)
{
    struct Case {
        unsigned keycode;
        int vk;
    } cases[] = {
        {38, 'A'}, {52, 'Z'}, {10, '1'}, {19, '0'}, {67, 112}, {96, 123},
        {9, 27}, {23, 9}, {36, 13}, {65, 32}, {50, 16}, {62, 16}, {37, 17}, {64, 18},
        // the navigation block, then the keypad keys that share their places
        {113, 37}, {111, 38}, {114, 39}, {116, 40}, {110, 36}, {115, 35}, {112, 33}, {117, 34},
        {118, 45}, {119, 46}, {83, 100}, {80, 104}, {104, 13},
        // below the first keycode, unknown, out of range
        {0, 0}, {7, 0}, {255, 0}, {100000, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(virtualKeyFromKeycode(c.keycode), c.vk) << c.keycode;
}

} // namespace
