/*
 * Follows a key from its position on the keyboard to a virtual-key number, and from there or
 * straight from the position to a character. A virtual key of 0 means the key has no code, and a
 * character of -1 means it types nothing. Modifiers arrive in two ways: through SDL's global state
 * when virtualKeyToChar() gets just a key, or as an argument when a layout is given. The fixture
 * pins the environment before SDL starts, so the expected characters do not depend on the desktop.
 */
#include "keymap.h"
#include "keymap_xkb.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace vantrel;

namespace {

// The scancode is a plain int so that the table can also hold values outside SDL's enumeration,
// such as -1 and 100000.
struct ScancodeCase {
    int scancode;
    int vk;
};

TEST(VirtualKeyFromScancode, MapsEveryGroupOfKeys)
{
    // The two numberings do not run in parallel, which is why the ends of the runs are listed. SDL
    // puts 0 after 9 while the virtual keys start with it, so 1 gives 49 and 0 gives 48, and SDL's
    // F13 does not follow directly on F12. Several keys share one code: both shifts give 16, and
    // keypad Enter gives 13 like Return.
    const ScancodeCase cases[] = {
        // letters and digits
        {SDL_SCANCODE_A, 65}, {SDL_SCANCODE_M, 77}, {SDL_SCANCODE_Z, 90},
        {SDL_SCANCODE_1, 49}, {SDL_SCANCODE_9, 57}, {SDL_SCANCODE_0, 48},
        // function keys
        {SDL_SCANCODE_F1, 112}, {SDL_SCANCODE_F12, 123}, {SDL_SCANCODE_F13, 124}, {SDL_SCANCODE_F24, 135},
        // arrows and the editing block
        {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_UP, 38}, {SDL_SCANCODE_RIGHT, 39}, {SDL_SCANCODE_DOWN, 40},
        {SDL_SCANCODE_INSERT, 45}, {SDL_SCANCODE_DELETE, 46}, {SDL_SCANCODE_HOME, 36}, {SDL_SCANCODE_END, 35},
        {SDL_SCANCODE_PAGEUP, 33}, {SDL_SCANCODE_PAGEDOWN, 34},
        // whitespace, control and lock keys
        {SDL_SCANCODE_SPACE, 32}, {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_TAB, 9},
        {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_PAUSE, 19}, {SDL_SCANCODE_CAPSLOCK, 20},
        {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_PRINTSCREEN, 44},
        // numpad
        {SDL_SCANCODE_KP_0, 96}, {SDL_SCANCODE_KP_1, 97}, {SDL_SCANCODE_KP_5, 101}, {SDL_SCANCODE_KP_9, 105},
        {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107}, {SDL_SCANCODE_KP_COMMA, 108},
        {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_KP_DIVIDE, 111},
        {SDL_SCANCODE_KP_ENTER, 13},
        // modifiers: generic shift, control and alt codes on both sides
        {SDL_SCANCODE_LSHIFT, 16}, {SDL_SCANCODE_RSHIFT, 16}, {SDL_SCANCODE_LCTRL, 17}, {SDL_SCANCODE_RCTRL, 17},
        {SDL_SCANCODE_LALT, 18}, {SDL_SCANCODE_RALT, 18}, {SDL_SCANCODE_LGUI, 91}, {SDL_SCANCODE_RGUI, 92},
        {SDL_SCANCODE_APPLICATION, 93},
        // OEM punctuation of a US keyboard and the 102nd key
        {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187}, {SDL_SCANCODE_COMMA, 188},
        {SDL_SCANCODE_MINUS, 189}, {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191},
        {SDL_SCANCODE_GRAVE, 192}, {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},
        {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_NONUSBACKSLASH, 226},
        // keys without a code, and values outside the scancode range
        {SDL_SCANCODE_UNKNOWN, 0}, {SDL_SCANCODE_KP_EQUALS, 0}, {SDL_SCANCODE_INTERNATIONAL1, 0},
        {SDL_SCANCODE_MODE, 0}, {-1, 0}, {SDL_NUM_SCANCODES, 0}, {100000, 0},
    };
    // EXPECT rather than ASSERT, so one wrong entry does not hide the others.
    for (const auto &c : cases)
        EXPECT_EQ(virtualKeyFromScancode(c.scancode), c.vk) << "scancode " << c.scancode;
}

class VirtualKeyToChar : public ::testing::Test {
protected:
    // SDL picks its video driver inside SDL_Init(), so the environment has to be complete before
    // that call. The driver name is set without overwriting, which leaves a value from outside in
    // force; the last assertion then stops the test if that value was not the dummy driver.
    void SetUp() override
    {
        // ctest sets this too; it is repeated for runs of the binary by hand.
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        // Characters come from the X server's layout when there is one; these
        // cases are for xkbcommon's default US layout, whatever the desktop.
        ::unsetenv("DISPLAY");
        // xkbcommon falls back on these variables for names it is not given, so a variant or
        // option from the user's shell would change the characters. The layout itself is
        // overwritten rather than cleared.
        for (const char *name : {"XKB_DEFAULT_RULES", "XKB_DEFAULT_MODEL", "XKB_DEFAULT_VARIANT", "XKB_DEFAULT_OPTIONS"})
            ::unsetenv(name);
        ::setenv("XKB_DEFAULT_LAYOUT", "us", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    }
    void TearDown() override
    {
        // The modifiers set by a test are global to SDL, so they are cleared before the next test
        // can read them.
        SDL_SetModState(KMOD_NONE);
        SDL_Quit();
    }
};

// Checks a precondition of the cases below: SDL's own key table is the US one under the dummy
// driver. If this fails along with the character tests, look at the environment first.
TEST_F(VirtualKeyToChar, DummyDriverHasTheUsLayout)
{
    const struct {
        SDL_Scancode scancode;
        SDL_Keycode key;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a}, {SDL_SCANCODE_Q, SDLK_q}, {SDL_SCANCODE_Z, SDLK_z}, {SDL_SCANCODE_1, SDLK_1},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON}, {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE}, {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SDL_GetKeyFromScancode(c.scancode), c.key) << SDL_GetScancodeName(c.scancode);
}

TEST_F(VirtualKeyToChar, FollowsShiftCapsLockAndNumLock)
{
    const SDL_Keymod none = KMOD_NONE, shift = KMOD_LSHIFT, caps = KMOD_CAPS, num = KMOD_NUM;
    // Uses the right shift, where the plain shift cases use the left one, so both sides are
    // covered.
    const SDL_Keymod shiftCaps = SDL_Keymod(KMOD_RSHIFT | KMOD_CAPS);
    // Control keeps a letter's place in the alphabet: 'C' is 67 and gives 67 - 64 = 3, with or
    // without shift. Num lock decides for keypad digits: 101 gives '5' with it and -1 without, and
    // shift does not stand in for it. Key 46 gives -1 although the ASCII code 46 is a full stop,
    // because virtual keys are not characters.
    const struct {
        int vk;
        SDL_Keymod mod;
        int ch;
    } cases[] = {
        // letters: shift XOR caps lock gives upper case
        {'A', none, 'a'}, {'A', shift, 'A'}, {'A', caps, 'A'}, {'A', shiftCaps, 'a'}, {'Z', shift, 'Z'},
        {'Q', none, 'q'},
        // digits: shift gives the US symbols, caps lock does nothing
        {'1', none, '1'}, {'1', shift, '!'}, {'2', shift, '@'}, {'3', shift, '#'}, {'4', shift, '$'},
        {'5', shift, '%'}, {'6', shift, '^'}, {'7', shift, '&'}, {'8', shift, '*'}, {'9', shift, '('},
        {'0', shift, ')'}, {'0', none, '0'}, {'5', caps, '5'},
        // punctuation
        {186, none, ';'}, {186, shift, ':'}, {187, none, '='}, {187, shift, '+'}, {188, none, ','},
        {188, shift, '<'}, {189, none, '-'}, {189, shift, '_'}, {190, none, '.'}, {190, shift, '>'},
        {191, none, '/'}, {191, shift, '?'}, {192, none, '`'}, {192, shift, '~'}, {219, none, '['},
        {219, shift, '{'}, {220, none, '\\'}, {220, shift, '|'}, {221, none, ']'}, {221, shift, '}'},
        {222, none, '\''}, {222, shift, '"'}, {222, caps, '\''},
        // the 102nd key of a 105-key keyboard: XKB's US layout puts < and > there
        {226, none, '<'}, {226, shift, '>'},
        // control turns letters into control characters
        {'A', SDL_Keymod(KMOD_LCTRL), 1}, {'Z', SDL_Keymod(KMOD_RCTRL), 26},
        {'C', SDL_Keymod(KMOD_LCTRL | KMOD_LSHIFT), 3},
        // numpad digits and decimal need num lock; the operators do not
        {96, num, '0'}, {101, num, '5'}, {105, num, '9'}, {101, none, -1}, {96, shift, -1},
        {110, num, '.'}, {110, none, -1},
        {106, none, '*'}, {107, none, '+'}, {109, none, '-'}, {111, none, '/'}, {107, num, '+'},
        // whitespace and control characters
        {32, none, 32}, {32, shift, 32}, {13, none, 13}, {8, none, 8}, {9, none, 9}, {9, shift, 9},
        {27, none, 27},
        // keys producing nothing
        {112, none, -1}, {123, shift, -1}, {37, none, -1}, {40, none, -1}, {16, shift, -1},
        {17, none, -1}, {18, none, -1}, {20, caps, -1}, {46, none, -1}, {45, none, -1}, {91, none, -1},
        {0, none, -1}, {255, none, -1},
    };
    for (const auto &c : cases) {
        // The call below passes no modifiers, so they have to be in SDL's state before it. The
        // assignment replaces the whole state, and nothing carries over from the previous case.
        SDL_SetModState(c.mod);
        EXPECT_EQ(virtualKeyToChar(uint8_t(c.vk)), c.ch) << "vk " << c.vk << " mod " << c.mod;
    }
}

} // namespace

