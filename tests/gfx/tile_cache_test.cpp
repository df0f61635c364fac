// The device's tile cache, driver walk and frame bookkeeping over a small
// driver table of our own: surfaces are counters, and creation can be made
// to fail the way video memory runs out.
#include "display_device.h"
#include "window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// Holds both the log of what the driver was asked and the switches that decide how it answers. It
// is replaced before use, so each test starts with creation and opening allowed.
struct Recorder {
    std::vector<std::string> calls;
    bool acceleratedOpens = true;
    bool softwareOpens = true;
    int createsLeft = 1 << 30; // createTile fails once this reaches 0
    int surfacesMade = 0;
    int surfacesReleased = 0;
    bool restoreAnswer = false;
    std::vector<bool> stateClearAtOpen;
    std::vector<uint32_t> flagsAtOpen;
    std::vector<uint32_t> blitted; // surfaces, in blit order
};
Recorder rec;

int stateToken; // what a driver's open leaves in the driver state

// Leaves driver state and a flag behind even when it reports failure, so the next driver's attempt
// shows whether the device cleared them. What was found on entry is recorded before it is changed.
bool openWith(DisplayDevice &dev, const char *name, bool result)
{
    rec.calls.push_back(std::string(name) + ".open");
    rec.stateClearAtOpen.push_back(dev.driverState == nullptr);
    rec.flagsAtOpen.push_back(dev.flags);
    dev.driverState = &stateToken;
    // A driver that got as far as learning the renderer's abilities.
    dev.flags |= kDeviceModulate;
    return result;
}

bool accelOpen(DisplayDevice &dev, Window *, int, int, int, bool) { return openWith(dev, "accel", rec.acceleratedOpens); }
bool softOpen(DisplayDevice &dev, Window *, int, int, int, bool) { return openWith(dev, "soft", rec.softwareOpens); }
void accelClose(DisplayDevice &) { rec.calls.push_back("accel.close"); }
void softClose(DisplayDevice &) { rec.calls.push_back("soft.close"); }

bool createTile(DisplayDevice &, TileSurface &t)
{
    if (rec.createsLeft <= 0) return false;
    --rec.createsLeft;
    // Handles count up from 1, so they are never null and also tell in which order surfaces were
    // made.
    t.surface = reinterpret_cast<void *>(uintptr_t(++rec.surfacesMade));
    return true;
}
void releaseTile(DisplayDevice &, TileSurface &t)
{
    // An entry whose creation failed has no surface and must not be counted, or releases would
    // outnumber creations.
    if (t.surface) ++rec.surfacesReleased;
    t.surface = nullptr;
}
// A true answer means the surface was lost and brought back without its pixels, so the caller has
// to upload again.
bool restoreTile(DisplayDevice &, TileSurface &) { return rec.restoreAnswer; }
void beginFrame(DisplayDevice &) {}
void present(DisplayDevice &, int32_t, int32_t) { rec.calls.push_back("present"); }
void blitTile(DisplayDevice &, TileSurface &t, const Rect &, int32_t, int32_t, const uint32_t *)
{
    rec.blitted.push_back(uint32_t(reinterpret_cast<uintptr_t>(t.surface)));
}
void fillRect(DisplayDevice &, const Rect &, uint32_t) {}

// The members for locking and unlocking a tile are null. These tests call acquireTile and drawTile
// directly and do no uploads, which is what makes that possible.
const DisplayDriver kTestAccelerated = {"test-accelerated", nullptr, nullptr, nullptr, accelOpen, accelClose,
                                        createTile, releaseTile, restoreTile, beginFrame, present, nullptr,
                                        nullptr, blitTile, fillRect, nullptr, nullptr, kDriverNeedsAcceleration};
const DisplayDriver kTestSoftware = {"test-software", nullptr, nullptr, nullptr, softOpen, softClose,
                                     createTile, releaseTile, restoreTile, beginFrame, present, nullptr,
                                     nullptr, blitTile, fillRect, nullptr, nullptr, kDriverColorKeyed};
// The device tries drivers in this order, so the accelerated one comes first when it is allowed.
const DisplayDriver *const kTestDrivers[] = {&kTestAccelerated, &kTestSoftware};

class TileCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec = Recorder{};
        // The list has to be in place before open, which walks it to choose a driver.
        dev.driverList = kTestDrivers;
        // Acceleration is not allowed, so the software driver is chosen. A growth of 2048 lets the
        // pool limit become twice the number of tiles used in a frame.
        ASSERT_TRUE(dev.open(nullptr, 800, 600, 32, false, 2048, false, false));
        // Drops the "soft.open" entry so that tests can list just the calls they cause.
        rec.calls.clear();
    }
    void TearDown() override { dev.close(); }

    // Acquires and draws each slot once, as a page draw does.
    void drawSlots(std::vector<uint32_t> &slots, size_t first, size_t count)
    {
        for (size_t i = first; i < first + count; ++i) {
            // The cache remembers the slot's address as the owner, so the vector must keep its
            // size for as long as entries point into it.
            dev.acquireTile(&slots[i]);
            // A slot is still 0 when no surface could be had, and 0 is not a valid entry number.
            if (slots[i]) dev.drawTile(slots[i], Rect{0, 0, 10, 10}, 0, 0, nullptr);
        }
    }

    DisplayDevice dev;
};

// A null chosen means that open must fail and leave the device without a driver.
struct WalkCase {
    const char *what;
    bool allowAccelerated, acceleratedOpens, softwareOpens;
    const DisplayDriver *chosen;
    std::vector<std::string> calls;
};

// A driver that fails to open is still closed before the next one is tried, so that it can give
// back whatever it had set up. When the last one fails too, it is closed as well.
TEST(DisplayDeviceOpen, DriverWalk)
{
    const WalkCase cases[] = {
        {"acceleration not allowed", false, true, true, &kTestSoftware, {"soft.open"}},
        {"accelerated opens", true, true, true, &kTestAccelerated, {"accel.open"}},
        {"accelerated fails, is closed", true, false, true, &kTestSoftware,
         {"accel.open", "accel.close", "soft.open"}},
        {"nothing opens", true, false, false, nullptr, {"accel.open", "accel.close", "soft.open", "soft.close"}},
    };
    for (const WalkCase &c : cases) {
        SCOPED_TRACE(c.what);
        rec = Recorder{};
        rec.acceleratedOpens = c.acceleratedOpens;
        rec.softwareOpens = c.softwareOpens;
        DisplayDevice dev;
        dev.driverList = kTestDrivers;
        EXPECT_EQ(dev.open(nullptr, 800, 600, 16, true, 1536, c.allowAccelerated, true), c.chosen != nullptr);
        EXPECT_EQ(dev.driver, c.chosen);
        EXPECT_EQ(rec.calls, c.calls);
        for (size_t i = 0; i < rec.flagsAtOpen.size(); ++i) {
            EXPECT_TRUE(rec.stateClearAtOpen[i]) << "driver state cleared before try " << i;
            // An exact comparison: kDeviceModulate, set by a failed first try, must not reach the
            // second.
            EXPECT_EQ(rec.flagsAtOpen[i], uint32_t(kDeviceFullScreen | kDeviceNoDither)) << "try " << i;
        }
        EXPECT_EQ(dev.growth, 1536u);
        // The limit stays 0 until a frame has been measured, so the pool is at first sized by
        // demand.
        EXPECT_EQ(dev.poolLimit, 0u);
        dev.close();
        EXPECT_FALSE(dev.isOpen());
    }
}

// With the limit at 0 the pool still grows, because the entries it has are all in use this frame.
// After that, the limit follows the number of distinct tiles drawn.
TEST_F(TileCache, FirstFrameGrowsPoolThenLimitAllowsTwice)
{
    std::vector<uint32_t> slots(30, 0);
    drawSlots(slots, 0, 10);
    EXPECT_EQ(dev.tiles.size(), 10u);
    EXPECT_EQ(dev.usedThisFrame, 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(slots[i], i + 1);
        EXPECT_EQ(dev.tile(i + 1).owner, &slots[i]);
        EXPECT_EQ(dev.tile(i + 1).priority, 400u) << "384 when put in, +16 for the draw";
    }
    dev.endFrame(0, 0);
    // Ten tiles used at growth 2048 give a limit of 20.
    EXPECT_EQ(dev.poolLimit, 20u);
    EXPECT_EQ(dev.usedThisFrame, 0u);
    // Each ended frame takes one point off: 400 becomes 399.
    EXPECT_EQ(dev.tile(1).priority, 399u);
    EXPECT_EQ(dev.tile(1).used, 0);

    // Next frame: 12 new tiles; the pool grows to 20, then the two entries not
    // drawn this frame with the lowest priority (first wins) are recycled.
    drawSlots(slots, 10, 12);
    // Ten of the 12 new tiles fill the pool from 10 to 20. The last two take entries 1 and 2,
    // which tie at 399 with the other old ones and come first.
    EXPECT_EQ(dev.tiles.size(), 20u);
    EXPECT_EQ(rec.surfacesMade, 20);
    EXPECT_EQ(slots[20], 1u);
    EXPECT_EQ(slots[21], 2u);
    EXPECT_EQ(slots[0], 0u) << "the previous owner loses its entry";
    EXPECT_EQ(slots[1], 0u);
    EXPECT_EQ(slots[2], 3u);
    EXPECT_EQ(dev.tile(1).owner, &slots[20]);
    dev.endFrame(0, 0);
    // Only this frame's 12 tiles count towards the new limit, not the 20 held.
    EXPECT_EQ(dev.poolLimit, 24u);
}

