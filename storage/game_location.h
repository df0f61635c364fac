#pragma once

#include <string>
#include <vector>

namespace vantrel {

// The archive files of one game: the required one and the optional one
// searched before it.
struct GameArchives {
    std::string main;
    std::string distr;
};

// Where the game was looked for: `found` is false when no folder held the
// required archive, and `tried` lists every folder or file looked at.
struct GameSearch {
    bool found = false;
    GameArchives archives;
    // A folder named on the command line without Vantrel.stg: its files are
    // the game's, unpacked.
    std::string looseFolder;
    std::vector<std::string> tried;
};

// The archives of a game named on the command line: a folder holding
// Vantrel.stg, or an archive file whose folder may hold Distr.stg. Any
// other folder is a loose content folder.
GameSearch locateGame(const std::string &game);
// Without a name: beside the executable, then the user's and the system's
// XDG data folders, each under Kestrix/Vantrel; the first folder holding
// Vantrel.stg wins.
GameSearch locateInstalledGame();

// The folders locateInstalledGame looks in, in order.
std::vector<std::string> gameFolders();

} // namespace vantrel
