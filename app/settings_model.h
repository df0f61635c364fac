// The settings sheet without its toolkit: what each page shows when it
// opens, how its controls enable each other, and what OK stores. The GTK
// view in settings_dialog*.cpp only mirrors these fields.
#pragma once

#include "settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One entry of a drop-down list: its text and its item data.
struct ListEntry {
    std::string text;
    uint32_t data = 0;
};

struct DisplayModeInfo {
    int width = 0, height = 0, bitsPerPixel = 0;
};

constexpr uint8_t kNoKey = 255;
// The name of a key binding without a key (string resource 45058).
constexpr const char *kNoKeyName = "None";

// A mode-list entry: format (the "CfgCfxMode" text, may be null) with the
// depth put in, at most 63 bytes.
std::string formatModeEntry(const char *format, int depth);

// Texts of the string table are Windows-1252; GTK wants UTF-8.
std::string utf8FromWindows1252(std::string_view text);

class GraphicsPageModel {
public:
    void init(const Settings &settings, const char *modeFormat, const std::vector<DisplayModeInfo> &reported);
    void store(Settings &settings) const;

    bool modeListEnabled() const { return !windowed; } // the Test button follows it
    bool ambientEnabled() const { return use3D; }
    std::optional<int> selectedDepth() const;

    bool windowed = false;
    bool use3D = false;
    bool ambientLight = false;
    std::vector<ListEntry> modes;
    int selection = -1;
};

class SoundPageModel {
public:
    static constexpr int kMinVolume = 0, kMaxVolume = 128, kTickEvery = 16;

    void init(const Settings &settings);
    void store(Settings &settings) const;

    int soundVolume = 0;
    int musicVolume = 0;
    bool allowDirectSound = false;
};

class ControlsPageModel {
public:
    static constexpr int kKeyControls = 4; // left, right, up, down

    void init(const Settings &settings, const std::vector<ListEntry> &joysticks);
    void store(Settings &settings) const;

    // A key control took a new code. Returns the other controls it unbound
    // (now kNoKey), so that no key is bound twice.
    std::vector<int> assignKey(int control, uint8_t code);
    bool joystickListEnabled() const { return joystickEnabled; }

    uint8_t keys[kKeyControls] = {kNoKey, kNoKey, kNoKey, kNoKey};
    bool joystickEnabled = false;
    std::vector<ListEntry> joysticks;
    int selection = -1;
};

enum class SheetPage { About, Controls, Graphics, Sound };
constexpr int kSheetPageCount = 4;

// The whole sheet. Pages store their values only on OK and only when they
// were shown at least once; Cancel stores nothing.
class SettingsSheetModel {
public:
    void init(const Settings &settings, const char *modeFormat, const std::vector<DisplayModeInfo> &modes,
              const std::vector<ListEntry> &joysticks);
    void pageShown(SheetPage page) { shown_[int(page)] = true; }
    bool wasShown(SheetPage page) const { return shown_[int(page)]; }
    void ok(Settings &settings) const;

    GraphicsPageModel graphics;
    SoundPageModel sound;
    ControlsPageModel controls;

private:
    bool shown_[kSheetPageCount] = {};
};

// A key-capture control: mouse or Space starts capturing, the next key
// release decides, Escape cancels, losing the focus gives up.
class KeyCapture {
public:
    enum class Mode { Idle, Armed, Capturing };

    explicit KeyCapture(uint8_t code = kNoKey) : code_(code) {}

    uint8_t code() const { return code_; }
    Mode mode() const { return mode_; }
    bool pushed() const { return mode_ != Mode::Idle; }
    // While capturing the control takes every key, Tab, Enter and Escape too.
    bool wantsAllKeys() const { return mode_ == Mode::Capturing; }

    // Sets the binding without a notification.
    void setCode(uint8_t code);
    void mouseDown() { mode_ = Mode::Capturing; }
    // False leaves the key to the dialog (focus moves, default button, Cancel).
    bool keyDown(uint8_t vk);
    // The new binding when this release decided one.
    std::optional<uint8_t> keyUp(uint8_t vk);
    void focusLost() { mode_ = Mode::Idle; }

private:
    uint8_t code_;
    Mode mode_ = Mode::Idle;
};

// The name a key control shows for a code.
std::string keyBindingName(uint8_t code);

} // namespace vantrel
