// What the module does when it is loaded and unloaded, and WEP, the unload
// entry point the host may also call itself: detach and WEP close the board
// the same way, only while one is open, so that a board is never closed
// twice.

#include "plugin/module_lifecycle.h"

#include "plugin/board_connection.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

void OnProcessAttach(void *moduleInstance) { driverState.moduleInstance = moduleInstance; }

void OnProcessDetach(void) { CloseBoardIfOpen(); }

int32_t CAPTFG_CALL WEP(int32_t unused) {
    (void)unused;
    CloseBoardIfOpen();
    return 1;
}
