/*
 * Opens the settings dialog through a shared module loaded on demand. Each call looks for the
 * file, loads it, fetches its function table and compares versions before the sheet may run. A
 * step that fails prints its reason and makes the call return false before the settings are handed
 * over.
 */
#include "settings_dialog.h"

#include "settings_dialog_module.h"
#include "storage_set.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace vantrel {

namespace {

void reportUnusable(const std::string &why)
{
    std::fprintf(stderr, "vantrel: the settings dialog cannot be shown: %s; the settings stay as they are\n",
                 why.c_str());
}

// The module stays loaded once it was: GTK cannot be unloaded. A second
// dlopen of the same file only counts a reference.
const SettingsDialogOps *loadModule()
{
    const std::string path = executableDirectory() + kSettingsDialogModule;
    if (access(path.c_str(), F_OK) != 0) {
        reportUnusable("its module " + path + " is missing (" + std::strerror(errno) + ")");
        return nullptr;
    }
    // RTLD_NOW binds every function here, so one the engine lacks fails the load with a message
    // instead of ending the process while the sheet is open.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        reportUnusable("its module could not be loaded: " + std::string(error ? error : path));
        return nullptr;
    }
    auto entry = reinterpret_cast<SettingsDialogEntry>(dlsym(handle, kSettingsDialogEntry));
    const SettingsDialogOps *ops = entry ? entry() : nullptr;
    // Covers a missing entry function too, and must precede the strcmp, which reads engineVersion.
    if (!ops || !ops->show || !ops->engineVersion) {
        reportUnusable(path + " is not a settings dialog module");
        return nullptr;
    }
    if (std::strcmp(ops->engineVersion, VANTREL_VERSION) != 0) {
        reportUnusable(path + " belongs to engine version " + ops->engineVersion + ", this is " VANTREL_VERSION);
        return nullptr;
    }
    return ops;
}

} // namespace

bool SettingsDialog::show(Settings &settings, const StorageSet &storage)
{
    const SettingsDialogOps *ops = loadModule();
    return ops && ops->show(settings, storage);
}

} // namespace vantrel
