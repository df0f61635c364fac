/*
 * Serves lookups from an ordinary folder under the archive's path rules, making compiled scripts
 * and the string table on demand. A lookup walks the folders of the path, then chooses for the
 * last component between a compiled source, a built table and the plain file. Results are kept in
 * one map under tagged relative paths, and entries point straight into its strings, so a reload or
 * close ends the life of entries handed out before. A folder has to be opened first, which fixes
 * the real root path that links are checked against.
 */
#include "loose_folder.h"

#include "stg_writer.h"
#include "string_table.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace vantrel {

namespace {

// The byte-wise comparison takes a single length, so the sizes are compared before it runs.
bool equalFolded(std::string_view a, std::string_view b)
{
    auto bytes = [](std::string_view v) { return reinterpret_cast<const uint8_t *>(v.data()); };
    return a.size() == b.size() && vantrel::equalFolded(bytes(a), bytes(b), a.size());
}

bool endsFolded(std::string_view s, std::string_view suffix)
{
    // The strict comparison means a name that is nothing but the suffix does not match: ".pyo"
    // alone is no compiled module.
    return s.size() > suffix.size() && equalFolded(s.substr(s.size() - suffix.size()), suffix);
}

// A whole regular file that an entry's 32-bit size can describe.
bool readWhole(const std::string &path, std::string &out, uint32_t *mtime = nullptr)
{
    struct stat st;
    // The type is tested before opening, because opening a pipe could block, and the limit is the
    // largest size a 32-bit entry can state.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > UINT32_MAX) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (mtime) *mtime = uint32_t(st.st_mtime);
    // The size is tested again because the file may have grown between stat and the read.
    return !in.bad() && out.size() <= UINT32_MAX;
}

// Stands for the contents of a folder: a non-null pointer with size 0, so that a lookup of a
// folder succeeds.
const std::string kNoBytes;

} // namespace

bool LooseFolder::open(const std::string &folder, SourceCompiler compiler, std::string &why)
{
    // Closing first means that a failed open leaves nothing mounted, not the previous folder.
    close();
    char real[PATH_MAX];
    struct stat st;
    // The root has to be in realpath's form, since inside() compares it as a prefix with other
    // realpath results.
    if (!realpath(folder.c_str(), real) || stat(real, &st) != 0) {
        why = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = folder + ": not a folder";
        return false;
    }
    root_ = real;
    compiler_ = compiler;
    reload();
    return true;
}

void LooseFolder::close()
{
    products_.clear();
    root_.clear();
    compiler_ = nullptr;
    host_ = false;
}

void LooseFolder::reload()
{
    // This destroys the strings that entries and returned pointers refer to, so none of them may
    // be in use here.
    products_.clear();
    std::string found;
    bool isDir = false;
    // The marker is looked up here and not per lookup, so adding or removing it takes effect at
    // the next reload. A folder of that name does not count.
    host_ = resolve("", kHostMarker, found, isDir) && !isDir;
}

// A link may point anywhere inside the folder, and nowhere else.
bool LooseFolder::inside(const std::string &rel) const
{
    char real[PATH_MAX];
    if (!realpath((root_ + "/" + rel).c_str(), real)) return false;
    size_t n = root_.size();
    // The character after the prefix must end the path or start a new component; otherwise root
    // "/data/game" would also accept "/data/game2/x".
    return std::strncmp(real, root_.c_str(), n) == 0 && (real[n] == '/' || real[n] == '\0');
}

// One step of a lookup: the entry of folder `dir` (relative to the top, ""
// for the top itself) named `name` without regard to ASCII letter case. The
// same spelling wins; among other spellings the first in byte order does, so
// the choice does not depend on the order the file system lists them in.
bool LooseFolder::resolve(const std::string &dir, const std::string &name, std::string &found, bool &isDir) const
{
    // An empty name is what a leading separator produces, and refusing the dot names keeps a path
    // from climbing out of the folder.
    if (name.empty() || name == "." || name == "..") return false;
    DIR *d = opendir((dir.empty() ? root_ : root_ + "/" + dir).c_str());
    if (!d) return false;
    std::string best;
    while (const dirent *e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == ".." || !equalFolded(n, name)) continue;
        if (n == name) {
            best = n;
            break;
        }
        // For "readme" with both "Readme" and "README" present, "README" wins, because 'E' sorts
        // before 'e'.
        if (best.empty() || n < best) best = n;
    }
    closedir(d);
    if (best.empty()) return false;
    found = dir.empty() ? best : dir + "/" + best;
    struct stat st;
    // stat follows links, so a link counts as what it points to, and a dangling one fails.
    if (!inside(found) || stat((root_ + "/" + found).c_str(), &st) != 0) return false;
    isDir = S_ISDIR(st.st_mode);
    return isDir || S_ISREG(st.st_mode);
}

