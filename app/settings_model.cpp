/*
 * Carries settings into plain page fields and back, and decides what a key event means for a
 * binding. The sheet's init() fills the three page models from one Settings and clears the shown
 * marks, so it has to run before pageShown(). Edits then stay in the models until ok() writes back
 * the marked pages. Text helpers build the mode entries and turn Windows-1252 into UTF-8, and
 * KeyCapture goes from Idle, by way of Armed when Space starts it, to Capturing and back.
 */
#include "settings_model.h"

#include "keymap.h"

#include <algorithm>
#include <cstdio>

namespace vantrel {

namespace {

// Used when the string table has no usable "CfgCfxMode".
constexpr const char *kDefaultModeFormat = "800 x 600, %d bits";
constexpr size_t kModeTextSize = 64;
constexpr uint8_t kVkTab = 9, kVkReturn = 13, kVkEscape = 27, kVkSpace = 32, kVkLeft = 37, kVkDown = 40;

// The arrows are the run 37 to 40, so one range test covers all four.
bool isDialogKey(uint8_t vk) { return vk == kVkTab || vk == kVkReturn || vk == kVkEscape || (vk >= kVkLeft && vk <= kVkDown); }

// The length of an integer conversion starting at format[i] ('%'), or 0 when
// it is anything else. Flags, width and precision pass through; length
// modifiers are dropped since the depth is always formatted as an int.
size_t integerConversion(std::string_view format, size_t i, std::string &plain)
{
    size_t j = i + 1;
    auto skip = [&](std::string_view set) {
        while (j < format.size() && set.find(format[j]) != std::string_view::npos) ++j;
    };
    skip("-+ 0");
    skip("0123456789");
    if (j < format.size() && format[j] == '.') {
        ++j;
        skip("0123456789");
    }
    // Copied before the length modifiers are skipped, which is how they drop out: "%-5ld" gives
    // the spec "%-5", then 'd' is added, and the result is 5, the characters read.
    std::string spec(format.substr(i, j - i));
    skip("hlLqjzt");
    // "%*d" stops at the star and is refused, since the star would take an argument of its own. So
    // is a format ending right after '%'.
    if (j >= format.size() || std::string_view("diuxXo").find(format[j]) == std::string_view::npos) return 0;
    // A width or precision beyond the entry's size only pads what is cut anyway.
    if (spec.size() > 8) return 0;
    plain += spec;
    plain += format[j];
    return j + 1 - i;
}

// The format made safe for snprintf with one int, or nothing when it asks
// for anything but one integer conversion: the text comes from the game's
// data, and a stray "%s" must not read through the argument list.
std::optional<std::string> safeModeFormat(std::string_view format)
{
    std::string plain;
    int conversions = 0;
    for (size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            plain += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            // Stays doubled because snprintf reads the result again and prints one '%'.
            plain += "%%";
            i += 2;
            continue;
        }
        size_t length = integerConversion(format, i, plain);
        // A second conversion is refused because snprintf gets just one argument.
        if (length == 0 || ++conversions > 1) return std::nullopt;
        i += length;
    }
    // A text without a conversion passes too; snprintf ignores the unused depth.
    return plain;
}

} // namespace

std::string formatModeEntry(const char *format, int depth)
{
    std::optional<std::string> plain;
    if (format) plain = safeModeFormat(format);
    // A null format and a refused one end up alike: "%s" with depth 16 becomes "800 x 600, 16
    // bits".
    if (!plain) plain = kDefaultModeFormat;
    char text[kModeTextSize];
    int n = std::snprintf(text, sizeof text, plain->c_str(), depth);
    // A longer text is cut to 63 bytes and still terminated; a negative n means the buffer can't
    // be used.
    return n < 0 ? std::string() : std::string(text);
}

