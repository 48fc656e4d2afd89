// The simulated board's control functions acqhost calls, each
// forwarded to the module loaded with local scope (see the header).

#include "tools/acqhost/session/simulated_board_link.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "simulator/board/simboard_control.h"
#include "tools/acqhost/session/plugin_loader.h"
#include "tools/host_side/module_loading.h"

namespace acqhost {

// Defines the simulated board's control functions inside acqhost, so callers bind to these
// wrappers at link time while the real functions are looked up by name at run time. Every lookup
// goes through one dlopen handle kept in a static. The result of the first load stays for the
// whole process: a null is kept too, and dlopen is not tried again. Nothing here closes the
// handle, so the pointers the wrappers cache stay valid.
void *SimulatedBoardModule() {
    static void *const module = [] {
        const std::string path = ModuleFolder() + "simboard.so";
        // RTLD_NOW makes an unresolved symbol fail the load here instead of at some later call.
        return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    return module;
}

namespace {

// The function by name; a simulated board without it is a broken build.
void *Resolve(const char *name) {
    void *module = SimulatedBoardModule();
    // A null handle must not reach dlsym: with glibc it equals RTLD_DEFAULT, whose global search
    // could find acqhost's own wrapper of that name, which would then call itself.
    void *f = module != nullptr ? dlsym(module, name) : nullptr;
    if (f == nullptr) {
        fprintf(stderr, "acqhost: the simulated board beside acqhost (simboard.so) has no %s\n",
                name);
        // The wrappers call the pointer unchecked, so there is no return from a failed lookup.
        abort();
    }
    return f;
}

// F is taken from the declaration of the wrapper itself; dlsym checks only the name, so the module
// must be built with the same signatures.
template <typename F>
F Function(const char *name) {
    return reinterpret_cast<F>(Resolve(name));
}

}  // namespace
}  // namespace acqhost

// Each function resolved once, on its first call.
#define ACQHOST_RESOLVED(name) static const auto f = acqhost::Function<decltype(&name)>(#name)

void simboard_default_description(SimBoardDescription *d) {
    ACQHOST_RESOLVED(simboard_default_description);
    f(d);
}

int simboard_install(const SimBoardDescription *d) {
    ACQHOST_RESOLVED(simboard_install);
    return f(d);
}

void simboard_reset(void) {
    ACQHOST_RESOLVED(simboard_reset);
    f();
}

int simboard_installed_count(void) {
    ACQHOST_RESOLVED(simboard_installed_count);
    return f();
}

int simboard_description(int index, SimBoardDescription *d) {
    ACQHOST_RESOLVED(simboard_description);
    return f(index, d);
}

void simboard_script_dialog(uint32_t result, uint32_t family, uint32_t number) {
    ACQHOST_RESOLVED(simboard_script_dialog);
    f(result, family, number);
}

uint32_t simboard_errors_shown(void) {
    ACQHOST_RESOLVED(simboard_errors_shown);
    return f();
}

void simboard_set_error_echo(int echo) {
    ACQHOST_RESOLVED(simboard_set_error_echo);
    f(echo);
}

uint32_t simboard_last_stamp(int index) {
    ACQHOST_RESOLVED(simboard_last_stamp);
    return f(index);
}

uint32_t simboard_frames_completed(int index) {
    ACQHOST_RESOLVED(simboard_frames_completed);
    return f(index);
}

uint64_t simboard_virtual_time_ms(int index) {
    ACQHOST_RESOLVED(simboard_virtual_time_ms);
    return f(index);
}

uint32_t simboard_read_stamp(const void *frame) {
    ACQHOST_RESOLVED(simboard_read_stamp);
    return f(frame);
}

int simboard_find_board(uint32_t family, uint32_t number) {
    ACQHOST_RESOLVED(simboard_find_board);
    return f(family, number);
}

int simboard_searched_board(void) {
    ACQHOST_RESOLVED(simboard_searched_board);
    return f();
}

int simboard_replay_load(const char *path, char *error, size_t errorBytes) {
    ACQHOST_RESOLVED(simboard_replay_load);
    return f(path, error, errorBytes);
}

void *simboard_replay_function(const char *name) {
    ACQHOST_RESOLVED(simboard_replay_function);
    return f(name);
}

int simboard_replay_verdict(char *text, size_t bytes) {
    ACQHOST_RESOLVED(simboard_replay_verdict);
    return f(text, bytes);
}

uint32_t simboard_replay_calls(void) {
    ACQHOST_RESOLVED(simboard_replay_calls);
    return f();
}

int simboard_replay_divergence(char *text, size_t bytes) {
    ACQHOST_RESOLVED(simboard_replay_divergence);
    return f(text, bytes);
}

// Even a stop resolves its name first, so it loads the module if nothing has yet, and aborts when
// that fails.
void simboard_replay_stop(void) {
    ACQHOST_RESOLVED(simboard_replay_stop);
    f();
}
