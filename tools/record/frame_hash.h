// The hash a recording gives every completed frame, shared by the recorder
// and the simulated board's replay.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace captfg_record {

// The frame hash: four FNV-1a lanes over 64-bit words as a little-endian
// machine reads them (word
// k into lane k mod 4, so the lanes run side by side and the hash keeps up
// with memory), the tail bytes zero-padded into one last word of lane 0,
// then the lanes and the byte count folded in turn. The same on every
// platform.
inline uint64_t FrameHash(const uint8_t *bytes, size_t count) {
    const uint64_t prime = 0x100000001b3ull;
    uint64_t lane[4] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0xcbf29ce4cbf29ce4ull,
                        0x8422232584222325ull};
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        uint64_t w[4];
        memcpy(w, bytes + i, 32);
        for (int k = 0; k < 4; ++k) lane[k] = (lane[k] ^ w[k]) * prime;
    }
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        memcpy(&w, bytes + i, 8);
        lane[0] = (lane[0] ^ w) * prime;
    }
    if (i < count) {
        uint64_t w = 0;
        memcpy(&w, bytes + i, count - i);
        lane[0] = (lane[0] ^ w) * prime;
    }
    uint64_t h = lane[0];
    for (int k = 1; k < 4; ++k) h = (h ^ lane[k]) * prime;
    return (h ^ count) * prime;
}

}  // namespace captfg_record
