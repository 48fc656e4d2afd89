/// \file
/// \brief The pixel kernels' entry: each call goes to the version for the
/// instruction set chosen once for this machine.

#include "kernels/transfer_kernels.h"

#include "kernels/instruction_set.h"
#include "kernels/transfer_kernels_x86.h"

namespace {

struct PixelKernels {
    void (*shiftWordsToBytes)(const uint8_t *, uint8_t *, size_t, unsigned);
    void (*highBytesOfWords)(const uint8_t *, uint8_t *, size_t);
    void (*firstBytesOfPixels)(const uint8_t *, uint8_t *, size_t, size_t);
    void (*fourToThreeReversed)(const uint8_t *, uint8_t *, size_t);
};

constexpr PixelKernels kScalar{scalar::ShiftWordsToBytes, scalar::HighBytesOfWords,
                               scalar::FirstBytesOfPixels, scalar::FourToThreeReversed};
#if defined(CAPTFG_X86_KERNELS)
constexpr PixelKernels kSse2{sse2::ShiftWordsToBytes, sse2::HighBytesOfWords,
                             sse2::FirstBytesOfPixels, sse2::FourToThreeReversed};
constexpr PixelKernels kSsse3{sse2::ShiftWordsToBytes, sse2::HighBytesOfWords,
                              ssse3::FirstBytesOfPixels, ssse3::FourToThreeReversed};
#else
constexpr PixelKernels kSse2 = kScalar;
constexpr PixelKernels kSsse3 = kScalar;
#endif
#if defined(CAPTFG_AVX2_KERNELS)
// The four-to-three conversion gains nothing from 256 bits: the shuffles
// across the halves cost what the width saves.
constexpr PixelKernels kAvx2{avx2::ShiftWordsToBytes, avx2::HighBytesOfWords,
                             avx2::FirstBytesOfPixels, ssse3::FourToThreeReversed};
#else
constexpr PixelKernels kAvx2 = kSsse3;
#endif

constexpr PixelKernels kByLevel[kInstructionSetCount] = {kScalar, kSse2, kSsse3, kSsse3, kAvx2};

const PixelKernels &Kernels() { return kByLevel[KernelInstructionSet()]; }

}  // namespace

/// \brief Copies bytes unchanged; the C library's copy is already the
/// fastest on every level.
void CopyPixelBytes(const uint8_t *source, uint8_t *destination, size_t bytes) {
    scalar::CopyPixelBytes(source, destination, bytes);
}

/// \brief One byte per 16-bit little-endian word: the word shifted right.
void ShiftWordsToBytes(const uint8_t *source, uint8_t *destination, size_t count, unsigned shift) {
    Kernels().shiftWordsToBytes(source, destination, count, shift);
}

/// \brief One byte per 16-bit word: its high byte.
void HighBytesOfWords(const uint8_t *source, uint8_t *destination, size_t count) {
    Kernels().highBytesOfWords(source, destination, count);
}

/// \brief One byte per colour pixel: its byte 0.
void FirstBytesOfPixels(const uint8_t *source, uint8_t *destination, size_t count,
                        size_t pixelBytes) {
    Kernels().firstBytesOfPixels(source, destination, count, pixelBytes);
}

/// \brief Three bytes per four-byte pixel, the first three reversed.
void FourToThreeReversed(const uint8_t *source, uint8_t *destination, size_t count) {
    Kernels().fourToThreeReversed(source, destination, count);
}
