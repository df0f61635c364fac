#include "mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace vantrel {

namespace {

// A file truncated while mapped faults on access (SIGBUS). Every mapping is
// listed here so that the fault handler can tell such a fault from any other
// and end the game with a message instead of a crash.
constexpr int kMaxMappings = 16;
struct Range {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
};
Range mappings[kMaxMappings];
std::atomic<bool> handlerInstalled{false};

void onBusError(int sig, siginfo_t *info, void *)
{
    auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Range &r : mappings) {
        if (addr >= r.begin.load() && addr < r.end.load()) {
            static const char message[] =
                "A storage file was changed or truncated while the game ran; the game ends. "
                "Replace archives only by renaming a complete new file over the old one.\n";
            ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
            (void)ignored;
            _exit(1);
        }
    }
    // Not ours: the default action, as if no handler had been installed.
    signal(sig, SIG_DFL);
}

void installBusHandler()
{
    if (handlerInstalled.exchange(true)) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onBusError;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);
}

void track(const void *base, size_t size)
{
    installBusHandler();
    auto begin = reinterpret_cast<uintptr_t>(base);
    for (Range &r : mappings) {
        uintptr_t expected = 0;
        if (r.begin.compare_exchange_strong(expected, begin)) {
            r.end.store(begin + size);
            return;
        }
    }
}

void untrack(const void *base)
{
    auto begin = reinterpret_cast<uintptr_t>(base);
    for (Range &r : mappings) {
        if (r.begin.load() == begin) {
            r.end.store(0);
            r.begin.store(0);
            return;
        }
    }
}

} // namespace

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
    track(view_, size_);
    return true;
}

void MappedFile::close()
{
    if (view_) {
        untrack(view_);
        munmap(view_, size_);
    }
    if (fd_ >= 0) ::close(fd_);
    view_ = nullptr;
    base_ = nullptr;
    fd_ = -1;
    size_ = 0;
}

} // namespace vantrel
