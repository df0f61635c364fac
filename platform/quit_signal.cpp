#include "quit_signal.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <cstring>

namespace vantrel {

namespace {

std::atomic<bool> quitRequested{false};

void onQuitSignal(int sig)
{
    if (quitRequested.exchange(true)) {
        // Asked twice: end now, with the status the signal gives.
        signal(sig, SIG_DFL);
        raise(sig);
    }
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

bool quitSignalled() { return quitRequested.load(); }

} // namespace vantrel
