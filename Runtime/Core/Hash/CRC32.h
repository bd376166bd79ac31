#pragma once
// CRC-32 (ISO-HDLC / zlib): CRC32End(UpdateCRC32(CRC32Begin(), data, n)).
#include <cstddef>
#include <cstdint>

inline uint32_t CRC32Begin()
{
    return 0xFFFFFFFFu;
}
uint32_t UpdateCRC32(uint32_t crc, const void* data, size_t length);
inline uint32_t CRC32End(uint32_t crc)
{
    return ~crc;
}
