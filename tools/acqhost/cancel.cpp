/// \file
/// \brief Ctrl-C turned into a flag: a signal handler natively, a console
/// control handler on Windows. Neither does more than set the flag.

#include "tools/acqhost/cancel.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#endif

namespace acqhost {
namespace {

// Lock-free, so that setting it is safe in a signal handler and from the
// thread Windows runs console handlers on.
std::atomic<int> pressed{0};
static_assert(std::atomic<int>::is_always_lock_free, "the Ctrl-C flag must be lock-free");
int scopes = 0;

#if defined(_WIN32)
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    pressed.store(1);
    return TRUE;
}
#else
struct sigaction previous;

extern "C" void OnInterrupt(int) { pressed.store(1); }
#endif

}  // namespace

CtrlCScope::CtrlCScope() {
    if (scopes++ > 0) return;
#if defined(_WIN32)
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Calls under way go on: a write is finished, not cut short.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous);
#endif
}

CtrlCScope::~CtrlCScope() {
    if (--scopes > 0) return;
#if defined(_WIN32)
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
#else
    sigaction(SIGINT, &previous, nullptr);
#endif
}

bool CtrlCPressed() { return pressed.load() != 0; }
void ClearCtrlC() { pressed.store(0); }

}  // namespace acqhost
