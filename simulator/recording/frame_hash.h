// The hash a recording gives every completed frame, shared by the recorder
// and the simulated board's replay.
//
// It has to keep up with memory on frames of many megabytes, so it uses no
// multiplication in its inner loop. The frame is cut into blocks of
// kFrameHashBlock bytes (the last one shorter). A block is read as 64-byte
// chunks (the tail zero-padded to a whole chunk), each chunk as eight
// little-endian 64-bit words; word k of every chunk is added into sum[k],
// and after each chunk sum[k] is added into weighted[k] (a Fletcher sum
// modulo 2^64: a changed word moves sum, and a word moved to another place
// moves weighted). A block's value is its sixteen sums folded with a 64-bit
// mixer, seeded with the block's length; the frame's value is the blocks'
// values folded in order, then the byte count. The value is defined by
// this arithmetic alone, so it is the same on every platform: the SSE2
// loop and the plain loop below compute the same sums. Blocks are
// independent, so a caller may hash them on several threads and fold them
// with FrameHashFold.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <emmintrin.h>
#define CAPTFG_FRAME_HASH_SSE2 1
#endif

namespace captfg_recording {

constexpr size_t kFrameHashBlock = size_t(1) << 20;

// The mixer of the fold (the 64-bit finaliser of MurmurHash3).
inline uint64_t FrameHashMix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

inline void FrameHashChunkPlain(const uint8_t *chunk, uint64_t sum[8], uint64_t weighted[8]) {
    for (int k = 0; k < 8; ++k) {
        uint64_t w;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || defined(_M_IX86) || \
    defined(_M_X64)
        memcpy(&w, chunk + 8 * k, 8);
#else
        w = 0;
        for (int b = 7; b >= 0; --b) w = w << 8 | chunk[8 * k + b];
#endif
        sum[k] += w;
        weighted[k] += sum[k];
    }
}

// The value of one block of `count` bytes (at most kFrameHashBlock).
inline uint64_t FrameHashBlock(const uint8_t *bytes, size_t count) {
    uint64_t sum[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint64_t weighted[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const size_t whole = count / 64 * 64;
#if defined(CAPTFG_FRAME_HASH_SSE2)
    {
        // The four lanes as named values, so that every build keeps them in
        // registers (arrays of them stay in memory at -O2).
        __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0;
        __m128i t0 = s0, t1 = s0, t2 = s0, t3 = s0;
        for (size_t i = 0; i < whole; i += 64) {
            const __m128i *chunk = reinterpret_cast<const __m128i *>(bytes + i);
            s0 = _mm_add_epi64(s0, _mm_loadu_si128(chunk));
            s1 = _mm_add_epi64(s1, _mm_loadu_si128(chunk + 1));
            s2 = _mm_add_epi64(s2, _mm_loadu_si128(chunk + 2));
            s3 = _mm_add_epi64(s3, _mm_loadu_si128(chunk + 3));
            t0 = _mm_add_epi64(t0, s0);
            t1 = _mm_add_epi64(t1, s1);
            t2 = _mm_add_epi64(t2, s2);
            t3 = _mm_add_epi64(t3, s3);
        }
        __m128i *sums = reinterpret_cast<__m128i *>(sum);
        __m128i *weights = reinterpret_cast<__m128i *>(weighted);
        _mm_storeu_si128(sums, s0);
        _mm_storeu_si128(sums + 1, s1);
        _mm_storeu_si128(sums + 2, s2);
        _mm_storeu_si128(sums + 3, s3);
        _mm_storeu_si128(weights, t0);
        _mm_storeu_si128(weights + 1, t1);
        _mm_storeu_si128(weights + 2, t2);
        _mm_storeu_si128(weights + 3, t3);
    }
#else
    for (size_t i = 0; i < whole; i += 64) FrameHashChunkPlain(bytes + i, sum, weighted);
#endif
    if (whole < count) {
        uint8_t tail[64];
        memset(tail, 0, sizeof tail);
        memcpy(tail, bytes + whole, count - whole);
        FrameHashChunkPlain(tail, sum, weighted);
    }
    uint64_t h = FrameHashMix(0x9e3779b97f4a7c15ull ^ count);
    for (int k = 0; k < 8; ++k) {
        h = FrameHashMix(h ^ sum[k]);
        h = FrameHashMix(h ^ weighted[k]);
    }
    return h;
}

// How many blocks a frame of `count` bytes has (at least one).
inline size_t FrameHashBlocks(size_t count) {
    return count == 0 ? 1 : (count + kFrameHashBlock - 1) / kFrameHashBlock;
}

// The frame's value from its blocks' values, in order.
inline uint64_t FrameHashFold(const uint64_t *blocks, size_t blockCount, size_t count) {
    uint64_t h = 0x243f6a8885a308d3ull;
    for (size_t b = 0; b < blockCount; ++b) h = FrameHashMix(h ^ blocks[b]);
    return FrameHashMix(h ^ static_cast<uint64_t>(count));
}

// The frame hash, on one thread.
inline uint64_t FrameHash(const uint8_t *bytes, size_t count) {
    uint64_t h = 0x243f6a8885a308d3ull;
    const size_t blocks = FrameHashBlocks(count);
    for (size_t b = 0; b < blocks; ++b) {
        const size_t at = b * kFrameHashBlock;
        const size_t n = count - at < kFrameHashBlock ? count - at : kFrameHashBlock;
        h = FrameHashMix(h ^ FrameHashBlock(bytes + at, n));
    }
    return FrameHashMix(h ^ static_cast<uint64_t>(count));
}

}  // namespace captfg_recording
