#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

class StorageSet;

// Initializes the host interpreter as every pass and tool needs it: isolated,
// optimization 2, no site, the host's standard library as the only search
// path, hash randomization off. A start-up error ends the process.
void startSealedInterpreter();

// The embedded interpreter of one pass: started before the window and the
// devices, finalized after every script reference the engine holds is gone.
class ScriptHost {
public:
    // Initializes a sealed interpreter and installs CustomImport over `storage`
    // (which must outlive the pass). Always true, as a fatal start-up error
    // ends the process inside the interpreter.
    static bool start(const StorageSet &storage);
    // Runs "import Main" in the main module; a traceback is printed on
    // failure. False when the import ended with an exception other than
    // SystemExit.
    static bool runMain();
    static void stop();
    static bool isRunning();

    // A script's SystemExit: the game ends after this pass with `status`.
    static void requestExit(int status);
    static bool exitRequested();
    static int exitStatus();
    // A pass the player ended to reload the game does not end the game.
    static void forgetExitRequest();

    // A loose folder's SourceCompiler: Python 2.3 through the engine's own
    // py23c (-OO, as games ship), or the host's compile() at optimization 2.
    // Only while an interpreter runs.
    static bool compileSource(const std::string &source, const std::string &name, bool host, uint32_t mtime,
                              std::string &compiled);
};

} // namespace vantrel
