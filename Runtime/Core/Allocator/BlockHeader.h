#pragma once
// The 8 bytes before a default-allocator block (and a large heap block):
// (size << 1) | padded. When padded, the 32-bit padding length sits in the 4 bytes
// before the header and the padding bytes are filled with 0xAA.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace BlockHeader
{
constexpr size_t kHeaderSize = 8;
constexpr uint8_t kPaddingFill = 0xAA;

/// System bytes for a block of size at alignment; smaller than size on overflow.
inline size_t SystemSize(size_t size, size_t alignment)
{
    return size + (alignment - 1) + kHeaderSize;
}

/// Padding plus header: the distance from the system block to the user pointer.
inline size_t OffsetFor(const void* block, size_t alignment)
{
    uintptr_t start = reinterpret_cast<uintptr_t>(block);
    uintptr_t user = (start + kHeaderSize + alignment - 1) & ~(uintptr_t)(alignment - 1);
    return user - start;
}

inline uint64_t& Word(const void* user)
{
    return *reinterpret_cast<uint64_t*>(const_cast<char*>(static_cast<const char*>(user)) - kHeaderSize);
}

inline size_t GetSize(const void* user) { return size_t(Word(user) >> 1); }

inline size_t Padding(const void* user)
{
    if (!(Word(user) & 1))
        return 0;
    uint32_t padding;
    std::memcpy(&padding, static_cast<const char*>(user) - kHeaderSize - 4, 4);
    return padding;
}

inline size_t UserOffset(const void* user) { return Padding(user) + kHeaderSize; }

inline void* SystemBlock(const void* user)
{
    return const_cast<char*>(static_cast<const char*>(user)) - UserOffset(user);
}

/// The padding and header of a 16-byte-aligned system block at alignment 16, the common
/// case: 8 padding bytes (the fill, then the length) and the header.
inline void* WriteStandard(void* block, size_t size)
{
    // A constant word: built in a stack buffer, the store waited on a failed forward.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the fill, then the length, in memory order");
    constexpr uint64_t lead = uint64_t(kPaddingFill) * 0x01010101u | (uint64_t(8) << 32);
    std::memcpy(block, &lead, 8);
    char* user = static_cast<char*>(block) + 16;
    Word(user) = (uint64_t(size) << 1) | 1;
    return user;
}

/// Whether a block has the standard padding, from its header word.
inline bool IsStandard(const void* user, uint64_t header)
{
    if (!(header & 1))
        return false;
    uint32_t padding;
    std::memcpy(&padding, static_cast<const char*>(user) - kHeaderSize - 4, 4);
    return padding == 8;
}

/// Writes the header into a system block and returns the user pointer.
inline void* Write(void* block, size_t size, size_t alignment)
{
    size_t offset = OffsetFor(block, alignment);
    if (offset == 16)
        return WriteStandard(block, size);
    char* user = static_cast<char*>(block) + offset;
    uint32_t padding = uint32_t(offset - kHeaderSize);
    if (padding)
    {
        std::memset(block, kPaddingFill, padding);
        std::memcpy(user - kHeaderSize - 4, &padding, 4);
    }
    Word(user) = (uint64_t(size) << 1) | (padding ? 1 : 0);
    return user;
}
} // namespace BlockHeader
