// What the plug-in does when the system loads and unloads its module.
#pragma once

void OnProcessAttach(void *moduleInstance);
void OnProcessDetach(void);
