// The 32-byte streaming copy, built for AVX and called only where
// the processor has it.

#include <immintrin.h>
#include <string.h>

#include "bench/copy_limits.h"

namespace bench {

// Streams 32 bytes per store between two plain copies: a head up to the destination's first
// 32-byte boundary, which the aligned store requires, and a tail of at most 127 bytes. For 300
// bytes to a destination 20 past a boundary, these are 12, 256 and 32 bytes.
void StreamCopyAvx(uint8_t *to, const uint8_t *from, size_t bytes) {
    const size_t head = (32 - reinterpret_cast<uintptr_t>(to) % 32) % 32;
    if (head >= bytes) {
        memcpy(to, from, bytes);
        return;
    }
    memcpy(to, from, head);
    size_t done = head;
    for (; done + 128 <= bytes; done += 128) {
        const __m256i *in = reinterpret_cast<const __m256i *>(from + done);
        __m256i *out = reinterpret_cast<__m256i *>(to + done);
        const __m256i a = _mm256_loadu_si256(in);
        const __m256i b = _mm256_loadu_si256(in + 1);
        const __m256i c = _mm256_loadu_si256(in + 2);
        const __m256i d = _mm256_loadu_si256(in + 3);
        _mm256_stream_si256(out, a);
        _mm256_stream_si256(out + 1, b);
        _mm256_stream_si256(out + 2, c);
        _mm256_stream_si256(out + 3, d);
    }
    _mm_sfence();
    // Clears the upper register halves, so that SSE code run afterwards pays no transition
    // penalty.
    _mm256_zeroupper();
    memcpy(to + done, from + done, bytes - done);
}

}  // namespace bench
