// SSE4.1 body of the 32-bit division, which gains from the unsigned minimum
// and the unsigned pack that SSE2 lacks. It takes whole steps of eight
// pixels only.

#include "kernels/instruction_set.h"

#if defined(CAPTFG_X86_KERNELS)

#include <smmintrin.h>

#include "kernels/exact_division_sse2.h"
#include "kernels/integration_kernels_x86.h"
#include "kernels/vector_access.h"

namespace sse41 {

// Saturated by the unsigned minimum, packed by the unsigned pack.
template <bool kStreaming>
CAPTFG_TARGET_SSE41 inline void DivideSums32ToWordsBy(const uint8_t *sums, uint8_t *output,
                                                      size_t count, const ExactDivisor32 &by,
                                                      uint32_t maximum) {
    const sse2::Divisor32 lanes = sse2::SpreadDivisor(by);
    const __m128i most = _mm_set1_epi32(static_cast<int>(maximum));
    for (size_t i = 0; i < count; i += 8) {
        PrefetchSums(sums + 4 * i);
        const __m128i a = _mm_min_epu32(sse2::Divide(Load128(sums + 4 * i), lanes), most);
        const __m128i b = _mm_min_epu32(sse2::Divide(Load128(sums + 4 * i + 16), lanes), most);
        Put<kStreaming>(output + 2 * i, _mm_packus_epi32(a, b));
    }
}

CAPTFG_TARGET_SSE41 CAPTFG_ALIGN_STACK void DivideSums32ToWords(const uint8_t *sums,
                                                                uint8_t *output, size_t count,
                                                                const ExactDivisor32 &by,
                                                                uint32_t maximum) {
    DivideSums32ToWordsBy<false>(sums, output, count, by, maximum);
}

namespace streaming {
CAPTFG_TARGET_SSE41 CAPTFG_ALIGN_STACK void DivideSums32ToWords(const uint8_t *sums,
                                                                uint8_t *output, size_t count,
                                                                const ExactDivisor32 &by,
                                                                uint32_t maximum) {
    DivideSums32ToWordsBy<true>(sums, output, count, by, maximum);
}
}  // namespace streaming

}  // namespace sse41

#endif
