// The settings store: named binary, string and 32-bit values under the game's
// key, one text file per root in the registry's export format, so players and
// tools can read and edit it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class RegRoot { CurrentUser, LocalMachine };

// The largest file the store reads; set() refuses a value that would make
// the file larger.
constexpr size_t kRegMaxFileSize = 4 << 20;

enum RegType : uint32_t {
    kRegSz = 1,
    kRegBinary = 3,
    kRegDword = 4,
};

struct RegValue {
    std::string name;
    uint32_t type = kRegBinary;
    std::vector<uint8_t> data;
};

// Parses and writes the file text. parse() keeps every value it understands
// and reports through `lossless` whether anything was skipped.
struct RegFileText {
    static std::string keyPath(RegRoot root);
    static std::string format(RegRoot root, const std::vector<RegValue> &values);
    static std::vector<RegValue> parse(std::string_view text, RegRoot root, bool &lossless);
};

// The directory holding the store files: $XDG_CONFIG_HOME/Kestrix/Vantrel.
std::string regStoreDirectory();
std::string regStorePath(RegRoot root);

// One opened key. Changes are kept in memory and written when the key
// closes, atomically; a file that did not parse whole is kept as ".bak"
// before it is replaced.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() { close(); }
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;

    bool open(RegRoot root);
    bool openFile(const std::string &path, RegRoot root);
    bool close();

    const RegValue *query(std::string_view name) const;
    // False, storing nothing, when the key is not open or the file would
    // grow over kRegMaxFileSize.
    bool set(std::string_view name, uint32_t type, const uint8_t *data, size_t size);

    const std::vector<RegValue> &values() const { return values_; }

private:
    bool write();

    bool open_ = false;
    bool dirty_ = false;
    bool lossless_ = true;
    RegRoot root_ = RegRoot::CurrentUser;
    std::string path_;
    std::vector<RegValue> values_;
};

} // namespace vantrel
