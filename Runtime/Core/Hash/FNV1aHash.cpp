/*
 * Folds the bytes before the terminating zero into a 32-bit state, then scrambles it with shifts.
 */
#include "Runtime/Core/Hash/FNV1aHash.h"

uint32_t ComputeFNV1aHash(const char* text)
{
    uint32_t h = 0x811c9dc5u;
    // Read as unsigned so that bytes from 128 up are not sign-extended into the xor.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        h ^= *p;
        h *= 16777619u;
    }
    h += h << 13;
    h ^= h >> 7;
    h += h << 3;
    h ^= h >> 17;
    h += h << 5;
    return h;
}
