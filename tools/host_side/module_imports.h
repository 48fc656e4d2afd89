// A loaded module's imports, walked once for every use: on Windows the
// import directory with its import address table, elsewhere the ELF
// module's GOT relocations (JUMP_SLOT and GLOB_DAT). Hosts read them to
// tell which library a function was bound to, and write them to put a
// function of their own in its place (recording, replay, message boxes and
// the tests' Windows double).
#pragma once

#include <stdint.h>

#include <string>

namespace host_side {

// One import of a module.
struct ModuleImport {
    // The module it is imported from, as the import names it (a Windows
    // DLL's name); "" off Windows, where an ELF import names no library.
    const char *library = "";
    // The function's name, as the table spells it (a stdcall name may carry
    // "@N"); null for a Windows import by ordinal.
    const char *function = nullptr;
    // The ordinal of an import by ordinal; 0 for one by name.
    uint32_t ordinal = 0;
    // The slot the module calls through.
    void **slot = nullptr;
};

// Calls visit(import, context) for every import of the loaded module, in
// table order, until visit answers false. A module without imports (or one
// whose tables cannot be read) visits nothing.
void ForEachImport(void *module, bool (*visit)(const ModuleImport &, void *), void *context);

// Whether an import's name is the function, plain or stdcall-decorated
// ("FgOpenBoard" or "FgOpenBoard@4").
bool SameFunction(const char *imported, const char *function);

// The slot of the module's import of `function` (by name, plain or
// decorated), or null where it has none.
void **ImportSlot(void *module, const char *function);
// The function the module's import of `function` reaches now, or null.
void *ImportedFunction(void *module, const char *function);
// Points the module's import of `function` at `replacement` (read-only
// pages are opened for the write and closed again); false when the module
// has no such import.
bool RerouteImport(void *module, const char *function, void *replacement);

// The path of the module that holds the code at `address` ("" if unknown).
std::string ModulePathOf(const void *address);

}  // namespace host_side
