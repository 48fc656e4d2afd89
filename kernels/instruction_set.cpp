// Detection of the vector instruction sets the kernels may use, through
// the compiler's processor checks, and the one level the kernels use, kept
// in one module-wide variable; the last-level cache's size from the
// processor's own description.

#include "kernels/instruction_set.h"

#if defined(CAPTFG_X86_KERNELS)
#include <cpuid.h>
#endif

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

// 0 until the first caller asks.
uint64_t lastLevelCache = 0;

#if defined(CAPTFG_X86_KERNELS)
// The largest cache of the highest level that a deterministic cache leaf
// (Intel's 4, AMD's 0x8000001D, the same layout) lists, in bytes; 0 where the
// leaf lists none.
uint64_t LargestCacheOfLeaf(unsigned leaf) {
    uint64_t largest = 0;
    unsigned highestLevel = 0;
    // Every cache has a subleaf of its own, until one of type 0; a few
    // dozen at most on any processor.
    for (unsigned index = 0; index < 64; ++index) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid_count(leaf, index, &a, &b, &c, &d) == 0) break;
        const unsigned type = a & 0x1F;  // 1 data, 2 instructions, 3 unified
        if (type == 0) break;
        if (type == 2) continue;
        const unsigned level = (a >> 5) & 0x7;
        const uint64_t ways = (b >> 22) + 1;
        const uint64_t partitions = ((b >> 12) & 0x3FF) + 1;
        const uint64_t lineBytes = (b & 0xFFF) + 1;
        const uint64_t sets = uint64_t{c} + 1;
        const uint64_t bytes = ways * partitions * lineBytes * sets;
        if (level > highestLevel || (level == highestLevel && bytes > largest)) {
            highestLevel = level;
            largest = bytes;
        }
    }
    return largest;
}

uint64_t DetectedLastLevelCache() {
    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf >= 4) {
        const uint64_t bytes = LargestCacheOfLeaf(4);
        if (bytes != 0) return bytes;
    }
    const unsigned maxExtended = __get_cpuid_max(0x80000000u, nullptr);
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (maxExtended >= 0x8000001Du && __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 &&
        (c & (1u << 22)) != 0) {  // topology extensions: leaf 0x8000001D
        const uint64_t bytes = LargestCacheOfLeaf(0x8000001Du);
        if (bytes != 0) return bytes;
    }
    if (maxExtended >= 0x80000006u && __get_cpuid(0x80000006u, &a, &b, &c, &d) != 0) {
        const uint64_t level3 = uint64_t{d >> 18} * (512u << 10);  // in 512 KiB
        if (level3 != 0) return level3;
        const uint64_t level2 = uint64_t{c >> 16} << 10;  // in KiB
        if (level2 != 0) return level2;
    }
    return 0;
}
bool DetectedFastStringMove() {
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    constexpr unsigned kEnhancedMove = 1u << 9;   // EBX: ERMS
    constexpr unsigned kFastShortMove = 1u << 4;  // EDX: FSRM
    return (b & kEnhancedMove) != 0 || (d & kFastShortMove) != 0;
}
#else
uint64_t DetectedLastLevelCache() { return 0; }
bool DetectedFastStringMove() { return false; }
#endif

// 0 until the first caller asks, then 1 (no) or 2 (yes).
uint32_t fastStringMove = 0;

}  // namespace

uint64_t LastLevelCacheBytes() {
    if (lastLevelCache == 0) {
        const uint64_t detected = DetectedLastLevelCache();
        lastLevelCache = detected != 0 ? detected : kFallbackCacheBytes;
    }
    return lastLevelCache;
}

uint64_t StreamingThresholdBytes() {
    const uint64_t cache = LastLevelCacheBytes();
#if defined(CAPTFG_STREAMING_THRESHOLD_CAP)
    // A test copy of the module, streaming smaller frames.
    constexpr uint64_t kCap = CAPTFG_STREAMING_THRESHOLD_CAP;
    if (cache > kCap) return kCap;
#endif
    return cache;
}

bool FastStringMove() {
    if (fastStringMove == 0) fastStringMove = DetectedFastStringMove() ? 2 : 1;
    return fastStringMove == 2;
}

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
