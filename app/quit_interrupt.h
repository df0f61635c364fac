// A quit signal that comes while the scripts run outside the frame loop
// (loading, or after App.Run returned) is raised in them as Python raises
// it: KeyboardInterrupt for SIGINT, SystemExit for SIGTERM. Inside the loop
// the next message pump ends App.Run instead, and the scripts carry on.
#pragma once

namespace vantrel {

// After the interpreter has started.
void armQuitInterrupt();
// Before it is finalized: finalization would set the signals back to their
// default action.
void disarmQuitInterrupt();

} // namespace vantrel
