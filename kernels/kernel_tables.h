// How a family of kernels (kernels/transfer_kernels.h,
// kernels/integration_kernels.h) reaches the version for the processor: a
// table of function pointers per instruction-set level that the build has,
// from scalar up, each made of the kernels that level has a version of and
// the level below's for the rest. The level is chosen once
// (kernels/instruction_set.h); a caller fetches the table in use once per
// piece of work, as libyuv's plane functions pick their row function once
// before the loop, and calls through it for every line.
#pragma once

#include <stddef.h>

#include "kernels/instruction_set.h"

// The tables of one family for the levels this build has, from the table of
// every level by name; the names of levels the build lacks are dropped
// unread.
#if defined(CAPTFG_AVX2_KERNELS)
#define CAPTFG_KERNEL_TABLES(scalar, sse2, ssse3, sse41, avx2) \
    { scalar, sse2, ssse3, sse41, avx2 }
#elif defined(CAPTFG_X86_KERNELS)
#define CAPTFG_KERNEL_TABLES(scalar, sse2, ssse3, sse41, avx2) \
    { scalar, sse2, ssse3, sse41 }
#else
#define CAPTFG_KERNEL_TABLES(scalar, sse2, ssse3, sse41, avx2) \
    { scalar }
#endif

// The table of the level in use.
template <typename Table, size_t kLevels>
const Table &KernelTableInUse(const Table (&byLevel)[kLevels]) {
    static_assert(kLevels == kBuildInstructionSets, "one table for every level of this build");
    return byLevel[KernelInstructionSet()];
}
