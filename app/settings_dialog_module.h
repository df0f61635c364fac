// The settings sheet lives in a module of its own, loaded when it opens, so
// that a game start does not load GTK and its stack. The module's code links
// GTK only; what it uses of the engine it finds in the engine at load time.
#pragma once

#include <cstdint>

namespace vantrel {

class StorageSet;
struct Settings;

// The module's file, beside the real engine executable.
constexpr const char *kSettingsDialogModule = "vantrel-settings-gtk.so";
// The name of the module's one exported function, which returns its table.
constexpr const char *kSettingsDialogEntry = "vantrel_settings_dialog_ops";

struct SettingsDialogOps {
    // The engine version the module was built with: the module uses the
    // engine's own code, so only a module of the same build may run.
    const char *engineVersion;
    // As SettingsDialog::show.
    bool (*show)(Settings &settings, const StorageSet &storage);
};

using SettingsDialogEntry = const SettingsDialogOps *(*)();

} // namespace vantrel
