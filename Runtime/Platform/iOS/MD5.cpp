/*
 * Computes MD5 digests incrementally, without depending on the byte order of the processor. Update
 * cuts the input into 64-byte blocks for ProcessBlock and holds back an incomplete tail, which
 * Final pads and completes with the message length before writing out the state. ComputeMD5 and
 * ComputeMD5Hex run that sequence on a fresh context for data held in one piece.
 */
#include "Runtime/Platform/iOS/MD5.h"

#include <cstring>

#include "Runtime/Core/Utilities/HexUtility.h"

namespace
{
// Per-step left rotations, four per round.
constexpr uint32_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32), written out so that no floating point is involved.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// n must be 1 to 31, since shifting a 32-bit value by 32 is undefined. The kShift entries lie
// between 4 and 23.
inline uint32_t RotateLeft(uint32_t x, uint32_t n)
{
    return (x << n) | (x >> (32 - n));
}

inline uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLE32(uint32_t v, uint8_t* p)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
} // namespace

void MD5::Reset()
{
    m_State[0] = 0x67452301;
    m_State[1] = 0xefcdab89;
    m_State[2] = 0x98badcfe;
    m_State[3] = 0x10325476;
    m_Length = 0;
    m_Buffered = 0;
}

void MD5::ProcessBlock(const uint8_t* block)
{
    // The block is read byte by byte, so it needs no particular alignment and Update can pass the
    // caller's memory directly.
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = LoadLE32(block + i * 4);

    uint32_t a = m_State[0], b = m_State[1], c = m_State[2], d = m_State[3];
    for (uint32_t i = 0; i < 64; ++i)
    {
        const uint32_t round = i / 16;
        uint32_t f, g;
        switch (round)
        {
            case 0: f = (b & c) | (~b & d); g = i; break;
            // g picks the message word for the step. In this round it moves on by 5 modulo 16: i =
            // 16 gives 81 & 15 = 1, and i = 17 gives 86 & 15 = 6.
            case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
            case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
            default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
        }
        const uint32_t rotated = RotateLeft(a + f + kSine[i] + words[g], kShift[round][i & 3]);
        // The roles shift by one place per step. The order matters: b is still the old value when
        // copied to c, and rotated was computed before a was overwritten.
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    // Adding to the previous state, rather than replacing it, chains this block to those before
    // it.
    m_State[0] += a;
    m_State[1] += b;
    m_State[2] += c;
    m_State[3] += d;
}

void MD5::Update(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_Length += length;
    if (m_Buffered)
    {
        // Fills up the held-back block first. With 60 bytes buffered and 10 arriving, 4 complete
        // the block and the remaining 6 are buffered at the end.
        const size_t take = length < 64 - m_Buffered ? length : 64 - m_Buffered;
        std::memcpy(m_Buffer + m_Buffered, bytes, take);
        m_Buffered += take;
        bytes += take;
        length -= take;
        if (m_Buffered < 64)
            return;
        ProcessBlock(m_Buffer);
        m_Buffered = 0;
    }
    for (; length >= 64; bytes += 64, length -= 64)
        ProcessBlock(bytes);
    // Fewer than 64 bytes are left, so m_Buffered is below 64 between calls, as the subtractions
    // here and in Final require.
    if (length)
    {
        std::memcpy(m_Buffer, bytes, length);
        m_Buffered = length;
    }
}

void MD5::Final(uint8_t digest[kDigestSize])
{
    // Taken before padding, because the Update calls below add to m_Length as well.
    const uint64_t bitLength = m_Length * 8;
    static const uint8_t kPadding[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving room for the 8-byte length. With 3 bytes buffered it
    // adds 53; with 60 it adds 60, filling this block and 56 bytes of the next. The largest case,
    // 56 buffered, needs 64 bytes, the size of kPadding.
    const size_t padLength = m_Buffered < 56 ? 56 - m_Buffered : 120 - m_Buffered;
    Update(kPadding, padLength);
    uint8_t lengthBytes[8];
    StoreLE32(uint32_t(bitLength), lengthBytes);
    StoreLE32(uint32_t(bitLength >> 32), lengthBytes + 4);
    // Completes the last block, so the state is final when it is written out below.
    Update(lengthBytes, 8);
    for (int i = 0; i < 4; ++i)
        StoreLE32(m_State[i], digest + i * 4);
}

bool ComputeMD5(const void* data, size_t length, uint8_t out[MD5::kDigestSize])
{
    MD5 md5;
    // Skipped for empty input, so a null pointer does not reach Update; Final alone then yields
    // the digest of the empty message.
    if (length)
        md5.Update(data, length);
    md5.Final(out);
    return true;
}

EngineString ComputeMD5Hex(const void* data, size_t length)
{
    uint8_t digest[MD5::kDigestSize];
    ComputeMD5(data, length, digest);
    return BytesToHexString(digest, sizeof(digest));
}