// The return value tells the caller to upload. It is true for a new entry, false while the entry
// still holds its pixels, and true again after a restore, with the slot keeping its number.
TEST_F(TileCache, HeldTileIsNotUploadedAgainUnlessRestored)
{
    uint32_t slot = 0;
    EXPECT_TRUE(dev.acquireTile(&slot));
    EXPECT_EQ(slot, 1u);
    EXPECT_FALSE(dev.acquireTile(&slot));
    rec.restoreAnswer = true;
    EXPECT_TRUE(dev.acquireTile(&slot)) << "a restored surface lost its pixels";
    EXPECT_EQ(slot, 1u);
    EXPECT_EQ(dev.tiles.size(), 1u);
}

TEST_F(TileCache, PriorityClimbsToCeilingAndDecaysToZero)
{
    uint32_t slot = 0;
    dev.acquireTile(&slot);
    for (int i = 0; i < 20; ++i) dev.drawTile(slot, Rect{0, 0, 1, 1}, 0, 0, nullptr);
    // From 384, seven draws of 16 points reach 496, and the other 13 add nothing.
    EXPECT_EQ(dev.tile(slot).priority, 496u);
    EXPECT_EQ(dev.usedThisFrame, 1u) << "counted once per frame";
    dev.endFrame(0, 0);
    EXPECT_EQ(dev.tile(slot).priority, 495u);
    dev.drawTile(slot, Rect{0, 0, 1, 1}, 0, 0, nullptr);
    // The test is made before the addition, so 495 may still rise to 511.
    EXPECT_EQ(dev.tile(slot).priority, 511u) << "one step more while below 496";

    // Set by hand to reach the lower end at once. The priority is unsigned, so taking one from 0
    // would turn the least wanted tile into the most wanted.
    dev.tile(slot).priority = 1;
    dev.endFrame(0, 0);
    EXPECT_EQ(dev.tile(slot).priority, 0u);
    dev.endFrame(0, 0);
    EXPECT_EQ(dev.tile(slot).priority, 0u) << "no wrap-around";
}

TEST_F(TileCache, FullPoolRecyclesLowestPriorityNotDrawnThisFrame)
{
    std::vector<uint32_t> slots(6, 0);
    drawSlots(slots, 0, 3);
    dev.endFrame(0, 0); // limit 6: room for 3 more
    // Overrides the limit just computed so that the pool of 3 counts as full. Entry 1 keeps 399,
    // while 2 and 3 are set to tie at 50.
    dev.poolLimit = 3;  // none
    dev.tile(2).priority = 50;
    dev.tile(3).priority = 50;
    const int made = rec.surfacesMade;
    drawSlots(slots, 3, 1);
    EXPECT_EQ(rec.surfacesMade, made) << "no surface is made while an entry is free to recycle";
    EXPECT_EQ(slots[3], 2u) << "lowest priority, first of a tie";
    // The slot that held the recycled entry is cleared, so its page knows it must upload again.
    EXPECT_EQ(slots[1], 0u);
}

// Taking an entry that was already drawn this frame is the last resort. Growing past the limit is
// preferred to it, and it happens only once a new surface cannot be made.
TEST_F(TileCache, DrawnThisFrameRecycledOnlyWhenAllDrawnAndCreationFails)
{
    std::vector<uint32_t> slots(6, 0);
    drawSlots(slots, 0, 3);
    // Entries 2 and 3 share the lowest value, so the choice between them also tests that the first
    // of a tie wins.
    dev.tile(1).priority = 500;
    dev.tile(2).priority = 420;
    dev.tile(3).priority = 420;
    // All drawn from: the pool grows past its limit while it can.
    drawSlots(slots, 3, 1);
    EXPECT_EQ(dev.tiles.size(), 4u);
    EXPECT_EQ(slots[3], 4u);
    // Now creation fails: the failed entry is given back, the lowest-priority
    // drawn entry is taken from its owner in the middle of the frame.
    rec.createsLeft = 0;
    // Keeps the newest entry out of the running, leaving 500, 420, 420 and 600.
    dev.tile(4).priority = 600;
    const int released = rec.surfacesReleased;
    dev.acquireTile(&slots[4]);
    EXPECT_EQ(dev.tiles.size(), 4u);
    EXPECT_EQ(rec.surfacesReleased, released) << "the failed entry had no surface";
    EXPECT_EQ(slots[4], 2u);
    EXPECT_EQ(slots[1], 0u);
    // A recycled entry starts over at the value for new tiles and does not inherit its old 420. No
    // draw has raised it yet.
    EXPECT_EQ(dev.tile(2).priority, 384u);
}

