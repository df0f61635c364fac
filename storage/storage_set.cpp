/*
 * Mounts the archives in slot order and answers lookups from the first one that has the path, so
 * an earlier slot overrides a later one.
 */
#include "storage_set.h"

#include <climits>
#include <unistd.h>

namespace vantrel {

std::string executableDirectory()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminating zero, so the string is built from the returned length.
    if (n <= 0) return "./";
    std::string s(path, size_t(n));
    return s.substr(0, s.rfind('/') + 1);
}

bool StorageSet::mount() { return mountFrom(executableDirectory()); }

bool StorageSet::mountFrom(const std::string &directory)
{
    for (int i = 0; i < kSlotCount; ++i) {
        std::string path = directory;
        if (!path.empty() && path.back() != '/') path += '/';
        path += kSlotNames[i];
        // Only a required slot stops the mount; slots opened before it stay open until unmount.
        if (!slots_[i].open(path.c_str()) && kSlotRequired[i]) return false;
    }
    return strings_.load(*this, 0);
}

void StorageSet::unmount()
{
    // The string table points into the mappings, so it goes first.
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
