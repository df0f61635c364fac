/*
 * Starts rival instances under one name and checks which of them may run. acquire() claims the
 * name with a socket file in the runtime directory, and a later start that finds a listener there
 * is refused and makes the first one receive a restore event. Rivals are either a second object in
 * the same process or a forked child that answers through a pipe or its exit code. Where no guard
 * can be set up, the expected result is a game that runs without one.
 */
#include "single_instance.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

// Goes into the socket's file name, so the tests and their child processes must all use the same
// one.
constexpr const char *kName = "VantrelTestWindow";

// Runs each test with its own runtime directory so parallel runs and a real
// game of the same user never meet.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string before setenv() can invalidate the pointer. The optional keeps an
        // unset variable apart from an empty one, so TearDown() can restore either.
        if (const char *old = std::getenv("XDG_RUNTIME_DIR")) savedRuntimeDir_ = old;
        std::string pattern = (fs::temp_directory_path() / "vantrel-si-XXXXXX").string();
        // mkdtemp() replaces the X characters in place, which is why it gets the string's own
        // writable buffer; the finished name is read back from it.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        // SDL_WasInit(0) returns the mask of all running subsystems, so this quits SDL just for
        // the tests that started it.
        if (SDL_WasInit(0)) SDL_Quit();
        if (savedRuntimeDir_) ::setenv("XDG_RUNTIME_DIR", savedRuntimeDir_->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(dir_);
    }

    // Builds the expected path independently of SingleInstance::socketPath(), so the two can be
    // compared.
    std::string socketFile() const { return dir_ + "/" + kName + ".sock"; }

    std::string dir_;
    std::optional<std::string> savedRuntimeDir_;
};

// Gives up after 100 waits of at most 100 ms, about ten seconds when nothing arrives. Events of
// other types are taken off the queue and dropped, and each use up one try. A match is consumed
// too, so a second call needs a second event.
bool waitForEvent(uint32_t type)
{
    SDL_Event ev;
    for (int i = 0; i < 100; ++i)
        if (SDL_WaitEventTimeout(&ev, 100) && ev.type == type) return true;
    return false;
}

// A child that waits for a byte on `go`, then tries to acquire and exits with
// 1 when it became the running instance, 0 when it was turned away.
pid_t startChildAfterSignal(int &go)
{
    // The pipe holds the child back until the caller has prepared the scene. The caller receives
    // the write end in `go` and must write one byte and close it; if pipe() fails, `go` keeps its
    // old value.
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[1]);
        char c;
        // Exit code 2 means the parent closed the pipe without a signal. This relies on the child
        // having closed its own copy of the write end, or read() would wait forever.
        if (::read(fds[0], &c, 1) != 1) ::_exit(2);
        SingleInstance second;
        const bool acquired = second.acquire(kName);
        // Released by hand because _exit() runs no destructors. It is used so that the child does
        // not run the exit handlers it inherited from the test program.
        second.release();
        ::_exit(acquired ? 1 : 0);
    }
    ::close(fds[0]);
    go = fds[1];
    return pid;
}

