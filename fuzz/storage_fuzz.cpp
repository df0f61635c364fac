// Archive lookups over arbitrary bytes: every answer must lie inside the file.
#include "storage_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace vantrel;

// Writes the input to a temporary file, opens it as an archive, looks up a fixed set of awkward
// paths and walks the root's records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char path[] = "/tmp/vantrel-fuzz-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    // A short write would test other bytes than the input, so the archive is then not opened.
    bool written = write(fd, data, size) == ssize_t(size);
    close(fd);
    StorageFile file;
    if (written && file.open(path)) {
        static const char *paths[] = {"Main.pyo", "Lib/Main.pyo", "lib\\\\main.pyc", "strings.bin", "Lib",
                                      "\\x", "a/b/c/d", ""};
        for (const char *p : paths) {
            StorageEntry e;
            // An entry may end exactly at the end of the file, but not beyond it.
            if (file.find(p, e) &&
                (e.bytes() < file.bytes().data() || e.bytes() + e.size() > file.bytes().data() + file.bytes().size()))
                abort();
        }
        file.forEachRecord(file.rootOffset(), [](const StorageRecord &) {});
    }
    unlink(path);
    return 0;
}
