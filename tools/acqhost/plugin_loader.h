// The plug-in module as the host sees it: loaded by path, its entry points
// resolved by name.
#pragma once

#include <stddef.h>

#include <string>

#include "plugin/entry_points.h"

namespace acqhost {

struct Plugin {
    void *handle = nullptr;
    decltype(&::AcqOpen) AcqOpen = nullptr;
    decltype(&::AcqClose) AcqClose = nullptr;
    decltype(&::AcqControl) AcqControl = nullptr;
    decltype(&::AcqStart) AcqStart = nullptr;
    decltype(&::AcqFreeze) AcqFreeze = nullptr;
    decltype(&::AcqSnap) AcqSnap = nullptr;
    decltype(&::AcqGetLine) AcqGetLine = nullptr;
    decltype(&::AcqGetImage) AcqGetImage = nullptr;
    decltype(&::AcqAdd) AcqAdd = nullptr;
    decltype(&::AcqGetSequence) AcqGetSequence = nullptr;

    // Loads the module and resolves the entry points the tool calls; false
    // with a sentence in *error.
    bool Load(const std::string &path, std::string *error);
    void Unload();
};

// The plug-in module beside the running executable.
std::string DefaultPluginPath();

}  // namespace acqhost

namespace acqhost {

// Message boxes the plug-in has put up so far (each printed on standard
// error as it came).
size_t MessageBoxesShown();
// Prints message boxes on standard error as they come.
void EchoMessageBoxes();

}  // namespace acqhost
