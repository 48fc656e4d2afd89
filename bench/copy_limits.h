// The ways one core can copy bytes, each a candidate for the memory's limit:
// the C library's memcpy, a plain loop of ordinary stores, streaming
// (non-temporal) stores that bypass the caches, and the processor's string
// move.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace bench {

// Loads and stores 16 bytes at a time through the caches (SSE2), 64 a step:
// the plain loop of ordinary stores.
void StoreCopySse2(uint8_t *to, const uint8_t *from, size_t bytes);
// Stores 16 bytes at a time around the caches (SSE2), then fences.
void StreamCopySse2(uint8_t *to, const uint8_t *from, size_t bytes);
// The same 32 bytes at a time (AVX); only where the processor has AVX.
void StreamCopyAvx(uint8_t *to, const uint8_t *from, size_t bytes);
// The widest streaming copy this processor has.
void StreamCopy(uint8_t *to, const uint8_t *from, size_t bytes);
// Streaming stores over four pages at a time, 64 bytes of each in turn (as
// glibc's large memcpy does it): not one of the limit's copies, but the
// evidence for or against interleaving on each machine.
void StreamCopyFourPages(uint8_t *to, const uint8_t *from, size_t bytes);
// `rep movsb`.
void StringMoveCopy(uint8_t *to, const uint8_t *from, size_t bytes);

}  // namespace bench
