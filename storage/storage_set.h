#pragma once

#include "game_location.h"
#include "storage_file.h"
#include "string_table.h"

#include <string>

namespace vantrel {

// The two archive slots, searched in slot order, and the string table that
// the mount loads from them.
class StorageSet {
public:
    static constexpr int kSlotCount = 2;
    static constexpr const char *kSlotNames[kSlotCount] = {"Distr.stg", "Vantrel.stg"};
    static constexpr bool kSlotRequired[kSlotCount] = {false, true};

    // Mounts the given archives (an empty optional path is skipped); on
    // failure `why` tells the player what was wrong with which file.
    bool mount(const GameArchives &archives, std::string &why);
    // Mounts the archives in a directory.
    bool mountFrom(const std::string &directory);
    void unmount();

    bool find(const char *path, StorageEntry &entry) const;

    const StorageFile &slot(int i) const { return slots_[i]; }
    StringTable &strings() { return strings_; }
    const StringTable &strings() const { return strings_; }

private:
    StorageFile slots_[kSlotCount];
    StringTable strings_;
};

// The directory holding the running executable, with a trailing slash.
std::string executableDirectory();

} // namespace vantrel
