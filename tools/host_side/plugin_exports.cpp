// The exports resolved by name, one after the other in ordinal
// order, through the module loader.

#include "tools/host_side/plugin_exports.h"

#include "tools/host_side/module_loading.h"

namespace host_side {

bool ResolveExports(void *module, PluginExports *exports, const char **missing) {
#define CAPTFG_RESOLVE_EXPORT(name, ordinal)                                                \
    exports->name = reinterpret_cast<decltype(exports->name)>(ModuleExport(module, #name)); \
    if (exports->name == nullptr) {                                                         \
        *missing = #name;                                                                   \
        return false;                                                                       \
    }
    CAPTFG_ENTRY_POINTS(CAPTFG_RESOLVE_EXPORT)
#undef CAPTFG_RESOLVE_EXPORT
    return true;
}

}  // namespace host_side
