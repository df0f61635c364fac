// String table loading and lookups over arbitrary bytes.
#include "string_table.h"

#include <cstdlib>

using namespace vantrel;

// Loads the input as a string table and, if it is accepted, looks up a few keys and asks for four
// language names.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StorageEntry entry;
    entry.set(data, uint32_t(size));
    StringTable table;
    if (!table.loadFrom(entry, 1)) return 0;
    static const char *keys[] = {"CfgTitle", "ok", "OK", "", "x"};
    for (const char *k : keys) {
        if (auto i = table.find(k)) {
            std::string_view t = table.text(*i);
            // An empty text is exempt; any other must lie wholly within the input.
            if (t.size() && (reinterpret_cast<const uint8_t *>(t.data()) < data ||
                             reinterpret_cast<const uint8_t *>(t.data()) + t.size() > data + size))
                abort();
        }
    }
    for (uint32_t id = 0; id < 4; ++id) table.languageName(id);
    return 0;
}
