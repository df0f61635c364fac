// The string table source parser, and the table it builds read back.
#include "stg_writer.h"
#include "string_table.h"

#include <cstdlib>

using namespace vantrel;

// Source text that parses is built into a table, which must then load and give back every key with
// its first language's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StringSource source;
    std::string error;
    if (!parseStringSource(std::string(reinterpret_cast<const char *>(data), size), source, error)) return 0;
    std::vector<uint8_t> bytes = buildStringTable(source);
    StorageEntry entry;
    entry.set(bytes.data(), uint32_t(bytes.size()));
    StringTable table;
    if (!table.loadFrom(entry, 0)) abort();
    for (size_t k = 0; k < source.keys.size(); ++k) {
        auto i = table.find(source.keys[k]);
        // Without languages only the key's presence is checked, and texts is not indexed.
        if (!i || (source.languages.size() && table.text(*i) != source.texts[k][0])) abort();
    }
    return 0;
}