namespace {

// The modifier is an int so that flags can be combined without a cast; it is narrowed to 16 bits
// at the call. The character is a Unicode code point, which may lie above 255, or -1 for none.
struct LayoutCase {
    SDL_Scancode key;
    int mod;
    int ch;
};

// A null variant asks for the layout's basic form.
struct LayoutTable {
    const char *layout;
    const char *variant;
    std::vector<LayoutCase> cases;
};

// Characters of physical keys in several layouts, each with every kind of
// modifier: the values are those printed on the keyboards.
TEST(XkbLayoutCharacters, FollowLayoutAndModifiers)
{
    // Right Alt and the mode flag are separate entries because both must reach the third character
    // of a key: German Q gives '@' with either. Left Alt must not, so US Q stays 'q' with it.
    const int none = KMOD_NONE, shift = KMOD_LSHIFT, rshift = KMOD_RSHIFT, caps = KMOD_CAPS;
    const int altGr = KMOD_RALT, mode = KMOD_MODE, ctrl = KMOD_LCTRL, num = KMOD_NUM, lalt = KMOD_LALT;
    // SDL scancodes name a key by its place on a US keyboard, so SDL_SCANCODE_Y in the German
    // layout is the key that types 'z'. Caps lock has to work beyond ASCII as well: it turns 0xF6
    // into 0xD6. On the French digit row the digits themselves need shift.
    const LayoutTable tables[] = {
        {"us", nullptr, {
            {SDL_SCANCODE_2, none, '2'}, {SDL_SCANCODE_2, shift, '@'}, {SDL_SCANCODE_7, shift, '&'},
            {SDL_SCANCODE_MINUS, none, '-'}, {SDL_SCANCODE_MINUS, shift, '_'},
            {SDL_SCANCODE_Y, none, 'y'}, {SDL_SCANCODE_Y, rshift, 'Y'}, {SDL_SCANCODE_Y, caps, 'Y'},
            {SDL_SCANCODE_Y, shift | caps, 'y'}, {SDL_SCANCODE_A, ctrl, 1}, {SDL_SCANCODE_Q, altGr, 'q'},
            {SDL_SCANCODE_Q, lalt, 'q'}, {SDL_SCANCODE_APOSTROPHE, shift, '"'}, {SDL_SCANCODE_SPACE, none, ' '},
            {SDL_SCANCODE_1, num, '1'},
        }},
        {"de", nullptr, {
            {SDL_SCANCODE_2, none, '2'}, {SDL_SCANCODE_2, shift, '"'}, {SDL_SCANCODE_7, shift, '/'},
            {SDL_SCANCODE_0, shift, '='}, {SDL_SCANCODE_MINUS, none, 0xDF}, {SDL_SCANCODE_MINUS, shift, '?'},
            {SDL_SCANCODE_Y, none, 'z'}, {SDL_SCANCODE_Z, none, 'y'}, {SDL_SCANCODE_Z, shift, 'Y'},
            {SDL_SCANCODE_SEMICOLON, none, 0xF6}, {SDL_SCANCODE_SEMICOLON, caps, 0xD6},
            {SDL_SCANCODE_APOSTROPHE, shift, 0xC4}, {SDL_SCANCODE_Q, altGr, '@'}, {SDL_SCANCODE_Q, mode, '@'},
            {SDL_SCANCODE_7, altGr, '{'}, {SDL_SCANCODE_MINUS, altGr, '\\'}, {SDL_SCANCODE_E, altGr, 0x20AC},
            {SDL_SCANCODE_NONUSBACKSLASH, none, '<'}, {SDL_SCANCODE_NONUSBACKSLASH, shift, '>'},
            {SDL_SCANCODE_NONUSBACKSLASH, altGr, '|'}, {SDL_SCANCODE_A, ctrl, 1},
            // a dead key types nothing by itself
            {SDL_SCANCODE_GRAVE, none, -1},
        }},
        {"fr", nullptr, {
            {SDL_SCANCODE_1, none, '&'}, {SDL_SCANCODE_1, shift, '1'}, {SDL_SCANCODE_2, none, 0xE9},
            {SDL_SCANCODE_Q, none, 'a'}, {SDL_SCANCODE_A, none, 'q'}, {SDL_SCANCODE_SEMICOLON, none, 'm'},
            {SDL_SCANCODE_0, altGr, '@'}, {SDL_SCANCODE_M, none, ','},
        }},
        {"gb", nullptr, {
            {SDL_SCANCODE_2, shift, '"'}, {SDL_SCANCODE_3, shift, 0xA3}, {SDL_SCANCODE_APOSTROPHE, shift, '@'},
            {SDL_SCANCODE_NONUSHASH, none, '#'}, {SDL_SCANCODE_NONUSBACKSLASH, none, '\\'},
        }},
        {"us", "dvorak", {
            {SDL_SCANCODE_Q, none, '\''}, {SDL_SCANCODE_S, none, 'o'}, {SDL_SCANCODE_S, shift, 'O'},
            {SDL_SCANCODE_MINUS, none, '['}, {SDL_SCANCODE_MINUS, shift, '{'},
        }},
    };
    for (const LayoutTable &t : tables) {
        // A layout that fails to load ends the whole test, since its pointer is used right after;
        // a wrong character is reported and the loop goes on.
        auto layout = XkbLayout::fromNames(t.layout, t.variant);
        ASSERT_NE(layout, nullptr) << t.layout;
        for (const LayoutCase &c : t.cases)
            EXPECT_EQ(layout->character(c.key, uint16_t(c.mod)), c.ch)
                << t.layout << (t.variant ? t.variant : "") << " " << SDL_GetScancodeName(c.key) << " mod " << c.mod;
    }
}

TEST(XkbLayoutCharacters, KeysWithoutCharactersAndBadInput)
{
    auto layout = XkbLayout::fromNames("de");
    ASSERT_NE(layout, nullptr);
    // Mixes real keys that type nothing with numbers that are no scancode at all. The negative and
    // the very large ones would read outside a table if they were used as an index unchecked.
    const int cases[] = {SDL_SCANCODE_F1, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LEFT, SDL_SCANCODE_UNKNOWN, -1,
                         SDL_NUM_SCANCODES, 1 << 30};
    for (int sc : cases) {
        EXPECT_EQ(layout->character(sc, 0), -1) << sc;
        // With every modifier bit set the answer must still be -1, so no combination can make
        // these keys type something.
        EXPECT_EQ(layout->character(sc, 0xFFFF), -1) << sc;
    }
    // A layout xkeyboard-config does not know gives no keymap, not a crash.
    EXPECT_EQ(XkbLayout::fromNames("no-such-layout"), nullptr);
}

// Virtual keys in a German layout: the key behind each code, the layout's
// characters, and nothing for characters outside Latin-1, which cannot
// reach scripts as bytes.
TEST_F(VirtualKeyToChar, TranslatesInTheGivenLayout)
{
    // The test owns the layout and lends virtualKeyToChar() a plain pointer, so the object has to
    // live until the loop is done.
    auto de = XkbLayout::fromNames("de");
    ASSERT_NE(de, nullptr);
    const int none = KMOD_NONE, shift = KMOD_LSHIFT, altGr = KMOD_RALT, num = KMOD_NUM;
    // E with right Alt is the Latin-1 limit at work: the layout itself answers 0x20AC, as the
    // table further up expects, but that is above 0xFF and becomes -1 here. 0xDF on key 189 fits
    // and passes through. Return, Tab, Escape and Backspace keep their control codes in this
    // layout too.
    const struct {
        int vk;
        int mod;
        int ch;
    } cases[] = {
        {'2', shift, '"'}, {'7', shift, '/'}, {'Q', altGr, '@'}, {'E', altGr, -1}, {'E', none, 'e'},
        {'A', shift, 'A'}, {189, none, 0xDF}, {189, shift, '?'}, {186, none, 0xF6}, {226, altGr, '|'},
        {13, shift, 13}, {9, shift, 9}, {27, none, 27}, {8, none, 8}, {32, none, ' '},
        {101, num, '5'}, {101, none, -1}, {112, shift, -1}, {0, none, -1}, {255, altGr, -1},
    };
    // The modifiers go in as an argument here, and SDL's state is left untouched.
    for (const auto &c : cases)
        EXPECT_EQ(virtualKeyToChar(uint8_t(c.vk), uint16_t(c.mod), de.get()), c.ch) << "vk " << c.vk << " mod " << c.mod;
}

} // namespace
