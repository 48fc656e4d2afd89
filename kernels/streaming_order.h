// The order in which a body with streaming stores takes its steps: in
// blocks of four runs of kRun pixels, one step of each run in turn, so that
// four streams of reads and writes keep more of the memory busy at once
// than one (as the C library's large copies do); what is left after the
// whole blocks in plain order. The ordinary bodies take their steps in plain
// order. Every step is taken once either way.
#pragma once

#include <stddef.h>

// Pixels per run of a block: a page or so of the source, for every pixel
// size.
constexpr size_t kStreamRun = 1024;

// The pixel at which the body's j-th step (j a multiple of kStep) starts,
// where the first `blocked` pixels (a multiple of 4 x kRun) lie in blocks.
template <size_t kStep, size_t kRun>
constexpr size_t FourRunOrder(size_t j, size_t blocked) {
    static_assert(kRun % kStep == 0 && (kStep & (kStep - 1)) == 0 && (kRun & (kRun - 1)) == 0,
                  "runs of whole steps, powers of two");
    constexpr size_t kBlock = 4 * kRun;
    if (j >= blocked) return j;
    const size_t inBlock = j & (kBlock - 1);
    const size_t step = inBlock / kStep;
    return (j - inBlock) + (step & 3) * kRun + (step >> 2) * kStep;
}

// The pixels of count that lie in whole blocks.
template <size_t kRun>
constexpr size_t FourRunBlocks(size_t count) {
    return count - count % (4 * kRun);
}

// The order must visit every step of a block once.
static_assert(FourRunOrder<16, 64>(0, 256) == 0 && FourRunOrder<16, 64>(16, 256) == 64 &&
                  FourRunOrder<16, 64>(48, 256) == 192 && FourRunOrder<16, 64>(64, 256) == 16 &&
                  FourRunOrder<16, 64>(240, 256) == 240 && FourRunOrder<16, 64>(256, 256) == 256,
              "four runs of a block, one step of each in turn");
