// The settings property sheet (About, Controls, Graphics, Sound) on GTK 3.
#pragma once

namespace vantrel {

class StorageSet;
struct Settings;

struct SettingsDialog {
    // Runs the sheet modally; OK stores the pages that were shown, Cancel
    // nothing. False, after a message on standard error, when there is no
    // display to show it on; the settings are then untouched.
    static bool show(Settings &settings, const StorageSet &storage);
};

} // namespace vantrel
