/// \file
/// \brief Loads the plug-in module as the imaging application does and, on
/// Windows, routes its message boxes to standard error.

#include "tools/acqhost/plugin_loader.h"

#include <stdio.h>
#include <string.h>

#include "simulator/trace/simtrace.h"
#include "tools/host_side/module_loading.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "simulator/windows/simwin_control.h"
#endif

namespace acqhost {
namespace {

#if defined(_WIN32)
const char kModuleName[] = "CAPTFGNT.dll";

// The plug-in's message boxes are modal; a command-line tool prints them
// instead, journaled like the stand-in does off Windows.
size_t boxesShown = 0;

int WINAPI PrintMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    boxesShown += 1;
    simtrace::Call call("MessageBoxA");
    call.Ptr(owner).Text(text).Text(caption).Arg(style);
    fprintf(stderr, "[%s] %s\n", caption == nullptr ? "" : caption, text == nullptr ? "" : text);
    call.Result("windows", IDOK);
    return IDOK;
}

#else
const char kModuleName[] = "CAPTFGNT.so";
#endif

}  // namespace

std::string DefaultPluginPath() { return host_side::ExecutableFolder() + kModuleName; }

bool Plugin::Load(const std::string &path, std::string *error) {
    std::string reason;
    handle = host_side::LoadModule(path, &reason);
    if (handle == nullptr) {
        *error = "cannot load the plug-in " + path + " (" + reason + "); name it with --plugin";
        return false;
    }
#if defined(_WIN32)
    host_side::PatchImport(handle, "MessageBoxA", reinterpret_cast<void *>(&PrintMessageBox));
#endif
#define ACQHOST_RESOLVE(name)                                                                \
    name = reinterpret_cast<decltype(name)>(host_side::ModuleExport(handle, #name));         \
    if (name == nullptr) {                                                                   \
        *error = "the module " + path + " has no entry point " #name "; is it the plug-in?"; \
        Unload();                                                                            \
        return false;                                                                        \
    }
    ACQHOST_RESOLVE(AcqOpen)
    ACQHOST_RESOLVE(AcqClose)
    ACQHOST_RESOLVE(AcqControl)
    ACQHOST_RESOLVE(AcqStart)
    ACQHOST_RESOLVE(AcqFreeze)
    ACQHOST_RESOLVE(AcqSnap)
    ACQHOST_RESOLVE(AcqGetLine)
    ACQHOST_RESOLVE(AcqGetImage)
    ACQHOST_RESOLVE(AcqAdd)
    ACQHOST_RESOLVE(AcqGetSequence)
#undef ACQHOST_RESOLVE
    return true;
}

void Plugin::Unload() {
    host_side::UnloadModule(handle);
    handle = nullptr;
}

}  // namespace acqhost

namespace acqhost {

size_t MessageBoxesShown() {
#if defined(_WIN32)
    return boxesShown;
#else
    return simwin_message_box_count();
#endif
}

void EchoMessageBoxes() {
#if !defined(_WIN32)
    simwin_set_message_box_echo(1);
#endif
}

}  // namespace acqhost
