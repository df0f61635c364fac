#pragma once

#include "joystick_device.h"

#include <cstdint>
#include <functional>

namespace vantrel {

// The joystick as the game sees it: three axes normalized to about -1..+1,
// four buttons, and the eight controls reported to the script on change.
struct Joystick {
    bool present = false;
    uint32_t deviceNumber = 0;
    uint32_t rawButtons = 0;
    uint32_t centreX = 0, centreY = 0, centreZ = 0;
    float scaleX = 0, scaleY = 0, scaleZ = 0;
    float axisX = 0, axisY = 0, axisZ = 0;
    uint8_t controlState = 0;
    JoystickDevice device;

    void setUp(uint32_t id);
    void shutDown();
    // Reports each control whose state changed, in control order.
    void poll(const std::function<void(int control, bool pressed)> &report);
    void clearControls() { controlState = 0; }
    bool controlPressed(int control) const;

    // The rules on their own, for devices and tests alike.
    static void calibrateAxis(uint32_t min, uint32_t max, uint32_t &centre, float &scale);
    static float axisValue(uint32_t raw, uint32_t centre, float scale);
};

} // namespace vantrel