std::string utf8FromWindows1252(std::string_view text)
{
    // 0x80 to 0x9F; the five unassigned bytes keep their C1 code points.
    static const char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    out.reserve(text.size());
    // As unsigned char, bytes from 0x80 up stay positive and index the table correctly.
    for (unsigned char c : text) {
        // From 0xA0 on, the byte equals its code point. 0xE9 becomes C3 A9; 0x80 maps to 0x20AC
        // and becomes E2 82 AC. No table value needs more than three bytes.
        char32_t cp = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void GraphicsPageModel::init(const Settings &settings, const char *modeFormat,
                             const std::vector<DisplayModeInfo> &reported)
{
    windowed = !settings.fullScreen();
    use3D = settings.use3D();
    ambientLight = settings.ambientLight();
    modes.clear();
    selection = -1;
    for (const DisplayModeInfo &m : reported) {
        if (m.width != 800 || m.height != 600) continue;
        if (m.bitsPerPixel != 16 && m.bitsPerPixel != 24 && m.bitsPerPixel != 32) continue;
        modes.push_back({formatModeEntry(modeFormat, m.bitsPerPixel), uint32_t(m.bitsPerPixel)});
        // An index into the filtered list, not into reported. Of two modes with the saved depth
        // the later is selected; without a match selection stays -1.
        if (m.bitsPerPixel == settings.colorDepth) selection = int(modes.size()) - 1;
    }
}

std::optional<int> GraphicsPageModel::selectedDepth() const
{
    if (selection < 0 || selection >= int(modes.size())) return std::nullopt;
    return int(modes[size_t(selection)].data);
}

void GraphicsPageModel::store(Settings &settings) const
{
    settings.setFullScreen(!windowed);
    settings.setUse3D(use3D);
    settings.setAmbientLight(ambientLight);
    // With nothing selected the saved depth is kept.
    if (std::optional<int> depth = selectedDepth()) settings.colorDepth = uint8_t(*depth);
}

void SoundPageModel::init(const Settings &settings)
{
    // A slider cannot show a position outside its range.
    soundVolume = std::clamp(int(settings.soundVolume), kMinVolume, kMaxVolume);
    musicVolume = std::clamp(int(settings.musicVolume), kMinVolume, kMaxVolume);
    allowDirectSound = settings.allowDirectSound();
}

void SoundPageModel::store(Settings &settings) const
{
    // The fields are public, so the range is enforced again before narrowing: 256 would otherwise
    // wrap to 0.
    settings.musicVolume = uint8_t(std::clamp(musicVolume, kMinVolume, kMaxVolume));
    settings.soundVolume = uint8_t(std::clamp(soundVolume, kMinVolume, kMaxVolume));
    settings.setAllowDirectSound(allowDirectSound);
}

void ControlsPageModel::init(const Settings &settings, const std::vector<ListEntry> &devices)
{
    std::copy_n(settings.keys, kKeyControls, keys);
    joystickEnabled = settings.joystickEnabled();
    joysticks = devices;
    // The last match counts, so the saved device must be listed after device 0. With devices 0, 1,
    // 2 and saved id 2, selection goes to 0, then 2; with saved id 5 it stays 0.
    selection = -1;
    // Device 0 first, then the saved device when it comes: the saved one wins.
    for (size_t i = 0; i < joysticks.size(); ++i)
        if (joysticks[i].data == 0 || joysticks[i].data == settings.joystickId) selection = int(i);
}

// With keys {37, 39, 38, 40}, assignKey(1, 37) leaves {255, 37, 38, 40} and returns {0}, the
// control whose label must be updated.
std::vector<int> ControlsPageModel::assignKey(int control, uint8_t code)
{
    std::vector<int> unbound;
    if (control < 0 || control >= kKeyControls) return unbound;
    keys[control] = code;
    // Several controls may be without a key; going on would report those as newly unbound.
    if (code == kNoKey) return unbound;
    for (int other = 0; other < kKeyControls; ++other) {
        if (other == control || keys[other] != code) continue;
        keys[other] = kNoKey;
        unbound.push_back(other);
    }
    return unbound;
}

void ControlsPageModel::store(Settings &settings) const
{
    std::copy_n(keys, kKeyControls, settings.keys);
    settings.setJoystickEnabled(joystickEnabled);
    if (selection >= 0 && selection < int(joysticks.size())) settings.joystickId = joysticks[size_t(selection)].data;
}

void SettingsSheetModel::init(const Settings &settings, const char *modeFormat,
                              const std::vector<DisplayModeInfo> &modes, const std::vector<ListEntry> &joysticks)
{
    graphics.init(settings, modeFormat, modes);
    sound.init(settings);
    controls.init(settings, joysticks);
    std::fill(std::begin(shown_), std::end(shown_), false);
}

void SettingsSheetModel::ok(Settings &settings) const
{
    // A page that was not shown must not store, as init() may have changed its values, such as a
    // clamped volume.
    if (wasShown(SheetPage::Controls)) controls.store(settings);
    if (wasShown(SheetPage::Graphics)) graphics.store(settings);
    if (wasShown(SheetPage::Sound)) sound.store(settings);
}

void KeyCapture::setCode(uint8_t code)
{
    code_ = code;
    // A capture in progress is dropped, so its key release can't overwrite the new code.
    mode_ = Mode::Idle;
}

bool KeyCapture::keyDown(uint8_t vk)
{
    switch (mode_) {
    case Mode::Capturing:
        // The binding is decided on release; the press is just kept from the dialog.
        return true;
    case Mode::Idle:
        if (vk == kVkSpace) {
            mode_ = Mode::Armed;
            return true;
        }
        return !isDialogKey(vk);
    case Mode::Armed:
        return !isDialogKey(vk);
    }
    return true;
}

std::optional<uint8_t> KeyCapture::keyUp(uint8_t vk)
{
    // Capturing starts when Space is released, not when it is pressed; otherwise that same release
    // would bind Space. Space, then A: Armed, Capturing, then 65 is returned and the mode is Idle.
    if (mode_ == Mode::Armed && vk == kVkSpace) {
        mode_ = Mode::Capturing;
        return std::nullopt;
    }
    if (mode_ != Mode::Capturing) return std::nullopt;
    // A key without a virtual-key number cannot be bound; keep waiting.
    if (vk == 0) return std::nullopt;
    mode_ = Mode::Idle;
    // Escape ends the capture with code_ untouched, so the old binding stays.
    if (vk == kVkEscape) return std::nullopt;
    code_ = vk;
    return vk;
}

std::string keyBindingName(uint8_t code)
{
    std::string name = code == kNoKey ? std::string() : virtualKeyName(code);
    // A code for which virtualKeyName() has no text also shows as "None".
    return name.empty() ? kNoKeyName : name;
}

} // namespace vantrel
