/*
 * Works out which archives to start the game from, either from a path the caller gives or by
 * looking through the executable's directory and the XDG data folders. Only the main archive is
 * tested for existence; the path of the optional one is returned untested. Both searches record in
 * tried what they looked at, the archive path in one case and the folders in the other.
 */
#include "game_location.h"

#include "storage_set.h"

#include <cstdlib>
#include <sys/stat.h>

namespace vantrel {

namespace {

constexpr const char *kDataSubfolder = "Kestrix/Vantrel";
constexpr const char *kDefaultDataDirs = "/usr/local/share:/usr/share";

bool isDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Adds a slash only where one is missing; an empty folder gives the bare name, which is then
// relative to the working directory.
std::string joined(std::string folder, const char *name)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

GameArchives inFolder(const std::string &folder)
{
    return {joined(folder, StorageSet::kSlotNames[1]), joined(folder, StorageSet::kSlotNames[0])};
}

// An unset variable and an empty one both come back as an empty string.
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The XDG base directory rules: relative entries are ignored.
void addDataFolder(std::vector<std::string> &folders, const std::string &base)
{
    if (!base.empty() && base[0] == '/') folders.push_back(joined(base, kDataSubfolder));
}

} // namespace

std::vector<std::string> gameFolders()
{
    std::vector<std::string> folders{executableDirectory()};
    std::string dataHome = environment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset. Without HOME as well the base stays empty, and
    // addDataFolder drops it.
    if (dataHome.empty() || dataHome[0] != '/') {
        std::string home = environment("HOME");
        dataHome = home.empty() ? "" : joined(home, ".local/share");
    }
    addDataFolder(folders, dataHome);
    std::string dataDirs = environment("XDG_DATA_DIRS");
    if (dataDirs.empty()) dataDirs = kDefaultDataDirs;
    // For "/a:/b" start goes 0, 3, 6 and the loop ends past size 5. An empty entry, as after a
    // trailing colon, is visited but dropped by addDataFolder.
    for (size_t start = 0; start <= dataDirs.size();) {
        size_t end = dataDirs.find(':', start);
        if (end == std::string::npos) end = dataDirs.size();
        addDataFolder(folders, dataDirs.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

GameSearch locateGame(const std::string &game)
{
    GameSearch search;
    if (isDirectory(game)) {
        search.archives = inFolder(game);
    } else {
        size_t slash = game.rfind('/');
        // "games/x.stg" gives "games/", and a bare file name gives the current directory.
        std::string folder = slash == std::string::npos ? "." : game.substr(0, slash + 1);
        search.archives = {game, joined(folder, StorageSet::kSlotNames[0])};
        // A game started as its Distr.stg has no other optional archive.
        if (game.substr(slash + 1) == StorageSet::kSlotNames[0]) search.archives.distr.clear();
    }
    search.tried.push_back(search.archives.main);
    search.found = exists(search.archives.main);
    // A folder without the main archive is still accepted, as a folder of loose files.
    if (!search.found && isDirectory(game)) {
        search.looseFolder = game;
        search.found = true;
    }
    return search;
}

// The first folder with a main archive wins. If none has one, found keeps its default and tried
// lists every folder.
GameSearch locateInstalledGame()
{
    GameSearch search;
    for (const std::string &folder : gameFolders()) {
        GameArchives archives = inFolder(folder);
        search.tried.push_back(folder);
        if (exists(archives.main)) {
            search.found = true;
            search.archives = archives;
            break;
        }
    }
    return search;
}

} // namespace vantrel
