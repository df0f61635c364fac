#pragma once

#include "byte_cursor.h"
#include "mapped_file.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace vantrel {

class StorageSource;

// The result of a lookup: a view into a mounted archive. It owns nothing; the
// bytes stay valid while the archive stays mounted (until the process ends).
class StorageEntry {
public:
    virtual ~StorageEntry() = default;

    virtual uint32_t size() const { return size_; }
    virtual const uint8_t *data(uint32_t offset, uint32_t count, void **cookie) const;
    virtual void release(void *cookie) const;

    void clear(const StorageSource *file);
    void set(const uint8_t *data, uint32_t size) { data_ = data, size_ = size; }
    const StorageSource *file() const { return file_; }
    const uint8_t *bytes() const { return data_; }

private:
    const StorageSource *file_ = nullptr;
    uint32_t size_ = 0;
    const uint8_t *data_ = nullptr;
};

uint32_t storageNameHash(const uint8_t *name, size_t length);
inline uint32_t storageNameHash(std::string_view name)
{
    return storageNameHash(reinterpret_cast<const uint8_t *>(name.data()), name.size());
}

// One record of a directory, as the walker below reports it.
struct StorageRecord {
    std::string_view name;
    bool isDirectory;
    uint32_t size;
    uint32_t offset;
};

// Where entries come from: an archive, or a loose content folder. Lookups
// take the archive's rules whatever the back-end: ASCII letter case does not
// matter, and `\` and `/` both separate folders.
class StorageSource {
public:
    virtual ~StorageSource() = default;
    virtual bool isMounted() const = 0;
    virtual bool find(const char *path, StorageEntry &entry) const = 0;
};

// A mounted "stg2" archive. The lookup never reads outside the mapping: an
// archive whose offsets, counts or strides point outside the file simply
// fails the lookups that reach them.
class StorageFile final : public StorageSource {
public:
    static constexpr uint32_t kMagic = 0x32677473; // "stg2"
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint32_t kDirHeaderSize = 16;
    static constexpr uint32_t kRecordFixedSize = 15;

    bool open(const char *path);
    void close() { map_.close(); }
    bool isMounted() const override { return map_.isOpen(); }

    bool find(const char *path, StorageEntry &entry) const override;

    uint32_t rootOffset() const;
    // Calls visit for every record of the directory whose header is at
    // dirOffset, in bucket order; false when the directory is unreadable.
    bool forEachRecord(uint32_t dirOffset,
                       const std::function<void(const StorageRecord &)> &visit) const;

    ByteView bytes() const { return ByteView(map_.base(), map_.size()); }

private:
    struct Directory {
        uint8_t hashBits;
        uint32_t bucketTable;
        uint16_t stride;
    };
    bool readDirectory(uint32_t offset, Directory &dir) const;
    bool findRecord(const Directory &dir, const uint8_t *name, size_t length,
                    StorageRecord &out) const;
    bool readRecord(uint64_t offset, const Directory &dir, StorageRecord &out) const;

    MappedFile map_;
};

} // namespace vantrel
