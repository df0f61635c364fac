// The joystick interface the input code polls: three absolute axes with
// their ranges and four buttons, as the game's original platform reported.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

struct JoystickCaps {
    uint32_t xMin, xMax, yMin, yMax, zMin, zMax;
};

struct JoystickPosition {
    uint32_t x, y, z;
    uint32_t buttons; // bit 0..3: buttons 1..4
};

class JoystickDevice {
public:
    ~JoystickDevice() { close(); }

    // How many joystick devices the system offers now.
    static uint32_t deviceCount();

    bool open(uint32_t id);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // Axes run 0..65535 with the centre near 32768; a missing axis reads centred.
    bool caps(JoystickCaps &out) const;
    bool position(JoystickPosition &out);
    // The device's product name, at most 32 characters; empty when it has none.
    std::string productName() const;

private:
    void *handle_ = nullptr;
};

} // namespace vantrel
