/*
 * Presents the optional archive, the main archive and a loose folder as one source in which the
 * first hit wins. Mounting opens the back-ends and then loads the string table through the set
 * itself, so they have to be open before that step. Teardown and reload go the other way: the
 * table is released before the bytes it was loaded from.
 */
#include "storage_set.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

std::string executableDirectory()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    // readlink writes no terminator, so the length comes from its result. Cutting after the last
    // slash turns "/opt/game/run" into "/opt/game/".
    std::string s(path, size_t(n));
    return s.substr(0, s.rfind('/') + 1);
}

namespace {

// Why an archive that failed to open did, as far as the file system tells.
std::string openFailure(const std::string &path)
{
    // Runs after the failed open and repeats the checks from the outside in; a readable regular
    // file that still failed is blamed on its contents.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || access(path.c_str(), R_OK) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
    return path + ": not a storage file";
}

} // namespace

bool StorageSet::mount(const GameArchives &archives, std::string &why)
{
    // The order must match kSlotNames and kSlotRequired: slot 0 is the optional archive, which is
    // searched first.
    const std::string *paths[kSlotCount] = {&archives.distr, &archives.main};
    for (int i = 0; i < kSlotCount; ++i) {
        // Goes on when the path is empty, the archive opened or the slot is optional, so a missing
        // optional archive is passed over silently.
        if (paths[i]->empty() || slots_[i].open(paths[i]->c_str()) || !kSlotRequired[i]) continue;
        why = openFailure(*paths[i]);
        return false;
    }
    return loadStrings(archives.main + ": no valid " + StringTable::kEntryName + " in the storage files", why);
}

bool StorageSet::loadStrings(const std::string &failure, std::string &why)
{
    if (strings_.load(*this, 0)) return true;
    why = failure;
    return false;
}

bool StorageSet::mountLoose(const std::string &folder, SourceCompiler compiler, std::string &why)
{
    if (!loose_.open(folder, compiler, why)) return false;
    if (reloadLoose(why)) return true;
    // Replaces the reason reloadLoose gave with one that also mentions the missing archive.
    why = folder + ": no " + kSlotNames[1] + ", and no " + LooseFolder::kStringsSource + " or " +
          StringTable::kEntryName + " for a loose content folder";
    return false;
}

bool StorageSet::reloadLoose(std::string &why)
{
    strings_.release();
    loose_.reload();
    return loadStrings(loose_.folder() + ": no valid " + LooseFolder::kStringsSource + " or " +
                           StringTable::kEntryName + " in the content folder",
                       why);
}

bool StorageSet::mountFrom(const std::string &directory)
{
    std::string why;
    // An empty directory stays empty and so means the current one; adding a slash would turn it
    // into the root.
    std::string folder = directory.empty() || directory.back() == '/' ? directory : directory + '/';
    return mount({folder + kSlotNames[1], folder + kSlotNames[0]}, why);
}

void StorageSet::unmount()
{
    strings_.release();
    for (StorageFile &f : slots_) f.close();
    loose_.close();
}

const StorageSource *StorageSet::source(int i) const
{
    const StorageSource *s = i < kSlotCount ? static_cast<const StorageSource *>(&slots_[i]) : &loose_;
    return s->isMounted() ? s : nullptr;
}

bool StorageSet::find(const char *path, StorageEntry &entry) const
{
    for (int i = 0; i < kSourceCount; ++i) {
        const StorageSource *s = source(i);
        if (s && s->find(path, entry)) return true;
    }
    // A source that misses still leaves itself recorded in the entry, so a complete miss clears
    // that too.
    entry.clear(nullptr);
    return false;
}

} // namespace vantrel
