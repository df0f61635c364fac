/*
 * Finds files in a mapped archive by hashing path components and descending from directory to
 * directory. Opening checks the header; a lookup then starts at the root directory, picks a bucket
 * by hash, compares names and follows the record's offset to the next directory or to the file's
 * bytes. Offsets and counts come from the file itself, so ranges are tested against the mapping
 * before they are used. Entries and record names are views into the mapping and end with it.
 */
#include "storage_file.h"

namespace vantrel {

// Points into the bytes already in memory, so count and cookie go unused and release has nothing
// to free. The offset must lie within size().
const uint8_t *StorageEntry::data(uint32_t offset, uint32_t, void **) const
{
    return data_ ? data_ + offset : nullptr;
}

void StorageEntry::release(void *) const {}

void StorageEntry::clear(const StorageSource *file)
{
    file_ = file;
    size_ = 0;
    data_ = nullptr;
}

// Must give the hashes stored in the records, or lookups miss. "ab" and "AB" both give 0x61, then
// 0x61 ^ 0x62 ^ 0x6100 = 0x6103. Bytes from 0x80 up are sign-extended, so 0xE9 enters as
// 0xFFFFFFE9.
uint32_t storageNameHash(const uint8_t *name, size_t length)
{
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i) {
        // Only ASCII letters fold: the packer folds the same way, and the
        // reader must not depend on the machine's locale.
        uint32_t l = uint32_t(int32_t(int8_t(asciiLower(name[i]))));
        h = h ^ l ^ (h << 8);
    }
    return h;
}

bool StorageFile::open(const char *path)
{
    if (!map_.open(path)) {
        // A failed open can leave the descriptor open, for instance when the file is empty, so it
        // is closed here.
        map_.close();
        return false;
    }
    ByteView v = bytes();
    uint32_t magic = 0, version = 0;
    if (v.size() <= kHeaderSize || !v.u32(0, magic) || !v.u32(4, version) || magic != kMagic ||
        version != kVersion) {
        map_.close();
        return false;
    }
    return true;
}

uint32_t StorageFile::rootOffset() const
{
    uint32_t root = 0;
    // The read needs no test on a mounted archive, since open refused files of 12 bytes or less.
    bytes().u32(8, root);
    return root;
}

bool StorageFile::readDirectory(uint32_t offset, Directory &dir) const
{
    ByteView v = bytes();
    if (!v.contains(offset, kDirHeaderSize)) return false;
    v.u8(offset, dir.hashBits);
    v.u32(uint64_t(offset) + 2, dir.bucketTable);
    v.u16(uint64_t(offset) + 14, dir.stride);
    // The limit on hashBits keeps the shifts in range, and the stride must cover a record's fixed
    // fields. Buckets take 8 bytes, an offset and a count, so 3 hash bits need a table of 64
    // bytes.
    return dir.hashBits <= 31 && dir.stride >= kRecordFixedSize &&
           v.contains(dir.bucketTable, uint64_t(8) << dir.hashBits);
}

bool StorageFile::readRecord(uint64_t offset, const Directory &dir, StorageRecord &out) const
{
    // A record holds the name length at 0, the hash at 2, the directory flag at 6, the size at 7,
    // the offset at 11 and the name from 15. The name has no terminator and its length varies, so
    // its range is tested separately.
    ByteView v = bytes();
    uint16_t length = 0;
    uint8_t flag = 0;
    if (!v.contains(offset, dir.stride)) return false;
    v.u16(offset, length);
    v.u8(offset + 6, flag);
    v.u32(offset + 7, out.size);
    v.u32(offset + 11, out.offset);
    const uint8_t *name = v.at(offset + kRecordFixedSize, length);
    if (!name) return false;
    out.name = std::string_view(reinterpret_cast<const char *>(name), length);
    out.isDirectory = flag != 0;
    return true;
}

bool StorageFile::findRecord(const Directory &dir, const uint8_t *name, size_t length,
                             StorageRecord &out) const
{
    ByteView v = bytes();
    uint32_t h = storageNameHash(name, length);
    // The low hashBits bits choose the bucket: hash 0x6103 with 4 bits gives bucket 3, 24 bytes
    // into the table.
    uint64_t bucket = uint64_t(dir.bucketTable) + 8 * uint64_t(h & ((uint64_t(1) << dir.hashBits) - 1));
    uint32_t first = 0, count = 0;
    v.u32(bucket, first);
    v.u32(bucket + 4, count);
    // One test covers the whole run of records, so the reads in the loop need none. The product is
    // taken in 64 bits so that it cannot wrap.
    if (!v.contains(first, uint64_t(count) * dir.stride)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        uint64_t rec = uint64_t(first) + uint64_t(k) * dir.stride;
        uint16_t recLength = 0;
        uint32_t recHash = 0;
        v.u16(rec, recLength);
        v.u32(rec + 2, recHash);
        // Hash and length rule out most records cheaply; the names still decide, as different
        // names can share a hash.
        if (recHash != h || recLength != length) continue;
        StorageRecord candidate;
        if (!readRecord(rec, dir, candidate)) continue;
        if (equalFolded(reinterpret_cast<const uint8_t *>(candidate.name.data()), name, length)) {
            out = candidate;
            return true;
        }
    }
    return false;
}

bool StorageFile::find(const char *path, StorageEntry &entry) const
{
    entry.clear(this);
    if (!path || !isMounted()) return false;
    Directory dir;
    if (!readDirectory(rootOffset(), dir)) return false;
    const char *p = path;
    for (;;) {
        const char *end = p;
        while (*end && !isSeparator(*end)) ++end;
        StorageRecord rec;
        if (!findRecord(dir, reinterpret_cast<const uint8_t *>(p), size_t(end - p), rec))
            return false;
        if (!*end) {
            // The last component is not tested for being a directory, so a path may also name one.
            const uint8_t *data = bytes().at(rec.offset, rec.size);
            if (!data) return false;
            entry.set(data, rec.size);
            return true;
        }
        if (!rec.isDirectory) return false;
        while (isSeparator(*end)) ++end;
        if (!*end) return false;
        if (!readDirectory(rec.offset, dir)) return false;
        p = end;
    }
}

bool StorageFile::forEachRecord(uint32_t dirOffset,
                                const std::function<void(const StorageRecord &)> &visit) const
{
    // Subfolders are not entered; a visitor can pass a directory record's offset to a further
    // call. A false result may come after some records were already visited.
    Directory dir;
    if (!isMounted() || !readDirectory(dirOffset, dir)) return false;
    ByteView v = bytes();
    for (uint64_t i = 0; i < (uint64_t(1) << dir.hashBits); ++i) {
        uint32_t first = 0, count = 0;
        v.u32(dir.bucketTable + 8 * i, first);
        v.u32(dir.bucketTable + 8 * i + 4, count);
        if (!v.contains(first, uint64_t(count) * dir.stride)) return false;
        for (uint32_t k = 0; k < count; ++k) {
            StorageRecord rec;
            if (!readRecord(uint64_t(first) + uint64_t(k) * dir.stride, dir, rec)) return false;
            visit(rec);
        }
    }
    return true;
}

} // namespace vantrel
