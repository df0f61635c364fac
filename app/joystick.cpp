/*
 * Turns raw joystick readings into normalized axes and eight on/off controls, and reports only
 * changes. setUp opens the device and derives a centre and scale per axis; each poll applies them,
 * evaluates the controls and compares them with the bits kept in controlState.
 */
#include "joystick.h"

namespace vantrel {

void Joystick::calibrateAxis(uint32_t min, uint32_t max, uint32_t &centre, float &scale)
{
    // A range of 0..65535 gives centre 32767 and scale 2/65535, so the ends read about -1 and +1.
    centre = min + (max - min) / 2;
    // An axis without range would divide by zero; it then reads 0 always.
    scale = max > min ? 2.0f / float(max - min) : 0.0f;
}

float Joystick::axisValue(uint32_t raw, uint32_t centre, float scale)
{
    // Below the centre the unsigned subtraction wraps; the signed cast turns it into a negative
    // offset.
    return float(int32_t(raw - centre)) * scale;
}

void Joystick::setUp(uint32_t id)
{
    present = false;
    JoystickCaps caps;
    JoystickPosition pos;
    if (id < JoystickDevice::deviceCount() && device.open(id) && device.position(pos) && device.caps(caps)) {
        present = true;
        deviceNumber = id;
        calibrateAxis(caps.xMin, caps.xMax, centreX, scaleX);
        calibrateAxis(caps.yMin, caps.yMax, centreY, scaleY);
        calibrateAxis(caps.zMin, caps.zMax, centreZ, scaleZ);
        axisX = axisY = axisZ = 0;
    } else {
        device.close();
    }
    controlState = 0;
}

void Joystick::shutDown()
{
    device.close();
    present = false;
    rawButtons = 0;
    controlState = 0;
}

bool Joystick::controlPressed(int control) const
{
    switch (control) {
    case 0: return axisX < -0.75f;
    case 1: return axisY < -0.75f;
    case 2: return axisX > 0.75f;
    case 3: return axisY > 0.75f;
    // Controls 4..7 are button bits 0..3.
    default: return rawButtons & (1u << (control - 4));
    }
}

void Joystick::poll(const std::function<void(int, bool)> &report)
{
    JoystickPosition pos;
    // A failed read keeps the last axes and controls and reports no release.
    if (!device.position(pos)) return;
    axisX = axisValue(pos.x, centreX, scaleX);
    axisY = axisValue(pos.y, centreY, scaleY);
    axisZ = axisValue(pos.z, centreZ, scaleZ);
    rawButtons = pos.buttons & 15;
    for (int control = 0; control < 8; ++control) {
        bool pressed = controlPressed(control);
        if (pressed == bool(controlState & (1 << control))) continue;
        controlState = uint8_t(controlState ^ (1 << control));
        report(control, pressed);
    }
}

} // namespace vantrel
