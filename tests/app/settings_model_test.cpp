// The settings sheet's page rules and the key-capture control, without a
// toolkit.
#include "settings_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;

namespace {

// Tests the models behind the settings sheet without opening a window. Each page model copies its
// values from Settings in init, is edited through its fields, and writes back in store; the sheet
// model passes ok on only to pages that were reported as shown. The key-capture control is driven
// as a small state machine, one input at a time. This list feeds the graphics page and
// deliberately mixes repeated depths with one the page doesn't offer.
const std::vector<DisplayModeInfo> kReportedModes = {
    {640, 480, 32}, {800, 600, 16}, {800, 600, 8}, {800, 600, 24}, {800, 600, 32}, {1024, 768, 32},
};

// Fields other than the flags and depth keep their defaults, so a test can tell what the graphics
// page itself changed.
Settings withGfx(uint8_t flags, uint8_t depth)
{
    Settings s;
    s.gfxFlags = flags;
    s.colorDepth = depth;
    return s;
}

TEST(GraphicsPage, InitialStatesFollowTheSettings)
{
    // The flag bits are 1 for full screen, 2 for 3-D and 4 for ambient light. For example, 5 is
    // full screen with ambient light but no 3-D, and 6 is 3-D with ambient light in a window.
    struct Case {
        uint8_t flags;
        bool windowed, use3D, ambient, listEnabled, ambientEnabled;
    } cases[] = {
        {7, false, true, true, true, true},
        {0, true, false, false, false, false},
        // Ambient lighting keeps its tick while 3-D is off, only disabled.
        {5, false, false, true, true, false},
        {6, true, true, true, false, true},
    };
    for (const Case &c : cases) {
        GraphicsPageModel page;
        page.init(withGfx(c.flags, 32), "%d", kReportedModes);
        // The cast makes the flags print as a number; a uint8_t would print as a character.
        SCOPED_TRACE(int(c.flags));
        EXPECT_EQ(page.windowed, c.windowed);
        EXPECT_EQ(page.use3D, c.use3D);
        EXPECT_EQ(page.ambientLight, c.ambient);
        EXPECT_EQ(page.modeListEnabled(), c.listEnabled);
        EXPECT_EQ(page.ambientEnabled(), c.ambientEnabled);
    }
}

TEST(GraphicsPage, TogglingLinksAndOkStoresDisabledAmbientLight)
{
    GraphicsPageModel page;
    page.init(withGfx(7, 32), "%d", kReportedModes);
    // Fields are set directly, without a notification, so the enabled states have to be worked out
    // when asked for.
    page.windowed = true;
    EXPECT_FALSE(page.modeListEnabled());
    page.windowed = false;
    EXPECT_TRUE(page.modeListEnabled());

    page.use3D = false;
    EXPECT_FALSE(page.ambientEnabled());
    // The target starts with no flags and depth 16, so full screen, ambient light and depth 32 can
    // only have come from the page.
    Settings s = withGfx(0, 16);
    page.store(s);
    EXPECT_TRUE(s.fullScreen());
    EXPECT_FALSE(s.use3D());
    EXPECT_TRUE(s.ambientLight());
    EXPECT_EQ(s.colorDepth, 32);
}

TEST(GraphicsPage, ModeListHoldsTheEmulatedDepthsOnly)
{
    GraphicsPageModel page;
    page.init(withGfx(7, 24), "%d-bit colour", kReportedModes);
    // Six reported modes shrink to three entries: 8 bits is left out, the three 32-bit modes share
    // one entry, and the result is in ascending order.
    ASSERT_EQ(page.modes.size(), 3u);
    EXPECT_EQ(page.modes[0].text, "16-bit colour");
    EXPECT_EQ(page.modes[1].data, 24u);
    EXPECT_EQ(page.modes[2].text, "32-bit colour");
    // The selection is an index into the list, here the entry whose data equals the saved depth of
    // 24.
    EXPECT_EQ(page.selection, 1);
    EXPECT_EQ(page.selectedDepth(), 24);

    page.selection = 0;
    Settings s;
    page.store(s);
    EXPECT_EQ(s.colorDepth, 16);
}

TEST(GraphicsPage, DepthNotInTheListIsKeptOnOk)
{
    GraphicsPageModel page;
    page.init(withGfx(7, 8), "%d", kReportedModes);
    // With no matching entry there is no selection and no selected depth, and store then leaves
    // the depth in Settings untouched.
    EXPECT_EQ(page.selection, -1);
    EXPECT_FALSE(page.selectedDepth());
    Settings s = withGfx(7, 8);
    page.store(s);
    EXPECT_EQ(s.colorDepth, 8);

    // A second init replaces the list of the first, and an empty list leaves nothing to select
    // even for a depth that is normally offered.
    page.init(withGfx(7, 32), "%d", {});
    EXPECT_TRUE(page.modes.empty());
    EXPECT_FALSE(page.selectedDepth());
}

TEST(ModeEntry, FormatsOneIntegerAndRefusesEverythingElse)
{
    // A null format yields the default text. It is taken from the function rather than spelled
    // out, so the wording may change as long as it contains the number.
    const std::string fallback = formatModeEntry(nullptr, 32);
    EXPECT_NE(fallback.find("32"), std::string::npos);
    // A format is accepted when it consumes exactly one integer, or none. A doubled percent sign
    // consumes nothing, so "100%% %x" passes and prints 32 in hexadecimal as 20. The last case has
    // a single integer conversion too, but its huge width is refused.
    struct Case {
        const char *format;
        std::string text;
    } cases[] = {
        {"%d bits", "32 bits"},
        {"Farbtiefe %i Bit", "Farbtiefe 32 Bit"},
        {"%5d|", "   32|"},
        {"%ld", "32"},
        {"100%% %x", "100% 20"},
        {"No number", "No number"},
        {"", ""},
        // Formats that would read beyond the one argument get the default text.
        {"%s", fallback},
        {"%d %d", fallback},
        {"%n", fallback},
        {"%*d", fallback},
        {"%", fallback},
        {"%123456789d", fallback},
    };
    for (const Case &c : cases) EXPECT_EQ(formatModeEntry(c.format, 32), c.text) << c.format;

    // Text that is too long is cut to 63 characters, not replaced by the default.
    EXPECT_EQ(formatModeEntry(std::string(100, 'x').c_str(), 32), std::string(63, 'x'));
}

TEST(StringTexts, Windows1252BecomesUtf8)
{
    // Bytes 0x80 to 0x9F are where Windows-1252 departs from Latin-1, so 0x80 must become U+20AC
    // and not U+0080; 0xFC and 0xDF keep their value as code points.
    EXPECT_EQ(utf8FromWindows1252("Gr\xfc\xdf dich \x80 \x93ok\x94"), "Gr\u00fc\u00df dich \u20ac \u201cok\u201d");
    EXPECT_EQ(utf8FromWindows1252("plain"), "plain");
    // 0x81 has no character in Windows-1252 and passes through as the code point of the same
    // value.
    EXPECT_EQ(utf8FromWindows1252("\x81"), "\u0081");
}

TEST(SoundPage, SlidersShowAndStoreTheVolumes)
{
    Settings s;
    s.soundVolume = 40;
    s.musicVolume = 200; // out of the slider's range
    s.sndFlags = 0;
    SoundPageModel page;
    page.init(s);
    EXPECT_EQ(page.soundVolume, 40);
    // Init clamps 200 to 128, the upper end of the slider.
    EXPECT_EQ(page.musicVolume, 128);
    EXPECT_FALSE(page.allowDirectSound);

    page.soundVolume = 0;
    page.musicVolume = 64;
    page.allowDirectSound = true;
    page.store(s);
    EXPECT_EQ(s.soundVolume, 0);
    EXPECT_EQ(s.musicVolume, 64);
    EXPECT_TRUE(s.allowDirectSound());
}

TEST(ControlsPage, NoKeyIsBoundTwice)
{
    Settings s; // left 37, right 39, up 38, down 40
    ControlsPageModel page;
    page.init(s, {});
    // Key 37 belonged to control 0, which loses it; the returned list names the controls whose
    // binding was taken away.
    EXPECT_EQ(page.assignKey(2, 37), std::vector<int>{0});
    EXPECT_EQ(page.keys[0], kNoKey);
    EXPECT_EQ(page.keys[2], 37);
    // Unbinding a control leaves the others alone.
    page.assignKey(1, kNoKey);
    page.assignKey(3, kNoKey);
    // Controls 1 and 3 hold kNoKey already. Being unbound isn't a shared key, so they must not be
    // reported as having lost one.
    EXPECT_TRUE(page.assignKey(0, kNoKey).empty());
    EXPECT_EQ(page.keys[2], 37);

    page.store(s);
    // The fifth key was never assigned here and keeps its default of 32.
    const uint8_t want[5] = {kNoKey, kNoKey, 37, kNoKey, 32};
    EXPECT_TRUE(std::equal(want, want + 5, s.keys));
}

TEST(ControlsPage, SavedJoystickWinsWhenPresent)
{
    // The saved device is selected if listed, otherwise device 0 if that is listed, otherwise
    // nothing. Devices 1 and 2 with 0 saved therefore give -1, not the first entry. Without a
    // selection the saved number is kept, so {} with 5 saved stores 5 again.
    struct Case {
        std::vector<uint32_t> devices;
        uint32_t saved;
        int selection;
        uint32_t stored;
    } cases[] = {
        {{0, 1, 2}, 2, 2, 2},
        {{0, 1, 2}, 7, 0, 0},
        {{1, 2}, 0, -1, 0},
        {{1, 3}, 3, 1, 3},
        {{}, 5, -1, 5},
    };
    for (const Case &c : cases) {
        std::vector<ListEntry> entries;
        // The entry's data is the device number, which can differ from its position: with devices
        // 1 and 3, number 3 sits at index 1 and must be stored as 3.
        for (uint32_t d : c.devices) entries.push_back({"Pad " + std::to_string(d), d});
        Settings s;
        s.joystickId = c.saved;
        ControlsPageModel page;
        page.init(s, entries);
        EXPECT_EQ(page.selection, c.selection) << c.saved;
        page.store(s);
        EXPECT_EQ(s.joystickId, c.stored) << c.saved;
    }
}

TEST(ControlsPage, JoystickListFollowsTheCheckBox)
{
    Settings s;
    s.setJoystickEnabled(true);
    ControlsPageModel page;
    page.init(s, {{"Pad", 0}});
    EXPECT_TRUE(page.joystickListEnabled());
    page.joystickEnabled = false;
    EXPECT_FALSE(page.joystickListEnabled());
    page.store(s);
    EXPECT_FALSE(s.joystickEnabled());
}

TEST(SettingsSheet, OkStoresOnlyPagesThatWereShown)
{
    const Settings before;
    Settings s = before;
    SettingsSheetModel sheet;
    sheet.init(s, "%d", kReportedModes, {});
    // All three pages are edited before any is shown, so what ok writes depends on the shown marks
    // alone.
    sheet.graphics.windowed = true;
    sheet.sound.soundVolume = 10;
    sheet.controls.assignKey(0, 'A');

    sheet.pageShown(SheetPage::About);
    sheet.pageShown(SheetPage::Sound);
    sheet.ok(s);
    EXPECT_EQ(s.soundVolume, 10);
    EXPECT_EQ(s.gfxBytes(), before.gfxBytes());
    EXPECT_EQ(s.gameBytes(), before.gameBytes());

    // Shown marks add up over the life of the sheet; the second ok stores these pages as well.
    sheet.pageShown(SheetPage::Graphics);
    sheet.pageShown(SheetPage::Controls);
    sheet.ok(s);
    EXPECT_FALSE(s.fullScreen());
    EXPECT_EQ(s.keys[0], 'A');
}

TEST(SettingsSheet, ShownPagesUntouchedStoreWhatTheyLoaded)
{
    // Each page gets a value unlike its neighbours' defaults, and the volume lies inside the
    // slider's range, so a page that loses or alters something on the way through shows up in the
    // byte comparison.
    Settings s;
    s.soundVolume = 77;
    s.gfxFlags = 2;
    s.colorDepth = 16;
    s.keys[3] = 'S';
    const Settings before = s;
    SettingsSheetModel sheet;
    sheet.init(s, nullptr, kReportedModes, {});
    for (SheetPage p : {SheetPage::About, SheetPage::Controls, SheetPage::Graphics, SheetPage::Sound})
        sheet.pageShown(p);
    sheet.ok(s);
    EXPECT_EQ(s.gameBytes(), before.gameBytes());
    EXPECT_EQ(s.sndBytes(), before.sndBytes());
    EXPECT_EQ(s.gfxBytes(), before.gfxBytes());
}

// One step fed to a key-capture control: a key down or up (vk), a mouse
// press (kMouse) or a focus loss (kBlur).
constexpr int kMouse = -1, kBlur = -2;
// For mouse and blur steps vk is only a filler; the loop looks at kind alone.
struct Step {
    char kind; // 'd' down, 'u' up, 'm' mouse, 'b' blur
    int vk;
};

// Holds the state expected after the last step, while notified lists, in order, the codes that
// keyUp returned along the way.
struct CaptureCase {
    const char *what;
    std::vector<Step> steps;
    uint8_t code;
    KeyCapture::Mode mode;
    std::vector<uint8_t> notified;
};

TEST(KeyCapture, StatesAndBindings)
{
    using M = KeyCapture::Mode;
    // A mouse press starts capturing at once, while space does so on its release, so 'd' 32, 'u'
    // 32 from idle binds nothing but after a mouse press binds 32. The binding is taken on a key's
    // release, which is why some cases send no key-down at all. Key 0 is ignored and capturing
    // goes on until a usable key arrives.
    const CaptureCase cases[] = {
        {"mouse then a key", {{'m', kMouse}, {'d', 'A'}, {'u', 'A'}}, 'A', M::Idle, {'A'}},
        {"space arms, its release captures", {{'d', 32}, {'u', 32}}, 37, M::Capturing, {}},
        {"space then a key", {{'d', 32}, {'u', 32}, {'d', 'W'}, {'u', 'W'}}, 'W', M::Idle, {'W'}},
        {"escape cancels", {{'m', kMouse}, {'d', 27}, {'u', 27}}, 37, M::Idle, {}},
        {"tab is captured", {{'d', 32}, {'u', 32}, {'d', 9}, {'u', 9}}, 9, M::Idle, {9}},
        {"enter is captured", {{'m', kMouse}, {'u', 13}}, 13, M::Idle, {13}},
        {"space is captured", {{'m', kMouse}, {'d', 32}, {'u', 32}}, 32, M::Idle, {32}},
        {"arrow is captured", {{'m', kMouse}, {'u', 40}}, 40, M::Idle, {40}},
        {"focus loss while capturing", {{'m', kMouse}, {'b', kBlur}, {'u', 'A'}}, 37, M::Idle, {}},
        {"focus loss while armed", {{'d', 32}, {'b', kBlur}, {'u', 32}}, 37, M::Idle, {}},
        {"idle releases change nothing", {{'d', 'A'}, {'u', 'A'}}, 37, M::Idle, {}},
        {"a key without a number is not bound", {{'m', kMouse}, {'u', 0}, {'u', 'Q'}}, 'Q', M::Idle, {'Q'}},
        {"only the first release decides", {{'m', kMouse}, {'u', 'A'}, {'u', 'B'}}, 'A', M::Idle, {'A'}},
    };
    for (const CaptureCase &c : cases) {
        // Starting from 37 makes an unchanged binding visible: code 37 with nothing notified means
        // the steps bound nothing.
        KeyCapture key(37);
        std::vector<uint8_t> notified;
        for (const Step &s : c.steps) {
            if (s.kind == 'm') key.mouseDown();
            if (s.kind == 'b') key.focusLost();
            if (s.kind == 'd') key.keyDown(uint8_t(s.vk));
            if (s.kind == 'u')
                if (std::optional<uint8_t> code = key.keyUp(uint8_t(s.vk))) notified.push_back(*code);
        }
        EXPECT_EQ(key.code(), c.code) << c.what;
        EXPECT_EQ(key.mode(), c.mode) << c.what;
        EXPECT_EQ(notified, c.notified) << c.what;
    }
}

TEST(KeyCapture, DialogKeysPassOnlyWhileNotCapturing)
{
    KeyCapture key(37);
    // A false result leaves the key to the dialog: Tab, Enter, Escape and the arrows keep their
    // usual meaning while the control is idle.
    for (uint8_t vk : {9, 13, 27, 37, 38, 39, 40}) EXPECT_FALSE(key.keyDown(vk)) << int(vk);
    // An ordinary key is consumed even when idle, but starts nothing.
    EXPECT_TRUE(key.keyDown('A'));
    EXPECT_EQ(key.mode(), KeyCapture::Mode::Idle);
    EXPECT_TRUE(key.keyDown(32));
    EXPECT_TRUE(key.pushed());
    key.keyUp(32);
    EXPECT_TRUE(key.wantsAllKeys());
    // Key 37 comes after 27 and is still consumed, so pressing Escape doesn't end the capture;
    // only its release can.
    for (uint8_t vk : {9, 13, 27, 37}) EXPECT_TRUE(key.keyDown(vk)) << int(vk);

    // Capturing is still on at this point; setting a code from outside ends it.
    key.setCode(kNoKey);
    EXPECT_EQ(key.mode(), KeyCapture::Mode::Idle);
    EXPECT_EQ(key.code(), kNoKey);
}

TEST(KeyCapture, NamesComeFromTheKeyMap)
{
    // Codes without a usable name, as well as the unbound value 255, read as "None".
    struct Case {
        uint8_t code;
        const char *name;
    } cases[] = {
        {255, "None"}, {0, "None"}, {7, "None"}, {'A', "A"}, {'7', "7"}, {32, "Space"}, {9, "Tab"},
        {13, "Enter"}, {16, "Shift"},
        // The navigation block by its own names, not the keypad's.
        {37, "Left"}, {38, "Up"}, {39, "Right"}, {40, "Down"}, {33, "Page Up"}, {34, "Page Down"},
        {35, "End"}, {36, "Home"}, {45, "Insert"}, {46, "Delete"}, {100, "Keypad 4"},
    };
    for (const Case &c : cases) EXPECT_EQ(keyBindingName(c.code), c.name) << int(c.code);
}

} // namespace
