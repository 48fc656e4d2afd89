// What a host does to reach the plug-in: load its module by path, find its
// entry points by name or ordinal, unload it (its imports are read and
// rerouted through module_imports.h).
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

}  // namespace host_side
