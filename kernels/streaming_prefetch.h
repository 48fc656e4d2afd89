// What the bodies with streaming stores add to their loads: the stores
// bypass the cache, so nothing else brings the next source lines in early
// enough for the memory to stay busy; each step asks for the source a little
// ahead of its loads. The ordinary bodies leave it to the processor.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Bytes ahead of a step's loads.
constexpr size_t kPrefetchAhead = 1024;

// Asks for the kBytes that a step kPrefetchAhead bytes on will load from
// at, one request per 64-byte line (a step of fewer bytes asks for its
// line once per step).
template <size_t kBytes>
inline void PrefetchSource(const uint8_t *at) {
    for (size_t b = 0; b < kBytes; b += 64) __builtin_prefetch(at + kPrefetchAhead + b, 0, 3);
}
