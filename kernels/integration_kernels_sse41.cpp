/// \file
/// \brief SSE4.1 version of the 32-bit division, which gains from the
/// unsigned minimum and the unsigned pack that SSE2 lacks.

#include "kernels/instruction_set.h"

#if defined(CAPTFG_X86_KERNELS)

#include <smmintrin.h>

#include "kernels/exact_division.h"
#include "kernels/exact_division_sse2.h"
#include "kernels/integration_kernels.h"
#include "kernels/integration_kernels_x86.h"
#include "kernels/sum_access.h"

namespace sse41 {

/// \brief Divides 32-bit sums into 16-bit pixels, saturating at maximum,
/// eight a step.
CAPTFG_TARGET_SSE41 CAPTFG_ALIGN_STACK void DivideSums32ToWords(const uint8_t *sums,
                                                                uint8_t *output, size_t count,
                                                                uint32_t divisor,
                                                                uint32_t maximum) {
    const ExactDivisor32 by = ExactDivisor32For(divisor);
    const sse2::Divisor32 lanes = sse2::SpreadDivisor(by);
    const __m128i most = _mm_set1_epi32(static_cast<int>(maximum));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_min_epu32(sse2::Divide(sse2::Load(sums + 4 * i), lanes), most);
        const __m128i b = _mm_min_epu32(sse2::Divide(sse2::Load(sums + 4 * i + 16), lanes), most);
        sse2::Store(output + 2 * i, _mm_packus_epi32(a, b));
    }
    for (; i < count; ++i) {
        StoreSum16(output + 2 * i, AtMost(DivideExactly(LoadSum32(sums + 4 * i), by), maximum));
    }
}

}  // namespace sse41

#endif
