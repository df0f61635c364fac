#include "keymap.h"

#include "keymap_xkb.h"

#include <SDL.h>

#include <array>
#include <memory>

namespace vantrel {

namespace {

using Table = std::array<uint8_t, SDL_NUM_SCANCODES>;

constexpr Table makeTable()
{
    Table t{};
    for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = uint8_t('A' + i);
    // SDL orders the digit row 1..9, 0.
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = uint8_t('1' + i);
    t[SDL_SCANCODE_0] = '0';
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = uint8_t(112 + i);
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = uint8_t(124 + i);

    t[SDL_SCANCODE_LEFT] = 37;
    t[SDL_SCANCODE_UP] = 38;
    t[SDL_SCANCODE_RIGHT] = 39;
    t[SDL_SCANCODE_DOWN] = 40;

    t[SDL_SCANCODE_SPACE] = 32;
    t[SDL_SCANCODE_RETURN] = 13;
    t[SDL_SCANCODE_RETURN2] = 13;
    t[SDL_SCANCODE_ESCAPE] = 27;
    t[SDL_SCANCODE_TAB] = 9;
    t[SDL_SCANCODE_BACKSPACE] = 8;
    t[SDL_SCANCODE_PAUSE] = 19;
    t[SDL_SCANCODE_INSERT] = 45;
    t[SDL_SCANCODE_DELETE] = 46;
    t[SDL_SCANCODE_HOME] = 36;
    t[SDL_SCANCODE_END] = 35;
    t[SDL_SCANCODE_PAGEUP] = 33;
    t[SDL_SCANCODE_PAGEDOWN] = 34;
    t[SDL_SCANCODE_CAPSLOCK] = 20;
    t[SDL_SCANCODE_NUMLOCKCLEAR] = 144;
    t[SDL_SCANCODE_SCROLLLOCK] = 145;
    t[SDL_SCANCODE_PRINTSCREEN] = 44;
    // Alt+Print Screen arrives as SysRq on some systems; Windows still says VK_SNAPSHOT.
    t[SDL_SCANCODE_SYSREQ] = 44;

    // Numpad keys keep their numpad codes whatever the num lock state.
    t[SDL_SCANCODE_KP_0] = 96;
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = uint8_t(97 + i);
    t[SDL_SCANCODE_KP_MULTIPLY] = 106;
    t[SDL_SCANCODE_KP_PLUS] = 107;
    t[SDL_SCANCODE_KP_COMMA] = 108;
    t[SDL_SCANCODE_KP_MINUS] = 109;
    t[SDL_SCANCODE_KP_PERIOD] = 110;
    t[SDL_SCANCODE_KP_DIVIDE] = 111;
    t[SDL_SCANCODE_KP_ENTER] = 13;

    // The game reads the sided keys as the generic VK_SHIFT, VK_CONTROL, VK_MENU.
    t[SDL_SCANCODE_LSHIFT] = 16;
    t[SDL_SCANCODE_RSHIFT] = 16;
    t[SDL_SCANCODE_LCTRL] = 17;
    t[SDL_SCANCODE_RCTRL] = 17;
    t[SDL_SCANCODE_LALT] = 18;
    t[SDL_SCANCODE_RALT] = 18;
    t[SDL_SCANCODE_LGUI] = 91;
    t[SDL_SCANCODE_RGUI] = 92;
    t[SDL_SCANCODE_APPLICATION] = 93;
    t[SDL_SCANCODE_MENU] = 93;

    t[SDL_SCANCODE_SEMICOLON] = 186;
    t[SDL_SCANCODE_EQUALS] = 187;
    t[SDL_SCANCODE_COMMA] = 188;
    t[SDL_SCANCODE_MINUS] = 189;
    t[SDL_SCANCODE_PERIOD] = 190;
    t[SDL_SCANCODE_SLASH] = 191;
    t[SDL_SCANCODE_GRAVE] = 192;
    t[SDL_SCANCODE_LEFTBRACKET] = 219;
    t[SDL_SCANCODE_BACKSLASH] = 220;
    // The ISO key beside Return sits where the ANSI backslash key does.
    t[SDL_SCANCODE_NONUSHASH] = 220;
    t[SDL_SCANCODE_RIGHTBRACKET] = 221;
    t[SDL_SCANCODE_APOSTROPHE] = 222;
    t[SDL_SCANCODE_NONUSBACKSLASH] = 226;

    // Multimedia and browser keys of common PC keyboards.
    t[SDL_SCANCODE_AC_BACK] = 166;
    t[SDL_SCANCODE_AC_FORWARD] = 167;
    t[SDL_SCANCODE_AC_REFRESH] = 168;
    t[SDL_SCANCODE_AC_STOP] = 169;
    t[SDL_SCANCODE_AC_SEARCH] = 170;
    t[SDL_SCANCODE_AC_BOOKMARKS] = 171;
    t[SDL_SCANCODE_AC_HOME] = 172;
    t[SDL_SCANCODE_MUTE] = 173;
    t[SDL_SCANCODE_AUDIOMUTE] = 173;
    t[SDL_SCANCODE_VOLUMEDOWN] = 174;
    t[SDL_SCANCODE_VOLUMEUP] = 175;
    t[SDL_SCANCODE_AUDIONEXT] = 176;
    t[SDL_SCANCODE_AUDIOPREV] = 177;
    t[SDL_SCANCODE_AUDIOSTOP] = 178;
    t[SDL_SCANCODE_AUDIOPLAY] = 179;
    t[SDL_SCANCODE_MAIL] = 180;
    t[SDL_SCANCODE_MEDIASELECT] = 181;
    t[SDL_SCANCODE_COMPUTER] = 182;
    t[SDL_SCANCODE_CALCULATOR] = 183;
    t[SDL_SCANCODE_SLEEP] = 95;
    return t;
}

constexpr Table kVirtualKeys = makeTable();

// The first (lowest) scancode wins, so Return beats numpad Enter and the ANSI
// backslash beats the ISO hash key.
constexpr std::array<int16_t, 256> makeReverse()
{
    std::array<int16_t, 256> r{};
    for (auto &s : r) s = SDL_SCANCODE_UNKNOWN;
    for (int sc = SDL_NUM_SCANCODES - 1; sc > 0; --sc)
        if (kVirtualKeys[sc] != 0) r[kVirtualKeys[sc]] = int16_t(sc);
    return r;
}

constexpr std::array<int16_t, 256> kScancodes = makeReverse();

bool producesText(uint8_t vk)
{
    switch (vk) {
    case 8: case 9: case 13: case 27: case 32:
    case 186: case 187: case 188: case 189: case 190: case 191: case 192:
    case 219: case 220: case 221: case 222: case 226:
        return true;
    default:
        return (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z');
    }
}

// The X server's layout when there is one; otherwise xkbcommon's default
// layout (XKB_DEFAULT_LAYOUT, else US). Opened on first use, kept for the
// process: the X keymap follows layout changes by itself.
XkbLayout *currentLayout()
{
    static const std::unique_ptr<XkbLayout> layout = [] {
        std::unique_ptr<XkbLayout> l = XkbLayout::fromXServer();
        return l ? std::move(l) : XkbLayout::fromNames(nullptr);
    }();
    return layout.get();
}

} // namespace

uint8_t virtualKeyFromScancode(int sdlScancode)
{
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
    return kVirtualKeys[sdlScancode];
}

int virtualKeyToChar(uint8_t vk) { return virtualKeyToChar(vk, uint16_t(SDL_GetModState())); }

int virtualKeyToChar(uint8_t vk, uint16_t modifiers) { return virtualKeyToChar(vk, modifiers, currentLayout()); }

int virtualKeyToChar(uint8_t vk, uint16_t modifiers, XkbLayout *layout)
{
    const SDL_Keymod mod = SDL_Keymod(modifiers);
    const bool shift = (mod & KMOD_SHIFT) != 0;

    if (vk >= 96 && vk <= 105) return (mod & KMOD_NUM) ? '0' + (vk - 96) : -1;
    switch (vk) {
    case 106: return '*';
    case 107: return '+';
    case 108: return ',';
    case 109: return '-';
    case 110: return (mod & KMOD_NUM) ? '.' : -1;
    case 111: return '/';
    default: break;
    }
    if (!producesText(vk)) return -1;
    // The control keys type the same in every layout and with any modifier.
    if (vk == 8 || vk == 9 || vk == 13 || vk == 27) return vk;

    // Windows letter and digit codes follow the layout, not the key position.
    SDL_Scancode sc = SDL_SCANCODE_UNKNOWN;
    if (vk >= 'A' && vk <= 'Z')
        sc = SDL_GetScancodeFromKey(SDL_Keycode('a' + (vk - 'A')));
    else if (vk >= '0' && vk <= '9')
        sc = SDL_GetScancodeFromKey(SDL_Keycode(vk));
    if (sc == SDL_SCANCODE_UNKNOWN) sc = SDL_Scancode(kScancodes[vk]);
    if (sc == SDL_SCANCODE_UNKNOWN) return -1;

    if (layout) {
        const int c = layout->character(sc, modifiers);
        // Scripts take characters as bytes, Latin-1.
        return c > 255 ? -1 : c;
    }

    // Without XKB data only SDL's unshifted key is known: letters still
    // follow shift and caps lock, other shifted keys are unknown.
    SDL_Keycode key = SDL_GetKeyFromScancode(sc);
    if (key <= 0 || key > 255 || key == SDLK_DELETE) return -1;
    if (key >= 'a' && key <= 'z') {
        const bool upper = shift != ((mod & KMOD_CAPS) != 0);
        return upper ? int(key) - 32 : int(key);
    }
    return shift ? -1 : int(key);
}

} // namespace vantrel
