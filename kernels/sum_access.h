// Reading and writing the 16- and 32-bit values of sum and output lines,
// which need no alignment, and the saturation of a quotient.
#pragma once

#include <stdint.h>
#include <string.h>

inline uint16_t LoadSum16(const uint8_t *at) {
    uint16_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

inline uint32_t LoadSum32(const uint8_t *at) {
    uint32_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

inline void StoreSum16(uint8_t *at, uint32_t value) {
    const uint16_t word = static_cast<uint16_t>(value);
    memcpy(at, &word, sizeof word);
}

inline void StoreSum32(uint8_t *at, uint32_t value) { memcpy(at, &value, sizeof value); }

inline uint32_t AtMost(uint32_t value, uint32_t maximum) {
    return value > maximum ? maximum : value;
}
