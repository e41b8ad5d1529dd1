/*
 * Derives a 32-bit state from the seed, shifts and xors it once per byte, and keeps its low byte.
 */
#include "TestUtil.h"

std::string PatternBytes(size_t size, uint32_t seed)
{
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 0x9E3779B9u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x);
    }
    return s;
}
