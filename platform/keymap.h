// Keys as the game knows them: Windows virtual-key numbers.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// The virtual-key number of a physical key (an SDL scancode), 0 for a key
// that has none.
uint8_t virtualKeyFromScancode(int sdlScancode);

// The character the key produces with the current keyboard state (shift,
// caps lock, num lock, control, AltGr) and layout, or -1 when it produces
// none or one outside Latin-1.
int virtualKeyToChar(uint8_t vk);
// The same for a given SDL modifier state.
int virtualKeyToChar(uint8_t vk, uint16_t sdlModifiers);
// The same in a given layout rather than the desktop's.
class XkbLayout;
int virtualKeyToChar(uint8_t vk, uint16_t sdlModifiers, XkbLayout *layout);

} // namespace vantrel

namespace vantrel {

// The virtual-key number of a key as X and GDK report it (an XKB keycode:
// the Linux input code plus 8, which Xorg, Xvfb, XWayland and GDK's Wayland
// back-end all use), through the same physical-key table as the game, so a
// key bound in the settings dialog is the key the game sees. 0 when none.
uint8_t virtualKeyFromKeycode(unsigned xkbKeycode);

// The name of a virtual key as the settings dialog shows it, at most 128
// characters; empty when the key has none.
std::string virtualKeyName(uint8_t vk);

} // namespace vantrel
