#include "quit_signal.h"

#include <SDL.h>
#include <errno.h>
#include <signal.h>

#include <atomic>
#include <cstring>

namespace vantrel {

namespace {

// The first signal's number, 0 before one came.
std::atomic<int> quitSignal{0};
std::atomic<QuitForwarder> forwarder{nullptr};

void onQuitSignal(int sig)
{
    int expected = 0;
    if (!quitSignal.compare_exchange_strong(expected, sig)) {
        // Asked twice: end now, with the status the signal gives.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    int saved = errno;
    if (QuitForwarder forward = forwarder.load()) forward(sig);
    errno = saved;
}

} // namespace

void installQuitSignals()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls restart: the scripts never see EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool quitSignalled() { return quitSignal.load() != 0; }

void setQuitForwarder(QuitForwarder forward)
{
    forwarder.store(forward);
    // A signal that came before is passed on now, so it is not lost.
    int sig = quitSignal.load();
    if (forward && sig) forward(sig);
}

} // namespace vantrel
