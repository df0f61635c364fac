#pragma once

#include "storage_file.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

class StorageSet;

// The localized texts of "strings.bin": keys sorted by length, then by their
// case-folded bytes; one text table per language. Read in place from the
// archive; the whole layout is checked once at load so lookups need no checks.
class StringTable {
public:
    static constexpr const char *kEntryName = "strings.bin";
    static constexpr uint32_t kLanguageNameSize = 32;

    bool load(const StorageSet &storage, uint32_t languageIndex);
    bool loadFrom(const StorageEntry &entry, uint32_t languageIndex);
    void release();
    bool isLoaded() const { return header_ != nullptr; }

    std::optional<uint32_t> find(const uint8_t *key, size_t length) const;
    std::optional<uint32_t> find(std::string_view key) const
    {
        return find(reinterpret_cast<const uint8_t *>(key.data()), key.size());
    }
    std::string_view text(uint32_t index) const;

    uint32_t languageCount() const { return languages_; }
    // The zero-terminated name in the language's slot; nullopt when out of range.
    std::optional<std::string_view> languageName(uint32_t id) const;

private:
    std::string_view span(uint64_t tableOffset, uint32_t index) const;

    StorageEntry entry_;
    const uint8_t *header_ = nullptr;
    size_t size_ = 0;
    uint32_t count_ = 0;
    uint32_t languages_ = 0;
    uint32_t keyTable_ = 24;
    uint32_t languageNames_ = 0;
    std::optional<uint64_t> languageTable_;
};

// Orders keys as the table stores them: length first, then bytes with ASCII
// letters folded to lower case. Shared with the tool that writes tables.
int compareStringKeys(const uint8_t *a, size_t aLength, const uint8_t *b, size_t bLength);

} // namespace vantrel
