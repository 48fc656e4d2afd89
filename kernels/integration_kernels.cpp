/// \file
/// \brief The integration kernels' entry: each call goes to the version for
/// the instruction set chosen once for this machine.

#include "kernels/integration_kernels.h"

#include "kernels/instruction_set.h"
#include "kernels/integration_kernels_x86.h"

namespace {

struct AccumulateKernels {
    void (*addBytesToSums16)(const uint8_t *, uint8_t *, size_t);
    void (*addWordsToSums32)(const uint8_t *, uint8_t *, size_t);
    void (*addRgbToSums16)(const uint8_t *, uint8_t *, uint8_t *, uint8_t *, size_t);
    void (*divideSums16ToBytes)(const uint8_t *, uint8_t *, size_t, uint32_t);
    void (*divideSums32ToWords)(const uint8_t *, uint8_t *, size_t, uint32_t, uint32_t);
    void (*divideRgbSums16ToBytes)(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *,
                                   size_t, uint32_t);
};

constexpr AccumulateKernels kScalar{scalar::AddBytesToSums16,    scalar::AddWordsToSums32,
                                    scalar::AddRgbToSums16,      scalar::DivideSums16ToBytes,
                                    scalar::DivideSums32ToWords, scalar::DivideRgbSums16ToBytes};
#if defined(CAPTFG_X86_KERNELS)
constexpr AccumulateKernels kSse2{sse2::AddBytesToSums16,    sse2::AddWordsToSums32,
                                  sse2::AddRgbToSums16,      sse2::DivideSums16ToBytes,
                                  sse2::DivideSums32ToWords, sse2::DivideRgbSums16ToBytes};
constexpr AccumulateKernels kSsse3{sse2::AddBytesToSums16,    sse2::AddWordsToSums32,
                                   ssse3::AddRgbToSums16,     sse2::DivideSums16ToBytes,
                                   sse2::DivideSums32ToWords, ssse3::DivideRgbSums16ToBytes};
constexpr AccumulateKernels kSse41{sse2::AddBytesToSums16,     sse2::AddWordsToSums32,
                                   ssse3::AddRgbToSums16,      sse2::DivideSums16ToBytes,
                                   sse41::DivideSums32ToWords, ssse3::DivideRgbSums16ToBytes};
#else
constexpr AccumulateKernels kSse2 = kScalar;
constexpr AccumulateKernels kSsse3 = kScalar;
constexpr AccumulateKernels kSse41 = kScalar;
#endif
#if defined(CAPTFG_AVX2_KERNELS)
constexpr AccumulateKernels kAvx2{avx2::AddBytesToSums16,    avx2::AddWordsToSums32,
                                  ssse3::AddRgbToSums16,     avx2::DivideSums16ToBytes,
                                  avx2::DivideSums32ToWords, ssse3::DivideRgbSums16ToBytes};
#else
constexpr AccumulateKernels kAvx2 = kSse41;
#endif

constexpr AccumulateKernels kByLevel[kInstructionSetCount] = {kScalar, kSse2, kSsse3, kSse41,
                                                              kAvx2};

const AccumulateKernels &Kernels() { return kByLevel[KernelInstructionSet()]; }

}  // namespace

/// \brief Adds bytes into 16-bit sums.
void AddBytesToSums16(const uint8_t *samples, uint8_t *sums, size_t count) {
    Kernels().addBytesToSums16(samples, sums, count);
}

/// \brief Adds 16-bit little-endian samples into 32-bit sums.
void AddWordsToSums32(const uint8_t *samples, uint8_t *sums, size_t count) {
    Kernels().addWordsToSums32(samples, sums, count);
}

/// \brief Adds the three bytes of each pixel into three 16-bit sum planes.
void AddRgbToSums16(const uint8_t *pixels, uint8_t *sums0, uint8_t *sums1, uint8_t *sums2,
                    size_t count) {
    Kernels().addRgbToSums16(pixels, sums0, sums1, sums2, count);
}

/// \brief Divides 16-bit sums into bytes, saturating at 255.
void DivideSums16ToBytes(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor) {
    Kernels().divideSums16ToBytes(sums, output, count, divisor);
}

/// \brief Divides 32-bit sums into 16-bit pixels, saturating at maximum.
void DivideSums32ToWords(const uint8_t *sums, uint8_t *output, size_t count, uint32_t divisor,
                         uint32_t maximum) {
    Kernels().divideSums32ToWords(sums, output, count, divisor, maximum);
}

/// \brief Divides three 16-bit sum planes into three-byte pixels,
/// saturating each byte at 255.
void DivideRgbSums16ToBytes(const uint8_t *sums0, const uint8_t *sums1, const uint8_t *sums2,
                            uint8_t *output, size_t count, uint32_t divisor) {
    Kernels().divideRgbSums16ToBytes(sums0, sums1, sums2, output, count, divisor);
}
