// The slot through which a loaded module calls a function it imports by
// name: the import address table entry on Windows, the GOT entry of its
// relocation elsewhere. acqhost reroutes the plug-in's board calls through
// them to record or replay a session.
#pragma once

#include <string>

namespace acqhost {

// The function the module's import of `function` reaches now, or null when
// the module imports no such function by name.
void *ImportedFunction(void *module, const char *function);
// Points the module's import of `function` at `replacement` (read-only
// relocation pages are opened for the write and closed again); false when
// the module has no such import.
bool RerouteImport(void *module, const char *function, void *replacement);
// The path of the module that holds the code at `address` ("" if unknown).
std::string ModulePathOf(void *address);

}  // namespace acqhost
