// Bounds-checked little-endian reads over a byte range that outside data
// controls (archives, string tables, fonts, sequences). Every read states
// whether it fitted; nothing is read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantrel {

class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

    // True when [offset, offset + count) lies inside the view; safe against overflow.
    bool contains(uint64_t offset, uint64_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    const uint8_t *at(uint64_t offset, uint64_t count) const {
        return contains(offset, count) ? data_ + offset : nullptr;
    }
    bool u8(uint64_t offset, uint8_t &out) const {
        const uint8_t *p = at(offset, 1);
        if (!p) return false;
        out = *p;
        return true;
    }
    bool u16(uint64_t offset, uint16_t &out) const {
        const uint8_t *p = at(offset, 2);
        if (!p) return false;
        out = uint16_t(p[0] | p[1] << 8);
        return true;
    }
    bool u32(uint64_t offset, uint32_t &out) const {
        const uint8_t *p = at(offset, 4);
        if (!p) return false;
        out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

// Storage names, in an archive as in a loose folder: only ASCII letters fold,
// and `\` and `/` both separate folders.
inline uint8_t asciiLower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + 32) : c; }

inline bool isSeparator(char c) { return c == '\\' || c == '/'; }

inline bool equalFolded(const uint8_t *a, const uint8_t *b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

} // namespace vantrel
