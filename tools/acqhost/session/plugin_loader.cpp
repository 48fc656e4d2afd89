// Loads the plug-in module as the imaging application does, through
// the host side's loader, export list and message-box recorder.

#include "tools/acqhost/session/plugin_loader.h"

#include <stdio.h>

#include <filesystem>

#include "tools/host_side/message_boxes.h"
#include "tools/host_side/module_loading.h"

namespace acqhost {
namespace {

#if defined(_WIN32)
const char kModuleName[] = "CAPTFGNT.dll";
#else
const char kModuleName[] = "CAPTFGNT.so";
#endif

// Where an installed tree keeps the modules, seen from acqhost's folder.
#if defined(ACQHOST_INSTALLED_MODULES)
const char kInstalledModules[] = ACQHOST_INSTALLED_MODULES;
#else
const char kInstalledModules[] = "";
#endif

bool Exists(const std::string &path) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    fclose(file);
    return true;
}

}  // namespace

std::string ModuleFolder() {
    static const std::string folder = [] {
        const std::string beside = host_side::ExecutableFolder();
        if (kInstalledModules[0] == 0 || Exists(beside + kModuleName)) return beside;
        const std::string installed =
            std::filesystem::path(beside + kInstalledModules + "/").lexically_normal().string();
        return Exists(installed + kModuleName) ? installed : beside;
    }();
    return folder;
}

std::string DefaultPluginPath() { return ModuleFolder() + kModuleName; }

bool Plugin::Load(const std::string &path, std::string *error) {
    std::string reason;
    handle = host_side::LoadModule(path, &reason);
    if (handle == nullptr) {
        *error = "cannot load the plug-in " + path + " (" + reason + "); name it with --plugin";
        return false;
    }
    // The plug-in's message boxes are modal; a command-line tool prints them.
    host_side::RecordMessageBoxes(handle);
    const char *missing = nullptr;
    if (!host_side::ResolveExports(handle, this, &missing)) {
        *error = "the module " + path + " has no entry point " + missing + "; is it the plug-in?";
        Unload();
        return false;
    }
    return true;
}

void Plugin::Unload() {
    host_side::UnloadModule(handle);
    handle = nullptr;
}

size_t MessageBoxesShown() { return host_side::MessageBoxCount(); }

void EchoMessageBoxes() { host_side::EchoMessageBoxes(true); }

}  // namespace acqhost
