#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

bool MappedFile::open(const char *path)
{
    close();
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    size_ = size_t(st.st_size);
    // Archives are replaced, never edited in place, by installers; a replaced
    // file keeps its old inode mapped here.
    void *view = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (view == MAP_FAILED) return false;
    madvise(view, size_, MADV_RANDOM);
    view_ = view;
    base_ = static_cast<const uint8_t *>(view);
    return true;
}

void MappedFile::close()
{
    if (view_) munmap(view_, size_);
    if (fd_ >= 0) ::close(fd_);
    view_ = nullptr;
    base_ = nullptr;
    fd_ = -1;
    size_ = 0;
}

} // namespace vantrel
