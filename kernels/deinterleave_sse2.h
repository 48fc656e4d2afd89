// Sixteen three-byte pixels (48 bytes in three vectors) split into their
// three channel planes with SSE2 alone, for processors without a byte
// shuffle: four rounds of byte interleaves sort byte 3p + k of the block to
// byte p of plane k.
#pragma once

#include <emmintrin.h>

#include "kernels/instruction_set.h"

struct ChannelPlanes {
    __m128i plane[3];
};

CAPTFG_TARGET_SSE2 inline ChannelPlanes SplitChannels(__m128i bytes0, __m128i bytes16,
                                                      __m128i bytes32) {
    __m128i a = bytes0;
    __m128i b = bytes16;
    __m128i c = bytes32;
    for (int round = 0; round < 4; ++round) {
        const __m128i nextA = _mm_unpacklo_epi8(a, _mm_srli_si128(b, 8));
        const __m128i nextB = _mm_unpacklo_epi8(_mm_srli_si128(a, 8), c);
        const __m128i nextC = _mm_unpacklo_epi8(b, _mm_srli_si128(c, 8));
        a = nextA;
        b = nextB;
        c = nextC;
    }
    return ChannelPlanes{{a, b, c}};
}
