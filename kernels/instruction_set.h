// The vector instruction sets that the pixel and integration kernels can use,
// and the one they use on this machine: detected once, on first use, as the
// best that both the processor and this build offer. Beside it, the size of
// the processor's last-level cache, above which the transfer kernels write
// with streaming stores. The plug-in is single-threaded by contract, so the
// choices need no lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Ordered: every level includes the ones below it.
enum InstructionSet : uint32_t {
    kInstructionSetScalar,  // plain C++, any processor
    kInstructionSetSse2,
    kInstructionSetSsse3,
    kInstructionSetSse41,
    kInstructionSetAvx2,
    kInstructionSetCount,
};

#if defined(__x86_64__) || defined(__i386__)
#define CAPTFG_X86_KERNELS 1
#endif
// 256-bit kernels only in 64-bit builds: 32-bit Windows code cannot rely on
// the stack alignment that spilled 256-bit registers need.
#if defined(__x86_64__)
#define CAPTFG_AVX2_KERNELS 1
#endif

// The levels this build has kernels for, from scalar up: each family of
// kernels lists one table per level (kernels/kernel_tables.h).
#if defined(CAPTFG_AVX2_KERNELS)
constexpr size_t kBuildInstructionSets = kInstructionSetAvx2 + 1;
#elif defined(CAPTFG_X86_KERNELS)
constexpr size_t kBuildInstructionSets = kInstructionSetSse41 + 1;
#else
constexpr size_t kBuildInstructionSets = kInstructionSetScalar + 1;
#endif

// Each vector kernel is compiled for its own level alone, so that the rest
// of the build (and every inline function it shares) stays at the baseline.
#define CAPTFG_TARGET_SSE2 __attribute__((target("sse2")))
#define CAPTFG_TARGET_SSSE3 __attribute__((target("ssse3")))
#define CAPTFG_TARGET_SSE41 __attribute__((target("sse4.1")))
#define CAPTFG_TARGET_AVX2 __attribute__((target("avx2")))
// 32-bit Windows callers keep the stack aligned to 4 bytes only, while the
// compiler may keep 16-byte vectors on the stack: every vector kernel that a
// caller reaches realigns the stack on entry.
#if defined(__i386__)
#define CAPTFG_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define CAPTFG_ALIGN_STACK
#endif

// The best level that this processor and this build support. Test builds
// of the module may hold it lower with CAPTFG_KERNEL_LEVEL_CAP (the name of
// a level), so that the module tests run the tables of every level; the
// plug-in itself is built without it.
InstructionSet BestInstructionSet();

// The level the kernels use: BestInstructionSet() unless forced below.
InstructionSet KernelInstructionSet();

// Makes the kernels use level (for tests that compare every level); false,
// changing nothing, when this machine or build lacks it.
bool ForceKernelInstructionSet(InstructionSet level);

// Bytes of one instance of the processor's last-level cache, as the
// processor describes its caches (cpuid: the deterministic cache leaves of
// either maker, else the older AMD leaf), read once; kFallbackCacheBytes on
// a processor that says nothing of it. No operating-system call is made.
uint64_t LastLevelCacheBytes();
constexpr uint64_t kFallbackCacheBytes = uint64_t{32} << 20;

// Pieces of work that write more bytes than this go around the caches
// (kernels/transfer_kernels.h): what such a copy writes cannot stay in the
// last-level cache anyway, so it is written without being read for
// ownership first, and the memory is read once per line instead of read
// and written back. The last-level cache's size; test builds of the module
// may hold it lower with CAPTFG_STREAMING_THRESHOLD_CAP (bytes), so that
// small frames take that path too.
uint64_t StreamingThresholdBytes();

// Whether the processor reports its string move fast (cpuid leaf 7:
// enhanced `rep movsb` or fast short `rep movsb`), read once; false off x86
// and where the leaf is missing (as under hypervisors that hide it).
bool FastStringMove();
