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

template <typename Table, size_t kLevels>
const Table &KernelTableInUse(const Table (&byLevel)[kLevels]) {
    static_assert(kLevels == kBuildInstructionSets, "one table for every level of this build");
    return byLevel[KernelInstructionSet()];
}
