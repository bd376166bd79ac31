/*
 * Hashes a byte buffer to 32 bits by passing its four-byte words, its tail and its length through
 * the same Mix step, then spreading the high bits downwards.
 */
#include "Runtime/Core/Hash/MurmurHash2.h"

#include <cstring>

namespace
{
const uint32_t kM = 0x5bd1e995;
const int kR = 24;

inline void Mix(uint32_t& h, uint32_t k)
{
    k *= kM;
    k ^= k >> kR;
    k *= kM;
    h *= kM;
    h ^= k;
}
} // namespace

uint32_t MurmurHash2(const void* data, size_t length, uint32_t seed)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t h = seed;
    size_t remaining = length;
    while (remaining >= 4)
    {
        // Copied rather than read through a cast pointer, since p may be unaligned.
        uint32_t k;
        std::memcpy(&k, p, 4);
        Mix(h, k);
        p += 4;
        remaining -= 4;
    }
    // With no bytes left, t stays 0 and is still mixed in; the tail bytes 61 62 63 (hex) give
    // 0x636261.
    uint32_t t = 0;
    switch (remaining)
    {
        case 3: t ^= static_cast<uint32_t>(p[2]) << 16; [[fallthrough]];
        case 2: t ^= static_cast<uint32_t>(p[1]) << 8; [[fallthrough]];
        case 1: t ^= p[0];
    }
    Mix(h, t);
    // Separates inputs whose tails differ only in trailing zero bytes; the low 32 bits of the
    // length take part.
    Mix(h, static_cast<uint32_t>(length));
    h ^= h >> 13;
    h *= kM;
    h ^= h >> 15;
    return h;
}
