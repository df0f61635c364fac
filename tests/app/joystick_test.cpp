// The joystick rules over SDL's virtual joystick.
#include "joystick.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vantrel;

// Tests axis calibration as plain arithmetic, then polling against an SDL virtual device with
// three axes and four buttons. The fixture attaches and opens the device, set() writes a full
// input state to it, and poll() gathers what one Joystick::poll reports as (control, pressed)
// pairs. Since a poll reports differences from the one before, the steps inside a test build on
// each other and can't be reordered.
TEST(JoystickRules, Calibration)
{
    uint32_t centre;
    float scale;
    Joystick::calibrateAxis(0, 65535, centre, scale);
    // The midpoint of 0 and 65535 rounds down to 32767, so the ends map to about -0.99998 and
    // 1.00002; hence the tolerance below.
    EXPECT_EQ(centre, 32767u);
    EXPECT_FLOAT_EQ(scale, 2.0f / 65535.0f);
    EXPECT_NEAR(Joystick::axisValue(0, centre, scale), -1.0f, 1e-4);
    EXPECT_NEAR(Joystick::axisValue(65535, centre, scale), 1.0f, 1e-4);
    // Equal limits give a range of zero, which must not end up as a divisor.
    Joystick::calibrateAxis(100, 100, centre, scale);
    EXPECT_EQ(Joystick::axisValue(5000, centre, scale), 0.0f) << "an axis without range reads 0";
}

class VirtualJoystick : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 4, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        handle = SDL_JoystickOpen(index);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override
    {
        joystick.shutDown();
        SDL_JoystickClose(handle);
        SDL_JoystickDetachVirtual(index);
        SDL_Quit();
    }
    // Releases every button before pressing the listed ones, so each call describes the whole
    // button state and a button left out counts as up.
    void set(Sint16 x, Sint16 y, std::initializer_list<int> buttonsDown = {})
    {
        SDL_JoystickSetVirtualAxis(handle, 0, x);
        SDL_JoystickSetVirtualAxis(handle, 1, y);
        for (int b = 0; b < 4; ++b) SDL_JoystickSetVirtualButton(handle, b, 0);
        for (int b : buttonsDown) SDL_JoystickSetVirtualButton(handle, b, 1);
    }
    std::vector<std::pair<int, bool>> poll()
    {
        std::vector<std::pair<int, bool>> events;
        joystick.poll([&](int control, bool pressed) { events.emplace_back(control, pressed); });
        return events;
    }

    int index = -1;
    SDL_Joystick *handle = nullptr;
    Joystick joystick;
};

TEST_F(VirtualJoystick, ControlsReportChangesOnly)
{
    joystick.setUp(uint32_t(index));
    ASSERT_TRUE(joystick.present);
    using E = std::vector<std::pair<int, bool>>;
    set(-32768, 0);
    // Controls 0 to 3 are the stick directions and buttons follow from 4, so button 0 is control 4
    // and button 3 is control 7.
    EXPECT_EQ(poll(), (E{{0, true}}));
    EXPECT_EQ(poll(), E{}) << "held: nothing new";
    set(0, 0);
    EXPECT_EQ(poll(), (E{{0, false}}));
    // -0.7 is inside the dead zone, -0.8 outside.
    set(Sint16(-0.7 * 32767), Sint16(0.8 * 32767), {0, 3});
    EXPECT_EQ(poll(), (E{{3, true}, {4, true}, {7, true}}));
    // Buttons 0 and 3 give 1 + 8 = 9.
    EXPECT_EQ(joystick.rawButtons, 9u);
    set(Sint16(-0.8 * 32767), 0, {3});
    // Button 3 is still down, so control 7 has no entry; x has now left the dead zone and y has
    // returned to it.
    EXPECT_EQ(poll(), (E{{0, true}, {3, false}, {4, false}}));
    joystick.clearControls();
    EXPECT_EQ(poll(), (E{{0, true}, {7, true}})) << "after a focus change held controls report again";
}

TEST_F(VirtualJoystick, DeviceNumbersBeyondTheSystemAreAbsent)
{
    // Device numbers start at 0, so the device count is itself the first number without a device.
    joystick.setUp(uint32_t(SDL_NumJoysticks()));
    EXPECT_FALSE(joystick.present);
    joystick.setUp(0xFFFFFFFFu);
    EXPECT_FALSE(joystick.present);
}
