/*
 * Turns the argument list into a CommandLine for the caller to act on and holds the help text;
 * nothing here prints or exits.
 */
#include "command_line.h"

#include <sys/stat.h>

namespace vantrel {

bool isSettingsSwitch(const std::string &arg)
{
    return arg.size() >= 2 && (arg[0] == '-' || arg[0] == '/' || arg[0] == '\\') && (arg[1] == 'c' || arg[1] == 'C');
}

namespace {

// "/c" is also how an absolute path may begin: a path that exists is a game.
bool isSettingsArgument(const std::string &arg)
{
    // The disk is consulted for the "/" form alone: "/content" is a game if that path exists and
    // the settings switch if it does not, while "-c" is a switch even beside a file of that name.
    struct stat st;
    return isSettingsSwitch(arg) && !(arg[0] == '/' && stat(arg.c_str(), &st) == 0);
}

} // namespace

CommandLine parseCommandLine(int argc, char **argv)
{
    CommandLine line;
    bool options = true;
    // The first error ends the walk, so a --help after it goes unseen, while one before it stays
    // set beside the error.
    for (int i = 1; i < argc && line.error.empty(); ++i) {
        std::string arg = argv[i];
        // The order of the tests matters: "-c" has to be taken as a switch before the general "-"
        // test would reject it. A lone "-" is too short for that test and is taken as the game's
        // name, and so is "-c" once "--" has been seen.
        if (options && (arg == "--help" || arg == "-h"))
            line.help = true;
        else if (options && arg == "--version")
            line.version = true;
        else if (options && arg == "--")
            options = false;
        else if (options && isSettingsArgument(arg))
            line.settingsMode = true;
        else if (options && arg.size() > 1 && arg[0] == '-')
            line.error = "unknown option " + arg + " (see vantrel --help)";
        else if (!line.game.empty())
            line.error = "more than one game named: " + line.game + " and " + arg;
        else if (arg.empty())
            line.error = "the game's name is empty";
        else
            line.game = arg;
    }
    return line;
}

const char *usageText()
{
    return "usage: vantrel [OPTIONS] [GAME]\n"
           "Runs the game in GAME: a folder holding Vantrel.stg (and optionally Distr.stg),\n"
           "or a storage file, beside which Distr.stg is looked for. A folder without\n"
           "Vantrel.stg holds the game's files unpacked (Main.py, Lib/, strings.tsv, ...):\n"
           "its scripts are compiled as they are imported, and Ctrl+F5 starts it again.\n"
           "Without GAME, the first of these folders that holds Vantrel.stg is used:\n"
           "  the folder of the vantrel executable\n"
           "  $XDG_DATA_HOME/Kestrix/Vantrel (default ~/.local/share/Kestrix/Vantrel)\n"
           "  each folder of $XDG_DATA_DIRS + /Kestrix/Vantrel (default /usr/local/share:/usr/share)\n"
           "\n"
           "options:\n"
           "  -c, /c, \\c   show the settings dialog instead of the game\n"
           "  -h, --help   show this text\n"
           "  --version    show the version\n";
}

} // namespace vantrel