TEST_F(TileCache, FailedCreationFallsBackToEntryNotDrawn)
{
    std::vector<uint32_t> slots(4, 0);
    drawSlots(slots, 0, 2);
    dev.endFrame(0, 0); // limit 4
    drawSlots(slots, 0, 1);
    rec.createsLeft = 0;
    // The limit of 4 allows growth from 2 entries, so creation is tried first and the recycling
    // happens only after it fails.
    EXPECT_TRUE(dev.acquireTile(&slots[2]));
    EXPECT_EQ(slots[2], 2u) << "entry 1 is drawn this frame, entry 2 is not";
    EXPECT_EQ(slots[1], 0u);
}

TEST_F(TileCache, NoSurfaceAtAll)
{
    rec.createsLeft = 0;
    uint32_t slot = 0;
    // False has two meanings: nothing to upload, or no surface at all. The slot being 0 is what
    // tells them apart, as drawSlots checks.
    EXPECT_FALSE(dev.acquireTile(&slot));
    EXPECT_EQ(slot, 0u);
    EXPECT_TRUE(dev.tiles.empty());
}

// Detaching does not free the surface. It only removes the owner and sets the priority to 0, so
// the entry loses to no other when one is needed.
TEST_F(TileCache, DetachedEntryIsRecycledFirst)
{
    std::vector<uint32_t> slots(4, 0);
    drawSlots(slots, 0, 3);
    dev.endFrame(0, 0);
    dev.poolLimit = 0;
    dev.detachTile(3);
    EXPECT_EQ(dev.tile(3).owner, nullptr);
    EXPECT_EQ(dev.tile(3).priority, 0u);
    EXPECT_EQ(slots[2], 3u) << "the page's slot is the page's to clear";
    // Cleared by hand, as the owning page would do. The entry no longer points back here, so the
    // cache cannot clear this slot when it is recycled.
    slots[2] = 0;
    EXPECT_TRUE(dev.acquireTile(&slots[3]));
    EXPECT_EQ(slots[3], 3u);
}

TEST_F(TileCache, DrawTileBlitsTheEntrysSurface)
{
    std::vector<uint32_t> slots(2, 0);
    drawSlots(slots, 0, 2);
    dev.drawTile(slots[0], Rect{0, 0, 1, 1}, 0, 0, nullptr);
    // Surface numbers equal entry numbers here because each was created in order, so the third
    // blit must show surface 1 again.
    EXPECT_EQ(rec.blitted, (std::vector<uint32_t>{1, 2, 1}));
}

// Surfaces are released before the entries are dropped, and the driver is closed once. The fixture
// closes the device again afterwards, which has to be harmless.
TEST_F(TileCache, CloseReleasesEverySurface)
{
    std::vector<uint32_t> slots(5, 0);
    drawSlots(slots, 0, 5);
    dev.close();
    EXPECT_EQ(rec.surfacesReleased, 5);
    EXPECT_TRUE(dev.tiles.empty());
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"soft.close"}));
    EXPECT_FALSE(dev.isOpen());
    dev.close();
    EXPECT_EQ(rec.calls.size(), 1u) << "closing a closed device does nothing";
}

TEST_F(TileCache, EndFramePresents)
{
    dev.endFrame(3, 4);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"present"}));
}

// The list holds 800 by 600 at three depths, then the desktop's own mode. That last one is left
// out when the desktop is itself 800 by 600.
TEST(DisplayDeviceModes, EmulatedDepthsAndDesktop)
{
    ASSERT_TRUE(Window::startUp());
    std::vector<std::vector<int>> modes;
    // The callback cannot capture anything as a plain function pointer, so the vector travels
    // through the user argument and is cast back inside.
    EXPECT_TRUE(DisplayDevice::enumerateModes(
        [](int w, int h, int bits, void *user) {
            static_cast<std::vector<std::vector<int>> *>(user)->push_back({w, h, bits});
        },
        &modes));
    std::vector<std::vector<int>> expected = {{800, 600, 16}, {800, 600, 24}, {800, 600, 32}};
    DesktopMode desktop;
    ASSERT_TRUE(Window::desktopMode(desktop));
    if (!(desktop.width == 800 && desktop.height == 600))
        expected.push_back({desktop.width, desktop.height, desktop.bitsPerPixel});
    EXPECT_EQ(modes, expected);
    Window::shutDown();
}

} // namespace
} // namespace vantrel
