// Unaligned loads and stores of 128- and 256-bit vectors at byte addresses,
// for the vector kernels of every level. Each is compiled for the lowest
// level that has it, so that it inlines into the kernels of that level and
// of every level above.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kernels/instruction_set.h"

#if defined(CAPTFG_X86_KERNELS)

#include <immintrin.h>

CAPTFG_TARGET_SSE2 inline __m128i Load128(const uint8_t *at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

CAPTFG_TARGET_SSE2 inline void Store(uint8_t *at, __m128i value) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(at), value);
}

// A store that goes around the caches (a streaming store) where kStreaming,
// an ordinary one otherwise. A streaming store needs at to be aligned to the
// vector's size, and the stores it makes are ordered with the rest of the
// program only after a fence (FinishStreaming).
template <bool kStreaming>
CAPTFG_TARGET_SSE2 inline void Put(uint8_t *at, __m128i value) {
    if constexpr (kStreaming) {
        _mm_stream_si128(reinterpret_cast<__m128i *>(at), value);
    } else {
        Store(at, value);
    }
}

// Bytes ahead of a division step's loads that it asks for its sums: the
// divisions do enough arithmetic per line of sums that, left to the
// hardware's prefetchers alone, too few lines are on their way from the
// memory at once, and the division takes the time of its loads and its
// arithmetic one after the other (on the first Zen cores, some 2.2 x a
// frame's copy where the loads alone take 1.6 x; 1.75 x with this).
constexpr size_t kSumsPrefetchAhead = 1024;

// Asks for the sums a division step kSumsPrefetchAhead bytes on will load
// from at.
inline void PrefetchSums(const uint8_t *at) { __builtin_prefetch(at + kSumsPrefetchAhead, 0, 3); }

// Makes the streaming stores made so far visible in program order.
CAPTFG_TARGET_SSE2 inline void FinishStreaming() { _mm_sfence(); }

#endif

#if defined(CAPTFG_AVX2_KERNELS)

CAPTFG_TARGET_AVX2 inline __m256i Load256(const uint8_t *at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

CAPTFG_TARGET_AVX2 inline void Store(uint8_t *at, __m256i value) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), value);
}

template <bool kStreaming>
CAPTFG_TARGET_AVX2 inline void Put(uint8_t *at, __m256i value) {
    if constexpr (kStreaming) {
        _mm256_stream_si256(reinterpret_cast<__m256i *>(at), value);
    } else {
        Store(at, value);
    }
}

#endif
