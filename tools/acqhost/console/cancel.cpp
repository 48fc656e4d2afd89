// Ctrl-C turned into a flag: a signal handler natively (SIGINT,
// SIGTERM and SIGHUP), a console control handler on Windows (Ctrl-C,
// Ctrl-Break and the console's closing). Neither does more than set the
// flag; for a closing console, which ends the process once its handler
// returns, the handler waits until the command is out of its scope.

#include "tools/acqhost/console/cancel.h"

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
// Set while no scope lives: what a closing console waits for.
HANDLE outOfScope = nullptr;
// Windows ends the process 5 s after a close event; the wait stays under it.
constexpr DWORD kCloseWaitMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        pressed.store(1);
        return TRUE;
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        pressed.store(1);
        WaitForSingleObject(outOfScope, kCloseWaitMs);
        return TRUE;
    }
    return FALSE;
}
#else
// The signals a command turns into its cancel: Ctrl-C, a kill's default
// (SIGTERM) and a terminal hanging up.
constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[sizeof kCancelSignals / sizeof kCancelSignals[0]];

extern "C" void OnInterrupt(int) { pressed.store(1); }
#endif

}  // namespace

CtrlCScope::CtrlCScope() {
    if (scopes++ > 0) return;
#if defined(_WIN32)
    if (outOfScope == nullptr) outOfScope = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(outOfScope);
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Calls under way go on: a write is finished, not cut short.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof kCancelSignals / sizeof kCancelSignals[0]; ++i) {
        sigaction(kCancelSignals[i], &action, &previous[i]);
    }
#endif
}

CtrlCScope::~CtrlCScope() {
    if (--scopes > 0) return;
#if defined(_WIN32)
    SetEvent(outOfScope);
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
#else
    for (size_t i = 0; i < sizeof kCancelSignals / sizeof kCancelSignals[0]; ++i) {
        sigaction(kCancelSignals[i], &previous[i], nullptr);
    }
#endif
}

bool CtrlCPressed() { return pressed.load() != 0; }
void ClearCtrlC() { pressed.store(0); }

}  // namespace acqhost
