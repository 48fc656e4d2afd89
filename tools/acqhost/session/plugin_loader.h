// The plug-in module as the host sees it: loaded by path, its entry points
// resolved by name, its message boxes printed instead of shown.
#pragma once

#include <stddef.h>

#include <string>

#include "tools/host_side/plugin_exports.h"

namespace acqhost {

// The module and a pointer to each of its exports (host_side::PluginExports).
struct Plugin : host_side::PluginExports {
    void *handle = nullptr;

    // Loads the module, routes its message boxes to the recorder and resolves
    // every entry point; false with a sentence in *error (and nothing loaded).
    bool Load(const std::string &path, std::string *error);
    // Unloads the module (nothing when it is not loaded).
    void Unload();
};

// The folder of the plug-in and the stand-ins acqhost loads by path (the
// simulated board, the recorder), with its trailing separator: beside acqhost
// in the build tree and on Windows, lib/captfgnt/ beside acqhost's bin/ in an
// installed tree (cmake --install).
std::string ModuleFolder();
// The plug-in module in that folder.
std::string DefaultPluginPath();

// Message boxes the plug-in has put up so far.
size_t MessageBoxesShown();
// From now on every message box is printed on standard error as it comes.
void EchoMessageBoxes();

}  // namespace acqhost
