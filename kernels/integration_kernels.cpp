// The integration kernels' tables, two per instruction-set level (the
// divisions' output written with ordinary or with streaming stores), and the
// calls through the table in use. Each table takes the level's own vector
// bodies, made whole for any count by AnyLength, and the level below's
// entries where the level has none.

#include "kernels/integration_kernels.h"

#include "kernels/any_length.h"
#include "kernels/exact_division.h"
#include "kernels/integration_kernels_x86.h"
#include "kernels/kernel_tables.h"
#include "kernels/transfer_kernels.h"
#include "kernels/transfer_kernels_x86.h"

namespace {

constexpr IntegrationKernels kScalar{
    scalar::AddBytesToSums16,       scalar::AddWordsToSums32,
    scalar::AddRgbToSums16,         scalar::AddFourBytesReversedToSums16,
    scalar::DivideSums16ToBytes,    scalar::DivideSums32ToWords,
    scalar::DivideRgbSums16ToBytes, scalar::FinishStores};

#if defined(CAPTFG_X86_KERNELS)
// The magic numbers of the divisor last asked for: an integration divides
// every line by the same divisor, so they are worked out (with a 64-bit
// division) once per integration rather than once per line. Single-threaded
// by the plug-in's contract.
struct KnownDivisors {
    uint32_t divisor16;  // 0: none yet
    ExactDivisor16 numbers16;
    uint32_t divisor32;
    ExactDivisor32 numbers32;
};
KnownDivisors known{};

const ExactDivisor16 &Numbers16(uint32_t divisor) {
    if (divisor != known.divisor16 || divisor == 0) {
        known.numbers16 = ExactDivisor16For(divisor);
        known.divisor16 = divisor;
    }
    return known.numbers16;
}

const ExactDivisor32 &Numbers32(uint32_t divisor) {
    if (divisor != known.divisor32 || divisor == 0) {
        known.numbers32 = ExactDivisor32For(divisor);
        known.divisor32 = divisor;
    }
    return known.numbers32;
}

// A division kernel from its form over magic numbers, for the vector body
// and the scalar tail alike.
template <DivideSums16ToBytesExactlyKernel *kExactly>
void DivideSums16ToBytesBy(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor) {
    kExactly(sums, output, count, Numbers16(divisor));
}

template <DivideSums32ToWordsExactlyKernel *kExactly>
void DivideSums32ToWordsBy(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor,
                           uint32_t maximum) {
    kExactly(sums, output, count, Numbers32(divisor), maximum);
}

template <DivideRgbSums16ToBytesExactlyKernel *kExactly>
void DivideRgbSums16ToBytesBy(const uint8_t *sums0, const uint8_t *sums1, const uint8_t *sums2,
                              uint8_t *output, size_t count, uint32_t divisor) {
    kExactly(sums0, sums1, sums2, output, count, Numbers16(divisor));
}

// Bytes into 16-bit sums, words into 32-bit sums, three-byte pixels into
// three planes of 16-bit sums; 16-bit sums to bytes, 32-bit sums to words,
// three planes of 16-bit sums to three-byte pixels.
using BytesToSums16 = AnyLength<AddBytesToSums16Kernel, 16, 1, 2>;
using WordsToSums32 = AnyLength<AddWordsToSums32Kernel, 8, 2, 4>;
using RgbToSums16 = AnyLength<AddRgbToSums16Kernel, 16, 3, 2, 2, 2>;
using FoursToSums16 = AnyLength<AddRgbToSums16Kernel, 8, 4, 2, 2, 2>;
using Sums16ToBytes = AnyLength<DivideSums16ToBytesExactlyKernel, 16, 2, 1>;
using Sums32ToWords = AnyLength<DivideSums32ToWordsExactlyKernel, 8, 4, 2>;
using RgbSums16ToBytes = AnyLength<DivideRgbSums16ToBytesExactlyKernel, 16, 2, 2, 2, 3>;

constexpr DivideSums16ToBytesExactlyKernel *kSse2Sums16ToBytes =
    Sums16ToBytes::Of<sse2::DivideSums16ToBytes, exact::DivideSums16ToBytes>;
constexpr DivideSums32ToWordsExactlyKernel *kSse2Sums32ToWords =
    Sums32ToWords::Of<sse2::DivideSums32ToWords, exact::DivideSums32ToWords>;

constexpr IntegrationKernels kSse2{
    BytesToSums16::Of<sse2::AddBytesToSums16, scalar::AddBytesToSums16>,
    WordsToSums32::Of<sse2::AddWordsToSums32, scalar::AddWordsToSums32>,
    RgbToSums16::Of<sse2::AddRgbToSums16, scalar::AddRgbToSums16>,
    FoursToSums16::Of<sse2::AddFourBytesReversedToSums16, scalar::AddFourBytesReversedToSums16>,
    DivideSums16ToBytesBy<kSse2Sums16ToBytes>,
    DivideSums32ToWordsBy<kSse2Sums32ToWords>,
    DivideRgbSums16ToBytesBy<
        RgbSums16ToBytes::Of<sse2::DivideRgbSums16ToBytes, exact::DivideRgbSums16ToBytes>>,
    scalar::FinishStores};

constexpr DivideRgbSums16ToBytesExactlyKernel *kSsse3RgbSums16ToBytes =
    RgbSums16ToBytes::Of<ssse3::DivideRgbSums16ToBytes, exact::DivideRgbSums16ToBytes>;

constexpr IntegrationKernels kSsse3{kSse2.addBytesToSums16,
                                    kSse2.addWordsToSums32,
                                    AnyLength<AddRgbToSums16Kernel, 8, 3, 2, 2,
                                              2>::Of<ssse3::AddRgbToSums16, scalar::AddRgbToSums16>,
                                    kSse2.addFourBytesReversedToSums16,
                                    kSse2.divideSums16ToBytes,
                                    kSse2.divideSums32ToWords,
                                    DivideRgbSums16ToBytesBy<kSsse3RgbSums16ToBytes>,
                                    scalar::FinishStores};

constexpr DivideSums32ToWordsExactlyKernel *kSse41Sums32ToWords =
    Sums32ToWords::Of<sse41::DivideSums32ToWords, exact::DivideSums32ToWords>;

constexpr IntegrationKernels kSse41{
    kSsse3.addBytesToSums16,       kSsse3.addWordsToSums32,
    kSsse3.addRgbToSums16,         kSsse3.addFourBytesReversedToSums16,
    kSsse3.divideSums16ToBytes,    DivideSums32ToWordsBy<kSse41Sums32ToWords>,
    kSsse3.divideRgbSums16ToBytes, scalar::FinishStores};

// The divisions with streaming stores into the output, 16 bytes at a time;
// the sums are added as ever (they are read again for the next frame). The
// colour division streams from SSSE3 on, where its bytes are interleaved in
// vectors.
constexpr size_t kStreamAlignment = 64;  // a cache line, as in the transfer kernels

constexpr IntegrationKernels kSse2Streaming{
    kSse2.addBytesToSums16,
    kSse2.addWordsToSums32,
    kSse2.addRgbToSums16,
    kSse2.addFourBytesReversedToSums16,
    DivideSums16ToBytesBy<Sums16ToBytes::Aligned<sse2::streaming::DivideSums16ToBytes,
                                                 kSse2Sums16ToBytes, kStreamAlignment>>,
    DivideSums32ToWordsBy<Sums32ToWords::Aligned<sse2::streaming::DivideSums32ToWords,
                                                 kSse2Sums32ToWords, kStreamAlignment>>,
    kSse2.divideRgbSums16ToBytes,
    sse2::streaming::FinishStores};

constexpr IntegrationKernels kSsse3Streaming{
    kSsse3.addBytesToSums16,
    kSsse3.addWordsToSums32,
    kSsse3.addRgbToSums16,
    kSsse3.addFourBytesReversedToSums16,
    kSse2Streaming.divideSums16ToBytes,
    kSse2Streaming.divideSums32ToWords,
    DivideRgbSums16ToBytesBy<RgbSums16ToBytes::Aligned<ssse3::streaming::DivideRgbSums16ToBytes,
                                                       kSsse3RgbSums16ToBytes, kStreamAlignment>>,
    sse2::streaming::FinishStores};

constexpr IntegrationKernels kSse41Streaming{
    kSse41.addBytesToSums16,
    kSse41.addWordsToSums32,
    kSse41.addRgbToSums16,
    kSse41.addFourBytesReversedToSums16,
    kSsse3Streaming.divideSums16ToBytes,
    DivideSums32ToWordsBy<Sums32ToWords::Aligned<sse41::streaming::DivideSums32ToWords,
                                                 kSse41Sums32ToWords, kStreamAlignment>>,
    kSsse3Streaming.divideRgbSums16ToBytes,
    sse2::streaming::FinishStores};
#endif

#if defined(CAPTFG_AVX2_KERNELS)
// Twice the steps of SSE2 and SSE4.1, which take the rest; the colour
// kernels gain nothing from 256 bits.
using WideBytesToSums16 = AnyLength<AddBytesToSums16Kernel, 32, 1, 2>;
using WideWordsToSums32 = AnyLength<AddWordsToSums32Kernel, 16, 2, 4>;
using WideSums16ToBytes = AnyLength<DivideSums16ToBytesExactlyKernel, 32, 2, 1>;
using WideSums32ToWords = AnyLength<DivideSums32ToWordsExactlyKernel, 16, 4, 2>;

constexpr DivideSums16ToBytesExactlyKernel *kAvx2Sums16ToBytes =
    WideSums16ToBytes::Of<avx2::DivideSums16ToBytes, kSse2Sums16ToBytes>;
constexpr DivideSums32ToWordsExactlyKernel *kAvx2Sums32ToWords =
    WideSums32ToWords::Of<avx2::DivideSums32ToWords, kSse41Sums32ToWords>;

constexpr IntegrationKernels kAvx2{
    WideBytesToSums16::Of<avx2::AddBytesToSums16, kSse41.addBytesToSums16>,
    WideWordsToSums32::Of<avx2::AddWordsToSums32, kSse41.addWordsToSums32>,
    kSse41.addRgbToSums16,
    kSse41.addFourBytesReversedToSums16,
    DivideSums16ToBytesBy<kAvx2Sums16ToBytes>,
    DivideSums32ToWordsBy<kAvx2Sums32ToWords>,
    kSse41.divideRgbSums16ToBytes,
    scalar::FinishStores};

constexpr IntegrationKernels kAvx2Streaming{
    kAvx2.addBytesToSums16,
    kAvx2.addWordsToSums32,
    kAvx2.addRgbToSums16,
    kAvx2.addFourBytesReversedToSums16,
    DivideSums16ToBytesBy<WideSums16ToBytes::Aligned<avx2::streaming::DivideSums16ToBytes,
                                                     kAvx2Sums16ToBytes, kStreamAlignment>>,
    DivideSums32ToWordsBy<WideSums32ToWords::Aligned<avx2::streaming::DivideSums32ToWords,
                                                     kAvx2Sums32ToWords, kStreamAlignment>>,
    kSse41Streaming.divideRgbSums16ToBytes,
    sse2::streaming::FinishStores};
#endif

constexpr IntegrationKernels kByLevel[] =
    CAPTFG_KERNEL_TABLES(kScalar, kSse2, kSsse3, kSse41, kAvx2);
// The scalar level has no streaming stores.
constexpr IntegrationKernels kStreamingByLevel[] =
    CAPTFG_KERNEL_TABLES(kScalar, kSse2Streaming, kSsse3Streaming, kSse41Streaming, kAvx2Streaming);

}  // namespace

const IntegrationKernels &ResolvedIntegrationKernels() { return KernelTableInUse(kByLevel); }

const IntegrationKernels &ResolvedIntegrationKernels(uint64_t outputBytes) {
    if (outputBytes > StreamingThresholdBytes()) return KernelTableInUse(kStreamingByLevel);
    return KernelTableInUse(kByLevel);
}