// Walks every component but the last, as the archive does: runs of
// separators count as one, a trailing one fails, a leading one names an
// entry with an empty name, which a folder never has.
bool LooseFolder::resolveFolder(const char *path, std::string &dir, std::string &last) const
{
    // For "Lib\sub//x.py" the loop resolves "Lib", then "Lib/sub", and returns with "x.py" in
    // last. That last name is not looked up here, because the caller may want another file in its
    // place.
    if (!path) return false;
    std::string_view p(path);
    dir.clear();
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < p.size() && !isSeparator(p[end])) ++end;
        std::string component(p.substr(start, end - start));
        if (end == p.size()) {
            last = component;
            return true;
        }
        std::string found;
        bool isDir = false;
        if (!resolve(dir, component, found, isDir) || !isDir) return false;
        // dir takes the spelling found on disk, so requests that differ only in letter case share
        // one key in products_.
        dir = found;
        while (end < p.size() && isSeparator(p[end])) ++end;
        if (end == p.size()) return false;
        start = end;
    }
}

const std::string *LooseFolder::fileBytes(const std::string &rel) const
{
    // A new product starts as failed and becomes good only if the read succeeds. Map nodes do not
    // move, so pointers to earlier products survive later insertions.
    auto [it, fresh] = products_.try_emplace("f:" + rel);
    if (fresh) it->second.ok = readWhole(root_ + "/" + rel, it->second.bytes);
    return it->second.ok ? &it->second.bytes : nullptr;
}

const std::string *LooseFolder::compiledBytes(const std::string &rel) const
{
    // The tag keeps the compiled form apart from the plain text of the same source, which
    // fileBytes stores under "f:".
    auto [it, fresh] = products_.try_emplace("c:" + rel);
    if (fresh) {
        std::string source;
        uint32_t mtime = 0;
        if (!readWhole(root_ + "/" + rel, source, &mtime))
            fprintf(stderr, "vantrel: %s/%s: cannot be read\n", root_.c_str(), rel.c_str());
        else
            it->second.ok = compiler_(source, rel, host_, mtime, it->second.bytes);
    }
    return it->second.ok ? &it->second.bytes : nullptr;
}

const std::string *LooseFolder::stringTable(const std::string &rel) const
{
    auto [it, fresh] = products_.try_emplace("s:" + rel);
    if (fresh) {
        std::string text, error;
        StringSource parsed;
        if (!readWhole(root_ + "/" + rel, text)) {
            fprintf(stderr, "vantrel: %s/%s: cannot be read\n", root_.c_str(), rel.c_str());
        } else if (!parseStringSource(text, parsed, error)) {
            fprintf(stderr, "vantrel: %s/%s:%s\n", root_.c_str(), rel.c_str(), error.c_str());
        } else {
            std::vector<uint8_t> table = buildStringTable(parsed);
            // The table is copied into the product because an entry is only a view and needs bytes
            // that outlive this call.
            it->second.bytes.assign(table.begin(), table.end());
            it->second.ok = true;
        }
    }
    return it->second.ok ? &it->second.bytes : nullptr;
}

bool LooseFolder::find(const char *path, StorageEntry &entry) const
{
    entry.clear(this);
    std::string dir, last, found;
    if (!isMounted() || !resolveFolder(path, dir, last)) return false;
    bool isDir = false;
    // The first branch that matches decides. If a source is there but fails to compile, the lookup
    // fails and does not fall back to a compiled file lying beside it.
    const std::string *bytes = nullptr;
    // "X.pyo" less its last letter is the source's name.
    if (compiler_ && (endsFolded(last, ".pyo") || endsFolded(last, ".pyc")) &&
        resolve(dir, last.substr(0, last.size() - 1), found, isDir) && !isDir)
        bytes = compiledBytes(found);
    else if (dir.empty() && equalFolded(last, StringTable::kEntryName) && resolve("", kStringsSource, found, isDir) &&
             !isDir)
        bytes = stringTable(found);
    else if (resolve(dir, last, found, isDir))
        bytes = isDir ? &kNoBytes : fileBytes(found);
    if (!bytes) return false;
    entry.set(reinterpret_cast<const uint8_t *>(bytes->data()), uint32_t(bytes->size()));
    return true;
}

} // namespace vantrel
