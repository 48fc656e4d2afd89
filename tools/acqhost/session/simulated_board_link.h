// Off Windows, acqhost reaches the simulated board's control API through a
// module it loads itself with local scope, not by linking it: a program
// linked against the simulated board would put its Fg* functions in the
// global scope, and the plug-in's board calls would bind to them whatever
// board library the plug-in was linked against.
#pragma once

namespace acqhost {

// The simulated board's module (the one beside acqhost) as acqhost reaches
// it; null when it cannot be loaded. Loads it on first use.
void *SimulatedBoardModule();

}  // namespace acqhost
