/*
 * Turns keyboard keycodes into the game's virtual-key numbers, and those numbers into readable
 * names. A keycode becomes a Linux input code, then an SDL scancode, and virtualKeyFromScancode
 * supplies the number, so the choice of virtual key stays in that one table. Naming runs the other
 * way: fixed labels first, then a search over the scancodes for one that gives the number. Both
 * tables here are constant and no state is kept between calls.
 */
#include "keymap.h"

#include <SDL.h>
#include <linux/input-event-codes.h>

#include <array>
#include <string_view>

namespace vantrel {

namespace {

struct EvdevKey {
    // The bare input code, without the XKB offset of 8.
    uint16_t code;
    SDL_Scancode scancode;
};

// The keys the game has virtual-key numbers for, by Linux input code.
constexpr EvdevKey kEvdevKeys[] = {
    {KEY_ESC, SDL_SCANCODE_ESCAPE},
    {KEY_1, SDL_SCANCODE_1}, {KEY_2, SDL_SCANCODE_2}, {KEY_3, SDL_SCANCODE_3}, {KEY_4, SDL_SCANCODE_4},
    {KEY_5, SDL_SCANCODE_5}, {KEY_6, SDL_SCANCODE_6}, {KEY_7, SDL_SCANCODE_7}, {KEY_8, SDL_SCANCODE_8},
    {KEY_9, SDL_SCANCODE_9}, {KEY_0, SDL_SCANCODE_0},
    {KEY_MINUS, SDL_SCANCODE_MINUS}, {KEY_EQUAL, SDL_SCANCODE_EQUALS}, {KEY_BACKSPACE, SDL_SCANCODE_BACKSPACE},
    {KEY_TAB, SDL_SCANCODE_TAB},
    {KEY_Q, SDL_SCANCODE_Q}, {KEY_W, SDL_SCANCODE_W}, {KEY_E, SDL_SCANCODE_E}, {KEY_R, SDL_SCANCODE_R},
    {KEY_T, SDL_SCANCODE_T}, {KEY_Y, SDL_SCANCODE_Y}, {KEY_U, SDL_SCANCODE_U}, {KEY_I, SDL_SCANCODE_I},
    {KEY_O, SDL_SCANCODE_O}, {KEY_P, SDL_SCANCODE_P},
    {KEY_LEFTBRACE, SDL_SCANCODE_LEFTBRACKET}, {KEY_RIGHTBRACE, SDL_SCANCODE_RIGHTBRACKET},
    {KEY_ENTER, SDL_SCANCODE_RETURN}, {KEY_LEFTCTRL, SDL_SCANCODE_LCTRL},
    {KEY_A, SDL_SCANCODE_A}, {KEY_S, SDL_SCANCODE_S}, {KEY_D, SDL_SCANCODE_D}, {KEY_F, SDL_SCANCODE_F},
    {KEY_G, SDL_SCANCODE_G}, {KEY_H, SDL_SCANCODE_H}, {KEY_J, SDL_SCANCODE_J}, {KEY_K, SDL_SCANCODE_K},
    {KEY_L, SDL_SCANCODE_L},
    {KEY_SEMICOLON, SDL_SCANCODE_SEMICOLON}, {KEY_APOSTROPHE, SDL_SCANCODE_APOSTROPHE},
    {KEY_GRAVE, SDL_SCANCODE_GRAVE}, {KEY_LEFTSHIFT, SDL_SCANCODE_LSHIFT}, {KEY_BACKSLASH, SDL_SCANCODE_BACKSLASH},
    {KEY_Z, SDL_SCANCODE_Z}, {KEY_X, SDL_SCANCODE_X}, {KEY_C, SDL_SCANCODE_C}, {KEY_V, SDL_SCANCODE_V},
    {KEY_B, SDL_SCANCODE_B}, {KEY_N, SDL_SCANCODE_N}, {KEY_M, SDL_SCANCODE_M},
    {KEY_COMMA, SDL_SCANCODE_COMMA}, {KEY_DOT, SDL_SCANCODE_PERIOD}, {KEY_SLASH, SDL_SCANCODE_SLASH},
    {KEY_RIGHTSHIFT, SDL_SCANCODE_RSHIFT}, {KEY_KPASTERISK, SDL_SCANCODE_KP_MULTIPLY},
    {KEY_LEFTALT, SDL_SCANCODE_LALT}, {KEY_SPACE, SDL_SCANCODE_SPACE}, {KEY_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
    {KEY_F1, SDL_SCANCODE_F1}, {KEY_F2, SDL_SCANCODE_F2}, {KEY_F3, SDL_SCANCODE_F3}, {KEY_F4, SDL_SCANCODE_F4},
    {KEY_F5, SDL_SCANCODE_F5}, {KEY_F6, SDL_SCANCODE_F6}, {KEY_F7, SDL_SCANCODE_F7}, {KEY_F8, SDL_SCANCODE_F8},
    {KEY_F9, SDL_SCANCODE_F9}, {KEY_F10, SDL_SCANCODE_F10}, {KEY_F11, SDL_SCANCODE_F11},
    {KEY_F12, SDL_SCANCODE_F12},
    {KEY_NUMLOCK, SDL_SCANCODE_NUMLOCKCLEAR}, {KEY_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK},
    {KEY_KP7, SDL_SCANCODE_KP_7}, {KEY_KP8, SDL_SCANCODE_KP_8}, {KEY_KP9, SDL_SCANCODE_KP_9},
    {KEY_KPMINUS, SDL_SCANCODE_KP_MINUS},
    {KEY_KP4, SDL_SCANCODE_KP_4}, {KEY_KP5, SDL_SCANCODE_KP_5}, {KEY_KP6, SDL_SCANCODE_KP_6},
    {KEY_KPPLUS, SDL_SCANCODE_KP_PLUS},
    {KEY_KP1, SDL_SCANCODE_KP_1}, {KEY_KP2, SDL_SCANCODE_KP_2}, {KEY_KP3, SDL_SCANCODE_KP_3},
    {KEY_KP0, SDL_SCANCODE_KP_0}, {KEY_KPDOT, SDL_SCANCODE_KP_PERIOD},
    {KEY_102ND, SDL_SCANCODE_NONUSBACKSLASH},
    {KEY_KPENTER, SDL_SCANCODE_KP_ENTER}, {KEY_RIGHTCTRL, SDL_SCANCODE_RCTRL},
    {KEY_KPSLASH, SDL_SCANCODE_KP_DIVIDE}, {KEY_SYSRQ, SDL_SCANCODE_PRINTSCREEN},
    {KEY_RIGHTALT, SDL_SCANCODE_RALT},
    {KEY_HOME, SDL_SCANCODE_HOME}, {KEY_UP, SDL_SCANCODE_UP}, {KEY_PAGEUP, SDL_SCANCODE_PAGEUP},
    {KEY_LEFT, SDL_SCANCODE_LEFT}, {KEY_RIGHT, SDL_SCANCODE_RIGHT}, {KEY_END, SDL_SCANCODE_END},
    {KEY_DOWN, SDL_SCANCODE_DOWN}, {KEY_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    {KEY_INSERT, SDL_SCANCODE_INSERT}, {KEY_DELETE, SDL_SCANCODE_DELETE},
    {KEY_MUTE, SDL_SCANCODE_MUTE}, {KEY_VOLUMEDOWN, SDL_SCANCODE_VOLUMEDOWN}, {KEY_VOLUMEUP, SDL_SCANCODE_VOLUMEUP},
    {KEY_PAUSE, SDL_SCANCODE_PAUSE}, {KEY_KPCOMMA, SDL_SCANCODE_KP_COMMA},
    {KEY_LEFTMETA, SDL_SCANCODE_LGUI}, {KEY_RIGHTMETA, SDL_SCANCODE_RGUI}, {KEY_COMPOSE, SDL_SCANCODE_APPLICATION},
    {KEY_SLEEP, SDL_SCANCODE_SLEEP},
    {KEY_F13, SDL_SCANCODE_F13}, {KEY_F14, SDL_SCANCODE_F14}, {KEY_F15, SDL_SCANCODE_F15},
    {KEY_F16, SDL_SCANCODE_F16}, {KEY_F17, SDL_SCANCODE_F17}, {KEY_F18, SDL_SCANCODE_F18},
    {KEY_F19, SDL_SCANCODE_F19}, {KEY_F20, SDL_SCANCODE_F20}, {KEY_F21, SDL_SCANCODE_F21},
    {KEY_F22, SDL_SCANCODE_F22}, {KEY_F23, SDL_SCANCODE_F23}, {KEY_F24, SDL_SCANCODE_F24},
};

constexpr unsigned kXkbKeycodeOffset = 8;

// The game reads the sided modifier keys as one generic code each, and a few
// of SDL's names read oddly beside a game's key list.
struct KeyLabel {
    uint8_t vk;
    const char *name;
};

// Looked up before SDL's own names, so an entry here overrides them: 16 shows as Shift, where the
// scancode search would name only one of the two sided keys.
constexpr KeyLabel kKeyLabels[] = {
    {13, "Enter"}, {16, "Shift"}, {17, "Ctrl"}, {18, "Alt"}, {33, "Page Up"}, {34, "Page Down"},
    {44, "Print Screen"}, {91, "Left Windows"}, {92, "Right Windows"}, {93, "Menu"},
};

} // namespace

// Keycode 38 less the offset is 30, which is KEY_A; its row gives SDL_SCANCODE_A, and the scancode
// table turns that into 65.
uint8_t virtualKeyFromKeycode(unsigned xkbKeycode)
{
    // Keeps the unsigned subtraction from wrapping: 3 minus 8 would become a huge code.
    if (xkbKeycode < kXkbKeycodeOffset) return 0;
    const unsigned code = xkbKeycode - kXkbKeycodeOffset;
    for (const EvdevKey &k : kEvdevKeys)
        if (k.code == code) return virtualKeyFromScancode(k.scancode);
    // A key needs a row in kEvdevKeys as well as a number in the scancode table; one added only to
    // the latter still ends here.
    return 0;
}

// Works from the number alone, so keys that share a number share a name: both Enter keys give 13
// and are shown as Enter.
std::string virtualKeyName(uint8_t vk)
{
    // 0 is what virtualKeyFromScancode returns for an unmapped key, so without this test the
    // search below would stop at the first unmapped scancode and return its name. No scancode
    // gives 255.
    if (vk == 0 || vk == 255) return {};
    for (const KeyLabel &l : kKeyLabels)
        if (l.vk == vk) return l.name;
    // The first key that gives vk, as for character translation: the
    // navigation block rather than the keypad, which has codes of its own.
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
        // For example, 220 comes from both the backslash and the ISO hash key; the backslash has
        // the lower scancode and names it.
        if (virtualKeyFromScancode(sc) != vk) continue;
        // SDL returns an empty string rather than null for a scancode it cannot name, so building
        // the view is valid. The search ends at this scancode even then.
        std::string_view name = SDL_GetScancodeName(SDL_Scancode(sc));
        // substr clamps the length, so a shorter name is kept whole.
        return std::string(name.substr(0, 128));
    }
    // Reached for a number that has no label and that no scancode gives, such as 1.
    return {};
}

} // namespace vantrel
