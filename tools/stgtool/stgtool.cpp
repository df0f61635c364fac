// stgtool: packs folders into archives, lists and extracts their entries with
// the engine's own lookup, and builds the string table.
#include "stg_writer.h"
#include "storage_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

using namespace vantrel;

namespace {

// Asked for, the usage goes to standard output and is no error.
int usage(FILE *out = stderr)
{
    fprintf(out,
            "usage: stgtool pack DIR OUT.stg\n"
            "       stgtool list ARCHIVE\n"
            "       stgtool cat ARCHIVE PATH\n"
            "       stgtool strings SOURCE OUT.bin\n"
            "       stgtool --help\n");
    // Misuse ends with 2 and requested help with 0; the stream chosen by the caller decides which.
    return out == stderr ? 2 : 0;
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // The bytes go to a neighbour in the same folder, so rename stays on one file system and a
    // failed write leaves an existing file at path as it was.
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may fail to reach the disk only at fclose. It stands left of && so that the
    // file is closed even after a short write.
    ok = fclose(f) == 0 && ok;
    if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) remove(tmp.c_str());
    return ok;
}

int pack(const char *dir, const char *out)
{
    StgNode root;
    root.isDirectory = true;
    std::vector<uint8_t> bytes;
    std::string error;
    // buildStg runs only if the folder was read, so error holds the message of the step that
    // failed.
    if (!readFolder(dir, root, error) || !buildStg(root, bytes, error)) {
        fprintf(stderr, "stgtool: %s\n", error.c_str());
        return 1;
    }
    if (!writeFile(out, bytes)) {
        fprintf(stderr, "stgtool: cannot write %s: %s\n", out, strerror(errno));
        return 1;
    }
    return 0;
}

bool listDirectory(const StorageFile &file, uint32_t offset, const std::string &prefix,
                   std::set<uint32_t> &visiting)
{
    // visiting holds the directories on the current path, not every one seen. If "a/" contains an
    // entry "b" pointing back to the root's offset, the insert fails at "a/b/" and the recursion
    // stops there.
    if (!visiting.insert(offset).second) {
        fprintf(stderr, "stgtool: directory loop at %s\n", prefix.c_str());
        return false;
    }
    bool ok = true;
    bool readable = file.forEachRecord(offset, [&](const StorageRecord &rec) {
        std::string path = prefix + std::string(rec.name);
        printf("%s\t%u\t%s\n", path.c_str(), rec.size, rec.isDirectory ? "dir" : "file");
        // The recursive call stands left of && so that one bad subdirectory does not keep later
        // ones from being listed.
        if (rec.isDirectory) ok = listDirectory(file, rec.offset, path + "/", visiting) && ok;
    });
    // Taken out again on the way up, so a directory reached by two separate branches is listed
    // twice and not reported as a loop.
    visiting.erase(offset);
    if (!readable) fprintf(stderr, "stgtool: damaged directory at %s\n", prefix.empty() ? "/" : prefix.c_str());
    return ok && readable;
}

int list(const char *archive)
{
    StorageFile file;
    if (!file.open(archive)) {
        fprintf(stderr, "stgtool: %s is not a readable stg2 archive\n", archive);
        return 2;
    }
    std::set<uint32_t> visiting;
    // Damage or a loop gives 1, after whatever could be listed has been printed; an archive that
    // does not open gives 2.
    return listDirectory(file, file.rootOffset(), "", visiting) ? 0 : 1;
}

int cat(const char *archive, const char *path)
{
    StorageFile file;
    if (!file.open(archive)) {
        fprintf(stderr, "stgtool: %s is not a readable stg2 archive\n", archive);
        return 2;
    }
    StorageEntry entry;
    if (!file.find(path, entry)) {
        fprintf(stderr, "stgtool: %s: no entry \"%s\"\n", archive, path);
        return 1;
    }
    if (fwrite(entry.bytes(), 1, entry.size(), stdout) != entry.size()) return 1;
    // Output may still sit in the stdio buffer, so a full disk or closed pipe may show only at
    // this flush.
    return fflush(stdout) == 0 ? 0 : 1;
}

int strings(const char *source, const char *out)
{
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        fprintf(stderr, "stgtool: cannot read %s\n", source);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), {});
    StringSource parsed;
    std::string error;
    if (!parseStringSource(text, parsed, error)) {
        fprintf(stderr, "stgtool: %s:%s\n", source, error.c_str());
        return 1;
    }
    if (!writeFile(out, buildStringTable(parsed))) {
        fprintf(stderr, "stgtool: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) return usage();
    std::string verb = argv[1];
    // Each verb needs its exact argument count; "pack DIR" without an output name falls through to
    // the usage text and status 2.
    if ((verb == "--help" || verb == "-h") && argc == 2) return usage(stdout);
    if (verb == "pack" && argc == 4) return pack(argv[2], argv[3]);
    if (verb == "list" && argc == 3) return list(argv[2]);
    if (verb == "cat" && argc == 4) return cat(argv[2], argv[3]);
    if (verb == "strings" && argc == 4) return strings(argv[2], argv[3]);
    return usage();
}
