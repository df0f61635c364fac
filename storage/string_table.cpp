/*
 * Looks up localized texts by key in a table read straight from a mounted archive. loadFrom
 * validates every key and text span once, which lets the later lookups read without checks. find
 * gives the index of a key by binary search, and text uses that same index in the chosen
 * language's table. Nothing is copied, so the archive must stay mounted while the table or its
 * views are used.
 */
#include "string_table.h"

#include "storage_set.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

// Length decides before content, so "b" sorts before "aa". The binary search in find works only if
// the file's keys are stored in this order.
int compareStringKeys(const uint8_t *a, size_t aLength, const uint8_t *b, size_t bLength)
{
    if (aLength != bLength) return aLength < bLength ? -1 : 1;
    for (size_t i = 0; i < aLength; ++i) {
        uint8_t x = asciiLower(a[i]), y = asciiLower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool StringTable::load(const StorageSet &storage, uint32_t languageIndex)
{
    StorageEntry entry;
    if (!storage.find(kEntryName, entry)) return false;
    return loadFrom(entry, languageIndex);
}

bool StringTable::loadFrom(const StorageEntry &entry, uint32_t languageIndex)
{
    // Released before any check, so a refused file leaves an empty table, not the previous one.
    release();
    ByteView v(entry.bytes(), entry.size());
    uint32_t count = 0, texts = 0, languages = 0, names = 0;
    if (!v.u32(8, count) || !v.u32(12, texts) || !v.u32(16, languages) || !v.u32(20, names))
        return false;
    if (!v.contains(24, uint64_t(count) * 8) ||
        !v.contains(texts, uint64_t(count) * 8 * languages) ||
        !v.contains(names, uint64_t(languages) * kLanguageNameSize))
        return false;
    // Every key and text must lie inside the file; a table that points
    // elsewhere is refused whole rather than failing at some later lookup.
    for (uint64_t i = 0; i < uint64_t(count) * (1 + uint64_t(languages)); ++i) {
        // Key spans come first, then one block of text spans per language. With count 3, i = 4 is
        // the second text of the first language, at texts + 8.
        uint64_t at = i < count ? 24 + 8 * i : texts + 8 * (i - count);
        uint32_t offset = 0, length = 0;
        v.u32(at, offset);
        v.u32(at + 4, length);
        if (!v.contains(offset, length)) return false;
    }
    entry_ = entry;
    header_ = v.data();
    size_ = v.size();
    count_ = count;
    languages_ = languages;
    languageNames_ = names;
    // An index past the end selects the last language: index 5 of 2 languages becomes 1. With no
    // languages the table stays unset and text returns an empty view.
    if (languages > 0)
        languageTable_ = texts + uint64_t(std::min(languageIndex, languages - 1)) * 8 * count;
    return true;
}

void StringTable::release()
{
    entry_ = StorageEntry();
    header_ = nullptr;
    size_ = 0;
    count_ = languages_ = languageNames_ = 0;
    languageTable_.reset();
}

// Makes no checks of its own: index must be below count_ and the table one that loadFrom
// validated.
std::string_view StringTable::span(uint64_t tableOffset, uint32_t index) const
{
    ByteView v(header_, size_);
    uint32_t offset = 0, length = 0;
    v.u32(tableOffset + 8 * uint64_t(index), offset);
    v.u32(tableOffset + 8 * uint64_t(index) + 4, length);
    return std::string_view(reinterpret_cast<const char *>(header_) + offset, length);
}

std::optional<uint32_t> StringTable::find(const uint8_t *key, size_t length) const
{
    uint32_t low = 0, high = count_;
    while (low < high) {
        // Halving the difference avoids the overflow that low + high could cause.
        uint32_t mid = low + (high - low) / 2;
        std::string_view probe = span(keyTable_, mid);
        int c = compareStringKeys(key, length, reinterpret_cast<const uint8_t *>(probe.data()),
                                  probe.size());
        if (c == 0) return mid;
        if (c < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return std::nullopt;
}

std::string_view StringTable::text(uint32_t index) const
{
    if (!languageTable_ || index >= count_) return {};
    return span(*languageTable_, index);
}

std::optional<std::string_view> StringTable::languageName(uint32_t id) const
{
    // A negative id from a script arrives as a huge unsigned value (-1 as 4294967295) and is
    // refused here.
    if (id >= languages_) return std::nullopt;
    const char *slot = reinterpret_cast<const char *>(header_) + languageNames_ +
                       uint64_t(id) * kLanguageNameSize;
    // A name may fill its slot with no zero byte, so the scan stops at the slot's end.
    return std::string_view(slot, strnlen(slot, kLanguageNameSize));
}

} // namespace vantrel
