// The single-frame snap, for the plug-in's own integration.
#pragma once

// Acquires one frame into the capture buffer under the board's trigger mode
// and the external-trigger setting, as AcqSnap does, and returns once the
// board reports it complete; failures are shown and gone past. A board must
// be open.
void SnapFrame(void);
