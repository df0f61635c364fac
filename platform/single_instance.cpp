#include "single_instance.h"

#include <SDL.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr const char *kRestore = "restore";
constexpr int kBindAttempts = 5;

bool makeAddress(const std::string &path, sockaddr_un &addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void closeQuietly(int fd)
{
    if (fd >= 0) ::close(fd);
}

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

enum class Probe { Answered, Nobody, Unusable };

// Asks a running instance to come forward. Nobody means the name is free to
// take (no file, or a file nobody listens on).
Probe askRunningInstance(const sockaddr_un &addr)
{
    struct stat st;
    if (::lstat(addr.sun_path, &st) == 0 && st.st_uid != ::getuid())
        return Probe::Unusable; // someone else's file: neither trust it nor remove it

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Probe::Unusable;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
        std::string line = std::string(kRestore) + "\n";
        sendAll(fd, line.data(), line.size());
        ::close(fd);
        return Probe::Answered;
    }
    const int err = errno;
    ::close(fd);
    return (err == ECONNREFUSED || err == ENOENT) ? Probe::Nobody : Probe::Unusable;
}

// Reads one short line; a client that sends nothing is dropped after a while
// so it cannot hold up the listener.
std::string readLine(int fd)
{
    timeval tv{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string line;
    char buf[64];
    while (line.size() < 256) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line.append(buf, size_t(n));
        if (line.find('\n') != std::string::npos) break;
    }
    size_t end = line.find('\n');
    if (end != std::string::npos) line.resize(end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void serve(int fd, uint32_t eventType, const std::atomic<bool> &stop)
{
    while (!stop.load()) {
        pollfd p{fd, POLLIN, 0};
        // release() shuts the socket down, which wakes poll at once; the
        // timeout only guards against a kernel that does not.
        int rc = ::poll(&p, 1, 500);
        if (rc < 0 && errno != EINTR) break;
        if (stop.load()) break;
        if (rc <= 0) continue;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) break;
        int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const std::string line = readLine(client);
        ::close(client);
        if (line == kRestore) {
            SDL_Event ev;
            SDL_zero(ev);
            ev.type = eventType;
            SDL_PushEvent(&ev);
        }
    }
}

uint32_t registeredEventType()
{
    static const uint32_t type = SDL_RegisterEvents(1);
    return type == uint32_t(-1) ? 0 : type;
}

// Serialises the probe-unlink-bind-listen sequence between starts, so one
// start cannot remove the socket another has bound but not yet listens on.
// The file may sit in /tmp, where anyone can create it first and hold it
// locked: a file of another user is not used, and the wait is bounded (a
// start holds it for milliseconds), so neither can keep the game from
// starting.
class StartLock {
public:
    explicit StartLock(const std::string &socketPath)
    {
        fd_ = ::open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return;
        struct stat st;
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return;
        for (int waited = 0;; waited += kLockPollMs) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) return;
            SDL_Delay(kLockPollMs);
        }
    }
    ~StartLock() { closeQuietly(fd_); }
    StartLock(const StartLock &) = delete;
    StartLock &operator=(const StartLock &) = delete;

    bool held() const { return held_; }

private:
    static constexpr int kLockWaitMs = 2000;
    static constexpr int kLockPollMs = 10;
    int fd_ = -1;
    bool held_ = false;
};

} // namespace

std::string SingleInstance::socketPath(const char *className)
{
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (dir && dir[0] == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string path = dir;
        if (path.back() != '/') path += '/';
        return path + className + ".sock";
    }
    return std::string("/tmp/") + className + "-" + std::to_string(::getuid()) + ".sock";
}

bool SingleInstance::acquire(const char *className)
{
    if (fd_ >= 0) return true;

    // Without a usable socket the game still runs, just without the guard.
    auto runUnguarded = [this] {
        eventType_ = registeredEventType();
        return true;
    };
    const std::string path = socketPath(className);
    sockaddr_un addr;
    if (!makeAddress(path, addr)) {
        SDL_Log("single instance: socket path too long, not enforced: %s", path.c_str());
        return runUnguarded();
    }

    StartLock lock(path);
    if (!lock.held()) {
        // A running game does not hold the lock, so it can still be asked.
        if (askRunningInstance(addr) == Probe::Answered) return false;
        SDL_Log("single instance: cannot lock %s.lock, not enforced", path.c_str());
        return runUnguarded();
    }
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
        switch (askRunningInstance(addr)) {
        case Probe::Answered:
            return false;
        case Probe::Unusable:
            SDL_Log("single instance: cannot use %s, not enforced", path.c_str());
            return runUnguarded();
        case Probe::Nobody:
            break;
        }

        ::unlink(path.c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return runUnguarded();
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) < 0) {
            const int err = errno;
            ::close(fd);
            // Another start bound the name in between; give it a moment to
            // listen, then ask it instead.
            if (err == EADDRINUSE) {
                SDL_Delay(20 * (attempt + 1));
                continue;
            }
            SDL_Log("single instance: bind %s: %s", path.c_str(), std::strerror(err));
            return runUnguarded();
        }
        // Tightened before listen(), so nobody can connect while it is looser.
        if (::chmod(path.c_str(), 0600) < 0 || ::listen(fd, 8) < 0) {
            SDL_Log("single instance: listen %s: %s", path.c_str(), std::strerror(errno));
            ::close(fd);
            ::unlink(path.c_str());
            return runUnguarded();
        }

        eventType_ = registeredEventType();
        fd_ = fd;
        path_ = path;
        stop_ = false;
        listener_ = std::thread(serve, fd_, eventType_, std::cref(stop_));
        return true;
    }
    if (askRunningInstance(addr) == Probe::Answered) return false;
    SDL_Log("single instance: %s stays busy without answering, not enforced", path.c_str());
    return runUnguarded();
}

void SingleInstance::release()
{
    if (fd_ < 0) return;
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (listener_.joinable()) listener_.join();

    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

} // namespace vantrel
