#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// A read-only view of a whole file. The mapping stays unchanged until close,
// so pointers into it may be kept as long as the file stays open.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { close(); }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    bool open(const char *path);
    void close();

    const uint8_t *base() const { return base_; }
    size_t size() const { return size_; }
    bool isOpen() const { return base_ != nullptr; }

private:
    int fd_ = -1;
    void *view_ = nullptr;
    const uint8_t *base_ = nullptr;
    size_t size_ = 0;
};

} // namespace vantrel
