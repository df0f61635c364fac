#pragma once

namespace vantrel {

class StorageSet;

// The embedded interpreter of one pass: started before the window and the
// devices, finalized after every script reference the engine holds is gone.
class ScriptHost {
public:
    // Initializes a sealed interpreter and installs CustomImport over `storage`
    // (which must outlive the pass). Always true, as a fatal start-up error
    // ends the process inside the interpreter.
    static bool start(const StorageSet &storage);
    // Runs "import Main" in the main module; a traceback is printed on failure.
    static void runMain();
    static void stop();
    static bool isRunning();
};

} // namespace vantrel
