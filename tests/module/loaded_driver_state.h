// The DriverState of the loaded plug-in module, for tests that look at what
// the system's load and thread notifications leave in it. The module exports
// nothing but its entry points, so the record is found through the symbol
// table of the module's file (an ELF .symtab natively, the COFF symbol table
// of the DLL on Windows) and the address the module is loaded at.
#pragma once

#include <string>

#include "plugin/driver_state.h"
#include "tests/support/plugin_module.h"

// The record inside the loaded module, or null with the reason in *error
// (a file without its symbol table, a record of another size).
const DriverState *LoadedDriverState(const PluginModule &plugin, std::string *error);
// The module's instance handle: its HMODULE on Windows, elsewhere the
// address its file is mapped at.
void *LoadedModuleInstance(const PluginModule &plugin);
// Every field by name and value, one per line, for comparisons whose
// failure shows the field that differs.
std::string DescribeDriverState(const DriverState &state);
