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
    std::string s(path, size_t(n));
    return s.substr(0, s.rfind('/') + 1);
}

namespace {

// Why an archive that failed to open did, as far as the file system tells.
std::string openFailure(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || access(path.c_str(), R_OK) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
    return path + ": not a storage file";
}

} // namespace

bool StorageSet::mount(const GameArchives &archives, std::string &why)
{
    const std::string *paths[kSlotCount] = {&archives.distr, &archives.main};
    for (int i = 0; i < kSlotCount; ++i) {
        if (paths[i]->empty() || slots_[i].open(paths[i]->c_str()) || !kSlotRequired[i]) continue;
        why = openFailure(*paths[i]);
        return false;
    }
    if (strings_.load(*this, 0)) return true;
    why = archives.main + ": no valid " + StringTable::kEntryName + " in the storage files";
    return false;
}

bool StorageSet::mountFrom(const std::string &directory)
{
    std::string why;
    std::string folder = directory.empty() || directory.back() == '/' ? directory : directory + '/';
    return mount({folder + kSlotNames[1], folder + kSlotNames[0]}, why);
}

void StorageSet::unmount()
{
    strings_.release();
    for (StorageFile &f : slots_) f.close();
}

bool StorageSet::find(const char *path, StorageEntry &entry) const
{
    for (const StorageFile &f : slots_) {
        if (f.isMounted() && f.find(path, entry)) return true;
    }
    entry.clear(nullptr);
    return false;
}

} // namespace vantrel
