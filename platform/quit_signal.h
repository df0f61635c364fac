// SIGINT and SIGTERM ask the game to quit. The first one is kept until the
// game can act on it (the next message pump of the frame loop, or the end of
// the pass); a second one ends the process at once, for a script that never
// gets there.
#pragma once

namespace vantrel {

// Call first thing in main, and again after anything that set its own
// handlers: SDL is told to leave the signals to us (it would turn them into
// a close request that a starting frame loop discards).
void installQuitSignals();
bool quitSignalled();

// Called with the first signal, from the signal handler (so it must be
// async-signal-safe), or at once if a signal came before it was set.
// Null stops passing signals on.
using QuitForwarder = void (*)(int sig);
void setQuitForwarder(QuitForwarder forward);

} // namespace vantrel
