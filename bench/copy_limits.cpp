// The ordinary-store, streaming and string-move copies the
// benchmarks measure beside memcpy.

#include "bench/copy_limits.h"

#include <emmintrin.h>
#include <string.h>

namespace bench {

// Copies in 64-byte steps with loads and stores that accept any alignment, so no head is needed,
// and leaves the last 0 to 63 bytes to memcpy: 200 bytes take three steps and a tail of 8. The
// buffers must not overlap.
void StoreCopySse2(uint8_t *to, const uint8_t *from, size_t bytes) {
    size_t done = 0;
    for (; done + 64 <= bytes; done += 64) {
        const __m128i *in = reinterpret_cast<const __m128i *>(from + done);
        __m128i *out = reinterpret_cast<__m128i *>(to + done);
        const __m128i a = _mm_loadu_si128(in);
        const __m128i b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2);
        const __m128i d = _mm_loadu_si128(in + 3);
        _mm_storeu_si128(out, a);
        _mm_storeu_si128(out + 1, b);
        _mm_storeu_si128(out + 2, c);
        _mm_storeu_si128(out + 3, d);
    }
    memcpy(to + done, from + done, bytes - done);
}

void StreamCopySse2(uint8_t *to, const uint8_t *from, size_t bytes) {
    // Up to the destination's first 16-byte boundary, then whole 64-byte
    // blocks streamed, the rest copied plainly.
    const size_t head = (16 - reinterpret_cast<uintptr_t>(to) % 16) % 16;
    // Returning here keeps the head copy inside the buffer and bytes - done from wrapping below
    // zero. A destination 5 past a boundary has a head of 11, so 11 bytes or fewer end here.
    if (head >= bytes) {
        memcpy(to, from, bytes);
        return;
    }
    memcpy(to, from, head);
    size_t done = head;
    for (; done + 64 <= bytes; done += 64) {
        const __m128i *in = reinterpret_cast<const __m128i *>(from + done);
        __m128i *out = reinterpret_cast<__m128i *>(to + done);
        const __m128i a = _mm_loadu_si128(in);
        const __m128i b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2);
        const __m128i d = _mm_loadu_si128(in + 3);
        // The streaming store faults on a destination that is not 16-byte aligned, which the head
        // rules out; the source may have any alignment.
        _mm_stream_si128(out, a);
        _mm_stream_si128(out + 1, b);
        _mm_stream_si128(out + 2, c);
        _mm_stream_si128(out + 3, d);
    }
    // Streaming stores are weakly ordered; the fence puts them before every later store.
    _mm_sfence();
    memcpy(to + done, from + done, bytes - done);
}

void StreamCopyFourPages(uint8_t *to, const uint8_t *from, size_t bytes) {
    constexpr size_t kPage = 4096;
    constexpr size_t kBlock = 4 * kPage;
    // Aligned to 64 rather than 16, so that each group of four stores fills one whole cache line.
    const size_t head = (64 - reinterpret_cast<uintptr_t>(to) % 64) % 64;
    if (head + kBlock > bytes) {
        StreamCopySse2(to, from, bytes);
        return;
    }
    memcpy(to, from, head);
    size_t done = head;
    for (; done + kBlock <= bytes; done += kBlock) {
        // Offsets run 0, 4096, 8192, 12288, then 64, 4160 and so on; 64 rounds complete the block.
        for (size_t at = 0; at < kPage; at += 64) {
            for (size_t page = 0; page < kBlock; page += kPage) {
                const __m128i *in = reinterpret_cast<const __m128i *>(from + done + page + at);
                __m128i *out = reinterpret_cast<__m128i *>(to + done + page + at);
                const __m128i a = _mm_loadu_si128(in);
                const __m128i b = _mm_loadu_si128(in + 1);
                const __m128i c = _mm_loadu_si128(in + 2);
                const __m128i d = _mm_loadu_si128(in + 3);
                _mm_stream_si128(out, a);
                _mm_stream_si128(out + 1, b);
                _mm_stream_si128(out + 2, c);
                _mm_stream_si128(out + 3, d);
            }
        }
    }
    _mm_sfence();
    // Fewer than 16384 bytes remain, and the destination is still aligned, so this call needs no
    // head.
    StreamCopySse2(to + done, from + done, bytes - done);
}

void StreamCopy(uint8_t *to, const uint8_t *from, size_t bytes) {
    // Asked once, on the first call; StreamCopyAvx would hit an illegal instruction without AVX.
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) {
        StreamCopyAvx(to, from, bytes);
    } else {
        StreamCopySse2(to, from, bytes);
    }
}

void StringMoveCopy(uint8_t *to, const uint8_t *from, size_t bytes) {
    // The instruction advances both pointers and counts bytes down to zero, so all three are
    // read-write operands.
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
}

}  // namespace bench
