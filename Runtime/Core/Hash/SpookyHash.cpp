/*
 * Computes a 128-bit non-cryptographic hash, with 64-bit and 32-bit results cut from it. Hash128
 * sends inputs below kBufferSize to Short, which works on four state words; longer ones run block
 * by block through Mix on a twelve-word state and finish in End. The two seed pointers carry the
 * seeds in and the hash out, so callers must reload them before hashing again. Words are loaded in
 * the machine's byte order, so equal hashes across machines rely on little-endian ones.
 */
#include "Runtime/Core/Hash/SpookyHash.h"

#include <cstring>

namespace
{
// k must lie between 1 and 63; a shift by 64 is undefined.
inline uint64_t Rot64(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// Unaligned little-endian loads; the input may sit anywhere.
inline uint64_t Load64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t Load32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Takes in twelve words, one per line, each line also stirring neighbouring state words. The
// statements depend on the results before them, so neither their order nor the rotation counts can
// change without changing the hashes.
inline void Mix(const uint64_t* d, uint64_t* s)
{
    s[0] += d[0]; s[2] ^= s[10]; s[11] ^= s[0]; s[0] = Rot64(s[0], 11); s[11] += s[1];
    s[1] += d[1]; s[3] ^= s[11]; s[0] ^= s[1]; s[1] = Rot64(s[1], 32); s[0] += s[2];
    s[2] += d[2]; s[4] ^= s[0]; s[1] ^= s[2]; s[2] = Rot64(s[2], 43); s[1] += s[3];
    s[3] += d[3]; s[5] ^= s[1]; s[2] ^= s[3]; s[3] = Rot64(s[3], 31); s[2] += s[4];
    s[4] += d[4]; s[6] ^= s[2]; s[3] ^= s[4]; s[4] = Rot64(s[4], 17); s[3] += s[5];
    s[5] += d[5]; s[7] ^= s[3]; s[4] ^= s[5]; s[5] = Rot64(s[5], 28); s[4] += s[6];
    s[6] += d[6]; s[8] ^= s[4]; s[5] ^= s[6]; s[6] = Rot64(s[6], 39); s[5] += s[7];
    s[7] += d[7]; s[9] ^= s[5]; s[6] ^= s[7]; s[7] = Rot64(s[7], 57); s[6] += s[8];
    s[8] += d[8]; s[10] ^= s[6]; s[7] ^= s[8]; s[8] = Rot64(s[8], 55); s[7] += s[9];
    s[9] += d[9]; s[11] ^= s[7]; s[8] ^= s[9]; s[9] = Rot64(s[9], 54); s[8] += s[10];
    s[10] += d[10]; s[0] ^= s[8]; s[9] ^= s[10]; s[10] = Rot64(s[10], 22); s[9] += s[11];
    s[11] += d[11]; s[1] ^= s[9]; s[10] ^= s[11]; s[11] = Rot64(s[11], 46); s[10] += s[0];
}

// One finishing pass without input; a single pass does not spread the last block far enough, which
// is why End runs three.
inline void EndPartial(uint64_t* h)
{
    h[11] += h[1]; h[2] ^= h[11]; h[1] = Rot64(h[1], 44);
    h[0] += h[2]; h[3] ^= h[0]; h[2] = Rot64(h[2], 15);
    h[1] += h[3]; h[4] ^= h[1]; h[3] = Rot64(h[3], 34);
    h[2] += h[4]; h[5] ^= h[2]; h[4] = Rot64(h[4], 21);
    h[3] += h[5]; h[6] ^= h[3]; h[5] = Rot64(h[5], 38);
    h[4] += h[6]; h[7] ^= h[4]; h[6] = Rot64(h[6], 33);
    h[5] += h[7]; h[8] ^= h[5]; h[7] = Rot64(h[7], 10);
    h[6] += h[8]; h[9] ^= h[6]; h[8] = Rot64(h[8], 13);
    h[7] += h[9]; h[10] ^= h[7]; h[9] = Rot64(h[9], 38);
    h[8] += h[10]; h[11] ^= h[8]; h[10] = Rot64(h[10], 53);
    h[9] += h[11]; h[0] ^= h[9]; h[11] = Rot64(h[11], 42);
    h[10] += h[0]; h[1] ^= h[10]; h[0] = Rot64(h[0], 54);
}

// Adds the final padded block directly instead of through Mix, then relies on the passes below to
// spread it over the words that are returned.
inline void End(const uint64_t* d, uint64_t* h)
{
    for (size_t i = 0; i < SpookyHash::kNumVars; ++i)
        h[i] += d[i];
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}

// Stirs the four-word state between 32-byte steps; each input bit only has to reach the whole
// state, as ShortEnd does the final spreading.
inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = Rot64(h2, 50); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 52); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 30); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 41); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 54); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 48); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 38); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 37); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 62); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 34); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 5); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 36); h1 += h2; h3 ^= h1;
}

// Final spreading for short inputs, run once after the tail and length have been added.
inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2; h2 = Rot64(h2, 15); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 52); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 26); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 51); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 28); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 9); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 47); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 54); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 32); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 25); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 63); h1 += h0;
}
} // namespace

