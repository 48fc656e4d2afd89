// One run of one line of the captured frame, as AcqGetLine delivers it, for
// the plug-in's own frame copy and integration.
#pragma once

#include <stdint.h>

#include "kernels/transfer_kernels.h"

// Copies count pixels of line `line` from pixel `start` into destination,
// at the board's depth or reduced to one byte per pixel in the 8-bit view,
// clipped at the line end and at the capture buffer's end. Writes nothing
// with no board open, a line past the frame, a negative start, a null
// destination or nothing left after clipping. The kernels are the caller's,
// fetched once for a whole frame (ResolvedTransferKernels()).
void ExtractRun(const TransferKernels &kernels, int32_t start, uint32_t line, int32_t count,
                void *destination);
