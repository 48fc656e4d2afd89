// What a host does to reach the plug-in: load its module by path, find its
// entry points by name or ordinal, unload it; and, on Windows, put a
// replacement into the module's import address table (tools print the
// plug-in's message boxes instead of opening them, tests record them).
#pragma once

#include <string>

namespace host_side {

// The loaded module, or null with the system's reason in *error.
void *LoadModule(const std::string &path, std::string *error);
// Unloads a module LoadModule loaded; nothing for null.
void UnloadModule(void *module);
// The address of an export by name, or null when the module has none.
void *ModuleExport(void *module, const char *name);
// By ordinal on Windows; null elsewhere, where modules have none.
void *ModuleExportByOrdinal(void *module, int ordinal);
// The folder of the running program, with its trailing separator ("" if unknown).
std::string ExecutableFolder();
// The module's import-address-table slot of `function` (imported by name),
// or null where it has none; null off Windows.
void **ImportSlot(void *module, const char *function);
// Replaces the module's import of `function` (imported by name) with
// `replacement`; false where it has no such import or off Windows.
bool PatchImport(void *module, const char *function, void *replacement);

}  // namespace host_side