// Hashes with less start-up and finishing work than the twelve-word path. For 50 bytes, the loop
// takes 32, the half step takes 16 and the switch adds the last 2, with 50 in the top byte of d.
void SpookyHash::Short(const void* data, size_t length, uint64_t* seed1, uint64_t* seed2)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    size_t remainder = length % 32;
    uint64_t a = *seed1;
    uint64_t b = *seed2;
    uint64_t c = kConst;
    uint64_t d = kConst;

    // Shorter inputs go straight to the switch, where remainder equals the length.
    if (length > 15)
    {
        const unsigned char* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            // These two words are added after the mix; the next ShortMix or the closing ShortEnd
            // stirs them in.
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        // Brings a remainder of 16 to 31 down to 0 to 15, the range the switch covers.
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The last 0..15 bytes, with the length in the top byte of d.
    d += static_cast<uint64_t>(length) << 56;
    // The cases fall through from the highest byte down to a point where a whole load picks up the
    // rest. Bytes 0 to 7 go to c and 8 to 14 to the lower seven bytes of d, clear of the length's
    // position.
    switch (remainder)
    {
        case 15: d += static_cast<uint64_t>(p[14]) << 48; [[fallthrough]];
        case 14: d += static_cast<uint64_t>(p[13]) << 40; [[fallthrough]];
        case 13: d += static_cast<uint64_t>(p[12]) << 32; [[fallthrough]];
        // Bytes 8 to 11 fit one 32-bit load, so the fall-through stops here; going on to case 11
        // would add them twice.
        case 12:
            d += Load32(p + 8);
            c += Load64(p);
            break;
        case 11: d += static_cast<uint64_t>(p[10]) << 16; [[fallthrough]];
        case 10: d += static_cast<uint64_t>(p[9]) << 8; [[fallthrough]];
        case 9: d += static_cast<uint64_t>(p[8]); [[fallthrough]];
        case 8: c += Load64(p); break;
        case 7: c += static_cast<uint64_t>(p[6]) << 48; [[fallthrough]];
        case 6: c += static_cast<uint64_t>(p[5]) << 40; [[fallthrough]];
        case 5: c += static_cast<uint64_t>(p[4]) << 32; [[fallthrough]];
        case 4: c += Load32(p); break;
        case 3: c += static_cast<uint64_t>(p[2]) << 16; [[fallthrough]];
        case 2: c += static_cast<uint64_t>(p[1]) << 8; [[fallthrough]];
        case 1: c += static_cast<uint64_t>(p[0]); break;
        // Reached for an empty input or a length that is a multiple of 16; the constant stands in
        // for the missing tail.
        case 0:
            c += kConst;
            d += kConst;
            break;
    }
    ShortEnd(a, b, c, d);
    *seed1 = a;
    *seed2 = b;
}

void SpookyHash::Hash128(const void* data, size_t length, uint64_t* seed1, uint64_t* seed2)
{
    if (length < kBufferSize)
    {
        Short(data, length, seed1, seed2);
        return;
    }
    uint64_t h[kNumVars];
    // Repeats the two seeds and the constant through the state, so that both seeds affect the
    // mixing from the first block on.
    h[0] = h[3] = h[6] = h[9] = *seed1;
    h[1] = h[4] = h[7] = h[10] = *seed2;
    h[2] = h[5] = h[8] = h[11] = kConst;

    const unsigned char* p = static_cast<const unsigned char*>(data);
    // End of the last whole block; the bytes from here on are the tail.
    const unsigned char* end = p + (length / kBlockSize) * kBlockSize;
    uint64_t block[kNumVars];
    for (; p < end; p += kBlockSize)
    {
        // Copying into an aligned array lets Mix read 64-bit words wherever the input starts.
        std::memcpy(block, p, kBlockSize);
        Mix(block, h);
    }

    // The tail is zero-padded to a block whose last byte holds the tail's length.
    size_t remainder = length - static_cast<size_t>(end - static_cast<const unsigned char*>(data));
    unsigned char last[kBlockSize];
    std::memcpy(last, end, remainder);
    std::memset(last + remainder, 0, kBlockSize - remainder);
    // The tail is shorter than a block, so this overwrites padding and never input. A tail of zero
    // bytes still yields a block, all zeros, which End takes in.
    last[kBlockSize - 1] = static_cast<unsigned char>(remainder);
    std::memcpy(block, last, kBlockSize);
    End(block, h);
    *seed1 = h[0];
    *seed2 = h[1];
}

// Uses the one seed for both halves and returns the first; seed is a local copy, so the caller's
// value is untouched.
uint64_t SpookyHash::Hash64(const void* data, size_t length, uint64_t seed)
{
    uint64_t seed2 = seed;
    Hash128(data, length, &seed, &seed2);
    return seed;
}

// Widens the seed for both halves and keeps the low 32 bits of the first, so it matches the low
// half of Hash64 for the same seed.
uint32_t SpookyHash::Hash32(const void* data, size_t length, uint32_t seed)
{
    uint64_t h1 = seed;
    uint64_t h2 = seed;
    Hash128(data, length, &h1, &h2);
    return static_cast<uint32_t>(h1);
}
