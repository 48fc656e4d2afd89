// Detection of the vector instruction sets the kernels may use, through
// the compiler's processor checks, and the one level the kernels use, kept
// in one module-wide variable.

#include "kernels/instruction_set.h"

namespace {

// kInstructionSetCount until the first kernel asks.
InstructionSet kernelLevel = kInstructionSetCount;

// The processor's own answer, which for AVX2 includes the operating
// system's saving of the 256-bit registers, within what this build has.
InstructionSet DetectedInstructionSet() {
#if defined(CAPTFG_X86_KERNELS)
    __builtin_cpu_init();
#if defined(CAPTFG_AVX2_KERNELS)
    if (__builtin_cpu_supports("avx2")) return kInstructionSetAvx2;
#endif
    if (__builtin_cpu_supports("sse4.1")) return kInstructionSetSse41;
    if (__builtin_cpu_supports("ssse3")) return kInstructionSetSsse3;
    if (__builtin_cpu_supports("sse2")) return kInstructionSetSse2;
#endif
    return kInstructionSetScalar;
}

}  // namespace

InstructionSet BestInstructionSet() {
    const InstructionSet detected = DetectedInstructionSet();
#if defined(CAPTFG_KERNEL_LEVEL_CAP)
    // A test copy of the module, held to one level.
    constexpr InstructionSet kCap = CAPTFG_KERNEL_LEVEL_CAP;
    static_assert(kCap < kBuildInstructionSets, "a cap at a level this build has");
    if (detected > kCap) return kCap;
#endif
    return detected;
}

// Detected on the first call; kept until a test forces another.
InstructionSet KernelInstructionSet() {
    if (kernelLevel == kInstructionSetCount) kernelLevel = BestInstructionSet();
    return kernelLevel;
}

bool ForceKernelInstructionSet(InstructionSet level) {
    if (level >= kInstructionSetCount || level > BestInstructionSet()) return false;
    kernelLevel = level;
    return true;
}
