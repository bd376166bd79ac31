/*
 * Computes SHA-1 over data that may arrive in pieces. Update hashes full 64-byte blocks straight
 * from the input and keeps the rest in m_Buffer, ProcessBlock folds a block into the five state
 * words, and Final pads through Update before writing out the state. Between calls m_Buffered
 * stays below 64. The order is Reset (done by the constructor), any number of Updates, then one
 * Final.
 */
#include "Runtime/Core/Hash/SHA1.h"

#include <cstring>

namespace
{
// k must lie between 1 and 31, as a shift by 32 is undefined.
inline uint32_t Rol(uint32_t x, int k)
{
    return (x << k) | (x >> (32 - k));
}
} // namespace

void SHA1::Reset()
{
    m_State[0] = 0x67452301u;
    m_State[1] = 0xEFCDAB89u;
    m_State[2] = 0x98BADCFEu;
    m_State[3] = 0x10325476u;
    m_State[4] = 0xC3D2E1F0u;
    m_Length = 0;
    m_Buffered = 0;
}

void SHA1::ProcessBlock(const uint8_t* block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
    {
        // The words are assembled big-endian byte by byte, so the result does not depend on the
        // machine's byte order or on the block's alignment.
        w[i] = (static_cast<uint32_t>(block[4 * i]) << 24) | (static_cast<uint32_t>(block[4 * i + 1]) << 16) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 8) | block[4 * i + 3];
    }
    // Stretches the 16 input words to 80, one per round.
    for (int i = 16; i < 80; ++i)
        w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = m_State[0], b = m_State[1], c = m_State[2], d = m_State[3], e = m_State[4];
    for (int i = 0; i < 80; ++i)
    {
        uint32_t f, k;
        if (i < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        }
        else if (i < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        }
        else if (i < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    // Adding to the old state, rather than replacing it, chains the blocks together and keeps the
    // compression from being run backwards.
    m_State[0] += a;
    m_State[1] += b;
    m_State[2] += c;
    m_State[3] += d;
    m_State[4] += e;
}

void SHA1::Update(const void* data, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_Length += length;
    // A partly filled buffer must be completed first to keep the bytes in order. With 36 bytes
    // held and 30 arriving, 28 complete the block and 2 are buffered below.
    if (m_Buffered > 0)
    {
        size_t take = 64 - m_Buffered < length ? 64 - m_Buffered : length;
        std::memcpy(m_Buffer + m_Buffered, p, take);
        m_Buffered += take;
        p += take;
        length -= take;
        if (m_Buffered < 64)
            return;
        ProcessBlock(m_Buffer);
        m_Buffered = 0;
    }
    for (; length >= 64; p += 64, length -= 64)
        ProcessBlock(p);
    if (length > 0)
    {
        std::memcpy(m_Buffer, p, length);
        m_Buffered = length;
    }
}

void SHA1::Final(uint8_t digest[kDigestSize])
{
    // Taken before padding, because the Update calls below also add to m_Length.
    uint64_t bits = m_Length * 8;
    uint8_t pad[72] = {0x80};
    // Pad to 56 mod 64, then the message length in bits, big-endian.
    size_t padLength = (m_Buffered < 56) ? 56 - m_Buffered : 120 - m_Buffered;
    // With 10 bytes buffered the padding is 46; with 60 it is also 60, spilling into a second
    // block. Either way these 8 bytes end exactly on a block boundary, so the last block gets
    // processed and nothing stays buffered.
    uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    uint64_t keep = m_Length;
    Update(pad, padLength);
    Update(lengthBytes, 8);
    // Restores the count of message bytes without the padding.
    m_Length = keep;
    for (int i = 0; i < 5; ++i)
    {
        digest[4 * i] = static_cast<uint8_t>(m_State[i] >> 24);
        digest[4 * i + 1] = static_cast<uint8_t>(m_State[i] >> 16);
        digest[4 * i + 2] = static_cast<uint8_t>(m_State[i] >> 8);
        digest[4 * i + 3] = static_cast<uint8_t>(m_State[i]);
    }
}

// Each byte gives two digits, high half first: 0x3f becomes "3f".
std::string ComputeSHA1Hex(const void* bytes, size_t length)
{
    SHA1 sha;
    sha.Update(bytes, length);
    uint8_t digest[SHA1::kDigestSize];
    sha.Final(digest);
    std::string hex(40, '\0');
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < SHA1::kDigestSize; ++i)
    {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}
