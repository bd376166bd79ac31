#include "Runtime/Core/Hash/CRC32.h"

#include <array>
#include <cstring>

namespace
{
// Table 0 is the standard table of the reflected polynomial 0xEDB88320; tables 1..7 extend
// it so that eight bytes are folded per step ("slicing by 8"). Same result as the bytewise
// loop, several times faster on bundle-sized inputs.
typedef std::array<std::array<uint32_t, 256>, 8> CrcTables;

constexpr CrcTables MakeTables()
{
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
    {
        for (int s = 1; s < 8; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
    return t;
}

constexpr CrcTables kTables = MakeTables();
} // namespace

uint32_t UpdateCRC32(uint32_t crc, const void* data, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (length >= 8)
    {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= crc; // little-endian: the first byte meets the low byte of the crc
        crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
              kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
              kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    for (size_t i = 0; i < length; ++i)
        crc = kTables[0][(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
