// What the plug-in does when the system loads and unloads its module. The
// platform's notification (plugin/load_notification.cpp) calls these.
#pragma once

// Process attach: remembers the module's instance handle in DriverState and
// touches no board.
void OnProcessAttach(void *moduleInstance);

// Process detach: closes a board the host left open, as WEP does.
void OnProcessDetach(void);
