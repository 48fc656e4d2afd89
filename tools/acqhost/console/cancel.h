// Ctrl-C for acqhost: while a CtrlCScope lives, Ctrl-C (SIGINT, and alike
// SIGTERM and SIGHUP; on Windows the console's Ctrl-C and Ctrl-Break events
// and its closing) only sets a flag, which
// the command reads at its own points; outside one, Ctrl-C ends the process
// as usual. Every file is written inside a scope, so an interrupt never
// leaves a temporary file behind.
#pragma once

namespace acqhost {

class CtrlCScope {
  public:
    // The first scope installs the handler; scopes nest.
    CtrlCScope();
    // The last scope puts back what was there before.
    ~CtrlCScope();
    CtrlCScope(const CtrlCScope &) = delete;
    CtrlCScope &operator=(const CtrlCScope &) = delete;
};

// Whether Ctrl-C came since the flag was last cleared.
bool CtrlCPressed();
void ClearCtrlC();

}  // namespace acqhost
