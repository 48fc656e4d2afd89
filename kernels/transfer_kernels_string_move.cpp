// The processor's own string move, `rep movsb`: on processors that report
// it fast (cpuid's ERMS or FSRM) the microcode copies whole lines at a time
// and, for a large run, writes them without reading them for ownership
// first, as streaming stores do, while the loads stay in order for the
// hardware prefetchers.

#include "kernels/instruction_set.h"

#if defined(CAPTFG_X86_KERNELS)

#include "kernels/transfer_kernels_x86.h"

namespace string_move {

void CopyPixelBytes(const uint8_t *source, uint8_t *destination, size_t bytes) {
    asm volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(bytes) : : "memory");
}

}  // namespace string_move

#endif
