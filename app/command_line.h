#pragma once

#include <string>

namespace vantrel {

// vantrel [OPTIONS] [GAME]
struct CommandLine {
    bool help = false;
    bool version = false;
    bool settingsMode = false;
    std::string game; // empty: look for an installed game
    std::string error; // set when the line cannot be used
};

CommandLine parseCommandLine(int argc, char **argv);

// The settings switch: "-", "/" or "\" then "c" or "C"; what follows is
// ignored ("-config" counts).
bool isSettingsSwitch(const std::string &arg);

// The text --help prints.
const char *usageText();

} // namespace vantrel