// Blocks until the child has ended. A child killed by a signal gives -1, which no child here uses
// as its own exit code.
int exitCodeOf(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// How a start in a child process ended: 't' turned away, 'g' running with
// the name held, 'u' running without it; nullopt when the child has not
// answered in time (it is then killed).
std::optional<char> acquireInChild(int seconds)
{
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        SingleInstance si;
        const bool running = si.acquire(kName);
        // Looks for the socket while the name is still held, as release() would remove it. A start
        // that runs without a socket file is one without the guard.
        const char result = !running ? 't' : fs::exists(SingleInstance::socketPath(kName)) ? 'g' : 'u';
        (void)!::write(fds[1], &result, 1);
        si.release();
        ::_exit(0);
    }
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char result = 0;
    // poll() also wakes up when the child dies and its end of the pipe closes. Asking for one byte
    // as well keeps that from counting as an answer.
    const bool answered = ::poll(&p, 1, seconds * 1000) == 1 && ::read(fds[0], &result, 1) == 1;
    ::close(fds[0]);
    // After a failed fork() the pid is -1, and kill() with -1 would signal every process the user
    // may signal.
    if (pid > 0) {
        // A child stuck on the lock would never end by itself, and the waitpid() that follows
        // would hang with it.
        if (!answered) ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (!answered) return std::nullopt;
    return result;
}

TEST_F(SingleInstanceTest, SocketPathUsesAnAbsoluteRuntimeDirectoryOnly)
{
    const std::string fallback = "/tmp/" + std::string(kName) + "-" + std::to_string(::getuid()) + ".sock";
    const std::string aFile = dir_ + "/plain";
    std::ofstream(aFile) << "x";
    // Anything but an existing absolute directory leads to the path in /tmp, which carries the
    // user's id so that two users do not collide. The second row shows that a trailing slash must
    // not end up doubled in the path.
    const struct {
        std::optional<std::string> runtimeDir;
        std::string expected;
    } cases[] = {
        {dir_, socketFile()},
        {dir_ + "/", socketFile()},
        {std::nullopt, fallback},
        {"", fallback},
        {"relative/dir", fallback},
        {dir_ + "/missing", fallback},
        {aFile, fallback},
    };
    for (const auto &c : cases) {
        if (c.runtimeDir) ::setenv("XDG_RUNTIME_DIR", c.runtimeDir->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(SingleInstance::socketPath(kName), c.expected) << c.runtimeDir.value_or("(unset)");
    }
}

TEST_F(SingleInstanceTest, LaterStartsAreTurnedAwayAndAskForARestore)
{
    // Forked before SDL or the listener start any thread.
    int go = -1;
    const pid_t child = startChildAfterSignal(go);
    ASSERT_GT(child, 0);

    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SingleInstance first;
    EXPECT_EQ(first.restoreEventType(), 0u);
    ASSERT_TRUE(first.acquire(kName));
    ASSERT_NE(first.restoreEventType(), 0u);

    struct stat st;
    // lstat() does not follow links, so a symbolic link at this path would fail the socket check.
    // Mode 0600 lets nobody but the owner connect.
    ASSERT_EQ(::lstat(socketFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Sent after the first instance holds the name, so the child cannot win it by being early.
    ASSERT_EQ(::write(go, "g", 1), 1);
    ::close(go);
    EXPECT_EQ(exitCodeOf(child), 0) << "another process acquired the name";
    EXPECT_TRUE(waitForEvent(first.restoreEventType()));

    SingleInstance second;
    EXPECT_FALSE(second.acquire(kName));
    EXPECT_EQ(second.restoreEventType(), 0u);
    // The event of the child's attempt was consumed by the wait above, so this one has to come
    // from the second attempt. The refused instance must also leave the first one's socket file in
    // place.
    EXPECT_TRUE(waitForEvent(first.restoreEventType()));
    EXPECT_TRUE(fs::exists(socketFile()));
}

TEST_F(SingleInstanceTest, ReclaimsWhatACrashedInstanceLeft)
{
    enum class Leftover { Socket, PlainFile };
    for (Leftover leftover : {Leftover::Socket, Leftover::PlainFile}) {
        SCOPED_TRACE(leftover == Leftover::Socket ? "socket" : "plain file");
        if (leftover == Leftover::Socket) {
            // Binding creates the file, and closing the descriptor does not remove it. What stays
            // is a socket nobody listens on, the same as after a crash.
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(fd, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketFile().c_str());
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
            ::close(fd);
        } else {
            std::ofstream(socketFile()) << "left over";
        }
        ASSERT_TRUE(fs::exists(socketFile()));

        SingleInstance first;
        EXPECT_TRUE(first.acquire(kName));
        // Being refused here proves more than the file's existence would: the first instance
        // really answers on the name it took over.
        SingleInstance second;
        EXPECT_FALSE(second.acquire(kName)) << "the reclaimed name is not being listened on";
        first.release();
    }
}

TEST_F(SingleInstanceTest, ReleaseRemovesTheSocketAndFreesTheName)
{
    SingleInstance first;
    ASSERT_TRUE(first.acquire(kName));
    // A repeated acquire() by the holder must not meet its own listener and be turned away. In the
    // same way the second release() below has nothing left to do.
    EXPECT_TRUE(first.acquire(kName)) << "acquiring twice keeps the name";
    first.release();
    EXPECT_FALSE(fs::exists(socketFile()));
    first.release();

    SingleInstance next;
    EXPECT_TRUE(next.acquire(kName));
    EXPECT_TRUE(fs::exists(socketFile()));
}

TEST_F(SingleInstanceTest, RunsUnguardedWhenTheSocketPathIsTooLong)
{
    // A Unix socket address has room for 108 bytes on Linux, so 120 characters in one component
    // are already too many, while a file name may still be that long.
    const std::string deep = dir_ + "/" + std::string(120, 'd');
    ASSERT_TRUE(fs::create_directory(deep));
    ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    SingleInstance first, second;
    EXPECT_TRUE(first.acquire(kName));
    // The restore event is registered even without a guard, so callers need not tell the two cases
    // apart. The second start succeeds as well, since there is nothing to find the first one by.
    EXPECT_NE(first.restoreEventType(), 0u);
    EXPECT_TRUE(second.acquire(kName));
    EXPECT_FALSE(fs::exists(SingleInstance::socketPath(kName)));
}

TEST_F(SingleInstanceTest, SimultaneousStartsLeaveExactlyOneRunning)
{
    constexpr int kStarts = 6;
    // No byte is ever written to `barrier` or `hold`; closing the parent's write end wakes all
    // readers at once with end of file. That works only if every child closes its inherited copies
    // of these write ends, as it does first thing.
    int barrier[2], results[2], hold[2];
    ASSERT_EQ(::pipe(barrier), 0);
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(hold), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kStarts; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(barrier[1]);
            ::close(results[0]);
            ::close(hold[1]);
            char c;
            (void)!::read(barrier[0], &c, 1); // returns once the parent closes its end
            SingleInstance si;
            const char result = si.acquire(kName) ? '1' : '0';
            (void)!::write(results[1], &result, 1);
            (void)!::read(hold[0], &c, 1); // the winner keeps the name until all have tried
            si.release();
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(barrier[0]);
    ::close(results[1]);
    ::close(hold[0]);
    ::close(barrier[1]);

    std::string got;
    char buf[kStarts];
    // One read may return the answers of several children. If a child dies without answering, the
    // last write end closes and read() returns 0, so the loop ends and the size check below fails
    // instead of hanging.
    ssize_t n;
    while (got.size() < size_t(kStarts) && (n = ::read(results[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    ::close(hold[1]);
    ::close(results[0]);
    // By now `hold` is closed, so the winner can release the name. Waiting for all exits also
    // makes sure this has happened before the socket file is looked for.
    for (pid_t pid : children) EXPECT_EQ(exitCodeOf(pid), 0);

    ASSERT_EQ(got.size(), size_t(kStarts));
    EXPECT_EQ(std::count(got.begin(), got.end(), '1'), 1) << got;
    EXPECT_FALSE(fs::exists(socketFile()));
}

// The start lock lives beside the socket, in /tmp when there is no runtime
// directory, where anyone may create it first. Neither a file of another user
// nor a start that holds the lock and never lets go may keep the game from
// starting; both leave the game running without the guard.
TEST_F(SingleInstanceTest, StartLockOfAnotherUserOrAStuckStartDoesNotBlock)
{
    // A numeric id is enough for fchown(); no account with that number has to exist.
    constexpr uid_t kOtherUser = 65534;
    const struct {
        const char *what;
        bool otherUser;
        bool held;
    } cases[] = {
        {"another user's lock, held", true, true},
        {"another user's lock, free", true, false},
        {"own lock held by a stuck start", false, true},
    };
    // Must match the name acquire() gives its lock, or the cases would prepare a file it never
    // opens.
    const std::string lockFile = socketFile() + ".lock";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Changing a file's owner takes root, so an ordinary run covers just the last case.
        if (c.otherUser && ::getuid() != 0) {
            std::printf("skipped (needs root to make another user's file): %s\n", c.what);
            continue;
        }
        int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE(fd, 0);
        // The umask may have taken bits off the mode passed to open(). Setting it again makes the
        // file writable for everyone, so its owner rather than its permissions is what the start
        // has to judge.
        ASSERT_EQ(::fchmod(fd, 0666), 0);
        if (c.otherUser) {
            ASSERT_EQ(::fchown(fd, kOtherUser, kOtherUser), 0);
        }
        if (c.held) {
            // flock() belongs to the open file description, not to the process. The child opens
            // the file anew and therefore meets this lock, even though it also inherited the
            // descriptor.
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        }

        // The time limit turns a start that waits for the lock forever into a '?'. A free lock of
        // another user must give 'u' as well, so ownership alone is reason enough to go without
        // the guard.
        EXPECT_EQ(acquireInChild(20).value_or('?'), 'u')
            << "the game runs without the guard ('?': the start hung on the lock)";

        // Checked through the descriptor opened above, before closing it drops the lock and
        // unlinking clears the path for the next case.
        struct stat st;
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_uid, c.otherUser ? kOtherUser : ::getuid()) << "the file is left alone";
        ::close(fd);
        ::unlink(lockFile.c_str());
    }
}

} // namespace
