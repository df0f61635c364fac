/*
 * Drives JoystickDevice against virtual SDL joysticks, so counting, opening, reading and
 * unplugging are tested without hardware. The fixture starts SDL's joystick subsystem, and
 * attach() leaves an index for the device under test to open plus a separate handle through which
 * the tests move axes and press buttons. What is set on that handle must come back from position()
 * as unsigned axes and a button mask. The last test runs without the fixture, because it checks
 * when the subsystem starts.
 */
#include "joystick_device.h"
#include "window.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace vantrel;

namespace {

class JoystickDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError(); }
    void TearDown() override
    {
        // Runs even when attach() failed halfway, so either member may still hold its initial
        // value. The handle is closed before its device is detached, and the virtual check keeps a
        // real joystick at that index from being touched.
        if (driver_) SDL_JoystickClose(driver_);
        if (index_ >= 0 && index_ < SDL_NumJoysticks() && SDL_JoystickIsVirtual(index_))
            SDL_JoystickDetachVirtual(index_);
        SDL_Quit();
    }

    // Plugs in a virtual device and keeps a handle of our own to move it.
    void attach(int axes, int buttons)
    {
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
        ASSERT_GE(index_, 0) << SDL_GetError();
        driver_ = SDL_JoystickOpen(index_);
        ASSERT_NE(driver_, nullptr) << SDL_GetError();
    }

    int index_ = -1;
    SDL_Joystick *driver_ = nullptr;
};

TEST_F(JoystickDeviceTest, CountsAndOpensDevices)
{
    const uint32_t before = JoystickDevice::deviceCount();
    JoystickDevice dev;
    JoystickCaps caps{};
    JoystickPosition pos{};
    // Indexes start at 0, so the count itself is one past the last device.
    EXPECT_FALSE(dev.open(before)) << "no device at that index yet";
    EXPECT_FALSE(dev.isOpen());
    EXPECT_FALSE(dev.caps(caps));
    EXPECT_FALSE(dev.position(pos));

    attach(3, 4);
    EXPECT_EQ(JoystickDevice::deviceCount(), before + 1);
    ASSERT_TRUE(dev.open(uint32_t(index_)));
    EXPECT_TRUE(dev.isOpen());
    ASSERT_TRUE(dev.caps(caps));
    EXPECT_EQ(caps.xMin, 0u);
    EXPECT_EQ(caps.xMax, 65535u);
    EXPECT_EQ(caps.yMin, 0u);
    EXPECT_EQ(caps.yMax, 65535u);
    EXPECT_EQ(caps.zMin, 0u);
    EXPECT_EQ(caps.zMax, 65535u);

    dev.close();
    EXPECT_FALSE(dev.isOpen());
    EXPECT_FALSE(dev.position(pos));
}

TEST_F(JoystickDeviceTest, ReadsAxesAndButtons)
{
    attach(3, 4);
    JoystickDevice dev;
    ASSERT_TRUE(dev.open(uint32_t(index_)));

    // Expected axes are the signed SDL value plus 32768: -32768 gives 0, -1 gives 32767, 32767
    // gives 65535.
    const struct {
        Sint16 x, y, z;
        uint8_t buttonMask;
        uint32_t ex, ey, ez;
    } cases[] = {
        {-32768, 32767, 0, 0x0, 0, 65535, 32768},
        {32767, -32768, -1, 0x1, 65535, 0, 32767},
        {0, 0, 32767, 0x6, 32768, 32768, 65535},
        {-16384, 16384, -32768, 0x8, 16384, 49152, 0},
        {0, 0, 0, 0xF, 32768, 32768, 32768},
    };
    for (const auto &c : cases) {
        SDL_JoystickSetVirtualAxis(driver_, 0, c.x);
        SDL_JoystickSetVirtualAxis(driver_, 1, c.y);
        SDL_JoystickSetVirtualAxis(driver_, 2, c.z);
        // Sets all four buttons, released ones too, so no press carries over from the previous
        // case. Mask 0x6 holds down buttons 1 and 2.
        for (int b = 0; b < 4; ++b) SDL_JoystickSetVirtualButton(driver_, b, (c.buttonMask >> b) & 1);
        JoystickPosition pos{};
        // SDL applies virtual input only at its next joystick update, which the test never
        // requests, so position() has to bring it about.
        ASSERT_TRUE(dev.position(pos));
        EXPECT_EQ(pos.x, c.ex) << "x " << c.x;
        EXPECT_EQ(pos.y, c.ey) << "y " << c.y;
        EXPECT_EQ(pos.z, c.ez) << "z " << c.z;
        EXPECT_EQ(pos.buttons, uint32_t(c.buttonMask));
    }
}

TEST_F(JoystickDeviceTest, MissingAxesReadCentredAndMissingButtonsUp)
{
    attach(1, 2);
    JoystickDevice dev;
    ASSERT_TRUE(dev.open(uint32_t(index_)));
    SDL_JoystickSetVirtualAxis(driver_, 0, 32767);
    SDL_JoystickSetVirtualButton(driver_, 1, SDL_PRESSED);
    JoystickPosition pos{};
    ASSERT_TRUE(dev.position(pos));
    EXPECT_EQ(pos.x, 65535u);
    // An absent axis counts as 0, and 0 + 32768 is the centre.
    EXPECT_EQ(pos.y, 32768u);
    EXPECT_EQ(pos.z, 32768u);
    EXPECT_EQ(pos.buttons, 0x2u);
}

TEST_F(JoystickDeviceTest, DetachedDeviceStopsReporting)
{
    attach(3, 4);
    JoystickDevice dev;
    ASSERT_TRUE(dev.open(uint32_t(index_)));
    JoystickPosition pos{};
    ASSERT_TRUE(dev.position(pos));

    ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0) << SDL_GetError();
    // Keeps TearDown from detaching whatever device holds that index now.
    index_ = -1;
    EXPECT_FALSE(dev.position(pos));
    dev.close();
    EXPECT_FALSE(dev.isOpen());
}

// The system's input devices are scanned only once a joystick is asked for,
// and the platform's shutdown ends that scan with the rest of SDL.
TEST(JoystickStart, DevicesAreScannedOnFirstUse)
{
    ASSERT_TRUE(Window::startUp()) << SDL_GetError();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    const uint32_t before = JoystickDevice::deviceCount();
    EXPECT_NE(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 4, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    EXPECT_EQ(JoystickDevice::deviceCount(), before + 1);
    {
        // The inner scope ends dev before its device is detached and SDL shuts down.
        JoystickDevice dev;
        EXPECT_TRUE(dev.open(uint32_t(index)));
    }
    SDL_JoystickDetachVirtual(index);
    Window::shutDown();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

} // namespace
