/*
 * Polls joysticks through SDL, keeping the open device as an untyped handle that each call casts
 * back. Counting devices starts the joystick subsystem on demand, and queries without an open
 * device return false or an empty name.
 */
#include "joystick_device.h"

#include <SDL.h>

namespace vantrel {

namespace {

SDL_Joystick *joystick(void *handle)
{
    return static_cast<SDL_Joystick *>(handle);
}

uint32_t axisPosition(SDL_Joystick *j, int axis)
{
    if (axis >= SDL_JoystickNumAxes(j)) return 32768;
    // SDL's signed range moves up by 32768: -32768 becomes 0, rest at 0 becomes 32768 and 32767
    // becomes 65535.
    return uint32_t(int32_t(SDL_JoystickGetAxis(j, axis)) + 32768);
}

} // namespace

uint32_t JoystickDevice::deviceCount()
{
    // Window::shutDown ends the subsystem with the rest of SDL.
    if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
    const int n = SDL_NumJoysticks();
    return n > 0 ? uint32_t(n) : 0;
}

bool JoystickDevice::open(uint32_t id)
{
    // Closing first means a failed open leaves no device open, not even the earlier one.
    close();
    if (id >= deviceCount()) return false;
    handle_ = SDL_JoystickOpen(int(id));
    return handle_ != nullptr;
}

void JoystickDevice::close()
{
    if (!handle_) return;
    SDL_JoystickClose(joystick(handle_));
    handle_ = nullptr;
}

bool JoystickDevice::caps(JoystickCaps &out) const
{
    if (!handle_) return false;
    out = JoystickCaps{0, 65535, 0, 65535, 0, 65535};
    return true;
}

std::string JoystickDevice::productName() const
{
    const char *name = handle_ ? SDL_JoystickName(joystick(handle_)) : nullptr;
    return name ? std::string(name).substr(0, 32) : std::string();
}

bool JoystickDevice::position(JoystickPosition &out)
{
    if (!handle_) return false;
    SDL_Joystick *j = joystick(handle_);
    // Refreshes SDL's state first, so the attachment check and the readings below are current.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(j)) return false;

    out.x = axisPosition(j, 0);
    out.y = axisPosition(j, 1);
    out.z = axisPosition(j, 2);
    out.buttons = 0;
    const int buttons = SDL_JoystickNumButtons(j);
    for (int b = 0; b < 4 && b < buttons; ++b)
        if (SDL_JoystickGetButton(j, b)) out.buttons |= 1u << b;
    return true;
}

} // namespace vantrel
