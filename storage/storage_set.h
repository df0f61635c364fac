#pragma once

#include "game_location.h"
#include "loose_folder.h"
#include "storage_file.h"
#include "string_table.h"

#include <string>

namespace vantrel {

// The two archive slots, searched in slot order, and the string table that
// the mount loads from them; or, in their place, a loose content folder.
class StorageSet {
public:
    static constexpr int kSlotCount = 2;
    static constexpr int kSourceCount = kSlotCount + 1;
    static constexpr const char *kSlotNames[kSlotCount] = {"Distr.stg", "Vantrel.stg"};
    static constexpr bool kSlotRequired[kSlotCount] = {false, true};

    // Mounts the given archives (an empty optional path is skipped); on
    // failure `why` tells the player what was wrong with which file.
    bool mount(const GameArchives &archives, std::string &why);
    // Mounts the archives in a directory.
    bool mountFrom(const std::string &directory);
    // Mounts a loose content folder instead of archives.
    bool mountLoose(const std::string &folder, SourceCompiler compiler, std::string &why);
    // Forgets what was read from a loose folder and loads its string table
    // anew; only between passes, when no entry of the last one is held.
    bool reloadLoose(std::string &why);
    void unmount();

    bool find(const char *path, StorageEntry &entry) const;

    const StorageFile &slot(int i) const { return slots_[i]; }
    // Every back-end in lookup order; null where none is mounted.
    const StorageSource *source(int i) const;
    bool isLoose() const { return loose_.isMounted(); }
    const LooseFolder &loose() const { return loose_; }
    StringTable &strings() { return strings_; }
    const StringTable &strings() const { return strings_; }

private:
    bool loadStrings(const std::string &where, std::string &why);

    StorageFile slots_[kSlotCount];
    LooseFolder loose_;
    StringTable strings_;
};

// The directory holding the running executable, with a trailing slash.
std::string executableDirectory();

} // namespace vantrel
