/// \file
/// \brief What the module does when it is loaded and unloaded, and WEP, the
/// unload entry point the host may also call itself.

#include "plugin/module_lifecycle.h"

#include "plugin/board_connection.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

void OnProcessAttach(void *moduleInstance) { driverState.moduleInstance = moduleInstance; }

void OnProcessDetach(void) { CloseBoardIfOpen(); }

/// \brief Closes a board that is still open; always 1.
int32_t CAPTFG_CALL WEP(int32_t unused) {
    (void)unused;
    CloseBoardIfOpen();
    return 1;
}
