#pragma once

#include "storage_file.h"

#include <cstdint>
#include <map>
#include <string>

namespace vantrel {

// Turns a script source of a loose folder into the bytes of a compiled
// module: Python 2.3 (as py23c -OO writes it) or, with `host`, the embedded
// interpreter's own. `name` is the file as tracebacks show it
// ("Lib/helper.py"). False, after saying why on standard error, when the
// source does not compile or no interpreter runs.
using SourceCompiler = bool (*)(const std::string &source, const std::string &name, bool host, uint32_t mtime,
                                std::string &compiled);

// A game's files in a folder, laid out as they would be packed, looked up
// with the archive's rules. A lookup of `X.pyo` or `X.pyc` beside which
// `X.py` lies gets that source compiled, and `strings.bin` is built from
// `strings.tsv` when the folder has one: the sources win over stale
// products. Names never leave the folder: no `..`, no leading separator, no
// link that points outside. What was read stays valid until reload or close.
class LooseFolder final : public StorageSource {
public:
    // A file of this name at the top marks host Python sources.
    static constexpr const char *kHostMarker = "host-python";
    static constexpr const char *kStringsSource = "strings.tsv";

    bool open(const std::string &folder, SourceCompiler compiler, std::string &why);
    void close();
    // Forgets what was read, so that later lookups see the folder as it is.
    void reload();
    bool isMounted() const override { return !root_.empty(); }
    bool find(const char *path, StorageEntry &entry) const override;

    bool hostPython() const { return host_; }
    const std::string &folder() const { return root_; }

private:
    bool resolve(const std::string &dir, const std::string &name, std::string &found, bool &isDir) const;
    bool resolveFolder(const char *path, std::string &dir, std::string &last) const;
    const std::string *fileBytes(const std::string &rel) const;
    const std::string *compiledBytes(const std::string &rel) const;
    const std::string *stringTable(const std::string &rel) const;
    bool inside(const std::string &rel) const;

    std::string root_; // the folder's real path
    SourceCompiler compiler_ = nullptr;
    bool host_ = false;
    // What each product was made of (relative path, with a tag for its kind);
    // a failed one is remembered too, so that its error is told once.
    struct Product {
        bool ok = false;
        std::string bytes;
    };
    mutable std::map<std::string, Product> products_;
};

} // namespace vantrel
